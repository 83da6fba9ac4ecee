/*
 * Holds the one set of adapter hooks and the arithmetic that gathers a box around points and moves
 * it from relative to absolute coordinates.
 */
#include "server/tolix_data_file.h"

#include "ssclib/angles.h"
#include "ssclib/nanq.h"

#include <cmath>

// ---- Services and extents ------------------------------------------------------------------

TolixAdapterServices& AdapterServices() {
    // Made on the first call and shared by all callers, so a hook set through the reference is
    // seen everywhere.
    static TolixAdapterServices services;
    return services;
}

void DataExtent::Widen(float x, float y, float z) {
    // A missing coordinate counts as 0, so it stretches the box to the origin instead of spoiling
    // it.
    CubeBounds::Widen(NANQ_c::IsMissing(x) ? 0.0f : x, NANQ_c::IsMissing(y) ? 0.0f : y,
                      NANQ_c::IsMissing(z) ? 0.0f : z);
}

void DataExtent::MakeAbsolute(double xOrigin, double yOrigin, double zOrigin, int geographic) {
    if (!geographic) {
        xmax = static_cast<float>(xmax + xOrigin);
        xmin = static_cast<float>(xmin + xOrigin);
        ymax = static_cast<float>(ymax + yOrigin);
        ymin = static_cast<float>(ymin + yOrigin);
        zmax = static_cast<float>(zmax + zOrigin);
        zmin = static_cast<float>(zmin + zOrigin);
        return;
    }
    xmax = static_cast<float>(xmax + xOrigin * kDegreesPerRadian);
    xmin = static_cast<float>(xmin + xOrigin * kDegreesPerRadian);
    ymax = static_cast<float>(ymax + yOrigin * kDegreesPerRadian);
    ymin = static_cast<float>(ymin + yOrigin * kDegreesPerRadian);
    zmax = static_cast<float>(zmax + zOrigin);
    zmin = static_cast<float>(zmin + zOrigin);
    // Whole degrees within -180..180.
    for (float* value : {&xmax, &xmin, &ymax, &ymin}) {
        // 190.7 is cut to 190 and becomes -170; -200.3 becomes 160. After fmod the value lies
        // within 360 of zero, so one turn is enough. 180 itself stays.
        double whole = std::fmod(std::trunc(static_cast<double>(*value)), 360.0);
        if (whole > 180.0)
            whole -= 360.0;
        else if (whole < -180.0)
            whole += 360.0;
        *value = static_cast<float>(whole);
    }
}
