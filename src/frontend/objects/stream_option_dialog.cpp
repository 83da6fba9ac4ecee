/*
 * Edits the multipliers, drawing quality, line width and density of stream lines, and shows the
 * data range of each component. Raising the dialog shows stored options and then sends a request;
 * the reply fills in the ranges, line width and density, but not the multipliers or quality. Apply
 * collects the controls into stored_ and sends it. The default button resets stored_ first and
 * then goes through the same show and request steps.
 */
#include "objects/stream_option_dialog.h"

#include "core/text_format.h"

namespace {
const char* const kAxes[3] = {"X", "Y", "Z"};
} // namespace

StreamOptionDialog::StreamOptionDialog(QWidget* parent, const std::string& archivePath,
                                       ObjectEntry_c* object, OperatorEntry_c* op)
    : OptionDialog_c(parent, archivePath, "StreamOptionDialog", object, op) {
    for (int a = 0; a < 3; ++a) {
        const std::string axis = kAxes[a];
        maxText_[a] = Bind<gui::TextBox>(axis + "MaxTextBox");
        minText_[a] = Bind<gui::TextBox>(axis + "MinTextBox");
        multiplier_[a] = Bind<gui::EditLine>(axis + "MultiEditLine");
    }
    lineWidthText_ = Bind<gui::TextBox>("LineWidthTextBox");
    lineWidthBar_ = Bind<gui::ScrollBar>("LineWidthScrollBar");
    SetUpBar(lineWidthBar_, 0, 10, 1, 1);
    OnScroll(lineWidthBar_, [this](int p) { gui::SetText(lineWidthText_, LineWidthText(p)); });
    faster_ = Bind<gui::RadioButton>("FasterButton");
    better_ = Bind<gui::RadioButton>("BetterButton");
    OnClick(faster_, [this] { QualityChosen(false); });
    OnClick(better_, [this] { QualityChosen(true); });
    densityText_ = Bind<gui::TextBox>("DensityTextBox");
    densityBar_ = Bind<gui::ScrollBar>("DensityScrollBar");
    // Positions are thousandths, so 250 reads as "Line Density = 0.250".
    SetUpBar(densityBar_, 0, 1000, 1, 50);
    OnScroll(densityBar_, [this](int p) {
        gui::SetText(densityText_, Format("Line Density = %.3f", p * 0.001));
    });
    OnClick(Bind<gui::PushButton>("DefaultButton"), [this] {
        SendDefaults();
        RequestOptions();
    });
}

void StreamOptionDialog::ShowDensity(int position) {
    MoveBar(densityBar_, position);
    // The label is made from the position read back from the bar, not from the argument, so the
    // two agree whatever the bar accepted. The bar must therefore move first.
    gui::SetText(densityText_, Format("Line Density = %.3f", Position(densityBar_) * 0.001));
}

void StreamOptionDialog::ShowLineWidth(int width) {
    gui::SetText(lineWidthText_, LineWidthText(width));
    MoveBar(lineWidthBar_, width);
}

// A multiplier that is unset or zero is shown as an empty field. The line width is not shown here;
// it is filled in by the reply.
void StreamOptionDialog::RequestOptions() {
    for (int a = 0; a < 3; ++a)
        gui::SetText(multiplier_[a],
                     stored_.multiplier[a] == kUnsetFloat || stored_.multiplier[a] == 0.0f
                         ? std::string()
                         : std::string(FormatValue(stored_.multiplier[a], 3)));
    QualityChosen(stored_.quality != 0);
    ShowDensity(TruncatedPosition(static_cast<double>(stored_.density)));
    SendRequest();
}

void StreamOptionDialog::Raise() {
    RequestOptions();
    ShowRaised();
}

// Closes on a nonzero answer from Apply, which the version below gives each time.
void StreamOptionDialog::OK() {
    if (Apply())
        Close();
}

int StreamOptionDialog::ReceiveOptions(int32_t, const OptionReply& reply) {
    const StreamOptionsReply answer = reply.Read<StreamOptionsReply>();
    for (size_t a = 0; a < 3; ++a) {
        const StreamComponentRange& component = answer.components[a];
        if (component.present != 0) {
            // For a component that is present, an unset limit is shown as zero; one that is absent
            // gets empty boxes instead.
            auto shown = [](float v) { return FormatValue(v == kUnsetFloat ? 0.0f : v, 3); };
            gui::SetText(maxText_[a], shown(component.maximum));
            gui::SetText(minText_[a], shown(component.minimum));
        } else {
            gui::SetText(maxText_[a], "");
            gui::SetText(minText_[a], "");
        }
    }
    const StreamOptions& block = answer.options;
    ShowLineWidth(block.lineWidth);
    ShowDensity(TruncatedPosition(static_cast<double>(block.density)));
    return 1;
}

// The density is stored as the bar position itself, so 0.250 on the label is sent as 250.
// ShowDensity expects the same scale.
int StreamOptionDialog::Apply() {
    for (int a = 0; a < 3; ++a)
        stored_.multiplier[a] = ReadNumber(TextOf(multiplier_[a]));
    stored_.quality = Checked(better_) ? 1 : 0;
    // If a bar is absent from the layout, the value already in stored_ is sent unchanged.
    if (lineWidthBar_)
        stored_.lineWidth = Position(lineWidthBar_);
    if (densityBar_)
        stored_.density = static_cast<float>(Position(densityBar_));
    SendOptions(stored_);
    return 1;
}

// Sends the defaults without touching the controls, so the button handler calls RequestOptions
// afterwards to show them.
void StreamOptionDialog::SendDefaults() {
    stored_ = StreamOptions();
    SendOptions(stored_);
}

// Both buttons are set explicitly, so exactly one is asked to be checked whether this comes from a
// click or from stored options.
void StreamOptionDialog::QualityChosen(bool better) {
    Check(better_, better);
    Check(faster_, !better);
}
