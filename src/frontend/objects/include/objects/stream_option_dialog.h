/*
 * Declares the dialog that edits one StreamOptions record of an operator. The stored record is the
 * dialog's own copy, and the controls, held in arrays of three where there is one per axis, may be
 * null when the layout lacks them.
 */
#pragma once

// The option dialog of a streamline operator: component multipliers, tracing
// quality, line width and density, with the data range of each axis.

#include "objects/option_dialog.h"

#include <array>

class StreamOptionDialog : public OptionDialog_c {
    Q_OBJECT
public:
    StreamOptionDialog(QWidget* parent, const std::string& archivePath, ObjectEntry_c* object,
                       OperatorEntry_c* op);

    void Raise() override;
    void Cancel() override { Close(); }
    // Replaces the local record with a default-constructed one. The controls keep their old
    // contents until the record is shown again.
    void SetDefaults() override { stored_ = StreamOptions(); }
    int ReceiveOptions(int32_t tag, const OptionReply& options) override;
    int Apply() override;
    void OK() override;

    void RequestOptions();
    void SendDefaults();
    void QualityChosen(bool better);

    const StreamOptions& Stored() const { return stored_; }

private:
    void ShowDensity(int position);
    void ShowLineWidth(int width);

    StreamOptions stored_;
    std::array<gui::TextBox*, 3> maxText_{};
    std::array<gui::TextBox*, 3> minText_{};
    std::array<gui::EditLine*, 3> multiplier_{};
    gui::TextBox* lineWidthText_ = nullptr;
    gui::ScrollBar* lineWidthBar_ = nullptr;
    gui::RadioButton* faster_ = nullptr;
    gui::RadioButton* better_ = nullptr;
    gui::TextBox* densityText_ = nullptr;
    gui::ScrollBar* densityBar_ = nullptr;
};
