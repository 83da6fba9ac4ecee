/*
 * Lets the user edit the value range, colours and drawing options of coloured fields and coloured
 * lines, and exchanges those options with the operator. The common base binds the range lines and
 * the colour buttons, while each of the two dialogs adds its own controls and keeps a copy of the
 * options in stored_. Raise shows that copy at once and sends a request; the answer reaches
 * ReceiveOptions, which replaces the copy and redraws the controls. Apply runs the other way,
 * reading the controls into stored_ and sending the result.
 */
#include "objects/coloured_plot_option_dialogs.h"

#include "core/text_format.h"

#include <cmath>

std::string FormatDistortion(float value) {
    const float magnitude = std::fabs(value);
    // Four fixed decimals would lose the digits of a small value, so 0.00005 goes out as
    // 5.0000E-05, and 12345.6 becomes 1.2346E+04 to keep the text short. Zero is excluded from the
    // small-value test and prints as 0.0000.
    if (value > 9999.9f || value < -9999.9f || (value != 0.0f && magnitude < 0.0001f))
        return Format(" %6.4E ", static_cast<double>(value));
    return Format(" %11.4f ", static_cast<double>(value));
}

namespace {

std::string TransparencyText(int level) {
    return Format("Transparency Level = %d ", level);
}

// A width of 0, the low end of the bar, means the line follows the global setting rather than
// having no width.
std::string ColouredLineWidthText(int width) {
    return width > 0 ? Format("Line Width = %d", width) : "Line Width: Use Global";
}
} // namespace

// scaledControlOnly is handed on to EditScale and also picks how a missing sharing button is
// reported; the field dialog passes true, the line dialog false.
ColouredPlotDialog::ColouredPlotDialog(QWidget* parent, const std::string& archivePath,
                                       const std::string& layout, ObjectEntry_c* object,
                                       OperatorEntry_c* op, bool scaledControlOnly)
    : OptionDialog_c(parent, archivePath, layout, object, op) {
    maxText_ = Bind<gui::TextBox>("MaxValueTextBox");
    minText_ = Bind<gui::TextBox>("MinValueTextBox");
    upper_ = Bind<gui::EditLine>("UpValueEditLine");
    lower_ = Bind<gui::EditLine>("LowValueEditLine");
    OnClick(Bind<gui::PushButton>("EditColorsButton"), [this] { EditColors(); });
    OnClick(Bind<gui::PushButton>("ScaleButton"),
            [this, scaledControlOnly] { EditScale(scaledControlOnly); });
    // The coloured-field layout's two sharing buttons are reported with their own wording.
    for (const char* name : {"NewCmapButton", "ShareCmapButton"}) {
        // Nothing is looked up when the layout failed to load, so that failure does not also
        // produce a message for each button.
        gui::PushButton* button = Loaded() ? Find<gui::PushButton>(name) : nullptr;
        if (Loaded() && !button) {
            if (scaledControlOnly) {
                ssDebugSetSource(__FILE__, __LINE__);
                ssDebugPrintf("Error reading the resource file '%s'. Unable to find '%s'\n",
                              ArchivePath().c_str(), name);
            } else {
                LogMissingControl(name, CallSite::Here());
            }
        }
        // The name is wrapped in a std::string because == on two char pointers would compare
        // addresses, not text.
        if (std::string(name) == "NewCmapButton")
            OnClick(button, [this] { NewColorMap(); });
        else
            OnClick(button, [this] { ShareColors(); });
    }
}

// Each end is blanked on its own, so a range may be limited on one side only.
void ColouredPlotDialog::ShowRange(float upper, float lower) {
    gui::SetText(upper_, ShownBlank(upper) ? std::string() : std::string(FormatValue(upper, 3)));
    gui::SetText(lower_, ShownBlank(lower) ? std::string() : std::string(FormatValue(lower, 3)));
}

void ColouredPlotDialog::ShowData(float maximum, float minimum) {
    gui::SetText(maxText_, ValueText(maximum, 3, false, true));
    gui::SetText(minText_, ValueText(minimum, 3, false, true));
}

// Blank text becomes the float maximum, the counterpart of the empty line ShowRange writes for an
// extreme, so an unlimited upper end survives a trip through the dialog.
float ColouredPlotDialog::ReadUpper() const {
    const std::string text = TextOf(upper_);
    return IsBlank(text) ? kUnsetFloat : ReadNumber(text);
}

// The blank value is negated here: an unlimited lower end is the most negative float, not the
// largest one.
float ColouredPlotDialog::ReadLower() const {
    const std::string text = TextOf(lower_);
    return IsBlank(text) ? -kUnsetFloat : ReadNumber(text);
}

// ---- Coloured fields ------------------------------------------------------------------------

ColFieldOptionDialog::ColFieldOptionDialog(QWidget* parent, const std::string& archivePath,
                                           ObjectEntry_c* object, OperatorEntry_c* op)
    : ColouredPlotDialog(parent, archivePath, "ColFieldOptionDialog", object, op, true) {
    distortion_ = Bind<gui::EditLine>("DistortEditLine");
    distOn_ = Bind<gui::PushButton>("DistOnButton");
    distOff_ = Bind<gui::PushButton>("DistOffButton");
    // The two buttons act as a pair: pressing either goes through DistortionChosen, which sets
    // both states.
    OnClick(distOn_, [this] { DistortionChosen(true); });
    OnClick(distOff_, [this] { DistortionChosen(false); });
    transText_ = Bind<gui::TextBox>("TransTextBox");
    transBar_ = Bind<gui::ScrollBar>("TransScrollBar");
    SetUpBar(transBar_, 0, 16, 1, 1);
    // Scrolling changes only the text; the new level enters stored_ when Apply reads the bar.
    OnScroll(transBar_, [this](int p) { gui::SetText(transText_, TransparencyText(p)); });
    OnClick(Bind<gui::PushButton>("DefaultButton"), [this] { DefaultPressed(); });
}

// Writes stored_ to the controls without sending anything, so both Refresh and ReceiveOptions can
// use it.
void ColFieldOptionDialog::ShowControls() {
    // The text is set directly instead of relying on the scroll handler, so it is right even if
    // the bar already stands at this position.
    gui::SetText(transText_, TransparencyText(stored_.transparency));
    MoveBar(transBar_, stored_.transparency);
    DistortionChosen(stored_.distort != 0);
    ShowRange(stored_.upper, stored_.lower);
    gui::SetText(distortion_, FormatDistortion(stored_.height));
}

// Shows the last known options first, so the dialog has content while the answer to the request is
// outstanding.
void ColFieldOptionDialog::Refresh() {
    ShowControls();
    SendRequest();
}

void ColFieldOptionDialog::Raise() {
    Refresh();
    ShowRaised();
}

int ColFieldOptionDialog::ReceiveOptions(int32_t, const OptionReply& reply) {
    const ColorFieldOptionsReply answer = reply.Read<ColorFieldOptionsReply>();
    // The data range is display only; it is not kept and does not alter the range the user has
    // set.
    ShowData(answer.maximum, answer.minimum);
    stored_ = answer.options;
    ShowControls();
    return 1;
}

int ColFieldOptionDialog::Apply() {
    // A control missing from the layout leaves its stored option unchanged instead of overwriting
    // it with a made-up value.
    if (transBar_)
        stored_.transparency = Position(transBar_);
    // Only the On button is read, since DistortionChosen keeps the Off button its opposite.
    if (distOn_)
        stored_.distort = Checked(distOn_) ? 1 : 0;
    stored_.upper = ReadUpper();
    stored_.lower = ReadLower();
    stored_.height = ReadNumber(TextOf(distortion_));
    SendOptions(stored_);
    return 1;
}

void ColFieldOptionDialog::DefaultPressed() {
    const ColorFieldOptions defaults;
    // The defaults are sent before Refresh issues its request, so the request follows the change
    // it should reflect.
    SendOptions(defaults);
    stored_ = defaults;
    Refresh();
}

void ColFieldOptionDialog::DistortionChosen(bool on) {
    Check(distOn_, on);
    Check(distOff_, !on);
}

// ---- Coloured lines -------------------------------------------------------------------------

ColLineOptionDialog::ColLineOptionDialog(QWidget* parent, const std::string& archivePath,
                                         ObjectEntry_c* object, OperatorEntry_c* op)
    : ColouredPlotDialog(parent, archivePath, "ColLineOptionDialog", object, op, false) {
    widthText_ = Bind<gui::TextBox>("LineWidthTextBox");
    widthBar_ = Bind<gui::ScrollBar>("LineWidthScrollBar");
    SetUpBar(widthBar_, 0, 10, 1, 1);
    OnScroll(widthBar_, [this](int p) { gui::SetText(widthText_, ColouredLineWidthText(p)); });
    OnClick(Bind<gui::PushButton>("DefaultButton"), [this] { DefaultPressed(); });
}

// Sets text and bar together so they cannot disagree after a programmatic change.
void ColLineOptionDialog::ShowWidth(int width) {
    gui::SetText(widthText_, ColouredLineWidthText(width));
    MoveBar(widthBar_, width);
}

void ColLineOptionDialog::Refresh() {
    // The width is a float in the options but a whole step on the bar, hence the conversion here
    // and the cast back in Apply.
    ShowWidth(TruncatedPosition(static_cast<double>(stored_.width)));
    ShowRange(stored_.upper, stored_.lower);
    SendRequest();
}

void ColLineOptionDialog::Raise() {
    Refresh();
    ShowRaised();
}

// Closes the colour editor along with the dialog, so that it does not stay open on its own.
void ColLineOptionDialog::Cancel() {
    CloseColorEditor();
    Close();
}

int ColLineOptionDialog::ReceiveOptions(int32_t, const OptionReply& reply) {
    const ColorLineOptionsReply answer = reply.Read<ColorLineOptionsReply>();
    ShowData(answer.maximum, answer.minimum);
    stored_ = answer.options;
    ShowRange(stored_.upper, stored_.lower);
    ShowWidth(TruncatedPosition(static_cast<double>(stored_.width)));
    return 1;
}

// The range lines are read as text on each call, so blanking both and applying removes the limits;
// the width is replaced only if the bar exists.
int ColLineOptionDialog::Apply() {
    if (widthBar_)
        stored_.width = static_cast<float>(Position(widthBar_));
    stored_.upper = ReadUpper();
    stored_.lower = ReadLower();
    SendOptions(stored_);
    return 1;
}

// Defaults take effect at once, without a separate Apply: they are sent, stored and then shown.
void ColLineOptionDialog::DefaultPressed() {
    const ColorLineOptions defaults;
    SendOptions(defaults);
    stored_ = defaults;
    Refresh();
}
