#pragma once

// VDial: the front end's rotary control, a knob of 81 x 81 pixels with a thumb
// the user turns. In coarse mode one turn of the thumb spans the whole range;
// in fine mode an inner ring turns a fine thumb whose turn spans a small
// amount, while the coarse thumb stays on the outer ring. A press on a ring
// away from the thumb steps with auto-repeat, a press on the thumb drags it, a
// press on the centre switches the modes.

#include "gui/bitmap.h"
#include "gui/own_control.h"
#include "gui/timer.h"

#include <functional>
#include <string>

class QPainter;

// Loads the dial pictures from the layout archive and composes the two thumb images; 1 on
// success, 0 (with a line on the standard error stream) when the archive or a picture is
// missing. Needed once before any dial is made. Also registers the class name "VDial".
int LoadDialPictures(const std::string& mainArchive);
// Whether LoadDialPictures has succeeded in this process.
bool DialPicturesLoaded();

class VDial : public gui::OwnControl {
public:
    static constexpr int kSize = 81;
    // Style bit: make the dial hidden.
    static constexpr int kStyleHidden = 0x800;

    using Callback = std::function<void(int value)>;

    // A dial of 81 x 81 at (x, y) inside the parent. Made before LoadDialPictures succeeded it ends
    // the program with exit code 1.
    VDial(int x, int y, QWidget* parent, int style = 0);
    // The form the class registry would use for a layout naming "VDial": dials are always made in
    // code, so this ends the program with exit code 1.
    explicit VDial(QWidget* parent);
    ~VDial() override;

    // Stores the range [minimum, maximum) and sets the value from the thumb's previous angle.
    void SetRange(int minimum, int maximum);
    void SetCoarseStep(int& step);
    void SetCallback(Callback callback) { callback_ = std::move(callback); }
    void SetReportWhileMoving(bool on) { reportWhileMoving_ = on ? 1 : 0; }
    int GetValue() const { return value_; }
    // Clamps to [minimum, maximum - 1]; repaints on a change. The callback is not called.
    void SetValue(int value);

    int Minimum() const { return minimum_; }
    int Maximum() const { return maximum_; }
    bool CoarseMode() const { return coarseMode_ != 0; }
    bool Dragging() const { return dragging_ != 0; }
    bool Repeating() const { return repeating_ != 0; }

    bool MouseDown(int x, int y, int buttons) override;
    bool MouseMove(int x, int y, int buttons) override;
    bool MouseUp(int x, int y, int buttons) override;
    void Paint(QPainter& painter) override;
    QSize PreferredSize() const override { return QSize(kSize, kSize); }

    // The picture the dial shows now (its off-screen bitmap after painting).
    const gui::Bitmap& Picture();

    // Geometry in control pixels, shared with tests: the pointer angle of (x, y), measured
    // clockwise from 12 o'clock in (-pi, pi].
    static double PointerAngle(int x, int y);
    double CoarseAngle() const;
    double FineAngle() const;
    // Top-left of a thumb image of half-size `half` at angle `angle` on a ring of radius `radius`.
    static QPoint ThumbPosition(double angle, int radius, int half);

private:
    void StepForward();
    void StepBackward();
    void Step(int delta);
    void SetFromAngle(double angle);
    void RepeatTick();
    void Report();
    void Render();
    int Effective(int step) const;

    int minimum_ = 0;
    int maximum_ = 36000;
    int range_ = 36000;
    int coarseStep_ = 1800;
    int fineSpan_ = 1800;
    int fineStep_ = 90;
    unsigned char coarseMode_ = 1;
    Callback callback_;
    unsigned char reportWhileMoving_ = 0;
    gui::Bitmap offscreen_;
    gui::Timer repeatTimer_;
    int value_ = 0;
    unsigned char onOuterRing_ = 1;
    unsigned char dragging_ = 0;
    unsigned char repeating_ = 0;
    int direction_ = 0;
};
