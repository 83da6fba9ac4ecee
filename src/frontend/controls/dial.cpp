/*
 * Implements a round dial drawn from bitmaps that all dials share. LoadDialPictures must succeed
 * before the first dial is constructed, or the constructor ends the program. The value lies
 * between the minimum and one below the maximum. Coarse mode has one ring for the whole range;
 * fine mode adds an inner ring for small changes. A press on a thumb starts a drag, a press
 * elsewhere on a ring steps and repeats, and both change the value through Step and SetValue.
 * Report alone calls the owner's callback.
 */
#include "controls/dial.h"

#include "core/exit_codes.h"
#include "gui/application.h"
#include "gui/control_classes.h"
#include "gui/layout_archive.h"

#include <QPainter>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr int kCentre = 40;

// Thumb tolerances: the thumb's half-size over its ring's radius.
constexpr double kCoarseGrab = 0.26666668;    // 8 / 30
constexpr double kOuterFineGrab = 0.15151516; // 5 / 33
constexpr double kInnerFineGrab = 0.2777778;  // 5 / 18

constexpr int kFirstRepeatMs = 300;
constexpr int kRepeatMs = 50;

// The pictures every dial shares.
struct DialPictures {
    gui::Bitmap coarseBody, fineBody, coarseThumbShadow, fineThumbShadow, coarseMask, fineMask;
    gui::Bitmap coarseThumb, fineThumb; // composed: the thumb where its mask is black
    bool initialised = false;
};

DialPictures& Pictures() {
    static DialPictures pictures;
    return pictures;
}

// From black, the first operation turns the thumb white where the mask is black, and the And then
// lets the shadow picture through there only. The rest stays black, so Render can Or the thumb in
// without changing the body around it.
gui::Bitmap ComposeThumb(int size, const gui::Bitmap& mask, const gui::Bitmap& shadow) {
    gui::Bitmap thumb(size, size, Qt::black);
    thumb.Draw(mask, 0, 0, gui::RasterOp::NotSourceOrDestination);
    thumb.Draw(shadow, 0, 0, gui::RasterOp::And);
    return thumb;
}

} // namespace

int LoadDialPictures(const std::string& mainArchive) {
    gui::RegisterControlClass("VDial", [](QWidget* parent) { return new VDial(parent); });
    gui::LayoutArchive archive(mainArchive);
    if (!archive.IsOpen()) {
        std::fprintf(stderr, "ERROR: Unable to open resource file (%s)\n", mainArchive.c_str());
        return 0;
    }
    DialPictures& pictures = Pictures();
    const std::pair<const char*, gui::Bitmap*> wanted[] = {
        {"CoarseBodyShadow", &pictures.coarseBody},
        {"FineBodyShadow", &pictures.fineBody},
        {"CoarseThumbShadow", &pictures.coarseThumbShadow},
        {"FineThumbShadow", &pictures.fineThumbShadow},
        {"CoarseThumbMask", &pictures.coarseMask},
        {"FineThumbMask", &pictures.fineMask},
    };
    for (const auto& [name, bitmap] : wanted) {
        QImage image;
        if (!archive.LoadBitmap(name, image)) {
            std::fprintf(stderr, "ERROR: Unable to find bitmap (%s)\n", name);
            return 0;
        }
        *bitmap = gui::Bitmap(image);
    }
    // The sizes are twice the thumb's half-size plus one: 17 for 8 and 11 for 5. They must agree
    // with the half-sizes Render passes to ThumbPosition.
    pictures.coarseThumb = ComposeThumb(17, pictures.coarseMask, pictures.coarseThumbShadow);
    pictures.fineThumb = ComposeThumb(11, pictures.fineMask, pictures.fineThumbShadow);
    // Set only after all six bitmaps have loaded, so a failure halfway still counts as not loaded.
    pictures.initialised = true;
    return 1;
}

bool DialPicturesLoaded() {
    return Pictures().initialised;
}

VDial::VDial(int x, int y, QWidget* parent, int style)
    : gui::OwnControl(parent), offscreen_(kSize, kSize), repeatTimer_([this] { RepeatTick(); }) {
    if (!DialPicturesLoaded()) {
        std::fprintf(stderr, "ERROR: VDial must be statically initialized\n");
        std::exit(kExitStartFailure);
    }
    repeatTimer_.SetHeldWhileModal(true);
    setGeometry(x, y, kSize, kSize);
    setFixedSize(kSize, kSize);
    Render();
    if (!(style & kStyleHidden))
        show();
}

VDial::VDial(QWidget* parent) : gui::OwnControl(parent), repeatTimer_(nullptr) {
    std::fprintf(stderr, "ERROR: VDial default constructor can't be used\n");
    std::exit(kExitStartFailure);
}

// A dial may be destroyed in the middle of a press, so the repeat timer and the pointer capture
// are given up here.
VDial::~VDial() {
    repeatTimer_.Stop();
    ReleasePointer();
}

int VDial::Effective(int step) const {
    // A step of -10000 or below is a fraction of the range in ten-thousandths.
    if (step <= -10000)
        return static_cast<int>(std::lround(range_ * (-10000.0 - step) / 10000.0));
    return step;
}

void VDial::SetRange(int minimum, int maximum) {
    const double angle = CoarseAngle();
    minimum_ = minimum;
    maximum_ = maximum;
    range_ = maximum - minimum;
    SetFromAngle(angle);
}

void VDial::SetCoarseStep(int& step) {
    coarseStep_ = step;
}

// The maximum itself is excluded because it would share its angle with the minimum: in a range of
// 0 to 36000, 36000 is held at 35999. Nothing is reported, so values set by the program don't come
// back through the callback.
void VDial::SetValue(int value) {
    if (value < minimum_)
        value = minimum_;
    if (value >= maximum_)
        value = maximum_ - 1;
    if (value == value_)
        return;
    value_ = value;
    Render();
    update();
}

// Measures clockwise from straight up, with the left half negative: a point right of the centre
// gives a quarter turn, one to the left minus a quarter. CoarseAngle and FineAngle use the same
// convention, so angles can be subtracted.
double VDial::PointerAngle(int x, int y) {
    const int a = kCentre - x;
    const int b = kCentre - y;
    if (b == 0)
        return a < 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
    return std::atan2(static_cast<double>(x - kCentre), static_cast<double>(kCentre - y));
}

double VDial::CoarseAngle() const {
    if (range_ <= 0)
        return 0.0;
    double angle = static_cast<double>(value_ - minimum_) / range_ * kTwoPi;
    if (angle > std::numbers::pi)
        angle -= kTwoPi;
    return angle;
}

// Shows where the value stands within its current fine span. With a span of 1000, a value 2250
// above the minimum leaves 250, a quarter turn.
double VDial::FineAngle() const {
    const int span = Effective(fineSpan_);
    if (span <= 0)
        return 0.0;
    double angle = static_cast<double>((value_ - minimum_) % span) / span * kTwoPi;
    if (angle >= std::numbers::pi)
        angle -= kTwoPi;
    return angle;
}

// Returns the thumb's top left corner, not its centre. Angle 0 with radius 30 and half-size 8
// gives x 32 and y 2.
QPoint VDial::ThumbPosition(double angle, int radius, int half) {
    const int x = static_cast<int>(std::floor(std::sin(angle) * radius + 0.5)) + kCentre - half;
    const int y = kCentre - static_cast<int>(std::floor(std::cos(angle) * radius + 0.5)) - half;
    return QPoint(x, y);
}

void VDial::Render() {
    const DialPictures& pictures = Pictures();
    if (coarseMode_) {
        offscreen_.Draw(pictures.coarseBody, 0, 0, gui::RasterOp::Copy);
        const QPoint at = ThumbPosition(CoarseAngle(), 30, 8);
        // The mask first blacks out the thumb's shape in the body, then Or fills it in; without
        // the mask the two pictures would mix.
        offscreen_.Draw(pictures.coarseMask, at.x(), at.y(), gui::RasterOp::And);
        offscreen_.Draw(pictures.coarseThumb, at.x(), at.y(), gui::RasterOp::Or);
        return;
    }
    offscreen_.Draw(pictures.fineBody, 0, 0, gui::RasterOp::Copy);
    for (const QPoint at :
         {ThumbPosition(FineAngle(), 18, 5), ThumbPosition(CoarseAngle(), 33, 5)}) {
        offscreen_.Draw(pictures.fineMask, at.x(), at.y(), gui::RasterOp::And);
        offscreen_.Draw(pictures.fineThumb, at.x(), at.y(), gui::RasterOp::Or);
    }
}

const gui::Bitmap& VDial::Picture() {
    Render();
    return offscreen_;
}

void VDial::Paint(QPainter& painter) {
    Render();
    painter.drawImage(0, 0, offscreen_.Image());
}

void VDial::Report() {
    if (callback_)
        callback_(value_);
}

void VDial::Step(int delta) {
    if (range_ <= 0)
        return;
    // Past either end the value wraps to the other.
    const long long offset = (static_cast<long long>(value_ - minimum_) + range_ + delta) % range_;
    SetValue(minimum_ + static_cast<int>(offset < 0 ? offset + range_ : offset));
}

void VDial::StepForward() {
    Step(onOuterRing_ ? Effective(coarseStep_) : Effective(fineStep_));
}

void VDial::StepBackward() {
    Step(-(onOuterRing_ ? Effective(coarseStep_) : Effective(fineStep_)));
}

void VDial::SetFromAngle(double angle) {
    SetValue(minimum_ + static_cast<int>(std::fmod(angle, kTwoPi) / kTwoPi * range_));
}

bool VDial::MouseDown(int x, int y, int) {
    const int a = kCentre - x;
    const int b = kCentre - y;
    // The centre switches between coarse and fine mode.
    if (std::abs(a) <= 6 && std::abs(b) <= 6) {
        coarseMode_ = coarseMode_ ? 0 : 1;
        Render();
        update();
        return true;
    }
    // Squared distances save a square root. In coarse mode the ring reaches from 22 to 38 pixels,
    // the thumb's radius 30 plus or minus 8. In fine mode the outer ring is 28 to 38 and the inner
    // 13 to 23. Presses elsewhere are not handled.
    const int d2 = a * a + b * b;
    if (coarseMode_) {
        if (d2 < 484 || d2 > 1444)
            return false;
        onOuterRing_ = 1;
    } else if (d2 >= 784 && d2 <= 1444) {
        onOuterRing_ = 1;
    } else if (d2 >= 169 && d2 <= 529) {
        onOuterRing_ = 0;
    } else {
        return false;
    }
    const double pointer = PointerAngle(x, y);
    const double thumb = onOuterRing_ ? CoarseAngle() : FineAngle();
    const double delta = thumb - pointer;
    // Up when the pointer lies clockwise of the thumb within half a turn.
    direction_ = (delta > std::numbers::pi || (delta > -std::numbers::pi && delta <= 0)) ? 1 : -1;

    const double tolerance =
        onOuterRing_ ? (coarseMode_ ? kCoarseGrab : kOuterFineGrab) : kInnerFineGrab;
    if (pointer > thumb - tolerance && pointer < thumb + tolerance) {
        dragging_ = 1;
        SetTracking(true);
        CapturePointer();
        return true;
    }
    // Beside the thumb, the value steps at once, again after 300 ms, and then every 50 ms. The
    // direction is fixed by the press and doesn't follow the pointer.
    repeating_ = 1;
    repeatTimer_.StartOnce(kFirstRepeatMs);
    if (direction_ >= 1)
        StepForward();
    else
        StepBackward();
    if (reportWhileMoving_)
        Report();
    return true;
}

void VDial::RepeatTick() {
    if (!repeating_)
        return;
    // The button is polled because its release may not reach MouseUp. In that case the repeat ends
    // here with a last report; otherwise MouseUp has already cleared repeating_.
    if (gui::Application::MouseButtonDown()) {
        if (direction_ >= 1)
            StepForward();
        else
            StepBackward();
        repeatTimer_.StartOnce(kRepeatMs);
        if (reportWhileMoving_)
            Report();
        return;
    }
    repeating_ = 0;
    Report();
}

bool VDial::MouseMove(int x, int y, int buttons) {
    if (!dragging_)
        return false;
    if (buttons == 0) {
        // The button went up where the release was not seen: the drag ends here, and the
        // pointer goes back to the other windows.
        dragging_ = 0;
        SetTracking(false);
        ReleasePointer();
        Report();
        return true;
    }
    const double pointer = PointerAngle(x, y);
    int delta = 0;
    if (onOuterRing_) {
        // No wrapping is needed on this ring, as Step wraps over the full range. From 3 to -3
        // radians with a range of 36000, the delta of -34377 comes out as 1623 forward.
        delta = static_cast<int>((pointer - CoarseAngle()) / kTwoPi * range_);
    } else {
        // A fine turn covers only part of the range, so Step can't correct a jump across the
        // bottom. The shorter way is taken instead: -0.95 of a turn becomes 0.05. A full turn of
        // the ring thus moves the value by one span.
        double turn = (pointer - FineAngle()) / kTwoPi;
        if (turn > 0.5)
            turn -= 1.0;
        if (turn < -0.5)
            turn += 1.0;
        delta = static_cast<int>(Effective(fineSpan_) * turn);
    }
    Step(delta);
    if (reportWhileMoving_)
        Report();
    return true;
}

// Reports even when movement was already being reported, so the callback gets the final value in
// either setting. A release after a press on the centre or outside the rings finds nothing running
// and is not handled.
bool VDial::MouseUp(int, int, int) {
    if (repeating_) {
        repeatTimer_.Stop();
        repeating_ = 0;
    } else if (dragging_) {
        dragging_ = 0;
        SetTracking(false);
        ReleasePointer();
    } else {
        return false;
    }
    Report();
    return true;
}
