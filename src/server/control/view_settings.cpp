/*
 * Keeps the view settings held in the shared ServerState: rotation, animation interval, vertical
 * stretch, colours and time zone. AutoRotateStep advances the per-axis angles by one step, sends
 * the new view back as a message, refreshes the clip planes and posts a repaint.
 * SetVerticalStretch refreshes the clip planes too, while the other setters only store their
 * values.
 */
#include "server/view_settings.h"

#include "server/interrupt_holds.h"
#include "server/server_link.h"
#include "server/server_state.h"

#include "link/back_messages.h"
#include "sgl/sgl.h"

#include <cfloat>
#include <cmath>
#include <utility>

namespace {

constexpr float kRotationStep = 5.0f;
constexpr double kDefaultNear = -1.01;
constexpr double kDefaultFar = -7000.0;
constexpr double kMinimumMargin = 140.0;

} // namespace

void SetAutoRotation(int32_t x, int32_t y, int32_t z) {
    Server().autoRotation = {x, y, z};
}

int32_t GetAutoRotationX() {
    return Server().autoRotation[0];
}

int32_t GetAutoRotationY() {
    return Server().autoRotation[1];
}

int32_t GetAutoRotationZ() {
    return Server().autoRotation[2];
}

int IsAutoRotating() {
    for (int32_t state : Server().autoRotation) {
        if (state != kRotationStill)
            return 1;
    }
    return 0;
}

// The matrix gets only this step's increments, while server.rotation accumulates the totals that
// the message reports. The turns sit between two opposite depth shifts, so the stored translation
// stays unchanged.
void AutoRotateStep() {
    ServerState& server = Server();
    const float depth = server.translation[2];
    SGLTranslate(0.0f, 0.0f, -depth);
    static const char axes[3] = {'x', 'y', 'z'};
    for (int axis = 0; axis < 3; ++axis) {
        if (server.autoRotation[axis] == kRotationStill)
            continue;
        // State 0 turns backwards; every other state except kRotationStill turns forwards.
        const float step = server.autoRotation[axis] == 0 ? -kRotationStep : kRotationStep;
        float angle = server.rotation[axis] + step;
        // One wrap is enough for an angle already in 0 to 360: 358 + 5 gives 3, and 2 - 5 gives
        // 357. Exactly 360 is kept.
        if (angle > 360.0f)
            angle -= 360.0f;
        if (angle < 0.0f)
            angle += 360.0f;
        server.rotation[axis] = angle;
        SGLRotate(step, axes[axis]);
    }
    SGLTranslate(0.0f, 0.0f, depth);
    ViewStateMsg view;
    view.translation = server.translation;
    view.rotation = server.rotation;
    SndBackMsg(view);
    UpdateClipPlanes();
    SGLPostEvent(SGLRepaint, 0);
}

void SetAnimationSpeed(float interval) {
    Server().animationInterval = interval;
}

void SetVerticalStretch(float factor) {
    Server().verticalStretch = factor;
    UpdateClipPlanes();
}

// Returns the flag from before the swap; a second call restores both colours.
int32_t SwapDrawColors() {
    ServerState& server = Server();
    const int32_t old = server.reversedColors;
    std::swap(server.foreground, server.background);
    server.reversedColors = old ? 0 : 1;
    return old;
}

void SetTimeZone(int32_t mode, const char* text) {
    ServerState& server = Server();
    server.timeZoneMode = mode;
    // The flag records a null text, which timeZone alone would not show.
    server.hasTimeZone = text != nullptr;
    server.timeZone = text ? text : "";
}

void NoteClosedDialog(int32_t handle) {
    Server().closedDialog = handle;
}

int DepthRange(float low[3], float high[3]) {
    for (int i = 0; i < 3; ++i) {
        low[i] = FLT_MAX;
        high[i] = -FLT_MAX;
    }
    // The boxes of the scene are the coordinate frame's cube and the bounds
    // of the loaded data sets; with neither loaded there is none.
    const int boxes = 0;
    if (boxes == 0) {
        for (int i = 0; i < 3; ++i)
            high[i] = low[i];
    }
    return boxes;
}

void UpdateClipPlanes() {
    SigHold hold;
    float low[3];
    float high[3];
    DepthRange(low, high);
    // Eye-space z is negative in front of the viewer.
    double nearZ = high[2];
    double farZ = low[2];
    if (nearZ == farZ) {
        nearZ = kDefaultNear;
        farZ = kDefaultFar;
    } else {
        // A quarter of the depth, but at least 140: a depth of 400 gives 100, raised to 140.
        double margin = (nearZ - farZ) * 0.25;
        if (margin < kMinimumMargin)
            margin = kMinimumMargin;
        nearZ += margin;
        farZ -= margin;
        if (nearZ > kDefaultNear) {
            // With near 500 and far 300 the margin makes them 640 and 160, both behind the viewer,
            // so both defaults apply. Otherwise only near is clamped.
            if (farZ > kDefaultNear)
                farZ = kDefaultFar;
            nearZ = kDefaultNear;
        }
    }
    // The projection receives positive distances, so the signs must be settled before this call.
    SGLSetProjection(std::fabs(nearZ), std::fabs(farZ));
}
