#include "server/reference_lines.h"

#include "server/coordinate_systems.h"

#include <cfloat>
#include <cmath>

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

} // namespace

std::vector<int> ReferenceLineAxes(int sliceKind, float a, float b, float c) {
    switch (sliceKind) {
    case 0:
    case 1:
        return {2};
    case 2:
        return {1, 0};
    default: {
        // Comparing the components with their signs would keep the normal's
        // own axis for a plane that is almost level; the magnitudes tell
        // which coordinate hardly changes over the plane.
        const float ma = std::fabs(a), mb = std::fabs(b), mc = std::fabs(c);
        if (ma >= mb && ma >= mc)
            return {1, 2};
        if (mb >= ma && mb >= mc)
            return {0, 2};
        return {0, 1};
    }
    }
}

std::vector<float> ReferenceValues(const float* positions, int count, int axis,
                                   const std::array<float, 6>& box, const Coord_c& coord,
                                   bool geographic, float& maximum, float& minimum) {
    std::vector<float> values(static_cast<size_t>(count > 0 ? count : 0), NAN);
    maximum = -FLT_MAX;
    minimum = FLT_MAX;
    for (int i = 0; i < count; ++i) {
        const float* p = positions + 3 * static_cast<size_t>(i);
        const bool inside = p[0] <= box[0] && p[0] >= box[1] && p[1] <= box[2] && p[1] >= box[3] &&
                            p[2] <= box[4] && p[2] >= box[5];
        if (!inside)
            continue;
        double data[3] = {};
        coord.CubeToData(p[0], p[1], p[2], data[0], data[1], data[2]);
        double value = data[axis];
        if (geographic && axis < 2)
            value *= kDegreesPerRadian;
        values[static_cast<size_t>(i)] = static_cast<float>(value);
        maximum = std::fmax(maximum, static_cast<float>(value));
        minimum = std::fmin(minimum, static_cast<float>(value));
    }
    if (geographic && axis == 0) {
        bool nearZero = false;
        for (float v : values)
            if (!std::isnan(v) && v >= -45.0f && v <= 45.0f)
                nearZero = true;
        if (!nearZero) {
            maximum = -FLT_MAX;
            minimum = FLT_MAX;
            for (float& v : values) {
                if (std::isnan(v))
                    continue;
                if (v < 0.0f)
                    v += 360.0f;
                maximum = std::fmax(maximum, v);
                minimum = std::fmin(minimum, v);
            }
        }
    }
    return values;
}
