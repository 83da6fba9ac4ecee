#include "server/view_settings.h"

#include "server/config_blocks.h"
#include "server/interrupt_holds.h"
#include "server/server_link.h"

#include "link/back_messages.h"
#include "link/time_zone.h"
#include "sgl/sgl.h"

#include "ssclib/angles.h"
#include "ssclib/calendar_time.h"
#include "ssclib/debug_log.h"
#include "ssclib/ss_error.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace {

constexpr float kRotationStep = 5.0f;
constexpr double kDefaultNear = -1.01;
constexpr double kDefaultFar = -7000.0;
constexpr double kMinimumMargin = 140.0;
// The drawing layer's view: 20 degrees of field upwards, the view centre
// 1000 before the eye.
constexpr double kFieldOfViewDegrees = 20.0;
constexpr double kViewingDistance = 1000.0;
// How much more than the top of the data the home view shows across: room
// for the bounds box's labels and titles round it.
constexpr double kHomeMargin = 1.6;
constexpr double kHomeDistanceLow = 10.0;
// The lowest depth the height transform takes (it ends at -5001).
constexpr float kLowestDisplayedDepth = -5000.0f;

SceneBoxSources& BoxSources() {
    static SceneBoxSources sources;
    return sources;
}

} // namespace

void SetAutoRotation(int32_t x, int32_t y, int32_t z) {
    ViewSettings::Current().autoRotation = {x, y, z};
}

int IsAutoRotating() {
    for (int32_t state : ViewSettings::Current().autoRotation) {
        if (state != kRotationStill)
            return 1;
    }
    return 0;
}

void AutoRotateStep() {
    ViewSettings& settings = ViewSettings::Current();
    const float depth = settings.translation[2];
    SGLTranslate(0.0f, 0.0f, -depth);
    static const char axes[3] = {'x', 'y', 'z'};
    for (int axis = 0; axis < 3; ++axis) {
        if (settings.autoRotation[axis] == kRotationStill)
            continue;
        const float step =
            settings.autoRotation[axis] == kRotateBackward ? -kRotationStep : kRotationStep;
        float angle = settings.rotation[axis] + step;
        if (angle > 360.0f)
            angle -= 360.0f;
        if (angle < 0.0f)
            angle += 360.0f;
        settings.rotation[axis] = angle;
        SGLRotate(step, axes[axis]);
    }
    SGLTranslate(0.0f, 0.0f, depth);
    SendViewToFrontEnd();
    UpdateClipPlanes();
    SGLPostEvent(SGLRepaint, 0);
}

void SetAnimationSpeed(float interval) {
    const std::optional<float> accepted = AcceptedAnimationInterval(interval);
    if (!accepted) {
        ssDebugPrintf("Animation interval %g refused; it stays %g s", static_cast<double>(interval),
                      static_cast<double>(ViewSettings::Current().animationInterval));
        return;
    }
    if (*accepted != interval)
        ssDebugPrintf("Animation interval %g s taken as %g s", static_cast<double>(interval),
                      static_cast<double>(*accepted));
    ViewSettings::Current().animationInterval = *accepted;
}

void SetVerticalStretch(float factor) {
    ViewSettings::Current().verticalStretch = factor;
    UpdateClipPlanes();
}

int32_t SwapDrawColors() {
    ViewSettings& settings = ViewSettings::Current();
    const int32_t old = settings.reversedColors;
    std::swap(settings.foreground, settings.background);
    settings.reversedColors = old ? 0 : 1;
    return old;
}

void SetTimeZone(int32_t mode, const char* text) {
    ViewSettings& settings = ViewSettings::Current();
    settings.timeZoneMode = mode;
    settings.hasTimeZone = text != nullptr;
    settings.timeZone = text ? text : "";
}

void NoteClosedDialog(int32_t handle) {
    ViewSettings::Current().closedDialog = handle;
}

int DepthRangeOf(const SceneBox* boxes, int count, float low[3], float high[3]) {
    for (int i = 0; i < 3; ++i) {
        low[i] = std::numeric_limits<float>::max();
        high[i] = std::numeric_limits<float>::lowest();
    }
    int taken = 0;
    for (int b = 0; b < count; ++b) {
        const SceneBox& box = boxes[b];
        for (int corner = 0; corner < 8; ++corner) {
            float point[3] = {(corner & 1) ? box.xmax : box.xmin,
                              (corner & 2) ? box.ymax : box.ymin,
                              (corner & 4) ? box.zmax : box.zmin};
            SGLTransformPoint(point, 1);
            for (int i = 0; i < 3; ++i) {
                low[i] = std::min(low[i], point[i]);
                high[i] = std::max(high[i], point[i]);
            }
        }
        ++taken;
    }
    if (taken == 0) {
        for (int i = 0; i < 3; ++i)
            high[i] = low[i];
    }
    return taken;
}

void InstallSceneBoxSources(const SceneBoxSources& sources) {
    BoxSources() = sources;
}

int DepthRange(float low[3], float high[3]) {
    // The boxes of the scene are the coordinate frame's cube and the bounds
    // of the loaded data sets, heights stretched; a box whose query fails is
    // left out.
    std::vector<SceneBox> boxes;
    const SceneBoxSources& sources = BoxSources();
    if (sources.coordinateCube) {
        try {
            SceneBox cube{};
            if (sources.coordinateCube(cube))
                boxes.push_back(cube);
        } catch (const ssError&) {
        }
    }
    if (sources.dataSetBounds) {
        std::vector<SceneBox> bounds;
        try {
            sources.dataSetBounds(bounds);
        } catch (const ssError&) {
        }
        const float stretch = ViewSettings::Current().verticalStretch;
        for (SceneBox box : bounds) {
            box.zmax *= stretch;
            box.zmin *= stretch;
            boxes.push_back(box);
        }
    }
    return DepthRangeOf(boxes.data(), static_cast<int>(boxes.size()), low, high);
}

void UpdateClipPlanes() {
    SigHold hold;
    float low[3];
    float high[3];
    DepthRange(low, high);
    // Eye-space z is negative in front of the viewer. An empty scene is
    // taken as the default depth and gets its margin like any other.
    double nearZ = high[2];
    double farZ = low[2];
    if (nearZ == farZ) {
        nearZ = kDefaultNear;
        farZ = kDefaultFar;
    }
    double margin = (nearZ - farZ) * 0.25;
    if (margin < kMinimumMargin)
        margin = kMinimumMargin;
    nearZ += margin;
    farZ -= margin;
    if (nearZ > kDefaultNear) {
        if (farZ > kDefaultNear)
            farZ = kDefaultFar;
        nearZ = kDefaultNear;
    }
    SGLSetProjection(std::fabs(nearZ), std::fabs(farZ));
}

void SendViewToFrontEnd() {
    const ViewSettings& settings = ViewSettings::Current();
    ViewStateMsg view;
    view.translation = settings.translation;
    // The front end's depth slider moves in the units the drawing layer
    // takes heights from; beyond the transform's reach it stands at its end.
    view.translation[2] =
        SGLHeightToDisplay(std::max(settings.translation[2], kLowestDisplayedDepth));
    view.rotation = settings.rotation;
    SndBackMsg(view);
}

bool FiniteView(const float* values, int count) {
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

void ViewFromModelMatrix(const float matrix[16], std::array<float, 3>& translation,
                         std::array<float, 3>& rotation) {
    // The matrix turns the scene as turns about x after y after z would; its
    // translation is where the scene's origin lies before the eye.
    translation = {matrix[12], matrix[13], matrix[14]};
    const double r02 = std::clamp(static_cast<double>(matrix[8]), -1.0, 1.0);
    double x = 0.0;
    double y = std::asin(r02);
    double z = 0.0;
    if (std::fabs(r02) < 0.999999) {
        x = std::atan2(-static_cast<double>(matrix[9]), static_cast<double>(matrix[10]));
        z = std::atan2(-static_cast<double>(matrix[4]), static_cast<double>(matrix[0]));
    } else {
        // Turned a quarter about y: the turns about x and z are one.
        z = std::atan2(static_cast<double>(matrix[1]), static_cast<double>(matrix[5]));
    }
    const double angles[3] = {x, y, z};
    for (size_t axis = 0; axis < 3; ++axis) {
        double degrees = angles[axis] * kDegreesPerRadian;
        if (degrees < 0.0)
            degrees += 360.0;
        // Rounded to what a float keeps, so that whole degrees stay whole.
        float stored = static_cast<float>(std::round(degrees * 1.0e4) / 1.0e4);
        if (stored >= 360.0f)
            stored -= 360.0f;
        rotation[axis] = stored;
    }
}

bool HomeViewFit(const SceneBox& box, int width, int height, float translation[3],
                 float& pivotDepth) {
    if (!(box.xmax >= box.xmin && box.ymax >= box.ymin && box.zmax >= box.zmin))
        return false;
    const double aspect = width > 0 && height > 0 ? static_cast<double>(width) / height : 4.0 / 3.0;
    const double halfTurnUp = std::tan(kFieldOfViewDegrees * 0.5 * kRadiansPerDegree);
    const double halfTurnAcross = halfTurnUp * aspect;
    const double centre[3] = {(box.xmax + box.xmin) * 0.5, (box.ymax + box.ymin) * 0.5,
                              (box.zmax + box.zmin) * 0.5};
    const double half[3] = {(box.xmax - box.xmin) * 0.5, (box.ymax - box.ymin) * 0.5,
                            (box.zmax - box.zmin) * 0.5};
    // The box seen from above: its top face, with a margin for the labels
    // round it, fills the narrower way of the window.
    const double toTop = kHomeMargin * std::max(half[0] / halfTurnAcross, half[1] / halfTurnUp);
    double distance = toTop + half[2];
    if (!(distance > kHomeDistanceLow))
        distance = kHomeDistanceLow;
    // The depth slider reaches no further than the height transform does.
    distance = std::min(distance, kViewingDistance - static_cast<double>(kLowestDisplayedDepth));
    translation[0] = static_cast<float>(-centre[0]);
    translation[1] = static_cast<float>(-centre[1]);
    translation[2] = static_cast<float>(kViewingDistance - distance - centre[2]);
    pivotDepth = static_cast<float>(kViewingDistance - distance);
    return true;
}

void HomeView() {
    ViewSettings& settings = ViewSettings::Current();
    SGLResetModelMatrix();
    settings.translation = {};
    settings.rotation = {};

    // The loaded data sets' boxes, heights stretched, else the coordinate
    // frame's cube; with neither the view stays at the drawing layer's home.
    const SceneBoxSources& sources = BoxSources();
    std::vector<SceneBox> boxes;
    if (sources.dataSetBounds) {
        try {
            sources.dataSetBounds(boxes);
        } catch (const ssError&) {
            boxes.clear();
        }
        for (SceneBox& box : boxes) {
            box.zmax *= settings.verticalStretch;
            box.zmin *= settings.verticalStretch;
            if (box.zmax < box.zmin)
                std::swap(box.zmax, box.zmin);
        }
    }
    if (boxes.empty() && sources.coordinateCube) {
        try {
            SceneBox cube{};
            if (sources.coordinateCube(cube))
                boxes.push_back(cube);
        } catch (const ssError&) {
        }
    }
    SceneBox all{std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max(),
                 std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max(),
                 std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max()};
    for (const SceneBox& box : boxes) {
        if (!FiniteView(&box.xmax, 6) || box.xmax >= std::numeric_limits<float>::max() / 2 ||
            box.xmin <= std::numeric_limits<float>::lowest() / 2)
            continue;
        all.xmax = std::max(all.xmax, box.xmax);
        all.xmin = std::min(all.xmin, box.xmin);
        all.ymax = std::max(all.ymax, box.ymax);
        all.ymin = std::min(all.ymin, box.ymin);
        all.zmax = std::max(all.zmax, box.zmax);
        all.zmin = std::min(all.zmin, box.zmin);
    }
    int width = 0, height = 0;
    SGLGetWindowSize(&width, &height);
    float move[3] = {0.0f, 0.0f, 0.0f};
    float pivotDepth = 0.0f;
    if (HomeViewFit(all, width, height, move, pivotDepth)) {
        SGLTranslate(move[0], move[1], move[2]);
        // Turns go about the box's centre: the depth kept is the one they
        // pivot at.
        settings.translation = {move[0], move[1], pivotDepth};
    }
    SendViewToFrontEnd();
    UpdateClipPlanes();
}

void DiscardCoordLines() {}

void RecordCoordLines() {}

void CalendarAt(double time, FrameCalendarRecord& record) {
    const ViewSettings& settings = ViewSettings::Current();
    int32_t offset = 0;
    if (settings.timeZoneMode != kTimeZoneNamed) {
        // The machine's zone, with its summer time in force at that moment:
        // the moment in standard local time is asked whether it falls in
        // summer time.
        const int32_t standard = ssCTime::GetMachineTimeZoneOffset();
        ssCTime local(0);
        local.SetTimeGMT(time + standard);
        offset = standard + local.GetDayLightOffsetAtTime();
    } else {
        int parsed = 0;
        ParseTimeZone(settings.hasTimeZone ? settings.timeZone.c_str() : nullptr, nullptr, &parsed);
        offset = parsed;
    }
    ssCTime calendar(offset);
    calendar.SetTimeGMT(time);
    calendar.GetTimeTZO(&record.year, &record.month, &record.day, &record.hour, &record.minute,
                        &record.seconds);
    record.zoneOffset = offset;
}

void FrameCalendar(FrameCalendarRecord& record) {
    const SceneServices& services = InstalledSceneServices();
    CalendarAt(services.timeLineTime ? services.timeLineTime() : 0.0, record);
}
