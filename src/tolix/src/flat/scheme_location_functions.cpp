// Flat functions of a scheme's coordinates, locations and sizes.
#include "flat/scheme_access.h"
#include "tolix/tolixc.h"

// Passes coordinate systems, units, base points, grid sizes and point locations between C callers
// and a scheme of any kind. Each function runs its scheme method through txWithScheme, so a bad
// identifier or a caught exception gives -1. Units are tested for length before anything is set,
// and some of the pointers are tested for null. Locations travel either as one array per axis or
// as a single combined array, and the argument list selects the matching overload of the scheme's
// method.
extern "C" int mSetCoordSystem(int id, int system, const char* units) {
    return txWithScheme(id, [&](TXScheme& s) {
        // Units of 30 characters pass; 31 give -1, and then the coordinate system is not set
        // either. Null units count as fitting and reach the scheme.
        return !(txTextFits(units, TXUnitsLimit, "units")) ? -1 : s.SetCoordSystem(system, units);
    });
}
extern "C" int mSetCoordUnits(int id, const char* units) {
    return txWithScheme(id, [&](TXScheme& s) {
        return !(txTextFits(units, TXUnitsLimit, "units")) ? -1 : s.SetCoordUnits(units);
    });
}
extern "C" int mSetCartesianAnchor(int id, double x, double y, double z) {
    return txWithScheme(id, [&](TXScheme& s) { return s.SetCartesianAnchor(x, y, z); });
}
extern "C" int mConfigureLocations(int id, int locationType, int system, const char* units) {
    return txWithScheme(id, [&](TXScheme& s) {
        // The units are tested before the call, so text that is too long leaves the location type
        // and the system unset as well.
        return !(txTextFits(units, TXUnitsLimit, "units"))
                   ? -1
                   : s.ConfigureLocations(locationType, system, units);
    });
}

extern "C" int mSetXYZBase(int id, double x, double y, double z) {
    return txWithScheme(id, [&](TXScheme& s) { return s.SetXYZBase(x, y, z); });
}
extern "C" int mSetXBase(int id, double value) {
    // The base is chosen by its name as text, so a misspelling would compile; the three
    // single-axis setters differ only in this string.
    return txWithScheme(id, [&](TXScheme& s) { return s.SetBase("XBase", value); });
}
extern "C" int mSetYBase(int id, double value) {
    return txWithScheme(id, [&](TXScheme& s) { return s.SetBase("YBase", value); });
}
extern "C" int mSetZBase(int id, double value) {
    return txWithScheme(id, [&](TXScheme& s) { return s.SetBase("ZBase", value); });
}

extern "C" int mGetCoordSystem(int id) {
    return txWithScheme(id, [](TXScheme& s) { return s.GetCoordSystem(); });
}
extern "C" int mGetCoordUnits(int id) {
    return txWithScheme(id, [](TXScheme& s) { return s.GetCoordUnits(); });
}
extern "C" int mGetCoordUnitsC(int id, int axisChoice, char* x, char* y, char* z) {
    // This overload writes texts, while mGetCoordUnits calls the one without arguments. No buffer
    // sizes are passed, so each buffer must hold whatever the scheme writes.
    return txWithScheme(id, [&](TXScheme& s) { return s.GetCoordUnits(axisChoice, x, y, z); });
}
extern "C" int mGetLocConfig(int id, int* numDims, int* flags) {
    return txWithScheme(id, [&](TXScheme& s) { return s.GetLocConfig(numDims, flags); });
}
extern "C" int mGetXYZBase(int id, double* x, double* y, double* z) {
    return txWithScheme(id, [&](TXScheme& s) { return s.GetXYZBase(x, y, z); });
}
extern "C" int mGetMaxXYZLocations(int id, float* x, float* y, float* z) {
    return txWithScheme(id, [&](TXScheme& s) {
        // The pointers are tested in order under one shared label. If y is null, x passes, the
        // loop stops at y with "NULL pointer passed for the location.", and the scheme is not
        // asked.
        return txAllGiven({x, y, z}, "location") ? s.GetMaxXYZLocations(x, y, z) : -1;
    });
}
extern "C" int mGetMinXYZLocations(int id, float* x, float* y, float* z) {
    return txWithScheme(id, [&](TXScheme& s) {
        return txAllGiven({x, y, z}, "location") ? s.GetMinXYZLocations(x, y, z) : -1;
    });
}

extern "C" int mGetNumPoints(int id, int32_t* nx, int32_t* ny, int32_t* nz) {
    return txWithScheme(id, [&](TXScheme& s) { return s.GetNumPoints(nx, ny, nz); });
}
extern "C" int mGetNumPointsF(int id, int32_t frame, int32_t* nx, int32_t* ny, int32_t* nz) {
    // The extra frame argument selects the overload for one frame; mGetNumPoints calls the one
    // without it.
    return txWithScheme(id, [&](TXScheme& s) { return s.GetNumPoints(frame, nx, ny, nz); });
}
extern "C" int mGetNumPointsMaxMin(int id, int32_t* maxX, int32_t* minX, int32_t* maxY,
                                   int32_t* minY, int32_t* maxZ, int32_t* minZ) {
    // The order is maximum before minimum for each axis. All six pointers have the same type, so a
    // swapped pair would compile without complaint.
    return txWithScheme(
        id, [&](TXScheme& s) { return s.GetNumPointsMaxMin(maxX, minX, maxY, minY, maxZ, minZ); });
}

extern "C" int mSetXYZLocation(int id, int32_t i, int32_t j, int32_t k, float x, float y, float z) {
    return txWithScheme(id, [&](TXScheme& s) { return s.SetXYZLocation(i, j, k, x, y, z); });
}
extern "C" int mSetXYZLocations(int id, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                                int32_t fromZ, int32_t toZ, float* x, float* y, float* z) {
    return txWithScheme(id, [&](TXScheme& s) {
        // The axis arrays are passed on untested, which leaves it to the scheme whether one of
        // them may be null. The combined array of mSetXYZLocations3 is tested.
        return s.SetXYZLocations(fromX, toX, fromY, toY, fromZ, toZ, x, y, z);
    });
}
extern "C" int mSetXYZLocations3(int id, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                                 int32_t fromZ, int32_t toZ, const float* xyz) {
    return txWithScheme(id, [&](TXScheme& s) {
        // The single array selects the overload with one pointer. It must cover the whole block
        // given by the three ranges, as no length goes with it.
        return txPointerGiven(xyz, "locations")
                   ? s.SetXYZLocations(fromX, toX, fromY, toY, fromZ, toZ, xyz)
                   : -1;
    });
}

extern "C" int mGetXYZLocation(int id, int32_t i, int32_t j, int32_t k, float* x, float* y,
                               float* z) {
    return txWithScheme(id, [&](TXScheme& s) { return s.GetXYZLocation(i, j, k, x, y, z); });
}
extern "C" int mGetXYZLocation3(int id, int32_t i, int32_t j, int32_t k, float* xyz) {
    return txWithScheme(id, [&](TXScheme& s) {
        // Only the combined output is tested here; mGetXYZLocation hands its three pointers on as
        // given.
        return txPointerGiven(xyz, "locations") ? s.GetXYZLocation(i, j, k, xyz) : -1;
    });
}
extern "C" int mGetXYZLocations(int id, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                                int32_t fromZ, int32_t toZ, float* x, float* y, float* z) {
    return txWithScheme(id, [&](TXScheme& s) {
        return s.GetXYZLocations(fromX, toX, fromY, toY, fromZ, toZ, x, y, z);
    });
}
extern "C" int mGetXYZLocations3(int id, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                                 int32_t fromZ, int32_t toZ, float* xyz) {
    return txWithScheme(id, [&](TXScheme& s) {
        // The caller's array has to be large enough for all points of the three ranges, since the
        // scheme is not told its size.
        return txPointerGiven(xyz, "locations")
                   ? s.GetXYZLocations(fromX, toX, fromY, toY, fromZ, toZ, xyz)
                   : -1;
    });
}
