/*
 * Refuses or limits an animation interval, and turns a speed into an interval.
 */
#include "link/animation_interval.h"

#include <cmath>

std::optional<float> AcceptedAnimationInterval(float interval) {
    if (!std::isfinite(interval) || interval < 0.0f)
        return std::nullopt;
    return interval > kLongestAnimationInterval ? kLongestAnimationInterval : interval;
}

float IntervalOfSpeed(float speed) {
    // Speed 0 gives interval 0.
    return speed != 0.0f ? 1.0f / speed : 0.0f;
}
