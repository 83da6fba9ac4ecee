#pragma once

// The animation interval (seconds per frame; 0 switches pacing off) that the
// graphics server takes from command 3 or a configuration: the front end
// checks a typed speed by the same rule.

#include <optional>

// The longest animation interval, in seconds per frame.
inline constexpr float kLongestAnimationInterval = 60.0f;

// The interval the server paces by for a requested one: none when it is
// refused (not a number, infinite or negative), kLongestAnimationInterval for
// a longer one, else the one requested.
std::optional<float> AcceptedAnimationInterval(float interval);

// The interval of a speed in frames per second as command 3 carries it: seconds per frame, 0 for
// no pacing.
float IntervalOfSpeed(float speed);
