/*
 * Edits the line width and the vertical offset of a map. The offset exists as text and as a bar
 * position, and the bounds from the latest reply convert between the two. Raising shows the kept
 * values and requests new ones, while Apply takes the offset from the text and sends it with the
 * width.
 */
#include "objects/map_option_dialog.h"

MapOptionsDialog::MapOptionsDialog(QWidget* parent, const std::string& archivePath,
                                   ObjectEntry_c* object, OperatorEntry_c* op)
    : OptionDialog_c(parent, archivePath, "MapOptionsDialog", object, op) {
    lineWidthText_ = Bind<gui::TextBox>("LineWidthTextBox");
    lineWidthBar_ = Bind<gui::ScrollBar>("LineWidthScrollBar");
    SetUpBar(lineWidthBar_, 0, 10, 1, 1);
    OnScroll(lineWidthBar_, [this](int p) { gui::SetText(lineWidthText_, LineWidthText(p)); });
    offsetLine_ = Bind<gui::EditLine>("OffsetEditLine");
    offsetBar_ = Bind<gui::ScrollBar>("OffsetScrollBar");
    SetUpBar(offsetBar_, 0, 2000, 10, 100);
    OnScroll(offsetBar_, [this](int p) { ShowOffset(PositionOffset(p)); });
}

int MapOptionsDialog::OffsetPosition(float offset) const {
    // Equal bounds leave no room to move: the bar stays at its start.
    if (upper_ == lower_)
        return 0;
    // Maps the bounds onto positions 0 to 2000. With bounds 0 and 500, an offset of 125 gives 125
    // * 2000 / 500 = 500, and PositionOffset turns 500 back into 125.
    return TruncatedPosition((static_cast<double>(offset) - lower_) * 2000.0 /
                             (static_cast<double>(upper_) - lower_));
}

float MapOptionsDialog::PositionOffset(int position) const {
    return static_cast<float>(position * (static_cast<double>(upper_) - lower_) * 0.0005 + lower_);
}

void MapOptionsDialog::ShowOffset(float offset) {
    gui::SetText(offsetLine_, Format("      %f", static_cast<double>(offset)));
}

// Parses at most 50 characters and writes the number back in the dialog's own format. Text without
// a leading number leaves the field alone and counts as 0.
float MapOptionsDialog::ReadOffset() {
    std::string text = TextOf(offsetLine_);
    if (text.size() > 50)
        text.resize(50);
    const std::optional<double> number = LeadingNumber(text);
    if (!text.empty() && number)
        ShowOffset(static_cast<float>(*number));
    return number ? static_cast<float>(*number) : 0.0f;
}

void MapOptionsDialog::ShowWidth() {
    gui::SetText(lineWidthText_, LineWidthText(width_));
    MoveBar(lineWidthBar_, width_);
}

void MapOptionsDialog::RequestOptions() {
    ShowWidth();
    ShowOffset(offset_);
    MoveBar(offsetBar_, OffsetPosition(offset_));
    SendRequest();
}

void MapOptionsDialog::Raise() {
    RequestOptions();
    ShowRaised();
}

int MapOptionsDialog::ReceiveOptions(int32_t, const OptionReply& reply) {
    const MapOptionsReply answer = reply.Read<MapOptionsReply>();
    // The bounds must be in place before OffsetPosition is called below, as it scales by them.
    upper_ = answer.maximum;
    lower_ = answer.minimum;
    offset_ = answer.options.level;
    width_ = answer.options.lineWidth;
    if (lineWidthText_ && lineWidthBar_)
        ShowWidth();
    ShowOffset(offset_);
    MoveBar(offsetBar_, OffsetPosition(offset_));
    return 1;
}

int MapOptionsDialog::Apply() {
    if (lineWidthBar_)
        width_ = Position(lineWidthBar_);
    // The text is read before the bar moves, so the value sent is the typed one and not the
    // nearest bar step.
    offset_ = ReadOffset();
    MoveBar(offsetBar_, OffsetPosition(offset_));
    SendOptions(MapOptions{offset_, width_});
    return 1;
}
