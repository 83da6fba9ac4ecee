#pragma once

// The option dialog of a background map: its line width and its height offset,
// the offset tied to a scroll bar between bounds the server gives.

#include "objects/option_dialog.h"

class MapOptionsDialog : public OptionDialog_c {
    Q_OBJECT
public:
    MapOptionsDialog(QWidget* parent, const std::string& archivePath, ObjectEntry_c* object,
                     OperatorEntry_c* op);

    void Raise() override;
    void Cancel() override { Close(); }
    int ReceiveOptions(int32_t tag, const OptionReply& options) override;
    int Apply() override;

    void RequestOptions();
    void ShowOffset(float offset);
    float ReadOffset();
    // The scroll position of an offset between the bounds, and back.
    int OffsetPosition(float offset) const;
    float PositionOffset(int position) const;

    float Offset() const { return offset_; }
    int32_t Width() const { return width_; }
    float Upper() const { return upper_; }
    float Lower() const { return lower_; }

private:
    void ShowWidth();

    float offset_ = 0.0f;
    int32_t width_ = 0;
    float upper_ = 10.0f;
    float lower_ = -10.0f;
    gui::TextBox* lineWidthText_ = nullptr;
    gui::ScrollBar* lineWidthBar_ = nullptr;
    gui::EditLine* offsetLine_ = nullptr;
    gui::ScrollBar* offsetBar_ = nullptr;
};
