#include "server/view_settings.h"

#include "server/config_blocks.h"
#include "server/interrupt_holds.h"
#include "server/server_link.h"

#include "link/back_messages.h"
#include "link/time_zone.h"
#include "sgl/sgl.h"

#include "ssclib/calendar_time.h"
#include "ssclib/debug_log.h"
#include "ssclib/ss_error.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

namespace {

constexpr float kRotationStep = 5.0f;
constexpr double kDefaultNear = -1.01;
constexpr double kDefaultFar = -7000.0;
constexpr double kMinimumMargin = 140.0;

SceneBoxSources& BoxSources() {
    static SceneBoxSources sources;
    return sources;
}

} // namespace

void SetAutoRotation(int32_t x, int32_t y, int32_t z) {
    ViewSettings::Current().autoRotation = {x, y, z};
}

int32_t GetAutoRotationX() {
    return ViewSettings::Current().autoRotation[0];
}

int32_t GetAutoRotationY() {
    return ViewSettings::Current().autoRotation[1];
}

int32_t GetAutoRotationZ() {
    return ViewSettings::Current().autoRotation[2];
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
        const float step = settings.autoRotation[axis] == 0 ? -kRotationStep : kRotationStep;
        float angle = settings.rotation[axis] + step;
        if (angle > 360.0f)
            angle -= 360.0f;
        if (angle < 0.0f)
            angle += 360.0f;
        settings.rotation[axis] = angle;
        SGLRotate(step, axes[axis]);
    }
    SGLTranslate(0.0f, 0.0f, depth);
    ViewStateMsg view;
    view.translation = settings.translation;
    view.rotation = settings.rotation;
    SndBackMsg(view);
    UpdateClipPlanes();
    SGLPostEvent(SGLRepaint, 0);
}

void SetAnimationSpeed(float interval) {
    if (!std::isfinite(interval) || interval < 0.0f) {
        ssDebugPrintf("Animation interval %g refused; it stays %g s", static_cast<double>(interval),
                      static_cast<double>(ViewSettings::Current().animationInterval));
        return;
    }
    if (interval > kLongestAnimationInterval) {
        ssDebugPrintf("Animation interval %g s taken as %g s", static_cast<double>(interval),
                      static_cast<double>(kLongestAnimationInterval));
        interval = kLongestAnimationInterval;
    }
    ViewSettings::Current().animationInterval = interval;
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
        low[i] = FLT_MAX;
        high[i] = -FLT_MAX;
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

void DiscardCoordLines() {}

void RecordCoordLines() {}

void CalendarAt(double time, FrameCalendarRecord& record) {
    const ViewSettings& settings = ViewSettings::Current();
    int32_t offset = 0;
    if (settings.timeZoneMode != 0) {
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
