/*
 * Holds one line width as a float that starts at 0 and is read through Width(), beside two control
 * pointers that start out null.
 */
#pragma once

// The option dialog of a connections operator: the width of the connecting lines.

#include "objects/option_dialog.h"

class ConnectionOptionDialog : public OptionDialog_c {
    Q_OBJECT
public:
    ConnectionOptionDialog(QWidget* parent, const std::string& archivePath, ObjectEntry_c* object,
                           OperatorEntry_c* op);

    void Raise() override;
    void Cancel() override { Close(); }
    // Resets only the kept number; the text box and scroll bar are not touched here.
    void SetDefaults() override { width_ = 0.0f; }
    int ReceiveOptions(int32_t tag, const OptionReply& options) override;
    int Apply() override;

    void RequestOptions();
    float Width() const { return width_; }

private:
    void ShowWidth();

    float width_ = 0.0f;
    gui::TextBox* lineWidthText_ = nullptr;
    gui::ScrollBar* lineWidthBar_ = nullptr;
};
