// The map projection of each thread: its setting and the forward and inverse
// conversions of polar stereographic, Lambert conformal, Mercator and
// latitude/longitude grids.
#include "tolix/map_projection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A projection's setting.  Constants are kept at double precision; the
// single-precision DTR, RTD and radius enter every formula as they are.
struct ProjectionState {
    int code = -99;       // a TXMapProjectionCode once set
    int hemisphere = -99; // +1 north, -1 south
    double trueLat1 = 0;
    double trueLat2 = 0;
    double rota = 0; // reference longitude
    double scale = 0;
    double projc1 = 0;
    double projc2 = 0;
    double projc3 = 0;
    double denom1 = 0;
    double denom2 = 0;
    double denom3 = 0;
    double cone = 0;
};

// The setting in force for the calling thread: each thread that sets a
// projection converts with its own, whatever the others set meanwhile.
thread_local ProjectionState threadProjection;

constexpr double dtr = DTR;
constexpr double rtd = RTD;
constexpr double radius = kEarthMeanRadius;

// Lambert's projc3 and denom2 terms for a true latitude in the current
// hemisphere, and the log ratio denom3.
double lambertTan(const ProjectionState& state, double trueLat) {
    return std::tan((45.0 - state.hemisphere * trueLat * 0.5) * dtr);
}

void computeLambertDenominators(ProjectionState& state) {
    state.projc3 = lambertTan(state, state.trueLat1);
    state.denom2 = lambertTan(state, state.trueLat2);
    state.denom3 = state.denom2 != 0 ? std::log(state.projc3 / state.denom2) : 0.0;
}

double secantCone(const ProjectionState& state) {
    return std::log(state.projc2 / state.denom1) / state.denom3;
}

void printLambertTrueLatitudeError(const ProjectionState& state) {
    std::printf("Error in SetMapProjection for Lambert Projection\n");
    std::printf(" Illegal combination of trulats: %f,%f\n", state.trueLat1, state.trueLat2);
}

int setPolarStereographic(ProjectionState& state) {
    state.projc1 = state.scale * radius;
    state.projc2 = 1.0 + std::sin(state.hemisphere * state.trueLat1 * dtr);
    state.projc3 = state.projc1 * state.projc2;
    std::printf("Map Projection Polar Stereographic\n");
    if (state.hemisphere == 1)
        std::printf("X origin, Y origin set to 0.0,0.0 at North Pole\n");
    else
        std::printf("X origin, Yorigin set to 0.0,0.0 at South Pole\n");
    std::printf("TruLat:%f,%f  rota:%f  scale:%f  projc1:%f projc2:%f projc3:%f\n", state.trueLat1,
                state.trueLat2, state.rota, state.scale, state.projc1, state.projc2, state.projc3);
    return 1;
}

int setLambertConformal(ProjectionState& state) {
    state.projc2 = std::cos(state.trueLat1 * dtr);
    state.denom1 = std::cos(state.trueLat2 * dtr);
    computeLambertDenominators(state);
    std::printf("TruLat:%f,%f  rota:%f  scale:%f \n", state.trueLat1, state.trueLat2, state.rota,
                state.scale);
    std::printf("   projc1:%f projc2:%f projc3:%f\n", state.projc1, state.projc2, state.projc3);
    std::printf("   denom[1,2,3] = %f, %f, %f\n", state.denom1, state.denom2, state.denom3);

    if (state.denom1 != 0 && state.denom3 != 0) {
        // Secant cone through both true latitudes.
        state.cone = secantCone(state);
        std::printf("The cone constant is : %f\n", state.cone);
        if (state.cone < 0) {
            std::printf("Warning in SetMapProjection for Lambert Projection\n");
            std::printf(" for the true latitudes provided: %f,%f projection must be opposite "
                        "pole. Pole Changed\n",
                        state.trueLat1, state.trueLat2);
            state.hemisphere = -state.hemisphere;
            computeLambertDenominators(state);
            if (state.denom1 == 0 || state.denom3 == 0) {
                printLambertTrueLatitudeError(state);
                return -1;
            }
            state.cone = secantCone(state);
            std::printf("  The revised constant is: %f\n", state.cone);
        }
    } else if (state.denom3 != 0 || state.denom2 == 0) {
        std::printf("Error in SetMaprojection for Lambert Projection\n");
        std::printf("-- Illegal combination of trulats:%f,%f\n", state.trueLat1, state.trueLat2);
        return -1;
    } else {
        // Both true latitudes alike: the cone touches the sphere along one.
        std::printf("Using Tangent Lambert Projection - \n");
        std::printf(" based on the combination of the trulats: %f,%f\n", state.trueLat1,
                    state.trueLat2);
        state.cone = std::sin(state.hemisphere * dtr * state.trueLat1);
        std::printf("  The cone constant is: %f\n", state.cone);
        if (state.cone < 0) {
            std::printf("Warning in SetMapProjection for Lambert Projection\n");
            std::printf(" changing poles\n");
            state.hemisphere = -state.hemisphere;
            // The other pole's cone: its constants as well as its angle.
            computeLambertDenominators(state);
            state.cone = std::sin(state.hemisphere * dtr * state.trueLat1);
        }
    }
    // A cone flat on the equator (both true latitudes 0) has no finite
    // projection: refuse it rather than divide by zero.
    if (state.cone == 0) {
        printLambertTrueLatitudeError(state);
        return -1;
    }

    state.projc1 = radius / state.cone * state.scale;
    std::printf(" Map Projection set to Lambert Conformal\n");
    if (state.hemisphere > 0)
        std::printf("   X origin and Y origin set to 0.0, 0.0 at North Pole\n");
    else
        std::printf("   X origin and Y origin set to 0.0, 0.0 at South Pole\n");
    return 1;
}

int setMercator(ProjectionState& state) {
    state.projc1 = state.scale * radius;
    state.projc2 = std::cos(state.trueLat1 * dtr);
    state.projc3 = state.projc1 * state.projc2;
    if (state.projc2 > 0) {
        std::printf("Map Projection set to Mercator: X origin, Y origin set to 0,0 at the "
                    "equator\n");
        std::printf("  Rotated %f - Y positive toward the North Pole\n", state.rota);
        return 1;
    }
    std::printf("Error in SetMapProjection for Mercator Projection\n");
    std::printf("  Illegal true latitude provided: %f\n", state.trueLat1);
    return -1;
}

int setLatLon(ProjectionState& state) {
    state.projc1 = state.scale * radius;
    state.projc2 = std::cos(state.trueLat1 * dtr);
    if (state.projc2 >= 0) {
        state.projc3 = state.projc1 * state.projc2 / dtr;
        std::printf("Map Projection set to Lat, Lon\n");
        std::printf("X origin, Y origin set to 0.0,0.0 at the equator, 0.0 long\n");
        std::printf("Y positive toward North Pole.\n");
        return 1;
    }
    std::printf("Error (1) in SetMapProjection for Lat,Lon Projection\n");
    std::printf("Illegal true latitude provided: %f", state.trueLat1);
    return -1;
}

// A longitude difference brought towards [-180, 180] by one 360-degree step
// each way.
double wrapLongitudeOnce(double delta) {
    if (delta < -180)
        delta += 360;
    if (delta > 180)
        delta -= 360;
    return delta;
}

bool isSupported(int code) {
    return code >= TXProjectionNone && code <= TXLatitudeLongitude;
}

// Brings a longitude from the inverse projections into [-180, 180]: one
// 360-degree step each way, then a hard limit.
double wrapAndLimitLongitude(double lon) {
    if (lon > 180)
        lon -= 360;
    if (lon < -180)
        lon += 360;
    return std::clamp(lon, -180.0, 180.0);
}

double limitLatitude(double lat) {
    return std::clamp(lat, -90.0, 90.0);
}

// The longitude, in degrees of rotation about the pole and counted from the
// reference meridian, of a point on the line y = 0 of a polar plane.  The
// side follows the sign of x as the forward projection places it in either
// hemisphere; the pole itself keeps -90.
double polarLongitudeOnXAxis(double x, int hemisphere) {
    if (x > 0)
        return 90.0 * hemisphere;
    if (x < 0)
        return -90.0 * hemisphere;
    return -90.0;
}

void forwardPoint(const ProjectionState& state, double lat, double lon, float* x, float* y) {
    const int h = state.hemisphere;
    switch (state.code) {
    case TXProjectionNone:
        *x = static_cast<float>(radius * dtr * lon);
        *y = static_cast<float>(radius * dtr * lat);
        break;
    case TXPolarStereographic: {
        double d = 1.0 + std::sin(h * lat * dtr);
        if (d == 0)
            d = 1e-10;
        const double r = std::cos(lat * dtr) / d * h * state.projc3;
        const double a = (lon - state.rota) * h * dtr;
        *x = static_cast<float>(r * std::sin(a));
        *y = static_cast<float>(-r * std::cos(a));
        break;
    }
    case TXLambertConformal: {
        const double e =
            std::pow(std::tan((45.0 - lat * h * 0.5) * dtr) / state.projc3, state.cone) *
            state.projc2 * state.projc1;
        // The cone's angle is taken from the shorter way round to the
        // reference meridian, so that a longitude given in 0..360 lands where
        // the same longitude in -180..180 does.
        const double a = wrapLongitudeOnce(lon - state.rota) * state.cone * dtr;
        *x = static_cast<float>(e * std::sin(a));
        *y = static_cast<float>(-h * e * std::cos(a));
        break;
    }
    case TXMercator: {
        const double delta = wrapLongitudeOnce(lon - state.rota);
        *x = static_cast<float>(state.projc3 * dtr * delta);
        double t = std::tan((45.0 - lat * 0.5) * dtr);
        if (t <= 0)
            t = 1e-10;
        *y = static_cast<float>(-std::log(t) * state.projc3);
        break;
    }
    case TXLatitudeLongitude:
        *x = static_cast<float>(lon);
        *y = static_cast<float>(lat);
        break;
    }
}

void inversePoint(const ProjectionState& state, double x, double y, float* lat, float* lon) {
    const int h = state.hemisphere;
    switch (state.code) {
    case TXProjectionNone:
        *lat = static_cast<float>(rtd / radius * y);
        *lon = static_cast<float>(rtd / radius * x);
        break;
    case TXPolarStereographic: {
        const double r = std::sqrt(x * x + y * y);
        *lat =
            static_cast<float>(limitLatitude(h * (90.0 - 2.0 * rtd * std::atan(r / state.projc3))));
        double l;
        if (h * y > 0)
            l = rtd * std::atan(-x / y) + 180.0;
        else if (h * y < 0)
            l = rtd * std::atan(-x / y);
        else
            l = polarLongitudeOnXAxis(x, h);
        *lon = static_cast<float>(wrapAndLimitLongitude(h * l + state.rota));
        break;
    }
    case TXLambertConformal: {
        const double r = std::sqrt(x * x + y * y);
        const double t =
            state.projc3 * std::pow(r / (state.projc2 * state.projc1), 1.0 / state.cone);
        *lat = static_cast<float>(limitLatitude(h * (90.0 - 2.0 * rtd * std::atan(t))));
        double l;
        if (h * y < 0) {
            l = rtd * std::atan(-x / y) / state.cone;
        } else if (h * y > 0) {
            // Beyond 90 / cone degrees from the reference meridian: the
            // angle about the pole runs past a right angle, so take it from
            // the full circle rather than the half that atan covers.
            l = h * rtd * std::atan2(x, -h * y) / state.cone;
        } else {
            l = polarLongitudeOnXAxis(x, h) / state.cone;
        }
        *lon = static_cast<float>(wrapAndLimitLongitude(h * l + state.rota));
        break;
    }
    case TXMercator: {
        *lat = static_cast<float>(
            limitLatitude(90.0 - 2.0 * rtd * std::atan(std::exp(-y / state.projc3))));
        double l = x / state.projc3 * rtd + state.rota;
        if (l > 180)
            l -= 360;
        if (l < -180)
            l += 360;
        *lon = static_cast<float>(l);
        break;
    }
    case TXLatitudeLongitude:
        *lat = static_cast<float>(y);
        *lon = static_cast<float>(x);
        break;
    }
}

// The number of points of an nx by ny grid, or -1 when either count is
// negative or the product does not fit.
int64_t pointCount(int32_t nx, int32_t ny) {
    if (nx < 0 || ny < 0)
        return -1;
    return static_cast<int64_t>(nx) * ny;
}

} // namespace

int cSetMapProj(int iproj, float scale, const float* trueLatitudes, float rota) {
    ProjectionState& state = threadProjection;
    state = ProjectionState{};
    std::printf("iproj = %d\n", iproj);
    if (iproj < 0) {
        state.hemisphere = -1;
        state.code = -iproj;
    } else {
        state.hemisphere = 1;
        state.code = iproj;
    }
    state.scale = scale;
    state.rota = rota;
    if (trueLatitudes != nullptr) {
        state.trueLat1 = trueLatitudes[0];
        if (state.code == TXLambertConformal)
            state.trueLat2 = trueLatitudes[1];
    } else if (state.code != TXProjectionNone && isSupported(state.code)) {
        // Every projection but "none" needs its true latitudes.
        return -1;
    }

    switch (state.code) {
    case TXProjectionNone:
        std::printf("No map projection will be used\n");
        return 1;
    case TXPolarStereographic:
        return setPolarStereographic(state);
    case TXLambertConformal:
        return setLambertConformal(state);
    case TXMercator:
        return setMercator(state);
    case TXLatitudeLongitude:
        return setLatLon(state);
    default:
        std::printf("Projection: %d not supported\n", state.code);
        return -1;
    }
}

int SetMapProjection(int iproj, float scale, const float* trueLatitudes, float rota) {
    return cSetMapProj(iproj, scale, trueLatitudes, rota);
}

int cLatLontoXY(int32_t nx, int32_t ny, const float* lat, const float* lon, float* x, float* y) {
    const ProjectionState& state = threadProjection;
    if (!isSupported(state.code)) {
        std::printf("jproj: %d projection not supported\n", state.code);
        return -1;
    }
    const int64_t n = pointCount(nx, ny);
    if (n < 0 || (n > 0 && (lat == nullptr || lon == nullptr || x == nullptr || y == nullptr)))
        return -1;
    for (int64_t i = 0; i < n; ++i)
        forwardPoint(state, lat[i], lon[i], &x[i], &y[i]);
    return 1;
}

int LatLonToXY(int32_t nx, int32_t ny, const float* lat, const float* lon, float* x, float* y) {
    return cLatLontoXY(nx, ny, lat, lon, x, y);
}

int cXYToLatLong(int32_t nx, int32_t ny, const float* x, const float* y, float* lat, float* lon) {
    const ProjectionState& state = threadProjection;
    if (!isSupported(state.code)) {
        std::printf("Projection: %d not supported\n", state.code);
        return -1;
    }
    const int64_t n = pointCount(nx, ny);
    if (n < 0 || (n > 0 && (x == nullptr || y == nullptr || lat == nullptr || lon == nullptr)))
        return -1;
    for (int32_t j = 0; j < ny; ++j) {
        for (int32_t i = 0; i < nx; ++i) {
            const int64_t k = static_cast<int64_t>(j) * nx + i;
            inversePoint(state, x[i], y[j], &lat[k], &lon[k]);
        }
    }
    return 1;
}

int XYToLatLon(int32_t nx, int32_t ny, const float* x, const float* y, float* lat, float* lon) {
    return cXYToLatLong(nx, ny, x, y, lat, lon);
}
