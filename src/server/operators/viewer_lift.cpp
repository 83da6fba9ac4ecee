/*
 * Turns a normal towards the viewer and lengthens it as the view moves back, giving an offset for
 * lifting drawings.
 */
#include "server/viewer_lift.h"

#include "server/view_settings.h"

SGLPoint3 LiftTowardsViewer(const float normal[3]) {
    float origin[3] = {0.0f, 0.0f, 0.0f};
    float tipOfNormal[3] = {normal[0], normal[1], normal[2]};
    SGLTransformPoint(origin, 1);
    SGLTransformPoint(tipOfNormal, 1);
    const float eyeZ = tipOfNormal[2] - origin[2];
    const float z = ViewSettings::Current().translation[2];
    // The steps add up: z = -2000 gives 1 + 1 + 1 = 3.
    float g = 1.0f;
    if (z < 0.0f)
        g = 1.0f - 0.0005f * z;
    if (z < -1000.0f)
        g = g - 0.0005f * z;
    if (z < -3000.0f)
        g = g - 0.0007f * z;
    const float sign = eyeZ >= 0.0f ? g : -g;
    return {sign * normal[0], sign * normal[1], sign * normal[2]};
}
