/*
 * Runs the option panel for arrows, keeping the settings last applied or defaulted in stored_.
 * Raising the panel fills the controls from stored_ and sends a request; the reply then overwrites
 * the controls but leaves stored_ alone. Apply goes the other way, reading the controls into
 * stored_ and sending the result. Edits that are not applied are therefore lost when the panel is
 * raised again.
 */
#include "objects/arrows_option_dialog.h"

#include <cmath>

// Very small and very large values switch to exponent form, since six decimals would lose their
// digits or grow long: 0.00005 gives 5.0000e-05 and 1500 gives 1.5000e+03. Zero and exactly 1000
// stay in fixed form, as 0.000000 and 1000.000000.
std::string FormatArrowNumber(float value) {
    const float magnitude = std::fabs(value);
    if ((magnitude > 0.0f && magnitude < 0.0001f) || value > 1000.0f || value < -1000.0f)
        return Format("%*.4e", 8, static_cast<double>(value));
    return Format("%*.6f", 8, static_cast<double>(value));
}

namespace {
const char* const kAxes[3] = {"X", "Y", "Z"};

// A reply value; minus the float maximum means none.
std::string ReplyNumber(float value) {
    // The marker is compared exactly, and a match shows as an empty field instead of a huge
    // negative number.
    return value == -kUnsetFloat ? std::string() : FormatArrowNumber(value);
}
} // namespace

ArrowsOptionDialog::ArrowsOptionDialog(QWidget* parent, const std::string& archivePath,
                                       ObjectEntry_c* object, OperatorEntry_c* op)
    : OptionDialog_c(parent, archivePath, "ArrowsOptionDialog", object, op) {
    // Control names are the axis letter plus a fixed ending, such as XMinTextBox. The click
    // handlers capture a by value because they run long after the loop has ended.
    for (int a = 0; a < 3; ++a) {
        const std::string axis = kAxes[a];
        minText_[a] = Bind<gui::TextBox>(axis + "MinTextBox");
        maxText_[a] = Bind<gui::TextBox>(axis + "MaxTextBox");
        multiplier_[a] = Bind<gui::EditLine>(axis + "MultiEditLine");
        offset_[a] = Bind<gui::EditLine>(axis + "OffsetEditLine");
        onButton_[a] = Bind<gui::RadioButton>(axis + "OnButton");
        offButton_[a] = Bind<gui::RadioButton>(axis + "OffButton");
        OnClick(onButton_[a], [this, a] { ComponentChosen(a, true); });
        OnClick(offButton_[a], [this, a] { ComponentChosen(a, false); });
    }
    length_ = Bind<gui::EditLine>("LengthEditLine");
    OnClick(Bind<gui::PushButton>("DefaultButton"), [this] { DefaultPressed(); });
    colourButtons_[0] = Bind<gui::PushButton>("EditColorsButton");
    colourButtons_[1] = Bind<gui::PushButton>("ScaleButton");
    colourButtons_[2] = Bind<gui::PushButton>("NewCmapButton");
    colourButtons_[3] = Bind<gui::PushButton>("ShareCmapButton");
    OnClick(colourButtons_[0], [this] { EditColors(); });
    OnClick(colourButtons_[1], [this] { EditScale(false); });
    OnClick(colourButtons_[2], [this] { NewColorMap(); });
    OnClick(colourButtons_[3], [this] { ShareColors(); });
    speed_ = Bind<gui::CheckBox>("SpeedCheckBox");
    single_ = Bind<gui::CheckBox>("SingleCheckBox");
    standard_ = Bind<gui::CheckBox>("StandardCheckBox");
    barbs_ = Bind<gui::CheckBox>("BarbsCheckBox");
    badData_ = Bind<gui::CheckBox>("BadDataCheckBox");
    // These are check boxes used as either-or pairs. Each handler sets both boxes of its pair, so
    // clicking one that is already on leaves it on.
    OnClick(speed_, [this] { ColourChosen(true); });
    OnClick(single_, [this] { ColourChosen(false); });
    OnClick(standard_, [this] { StyleChosen(false); });
    OnClick(barbs_, [this] { StyleChosen(true); });
}

// Changes the stored settings alone; the controls follow at the next Refresh.
void ArrowsOptionDialog::SetDefaults() {
    stored_ = ArrowOptions();
}

void ArrowsOptionDialog::Refresh() {
    for (int a = 0; a < 3; ++a) {
        Check(onButton_[a], stored_.componentOn[a] != 0);
        Check(offButton_[a], stored_.componentOn[a] == 0);
        gui::SetText(multiplier_[a], FormatArrowNumber(stored_.componentScale[a]));
        gui::SetText(offset_[a], FormatArrowNumber(stored_.offset[a]));
    }
    gui::SetText(length_, FormatArrowNumber(stored_.lengthScale));
    Check(speed_, stored_.colorBySpeed != 0);
    Check(single_, stored_.colorBySpeed == 0);
    // Any other style leaves both boxes as they were.
    if (stored_.style == kArrowLines || stored_.style == kArrowWindBarbs) {
        Check(standard_, stored_.style == kArrowLines);
        Check(barbs_, stored_.style == kArrowWindBarbs);
    }
    Check(badData_, stored_.markBadData != 0);
}

// The stored settings are shown first, so the panel has content before the reply arrives.
void ArrowsOptionDialog::Raise() {
    Refresh();
    SendRequest();
    ShowRaised();
}

void ArrowsOptionDialog::Cancel() {
    CloseColorEditor();
    Close();
}

// Shows the server's current settings together with the component ranges, which come from nowhere
// else in this dialog. Values marked as unset appear as empty fields.
int ArrowsOptionDialog::ReceiveOptions(int32_t, const OptionReply& reply) {
    const ArrowOptionsReply answer = reply.Read<ArrowOptionsReply>();
    const ArrowOptions& shown = answer.options;
    for (size_t a = 0; a < 3; ++a) {
        gui::SetText(maxText_[a], ReplyNumber(answer.maximum[a]));
        gui::SetText(minText_[a], ReplyNumber(answer.minimum[a]));
        Check(onButton_[a], shown.componentOn[a] != 0);
        Check(offButton_[a], shown.componentOn[a] == 0);
        gui::SetText(multiplier_[a], ReplyNumber(shown.componentScale[a]));
        gui::SetText(offset_[a], ReplyNumber(shown.offset[a]));
    }
    gui::SetText(length_, ReplyNumber(shown.lengthScale));
    Check(speed_, shown.colorBySpeed != 0);
    Check(single_, shown.colorBySpeed == 0);
    // The colour map buttons can be used just while arrows are coloured by speed.
    for (gui::PushButton* button : colourButtons_)
        Enable(button, shown.colorBySpeed != 0);
    if (shown.style == kArrowLines || shown.style == kArrowWindBarbs) {
        Check(standard_, shown.style == kArrowLines);
        Check(barbs_, shown.style == kArrowWindBarbs);
    }
    Check(badData_, shown.markBadData != 0);
    return 1;
}

// Where a button or box was not bound, the setting keeps its former value instead of being read as
// off.
int ArrowsOptionDialog::Apply() {
    for (int a = 0; a < 3; ++a) {
        stored_.componentScale[a] = ReadNumber(TextOf(multiplier_[a]));
        stored_.offset[a] = ReadNumber(TextOf(offset_[a]));
        if (onButton_[a])
            stored_.componentOn[a] = Checked(onButton_[a]) ? 1 : 0;
    }
    stored_.lengthScale = ReadNumber(TextOf(length_));
    if (speed_)
        stored_.colorBySpeed = Checked(speed_) ? 1 : 0;
    // With neither style box checked the former style stays; the barbs test comes last and would
    // win if both were checked.
    if (Checked(standard_))
        stored_.style = kArrowLines;
    if (Checked(barbs_))
        stored_.style = kArrowWindBarbs;
    if (badData_)
        stored_.markBadData = Checked(badData_) ? 1 : 0;
    SendOptions(stored_);
    return 1;
}

// Sends the defaults at once, without waiting for Apply. The closing request brings back the
// server's view, including the ranges that Refresh does not fill.
void ArrowsOptionDialog::DefaultPressed() {
    const ArrowOptions defaults;
    SendOptions(defaults);
    stored_ = defaults;
    Refresh();
    SendRequest();
}

void ArrowsOptionDialog::ComponentChosen(int axis, bool on) {
    Check(onButton_[axis], on);
    Check(offButton_[axis], !on);
}

void ArrowsOptionDialog::ColourChosen(bool bySpeed) {
    Check(speed_, bySpeed);
    Check(single_, !bySpeed);
    for (gui::PushButton* button : colourButtons_)
        Enable(button, bySpeed);
}

// Choosing barbs also turns the Z component off, and choosing standard arrows turns it on even if
// the user had switched it off. This happens on a click, not when settings are loaded, and the Z
// buttons can still be changed afterwards.
void ArrowsOptionDialog::StyleChosen(bool barbs) {
    Check(standard_, !barbs);
    Check(barbs_, barbs);
    ComponentChosen(2, !barbs);
}
