/*
 * Turns clicks, dial turns and slider moves into command messages for the server, and shows the
 * view, frame time and animation state handed to it. Dials and sliders report values through
 * SendRotation and SendTranslation, and bracket each press with BeginInteraction and
 * EndInteraction, which switch simple drawing on and off. SetView runs the other way with the same
 * signs and scales, so both directions must change together. Animation and automatic rotation
 * states live in file-level variables that the constructor resets. ControlPanelCreate builds the
 * panel and registers it as the one SetAnimationFromServer reaches.
 */
#include "controls/control_panel.h"

#include "controls/button_pictures.h"
#include "controls/frame_dialog.h"
#include "controls/log_source.h"
#include "core/front_end_settings.h"
#include "core/program_globals.h"
#include "core/server_link.h"
#include "gui/control_classes.h"
#include "gui/window_placement.h"
#include "link/command_messages.h"
#include "link/time_zone.h"
#include "ssclib/debug_log.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace {

// Kept outside the panel, so AnimationState can answer when no panel exists. After construction it
// changes in SetAnimation, which stores backward, forward or stopped and nothing else.
int animationState = kAnimationStopped;
std::array<int, 3> autoRotation{kRotationStill, kRotationStill, kRotationStill};

constexpr int kInteractionDelayMs = 200;
constexpr int kStepShownMs = 500;

const char* const kAxisLetters[3] = {"x", "y", "z"};
const char* const kAxisNames[3] = {"X", "Y", "Z"};

} // namespace

int AnimationState() {
    return animationState;
}

void RegisterControlsClasses() {
    gui::RegisterControlClass("TransScrollBar_c",
                              [](QWidget* parent) { return new TransScrollBar_c(parent); });
}

// ---- Panel dial and translation slider ---------------------------------------------------------

PanelDial_c::PanelDial_c(int x, int y, QWidget* parent, ControlPanelDialog* owner)
    : VDial(x, y, parent), owner_(owner) {}

// The interaction delay starts before the dial handles the press, because a press beside the thumb
// already steps the dial and reports a value.
bool PanelDial_c::MouseDown(int x, int y, int buttons) {
    if (owner_)
        owner_->BeginInteraction();
    return VDial::MouseDown(x, y, buttons);
}

// Simple drawing is switched off first. VDial::MouseUp then reports the final value, so the last
// rotate command reaches the server after the mode change.
bool PanelDial_c::MouseUp(int x, int y, int buttons) {
    if (owner_)
        owner_->EndInteraction();
    return VDial::MouseUp(x, y, buttons);
}

TransScrollBar_c::TransScrollBar_c(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
    connect(this, &QScrollBar::valueChanged, this, [this](int position) { OnChange(position); });
}

// The bar works in positions, not values. A span above 10000 is scaled down to about 10000
// positions, and a negative low end is shifted so that positions start at 0. For 75000 and -75000
// the offset is -75000 and the scale 15, which gives positions 0 to 10000, a single step of 10 and
// a page step of 100.
void TransScrollBar_c::SetRange(int high, int low) {
    offset_ = low < 0 ? low : 0;
    const double span = high - offset_;
    scale_ = span > 10000 ? span * 0.0001 : 1.0;
    const int top = static_cast<int>((high - offset_) / scale_);
    const int bottom = static_cast<int>((low - offset_) / scale_);
    // A new range can move the bar's current value, and that change would go through OnChange to
    // the server as a translation nobody asked for.
    const QSignalBlocker quiet(this);
    setRange(bottom, top);
    setSingleStep(static_cast<int>(0.001 * (top - bottom)));
    setPageStep(static_cast<int>(0.01 * (top - bottom)));
}

// Undoes PositionOf up to truncation. With offset -75000 and scale 15, position 5000 is value 0
// and position 5001 is value 15, so a user can't pick values in between.
int TransScrollBar_c::ValueAt(int position) const {
    return static_cast<int>(position * scale_ + offset_);
}

int TransScrollBar_c::PositionOf(int value) const {
    return static_cast<int>((value - offset_) / scale_);
}

void TransScrollBar_c::OnChange(int position) {
    if (owner_)
        owner_->SendTranslation(axis_, ValueAt(position));
}

void TransScrollBar_c::mousePressEvent(QMouseEvent* event) {
    if (owner_)
        owner_->BeginInteraction();
    QScrollBar::mousePressEvent(event);
}

void TransScrollBar_c::mouseReleaseEvent(QMouseEvent* event) {
    if (owner_)
        owner_->EndInteraction();
    QScrollBar::mouseReleaseEvent(event);
}

// ---- The panel ---------------------------------------------------------------------------------

ControlPanelDialog::ControlPanelDialog(QWidget* parent, const std::string& archivePath)
    : RscDialog_c(parent, archivePath, "ControlsDialog"), stepTimer_([this] { ShowStopped(); }),
      interactionTimer_([this] { EnterInteractiveMode(); }), frameTime_(0) {
    stepTimer_.SetHeldWhileModal(true);
    interactionTimer_.SetHeldWhileModal(true);
    // One panel per run: it starts stopped, with no automatic rotation.
    animationState = kAnimationStopped;
    autoRotation = {kRotationStill, kRotationStill, kRotationStill};
    // A failed load ends the constructor before any control is looked up, bound or shown. The
    // constructor still completes, so ControlPanelCreate registers and returns the panel all the
    // same.
    if (!Loaded()) {
        ssDebugPrintf("Unable to Open Resource File '%s'", archivePath.c_str());
        return;
    }
    {
        const LogSource source("CONTROLS/controls", __LINE__);
        dateText_ = Control<gui::TextBox>("DateTextBox");
        timeText_ = Control<gui::TextBox>("TimeTextBox");
        setFrame_ = Control<gui::BitmapButton>("SetFrameButton");
        animateBack_ = Control<gui::BitmapButton>("AnimateBackButton");
        stepBack_ = Control<gui::BitmapButton>("StepBackButton");
        stop_ = Control<gui::BitmapButton>("StopButton");
        stepForward_ = Control<gui::BitmapButton>("StepForwardButton");
        animateForward_ = Control<gui::BitmapButton>("AnimateForwardButton");
        frameReset_ = Control<gui::BitmapButton>("FrameResetButton");
        homeView_ = Control<gui::BitmapButton>("HomeViewButton");
        for (size_t axis = 0; axis < 3; ++axis) {
            const std::string name = kAxisNames[axis];
            autoClockwise_[axis] = Control<gui::BitmapButton>(name + "AutoClockwiseButton");
            autoStop_[axis] = Control<gui::PushButton>(name + "AutoStopButton");
            autoCounter_[axis] = Control<gui::BitmapButton>(name + "AutoCounterButton");
        }

        // Dials go where their placeholders are; the placeholders hide.
        for (size_t axis = 0; axis < 3; ++axis) {
            QWidget* place = Control<QWidget>(std::string(kAxisNames[axis]) + "RotateDial");
            // A layout without this placeholder gives a panel without this dial. SetView tests
            // each dial and slider pointer for null for that reason.
            if (!place)
                continue;
            try {
                // The dial becomes a child of the placeholder's parent, so the placeholder's
                // coordinates fit it unchanged and Qt deletes it with that parent.
                // LoadDialPictures must have succeeded earlier, because the VDial constructor
                // otherwise exits the program.
                auto* dial = new PanelDial_c(place->x(), place->y(), place->parentWidget(), this);
                dial->raise();
                place->hide();
                dial->SetCallback(
                    [this, axis](int value) { SendRotation(static_cast<int>(axis), value); });
                // With this set, the server gets a rotate command for every drag movement and
                // repeat step, not just one at release.
                dial->SetReportWhileMoving(true);
                dials_[axis] = dial;
            } catch (const std::bad_alloc&) {
                ssDebugPrintf("Error: Unable to create Dial");
            }
        }

        // Limits in hundredths of the unit sent to the server: 75000 lets x and y run from -750 to
        // 750, and 500000 lets z run from -5000 to 5000.
        const int highs[3] = {75000, 75000, 500000};
        for (size_t axis = 0; axis < 3; ++axis) {
            auto* slider =
                Control<TransScrollBar_c>(std::string(kAxisNames[axis]) + "TranslateSlider");
            sliders_[axis] = slider;
            if (!slider)
                continue;
            slider->SetOwner(this, static_cast<int>(axis));
            slider->SetRange(highs[axis], -highs[axis]);
            // Centring the slider is part of the setup, so it must not send a translate command.
            // For x and y, value 0 stands at position 5000.
            const QSignalBlocker quiet(slider);
            slider->setValue(slider->PositionOf(0));
        }
    }

    // Buttons the layout lacks are skipped. The panel is the connection's context object, so Qt
    // drops the connection when the panel is destroyed and the captured pointer is not used
    // afterwards.
    auto bind = [this](QAbstractButton* button, auto handler) {
        if (button)
            connect(button, &QAbstractButton::clicked, this, handler);
    };
    bind(animateBack_, [this] { AnimateBackward(); });
    bind(animateForward_, [this] { AnimateForward(); });
    bind(stop_, [this] { StopAnimation(); });
    bind(stepForward_, [this] { OnStepForward(); });
    bind(stepBack_, [this] { OnStepBackward(); });
    bind(frameReset_, [] { SndMsg(FrameStepCmd{kStepFirst}); });
    bind(homeView_, [this] { OnHomeView(); });
    bind(setFrame_, [] { FrameDialogRequest(); });
    for (int axis = 0; axis < 3; ++axis) {
        const size_t a = static_cast<size_t>(axis);
        bind(autoClockwise_[a], [this, axis] { OnAutoRotate(axis, kRotateBackward); });
        bind(autoStop_[a], [this, axis] { OnAutoRotate(axis, kRotationStill); });
        bind(autoCounter_[a], [this, axis] { OnAutoRotate(axis, kRotateForward); });
        ShowPicture(autoClockwise_[a], 0);
        ShowPicture(autoCounter_[a], 0);
    }
    ShowPicture(setFrame_, 0);
    ShowPicture(frameReset_, 0);
    ShowPicture(homeView_, 0);
    ShowAnimationButtons(stop_);

    SetFrameTime(0);
    // With no zone text given yet this chooses GMT with offset 0.
    ApplyTimeZone(kTimeZoneNamed, nullptr);
    ShowDateTime();
    SetTitle(ProgramName + " Controls");
    // At the screen's left edge under the main window, clear of the graphics window.
    if (parent)
        gui::PlaceBelow(this, parent->window());
    gui::MarkAsPalette(this);
    show();
    SetUp(1);
}

ControlPanelDialog::~ControlPanelDialog() {
    // Clears the registration only if it still points here, so destroying an old panel can't
    // unregister a newer one. Without it SetAnimationFromServer would call into a destroyed
    // object.
    if (ControlPanel() == this)
        SetControlPanel(nullptr);
}

void ControlPanelDialog::ShowPicture(QToolButton* button, int picture) {
    ShowButtonPicture(button, ArchivePath(), picture);
}

// Lights one button of the five and puts the others back to their plain picture. Missing buttons
// are fine, since ShowButtonPicture returns on null.
void ControlPanelDialog::ShowAnimationButtons(QToolButton* active) {
    for (QToolButton* button : {animateBack_, stepBack_, stop_, stepForward_, animateForward_})
        ShowPicture(button, button == active ? 1 : 0);
}

// ---- Animation and frame steps -----------------------------------------------------------------

void ControlPanelDialog::AnimateBackward() {
    ShowAnimationButtons(animateBack_);
    SetAnimation(kAnimateBackward);
}

void ControlPanelDialog::AnimateForward() {
    ShowAnimationButtons(animateForward_);
    SetAnimation(kAnimateForward);
}

void ControlPanelDialog::StopAnimation() {
    ShowAnimationButtons(stop_);
    SetAnimation(kAnimationStopped);
}

// The callers set the pictures first, so a repeated request still refreshes the buttons but sends
// nothing. This also ends the loop when the server reports a state the panel already has. A value
// other than backward or forward is stored and sent as stopped.
void ControlPanelDialog::SetAnimation(int state) {
    if (state == animationState)
        return;
    const bool running = state == kAnimateBackward || state == kAnimateForward;
    animationState = running ? state : kAnimationStopped;
    SndMsg(AnimationStateCmd{static_cast<int16_t>(animationState)});
    // Frames are stepped only while stopped.
    for (QToolButton* button : {stepBack_, stepForward_})
        if (button)
            button->setEnabled(!running);
}

// The step button stays lit for 500 ms, until stepTimer_ calls ShowStopped and the stop button
// lights again. animationState is not touched, because a single step is not a running animation.
void ControlPanelDialog::OnStepForward() {
    ShowPicture(stop_, 0);
    ShowPicture(stepForward_, 1);
    SndMsg(FrameStepCmd{kStepForward});
    stepTimer_.StartOnce(kStepShownMs);
}

void ControlPanelDialog::OnStepBackward() {
    ShowPicture(stop_, 0);
    ShowPicture(stepBack_, 1);
    SndMsg(FrameStepCmd{kStepBackward});
    stepTimer_.StartOnce(kStepShownMs);
}

void ControlPanelDialog::ShowStopped() {
    ShowAnimationButtons(stop_);
}

// ---- View: rotation, translation, automatic rotation, home -------------------------------------

void ControlPanelDialog::OnAutoRotate(int axis, int state) {
    const size_t a = static_cast<size_t>(axis);
    autoRotation[a] = state;
    ShowPicture(autoClockwise_[a], state == kRotateBackward ? 1 : 0);
    ShowPicture(autoCounter_[a], state == kRotateForward ? 1 : 0);
    SndMsg(AutoRotationCmd{.x = static_cast<int16_t>(autoRotation[0]),
                           .y = static_cast<int16_t>(autoRotation[1]),
                           .z = static_cast<int16_t>(autoRotation[2])});
}

void ControlPanelDialog::OnHomeView() {
    // SetView only moves the dials and sliders to zero. The server's own view changes through the
    // command that follows.
    SetView(0, 0, 0, 0, 0, 0);
    SndMsg(HomeViewCmd{});
}

// The division is on integers, so only whole degrees are sent: a dial value of 4550 becomes 45,
// then -45, and goes out as 315. The loop lifts negative angles, and fmod brings the result below
// 360 if the dial value was negative.
void ControlPanelDialog::SendRotation(int axis, int value) {
    if (axis < 0 || axis > 2)
        return;
    // Dial values are hundredths of a degree, clockwise; the server turns the other way.
    double angle = -(value / 100);
    while (angle < 0)
        angle += 360;
    angle = std::fmod(angle, 360.0);
    SndMsg(RotateCmd{.angle = static_cast<float>(angle), .axis = *kAxisLetters[axis]});
}

void ControlPanelDialog::SendTranslation(int axis, int value) {
    if (axis < 0 || axis > 2)
        return;
    TranslateCmd translate;
    translate.flags[static_cast<size_t>(axis)] = 1;
    // Slider values are hundredths, and y is reversed: 30000 goes out as 300 for x and as -300 for
    // y. SetView negates y again when it shows the server's view.
    translate.translation[static_cast<size_t>(axis)] =
        static_cast<float>((axis == 1 ? -value : value) * 0.01);
    SndMsg(translate);
}

// Takes the translation first and then the rotation in degrees. A rotation of 90 becomes -90,
// wraps to 270 and sets the dial to 27000, the same value that SendRotation would send out as 90.
void ControlPanelDialog::SetView(float x, float y, float z, float rx, float ry, float rz) {
    // Showing the server's view sends nothing back: dials report only the user's moves, and the
    // sliders are quiet while set.
    // A value that is no number leaves its dial or slider where it is.
    const float rotations[3] = {rx, ry, rz};
    for (size_t axis = 0; axis < 3; ++axis) {
        if (!std::isfinite(rotations[axis]))
            continue;
        // Into (0, 360] from above and [0, 360) from below: a whole turn up stays 360, which the
        // dial holds at its last step.
        double a = -static_cast<double>(rotations[axis]);
        if (a > 360) {
            a = std::fmod(a, 360.0);
            if (a == 0)
                a = 360;
        } else if (a < 0) {
            a = std::fmod(a, 360.0);
            if (a < 0)
                a += 360;
        }
        if (dials_[axis])
            dials_[axis]->SetValue(static_cast<int>(a * 100));
    }
    const float translations[3] = {x, -y, z};
    for (size_t axis = 0; axis < 3; ++axis) {
        TransScrollBar_c* slider = sliders_[axis];
        if (!slider || !std::isfinite(translations[axis]))
            continue;
        // Beyond its range a slider stands at its end.
        const double hundredths = std::trunc(static_cast<double>(translations[axis]) * 100);
        // Clamping is done on doubles, before the conversion to int, because converting a huge
        // translation directly would be undefined. In range, an x of 12.34 becomes 1234 hundredths
        // and, with offset -75000 and scale 15, position 5082.
        const double position = std::clamp((hundredths - slider->Offset()) / slider->Scale(),
                                           static_cast<double>(slider->minimum()),
                                           static_cast<double>(slider->maximum()));
        const QSignalBlocker quiet(slider);
        slider->setValue(static_cast<int>(position));
    }
}

// ---- Interaction: data objects are left out of redraws while a dial or slider is held ----------

void ControlPanelDialog::BeginInteraction() {
    if (interactionTimer_.Active())
        return;
    interactionTimer_.StartOnce(kInteractionDelayMs);
}

void ControlPanelDialog::EnterInteractiveMode() {
    if (interactive_)
        return;
    SndMsg(ModeFlagCmd{1});
    SndMsg(DisplaySwitchOnCmd{kSwitchSimpleDrawing});
    interactive_ = 1;
}

// Stopping the timer matters when the release comes within the delay; otherwise simple drawing
// would start with nothing held. The two messages that switch it off are sent even if the mode was
// never entered.
void ControlPanelDialog::EndInteraction() {
    if (interactionTimer_.Active())
        interactionTimer_.Stop();
    SndMsg(ModeFlagCmd{0});
    SndMsg(DisplaySwitchOffCmd{kSwitchSimpleDrawing});
    interactive_ = 0;
}

// ---- Date, time, zone and status ---------------------------------------------------------------

void ControlPanelDialog::SetFrameTime(double seconds) {
    frameTime_.SetTimeGMT(seconds);
}

void ControlPanelDialog::ApplyTimeZone(int kind, const char* text) {
    TimeZoneSetting.kind = kind;
    // A zone text given stays until another is given: a frame time or "Ready" applies the zone
    // again without one, and the server's pictures keep the zone all the while.
    if (text)
        zoneText_ = text;
    if (kind != kTimeZoneNamed) {
        zoneOffset_ = ssCTime::GetMachineTimeZoneOffset() + frameTime_.GetDayLightOffsetAtTime();
        zoneName_ = frameTime_.GetMachineTimeZoneName();
    } else if (!zoneText_.empty()) {
        // Name and offset start out empty and zero, so they hold defined values whatever the
        // parser fills in.
        char name[8] = {};
        int offset = 0;
        ParseTimeZone(zoneText_.c_str(), name, &offset);
        zoneName_ = name;
        zoneOffset_ = offset;
    } else {
        zoneName_ = "GMT";
        zoneOffset_ = 0;
    }
    ShowDateTime();
}

void ControlPanelDialog::ShowDateTime() {
    // The zone is set on a copy, so frameTime_ itself isn't shifted and can be shown again in
    // another zone.
    ssCTime shown = frameTime_;
    shown.SetTimeZone(zoneOffset_);
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double seconds = 0;
    shown.GetTimeTZO(&year, &month, &day, &hour, &minute, &seconds);
    char date[64];
    char time[64];
    std::snprintf(date, sizeof date, "%s %d, %d", ssCTime::GetMonthStr(month), day, year);
    // Seconds are cut, not rounded, so 59.9 shows as 59 and never as 60. The two-digit fields
    // give, for example, 09:05:07 followed by the zone name.
    std::snprintf(time, sizeof time, "%2.2d:%2.2d:%2.2d %s", hour, minute,
                  static_cast<int>(seconds), zoneName_.c_str());
    gui::SetText(dateText_, date);
    gui::SetText(timeText_, time);
}

// A status takes over the time box and blanks the date box. "Ready" is not shown as text; it
// brings date and time back in the zone kind last set.
void ControlPanelDialog::ShowStatus(const std::string& text) {
    if (text != "Ready") {
        gui::SetText(timeText_, text);
        gui::SetText(dateText_, " ");
        return;
    }
    ApplyTimeZone(TimeZoneSetting.kind, nullptr);
}

// ---- Entry points ------------------------------------------------------------------------------

ControlPanelWindow* ControlPanelCreate(QWidget* parent, const std::string& mainArchive) {
    // Must come before the panel is built, since its constructor looks up the translation sliders
    // as TransScrollBar_c.
    RegisterControlsClasses();
    try {
        auto* panel = new ControlPanelDialog(parent, mainArchive);
        SetControlPanel(panel);
        return panel;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Takes the same path as a button click, so the pictures and the step buttons follow the server
// too. Without a panel the state is dropped, and unknown states are ignored.
void SetAnimationFromServer(int state) {
    ControlPanelWindow* panel = ControlPanel();
    if (!panel)
        return;
    switch (state) {
    case kAnimateBackward:
        panel->AnimateBackward();
        break;
    case kAnimateForward:
        panel->AnimateForward();
        break;
    case kAnimationStopped:
        panel->StopAnimation();
        break;
    default:
        break;
    }
}
