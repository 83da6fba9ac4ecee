#pragma once

// The control panel, always present: the current frame's date and time (or a
// status text), the animation and frame-step buttons, the frame dialog and
// home view buttons, automatic rotation about each axis, three rotation dials
// and three translation sliders. Every action is a command to the graphics
// server; its view, status, time and animation reports come back here.

#include "controls/dial.h"
#include "core/dialog_bases.h"
#include "core/front_end_windows.h"
#include "gui/timer.h"
#include "ssclib/calendar_time.h"

#include <QScrollBar>

#include <array>
#include <string>

class ControlPanelDialog;

// Animation state of the panel's unit: kAnimateBackward, kAnimateForward or kAnimationStopped.
int AnimationState();
// Registers the class names that the panel's layout and the dials use ("TransScrollBar_c").
void RegisterControlsClasses();

// A rotation dial of the panel: presses and releases tell the panel first.
class PanelDial_c : public VDial {
public:
    PanelDial_c(int x, int y, QWidget* parent, ControlPanelDialog* owner);
    bool MouseDown(int x, int y, int buttons) override;
    bool MouseUp(int x, int y, int buttons) override;

private:
    ControlPanelDialog* owner_;
};

// A translation slider, made by the layout by class name. Positions 0 to 10000 stand for values
// from the range given to SetRange.
class TransScrollBar_c : public QScrollBar {
public:
    explicit TransScrollBar_c(QWidget* parent = nullptr);

    void SetOwner(ControlPanelDialog* owner, int axis) {
        owner_ = owner;
        axis_ = axis;
    }
    // Maps [low, high] onto the bar (0 to 10000 when the span exceeds 10000).
    void SetRange(int high, int low);
    // The value a position stands for, and the position of a value.
    int ValueAt(int position) const;
    int PositionOf(int value) const;
    double Offset() const { return offset_; }
    double Scale() const { return scale_; }
    int Axis() const { return axis_; }

    void OnChange(int position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ControlPanelDialog* owner_ = nullptr;
    int axis_ = -1;
    double offset_ = 0.0;
    double scale_ = 1.0;
};

class ControlPanelDialog : public RscDialog_c, public ControlPanelWindow {
public:
    ControlPanelDialog(QWidget* parent, const std::string& archivePath);
    ~ControlPanelDialog() override;

    // ControlPanelWindow
    QWidget* Window() override { return this; }
    void SetView(float x, float y, float z, float rx, float ry, float rz) override;
    void ShowStatus(const std::string& text) override;
    void SetFrameTime(double seconds) override;
    void ApplyTimeZone(int kind, const char* text) override;
    void ShowDateTime() override;
    void AnimateForward() override;
    void AnimateBackward() override;
    void StopAnimation() override;
    const ssCTime& FrameTime() const override { return frameTime_; }

    void SetAnimation(int state);
    void BeginInteraction();
    void EnterInteractiveMode();
    void EndInteraction();
    void SendTranslation(int axis, int value);
    void SendRotation(int axis, int value);

    void OnStepForward();
    void OnStepBackward();
    void ShowStopped();
    void OnAutoRotate(int axis, int state);
    void OnHomeView();

    bool InteractiveMode() const { return interactive_ != 0; }
    VDial* Dial(int axis) const { return dials_[static_cast<size_t>(axis)]; }
    TransScrollBar_c* Slider(int axis) const { return sliders_[static_cast<size_t>(axis)]; }
    const std::string& ZoneName() const { return zoneName_; }
    int32_t ZoneOffset() const { return zoneOffset_; }

private:
    void ShowAnimationButtons(QToolButton* active);
    void ShowPicture(QToolButton* button, int picture);

    // Date and time, animation, frame and view buttons.
    gui::TextBox* dateText_ = nullptr;
    gui::TextBox* timeText_ = nullptr;
    gui::BitmapButton* setFrame_ = nullptr;
    gui::BitmapButton* animateBack_ = nullptr;
    gui::BitmapButton* stepBack_ = nullptr;
    gui::BitmapButton* stop_ = nullptr;
    gui::BitmapButton* stepForward_ = nullptr;
    gui::BitmapButton* animateForward_ = nullptr;
    gui::BitmapButton* frameReset_ = nullptr;
    gui::BitmapButton* homeView_ = nullptr;
    // Per axis X, Y, Z.
    std::array<gui::BitmapButton*, 3> autoClockwise_{};
    std::array<gui::PushButton*, 3> autoStop_{};
    std::array<gui::BitmapButton*, 3> autoCounter_{};
    std::array<VDial*, 3> dials_{};
    std::array<TransScrollBar_c*, 3> sliders_{};

    gui::Timer stepTimer_;
    gui::Timer interactionTimer_;
    int interactive_ = 0;
    ssCTime frameTime_;
    // The named zone's text as last given ("EST-5"); the name and offset shown come from it.
    std::string zoneText_;
    std::string zoneName_;
    int32_t zoneOffset_ = 0;
};

// Makes the panel from the main archive (start-up); null when it cannot be made.
ControlPanelWindow* ControlPanelCreate(QWidget* parent, const std::string& mainArchive);
// Back-message 15, setting 13: the server's animation state (0 back, 1 forward, 2 stopped).
void SetAnimationFromServer(int state);
