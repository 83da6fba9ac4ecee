#include "link/animation_interval.h"

#include <cmath>

std::optional<float> AcceptedAnimationInterval(float interval) {
    if (!std::isfinite(interval) || interval < 0.0f)
        return std::nullopt;
    return interval > kLongestAnimationInterval ? kLongestAnimationInterval : interval;
}
