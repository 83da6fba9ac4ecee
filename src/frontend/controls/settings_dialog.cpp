/*
 * Shows the display settings in one large dialog and four small ones, and sends the changed values
 * to the server. FrontEndSettings is the shared store: Refresh copies from it into the controls,
 * and Apply reads the controls, stores the values and sends the commands. SettingsDialogs makes
 * each dialog on first use and also takes settings coming from the server, which it stores even
 * when no dialog exists, since a dialog made or raised later reads the store. Typed numbers pass
 * through common helpers that refuse bad text before Apply stores or sends anything.
 */
#include "controls/settings_dialog.h"

#include "controls/bounds_option_dialog.h"
#include "controls/control_panel.h"
#include "controls/control_state.h"
#include "controls/controls_unit.h"
#include "controls/log_source.h"
#include "controls/typed_numbers.h"
#include "core/front_end_settings.h"
#include "core/front_end_windows.h"
#include "core/layout_archives.h"
#include "core/main_window.h"
#include "core/messages.h"
#include "core/server_link.h"
#include "link/animation_interval.h"
#include "link/back_messages.h"
#include "ssclib/significant_digits.h"

#include <QPointer>

#include <cstdio>
#include <optional>

using namespace controls;

namespace {

// The digits a printed value may have: as many as the start-up configuration takes, the most a
// double shows.
constexpr int kMostDigits = SignificantDigits_c::MostDigits;

// The format must take a double here and an int in the overload below, because snprintf does not
// convert its arguments. Text beyond 63 characters is cut off.
std::string Formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Formatted(const char* format, int value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A typed value: blank keeps the old one (none), a number is taken, anything else is refused with
// a pop-up naming the field.
enum class Typed { Blank, Number, Refused };
Typed ReadTypedField(gui::EditLine* line, const char* what, float& value) {
    // The caller presets value with the setting in effect; it is overwritten for a number alone,
    // so after Blank or Refused it still holds the old setting.
    const std::string text = Cut(gui::TextOf(line), 50);
    if (IsBlankText(text))
        return Typed::Blank;
    const std::optional<double> number = ReadTypedNumber(text);
    if (!number) {
        puprintf(0, 0, kPopupError, "The %s must be a number", what);
        return Typed::Refused;
    }
    value = static_cast<float>(*number);
    return Typed::Number;
}

void ShowSpeed(gui::EditLine* line, float speed) {
    // The blanks around the number are for looks and pass the check when the field is read back.
    // Six significant digits are shown: a speed of one third appears as 0.333333.
    gui::SetText(line, Formatted(" %.6g ", static_cast<double>(speed)));
}

// The animation speed field (frames per second): a speed whose interval the server would refuse
// is refused as text that is no number is, with a pop-up, and the field shows the speed in
// effect again; one whose interval the server shortens becomes the speed of that interval.
Typed ReadTypedSpeed(gui::EditLine* line, float& speed) {
    // Kept apart because ReadTypedField overwrites speed with the typed number before the interval
    // is checked.
    const float inEffect = speed;
    Typed typed = ReadTypedField(line, "animation speed", speed);
    if (typed == Typed::Number) {
        // The server works with the interval between frames, so the speed is judged by its
        // interval. No accepted interval means refusal, and a changed one is turned back into a
        // speed: an accepted interval of 0.5 gives 2 frames per second.
        const float interval = IntervalOfSpeed(speed);
        const std::optional<float> accepted = AcceptedAnimationInterval(interval);
        if (!accepted) {
            puprintf(0, 0, kPopupError,
                     "The animation speed must be 0 or a positive number of frames per second");
            typed = Typed::Refused;
        } else if (*accepted != interval) {
            speed = 1.0f / *accepted;
        }
    }
    // Reached both for text that is no number and for a refused interval; either way the caller
    // gets the old speed back and the field shows it.
    if (typed == Typed::Refused) {
        speed = inEffect;
        ShowSpeed(line, inEffect);
    }
    return typed;
}

void SetBar(gui::ScrollBar* bar, int low, int high, int value) {
    if (!bar)
        return;
    // Keeps setRange and setValue from firing valueChanged, so the label handlers do not run;
    // callers set the label themselves. The range comes first because setValue clamps to it: with
    // 1 to 10, a value of 12 puts the bar at 10.
    const QSignalBlocker quiet(bar);
    bar->setRange(low, high);
    bar->setSingleStep(1);
    bar->setPageStep(1);
    bar->setValue(value);
}

} // namespace

// ---- Settings dialog ----------------------------------------------------------------------------

SettingsDialog::SettingsDialog(QWidget* parent, const std::string& archivePath)
    : ApplyDialog_c(parent, archivePath, "SettingsDialog") {
    // Without a layout the control pointers stay null, and the code that uses the bars, boxes and
    // radio buttons directly tests for that.
    if (!Loaded())
        return;
    {
        // The inner block ends the log position once the controls are bound, before the handlers
        // and start values are set up.
        const LogSource source("CONTROLS/settings", __LINE__);
        widthText_ = Control<gui::TextBox>("WidthTextBox");
        widthBar_ = Control<gui::ScrollBar>("WidthScrollBar");
        digitsText_ = Control<gui::TextBox>("SigDigTextBox");
        digitsBar_ = Control<gui::ScrollBar>("SigDigScrollBar");
        speedLine_ = Control<gui::EditLine>("AnimationEditLine");
        stretchLine_ = Control<gui::EditLine>("VerticalStretchEditBox");
        background_ = Control<gui::CheckBox>("BackgroundCheckBox");
        dataBounds_ = Control<gui::CheckBox>("DataBoundsCheckBox");
        modelSync_ = Control<gui::CheckBox>("ModelSyncCheckBox");
        scaling_ = Control<gui::CheckBox>("ScalingCheckBox");
        alpha_ = Control<gui::RadioButton>("AlphaRadioButton");
        screenDoor_ = Control<gui::RadioButton>("SDoorRadioButton");
        invert_ = Control<gui::CheckBox>("InvertCheckBox");
        if (auto* options = Control<gui::PushButton>("BoundsOptions")) {
            // The bounds options open under the same parent and from the same archive as this
            // dialog, not as its child.
            connect(options, &QPushButton::clicked, this,
                    [this] { TheControlsUnit().bounds.Raise(parentWidget(), ArchivePath()); });
        }
    }
    // The bars report while moving; their value is taken by Apply.
    if (widthBar_)
        connect(widthBar_, &QScrollBar::valueChanged, this, [this](int v) { ShowWidth(v); });
    if (digitsBar_)
        connect(digitsBar_, &QScrollBar::valueChanged, this, [this](int v) { ShowDigits(v); });
    // The two transparency methods exclude each other.
    if (alpha_ && screenDoor_) {
        // The clicked signal comes from the user's click and not from setChecked, so the two
        // handlers do not call each other.
        connect(alpha_, &QRadioButton::clicked, this,
                [this] { screenDoor_->setChecked(!alpha_->isChecked()); });
        connect(screenDoor_, &QRadioButton::clicked, this,
                [this] { alpha_->setChecked(!screenDoor_->isChecked()); });
    }
    // The boxes start as the stored settings are.
    SetChecked(dataBounds_, FrontEndSettings.dataBounds != 0);
    SetChecked(modelSync_, FrontEndSettings.modelSync != 0);
    // Reversed on purpose: the box means "no scaling", so a stored 0 checks it.
    SetChecked(scaling_, FrontEndSettings.scaling == 0);
    SetChecked(background_, FrontEndSettings.background != 0);
    SetChecked(invert_, FrontEndSettings.invert != 0);
    for (QWidget* radio : {static_cast<QWidget*>(alpha_), static_cast<QWidget*>(screenDoor_)})
        if (radio)
            radio->setEnabled(false);
    // Enables the two buttons if the stored mode is one of theirs; with another mode both stay
    // disabled and unchecked.
    ShowTransparency(FrontEndSettings.transparencyMode);
    Refresh();
}

void SettingsDialog::ShowWidth(int width) {
    // Changes the label and nothing else. The bar's signal and Refresh both use it, so a dragged
    // bar shows its number before Apply stores it.
    gui::SetText(widthText_, Formatted("Graphics Line Width = %d ", width));
}

void SettingsDialog::ShowDigits(int digits) {
    gui::SetText(digitsText_, Formatted("Significant Digits: %d ", digits));
}

void SettingsDialog::Refresh() {
    // Covers the numeric settings. The check boxes and radio buttons are left alone and keep what
    // the constructor, the user or the Show methods last set.
    ShowWidth(FrontEndSettings.lineWidth);
    SetBar(widthBar_, 1, 10, FrontEndSettings.lineWidth);
    ShowDigits(FrontEndSettings.significantDigits);
    SetBar(digitsBar_, 1, kMostDigits, FrontEndSettings.significantDigits);
    ShowSpeed(speedLine_, FrontEndSettings.animationSpeed);
    gui::SetText(stretchLine_, Formatted(" %.6g ", static_cast<double>(FrontEndSettings.zStretch)));
}

void SettingsDialog::Raise() {
    Refresh();
    ShowAndRaise();
    SetUp(1);
}

int SettingsDialog::Apply() {
    // Typed numbers are checked before anything goes out.
    float speed = FrontEndSettings.animationSpeed;
    float stretch = FrontEndSettings.zStretch;
    // Both fields are read into locals before the first store or send. A good speed followed by a
    // bad stretch therefore changes neither.
    const Typed typedSpeed = ReadTypedSpeed(speedLine_, speed);
    if (typedSpeed == Typed::Refused)
        return 0;
    const Typed typedStretch = ReadTypedField(stretchLine_, "vertical stretch", stretch);
    if (typedStretch == Typed::Refused)
        return 0;

    if (widthBar_)
        FrontEndSettings.lineWidth = widthBar_->value();
    // Sent even when the bar is missing; the stored width then goes out unchanged. The digits
    // below work the same way.
    SndMsg(LineWidthCmd{FrontEndSettings.lineWidth});
    if (digitsBar_)
        FrontEndSettings.significantDigits = digitsBar_->value();
    SndMsg(SignificantDigitsCmd{.digits = FrontEndSettings.significantDigits, .query = 0});
    if (typedSpeed == Typed::Number)
        FrontEndSettings.animationSpeed = speed;
    // A blank speed field sends the stored speed again, and the next line fills the field with it.
    SendAnimationSpeed(FrontEndSettings.animationSpeed);
    ShowSpeed(speedLine_, FrontEndSettings.animationSpeed);
    // Unlike the speed, a blank stretch sends nothing and leaves the field blank.
    if (typedStretch == Typed::Number) {
        // Goes through the shared object so that the single-value stretch dialog, if made, shows
        // the new number too. That call does not tell the server, hence the command after it.
        TheControlsUnit().settings.SetZStretch(stretch);
        SndMsg(VerticalStretchCmd{stretch});
    }
    if (background_) {
        const int on = background_->isChecked() ? 1 : 0;
        // The command carries no value and just swaps the colours, so it may go out only on a
        // change. With 0 stored and the box checked, the first Apply sends one swap and stores 1;
        // a second Apply sends none.
        if (on != FrontEndSettings.background)
            SndMsg(SwapColorsCmd{});
        FrontEndSettings.background = on;
    }
    // The box is reversed here as well: checked sends 0.
    SndMsg(ObjectScalingCmd{Checked(scaling_) ? 0 : 1});
    SndMsg(ModelSyncCmd{Checked(modelSync_) ? 1 : 0});
    SndDisplaySwitch(kSwitchBoundsBoxes, Checked(dataBounds_));
    SndDisplaySwitch(kSwitchInvert, Checked(invert_));
    // Mode 2 is kept and nothing is sent for it. Otherwise the alpha button decides: checked gives
    // 0, unchecked gives 1.
    if (FrontEndSettings.transparencyMode != 2) {
        FrontEndSettings.transparencyMode = Checked(alpha_) ? 0 : 1;
        SndMsg(TwoPassCmd{FrontEndSettings.transparencyMode});
    }
    return 1;
}

void SettingsDialog::ShowDataBounds(int on) {
    // Besides setting the box, this sends the switch to the server, so calling it is more than a
    // change of display. ShowInvert, ShowModelSync and ShowScaling do the same with their
    // commands.
    SndDisplaySwitch(kSwitchBoundsBoxes, on != 0);
    SetChecked(dataBounds_, on != 0);
}

void SettingsDialog::ShowInvert(int on) {
    SndDisplaySwitch(kSwitchInvert, on != 0);
    SetChecked(invert_, on != 0);
}

void SettingsDialog::ShowModelSync(int on) {
    SndMsg(ModelSyncCmd{on ? 1 : 0});
    SetChecked(modelSync_, on != 0);
}

void SettingsDialog::ShowScaling(int value) {
    // The box shows the opposite of the value: checked means no scaling.
    SndMsg(ObjectScalingCmd{value == 1 ? 1 : 0});
    SetChecked(scaling_, value != 1);
    // Stores the value again as 0 or 1, read back from the box. A value of 3, for example, sends
    // 0, checks the box and is stored as 0.
    FrontEndSettings.scaling = Checked(scaling_) ? 0 : 1;
}

void SettingsDialog::ShowBackground(int value) {
    SetChecked(background_, value != 0);
    // Sends no command, unlike the methods above. Reducing the value to 0 or 1 matters to Apply,
    // which compares it with the box to decide on a colour swap: a 5 kept as it is would differ
    // from a checked box.
    FrontEndSettings.background = Checked(background_) ? 1 : 0;
}

void SettingsDialog::ShowTransparency(int mode) {
    // The buttons can be used in these two modes alone. In another mode both are disabled and
    // unchecked, so the dialog shows no method as chosen.
    const bool available = mode == kTransparencyAlpha || mode == kTransparencyScreenDoor;
    for (gui::RadioButton* radio : {alpha_, screenDoor_})
        if (radio)
            radio->setEnabled(available);
    SetChecked(alpha_, mode == kTransparencyAlpha);
    SetChecked(screenDoor_, mode == kTransparencyScreenDoor);
}

// ---- Value dialogs ------------------------------------------------------------------------------

ASpeedDialog::ASpeedDialog(QWidget* parent, const std::string& archivePath)
    : ValueDialog(parent, archivePath, "ASpeedDialog") {
    if (!Loaded())
        return;
    // Lives to the end of the constructor, which has nothing left to do but bind the control.
    // Refresh fills the field when the dialog is raised.
    const LogSource source("CONTROLS/aspeed", __LINE__);
    line_ = Control<gui::EditLine>("ValueEditLine");
}

void ASpeedDialog::Refresh() {
    ShowSpeed(line_, FrontEndSettings.animationSpeed);
}

int ASpeedDialog::Apply() {
    float speed = FrontEndSettings.animationSpeed;
    const Typed typed = ReadTypedSpeed(line_, speed);
    if (typed == Typed::Refused)
        return 0;
    // A blank field counts as success: the speed in effect is sent again and shown in the field.
    if (typed == Typed::Number)
        FrontEndSettings.animationSpeed = speed;
    SendAnimationSpeed(FrontEndSettings.animationSpeed);
    ShowSpeed(line_, FrontEndSettings.animationSpeed);
    return 1;
}

LineWidthDialog::LineWidthDialog(QWidget* parent, const std::string& archivePath)
    : ValueDialog(parent, archivePath, "LineWidthDialog") {
    if (!Loaded())
        return;
    const LogSource source("CONTROLS/linewdth", __LINE__);
    text_ = Control<gui::TextBox>("WidthTextBox");
    bar_ = Control<gui::ScrollBar>("WidthScrollBar");
    if (bar_)
        connect(bar_, &QScrollBar::valueChanged, this, [this](int width) {
            // Follows the bar while it moves; the width is stored and sent by Apply.
            gui::SetText(text_, Formatted("Graphics Line Width = %d ", width));
        });
}

void LineWidthDialog::Refresh() {
    // The label is written here because SetBar blocks the signal that would otherwise update it.
    gui::SetText(text_, Formatted("Graphics Line Width = %d ", FrontEndSettings.lineWidth));
    SetBar(bar_, 1, 10, FrontEndSettings.lineWidth);
}

int LineWidthDialog::Apply() {
    // Without a bar the stored width is sent as it is.
    if (bar_)
        FrontEndSettings.lineWidth = bar_->value();
    SndMsg(LineWidthCmd{FrontEndSettings.lineWidth});
    return 1;
}

SigDigDialog::SigDigDialog(QWidget* parent, const std::string& archivePath)
    : ValueDialog(parent, archivePath, "SigDigDialog") {
    if (!Loaded())
        return;
    const LogSource source("CONTROLS/significant", __LINE__);
    text_ = Control<gui::TextBox>("SigDigTextBox");
    bar_ = Control<gui::ScrollBar>("ScrollBar");
    if (bar_)
        connect(bar_, &QScrollBar::valueChanged, this, [this](int digits) {
            // As in the line width dialog, moving the bar changes the label and leaves the stored
            // digits to Apply.
            gui::SetText(text_, Formatted("Significant Digits: %d ", digits));
        });
}

void SigDigDialog::Refresh() {
    gui::SetText(text_, Formatted("Significant Digits: %d ", FrontEndSettings.significantDigits));
    // Uses the same upper limit as the settings dialog, so both accept the same digits.
    SetBar(bar_, 1, kMostDigits, FrontEndSettings.significantDigits);
}

int SigDigDialog::Apply() {
    // The bar's range already limits the value, so it needs no check and this Apply cannot refuse.
    if (bar_)
        FrontEndSettings.significantDigits = bar_->value();
    SndMsg(SignificantDigitsCmd{.digits = FrontEndSettings.significantDigits, .query = 0});
    return 1;
}

ZStretchDialog::ZStretchDialog(QWidget* parent, const std::string& archivePath)
    : ValueDialog(parent, archivePath, "ZStretchDialog") {
    if (!Loaded())
        return;
    const LogSource source("CONTROLS/zstretch", __LINE__);
    line_ = Control<gui::EditLine>("ValueEditLine");
}

void ZStretchDialog::Refresh() {
    gui::SetText(line_, Formatted(" %.6g ", static_cast<double>(FrontEndSettings.zStretch)));
}

int ZStretchDialog::Apply() {
    float stretch = FrontEndSettings.zStretch;
    const Typed typed = ReadTypedField(line_, "vertical stretch", stretch);
    if (typed == Typed::Refused)
        return 0;
    // A blank field sends nothing and still returns 1. A number is stored directly, so this field
    // keeps the text as typed; the settings dialog picks the new value up at its next Refresh.
    if (typed == Typed::Number) {
        FrontEndSettings.zStretch = stretch;
        SndMsg(VerticalStretchCmd{stretch});
    }
    return 1;
}

// ---- The dialogs of a run ----------------------------------------------------------------------

template <class Dialog> Dialog* SettingsDialogs::MadeOnFirstUse() {
    // A reference to the member itself, so the assignment below is what keeps the new dialog. The
    // main window owns it, and the QPointer turns null if the dialog is deleted, in which case the
    // next call makes another.
    QPointer<Dialog>& dialog = Kept<Dialog>();
    if (!dialog) {
        const char* archive = GetMainRscFile();
        dialog = new Dialog(GetMainWindow(), archive ? archive : "");
    }
    return dialog.data();
}

void SettingsDialogs::RaiseSettings() {
    // The other Raise methods follow the same pattern: the pointer is valid because a missing
    // dialog is made first, and Raise refreshes before showing, so values stored in the meantime
    // appear.
    MadeOnFirstUse<SettingsDialog>()->Raise();
}
void SettingsDialogs::RaiseAnimationSpeed() {
    MadeOnFirstUse<ASpeedDialog>()->Raise();
}
void SettingsDialogs::RaiseLineWidth() {
    MadeOnFirstUse<LineWidthDialog>()->Raise();
}
void SettingsDialogs::RaiseSignificantDigits() {
    MadeOnFirstUse<SigDigDialog>()->Raise();
}
void SettingsDialogs::RaiseZStretch() {
    MadeOnFirstUse<ZStretchDialog>()->Raise();
}

void SettingsDialogs::RefreshAnimationSpeed() {
    // A dialog that does not exist yet needs nothing, as its Raise reads the stored value. The
    // same holds for the digits and the stretch.
    if (speed_)
        speed_->Refresh();
}
void SettingsDialogs::RefreshSignificantDigits() {
    if (digits_)
        digits_->Refresh();
}
void SettingsDialogs::RefreshZStretch() {
    if (stretch_)
        stretch_->Refresh();
}

void SettingsDialogs::SetZStretch(float stretch) {
    // Stored before the refresh, which reads the value from the store. The settings dialog's own
    // stretch field is not touched here.
    FrontEndSettings.zStretch = stretch;
    RefreshZStretch();
}

void SettingsDialogs::SetTransparencyMode(int mode) {
    // Stored even without a dialog, because the settings dialog's constructor reads the mode from
    // here.
    FrontEndSettings.transparencyMode = mode;
    if (settings_)
        settings_->ShowTransparency(mode);
}

void SettingsDialogs::ApplySetting(const SettingMsg& setting) {
    // May be null. Each case below stores the value first and updates the dialog second, so the
    // setting survives until a dialog is made.
    SettingsDialog* dialog = settings_.data();
    FrontEndSettings_t& settings = FrontEndSettings;
    const int32_t value = setting.intValue;
    switch (setting.settingId) {
    case kSettingAnimationSpeed:
        // Speed and stretch come in floatValue, the other settings in intValue. The speed is
        // stored here without refreshing an open dialog; the next Raise shows it.
        settings.animationSpeed = setting.floatValue;
        break;
    case kSettingBoundsSwitch:
        settings.dataBounds = value;
        if (dialog)
            dialog->ShowDataBounds(value);
        break;
    case kSettingObjectScaling:
        // The raw value is stored for the case without a dialog; with one, ShowScaling replaces it
        // by 0 or 1.
        settings.scaling = value;
        if (dialog)
            dialog->ShowScaling(value);
        break;
    case kSettingLineWidth:
        // Stored alone, with no range check here: SetBar clamps the bar when the value is next
        // shown.
        settings.lineWidth = value;
        break;
    case kSettingModelSync:
        settings.modelSync = value;
        if (dialog)
            dialog->ShowModelSync(value);
        break;
    case kSettingSignificantDigits:
        SetSignificantDigitsFromServer(value);
        break;
    case kSettingReversedColors:
        settings.background = value;
        if (dialog)
            dialog->ShowBackground(value);
        break;
    case kSettingVerticalStretch:
        // Updates the stretch dialog as well, and sends no command back to the server.
        SetZStretch(setting.floatValue);
        break;
    case kSettingAnimationState:
        SetAnimationFromServer(value);
        break;
    case kSettingInvertSwitch:
        settings.invert = value;
        if (dialog)
            dialog->ShowInvert(value);
        break;
    default:
        break;
    }
}
