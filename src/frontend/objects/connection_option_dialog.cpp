/*
 * Edits the line width of a connection, the single option held here, in width_. Raise shows the
 * known width and requests the current one, ReceiveOptions stores and shows the answer, and Apply
 * reads the bar and sends it.
 */
#include "objects/connection_option_dialog.h"

ConnectionOptionDialog::ConnectionOptionDialog(QWidget* parent, const std::string& archivePath,
                                               ObjectEntry_c* object, OperatorEntry_c* op)
    : OptionDialog_c(parent, archivePath, "ConnectionOptionDialog", object, op) {
    lineWidthText_ = Bind<gui::TextBox>("LineWidthTextBox");
    lineWidthBar_ = Bind<gui::ScrollBar>("LineWidthScrollBar");
    SetUpBar(lineWidthBar_, 0, 10, 1, 1);
    OnScroll(lineWidthBar_, [this](int p) { gui::SetText(lineWidthText_, LineWidthText(p)); });
}

void ConnectionOptionDialog::ShowWidth() {
    // The option is a float while text and bar take whole steps, so one truncated value feeds
    // both.
    const int width = TruncatedPosition(static_cast<double>(width_));
    gui::SetText(lineWidthText_, LineWidthText(width));
    MoveBar(lineWidthBar_, width);
}

// Shows the width already held before asking, so the controls are filled until the answer replaces
// it.
void ConnectionOptionDialog::RequestOptions() {
    ShowWidth();
    SendRequest();
}

void ConnectionOptionDialog::Raise() {
    RequestOptions();
    ShowRaised();
}

int ConnectionOptionDialog::ReceiveOptions(int32_t, const OptionReply& reply) {
    width_ = reply.Read<ConnectionOptions>().lineWidth;
    ShowWidth();
    return 1;
}

int ConnectionOptionDialog::Apply() {
    width_ = static_cast<float>(Position(lineWidthBar_));
    SendOptions(ConnectionOptions{width_});
    return 1;
}
