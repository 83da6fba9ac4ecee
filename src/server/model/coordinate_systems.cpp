/*
 * Maps data coordinates to the graphics cube and back, for cartesian and geographic systems and
 * for kinds with an origin of their own. All systems of a data model are registered in one list
 * and share one family and one set of extents, so that different data sets line up in the same
 * cube. The system that sets those extents also builds the reference grid, its axis marker and
 * their box, which the drawing functions then read. Data coordinates become world coordinates by
 * adding a system's origin, and world coordinates become cube coordinates through the shared
 * extents.
 */
#include "server/coordinate_systems.h"

#include "server/data_model.h"
#include "server/server_errors.h"

#include "link/command_messages.h"
#include "sgl/sgl.h"
#include "ssclib/angles.h"
#include "ssclib/nanq.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr double kHalfCube = kGraphicsCubeHalfSide;
constexpr double kCubeSide = 2.0 * kGraphicsCubeHalfSide;
// Degrees of arc per metre of height, for a geographic system whose
// horizontal ranges are empty.
constexpr double kDegreesPerMetre = 9.000000000008999e-6;
// Half the earth's circumference, in metres.
constexpr double kHalfCircumference = 20037078.0;
// The step behind a vector when it is turned: radians for the geographic
// kinds, metres for the metric one.
constexpr double kVectorStep = 4.84813681109536e-8;
constexpr int kGridColour = 18;
constexpr int kMarkerColour = 17;

using Registry = CoordinateSystemList;
constexpr int kGridVertices = Registry::kGridVertices;
constexpr int kMarkerVertices = Registry::kMarkerVertices;

// This is the list of the model that is current at the call. A system keeps a pointer to the list
// it was registered in, which its destructor uses even if another model has become current.
Registry& Systems() {
    return DataModel::Current().coordinateSystems;
}

void Sorted(double a, double b, double& low, double& high) {
    low = std::min(a, b);
    high = std::max(a, b);
}

} // namespace

// Systems may outlive the list; with the pointer cleared, their destructors leave it alone.
CoordinateSystemList::~CoordinateSystemList() {
    for (Coord_c* system : systems)
        system->list_ = nullptr;
}

// ---- Coord_c ------------------------------------------------------------------------------

Coord_c::Coord_c(int family, const char* xUnits, const char* yUnits, const char* zUnits)
    : family_(family), xUnits_(xUnits), yUnits_(yUnits), zUnits_(zUnits) {
    // The first system decides the family and becomes the current one. A later system of another
    // family throws before it is registered, so a refused system leaves no trace in the list. Once
    // the list is empty again, the next system is free to choose the family.
    Registry& registry = Systems();
    if (registry.systems.empty()) {
        registry.current = this;
        registry.family = family;
    } else if (family != registry.family) {
        throw ErrCoord_MissMatched(__FILE__, __LINE__);
    }
    registry.systems.push_back(this);
    list_ = &registry;
}

Coord_c::~Coord_c() {
    if (list_ == nullptr)
        return;
    Registry& registry = *list_;
    auto at = std::find(registry.systems.begin(), registry.systems.end(), this);
    if (at != registry.systems.end())
        registry.systems.erase(at);
    // The oldest system left takes over as the current one. The user pointer is cleared too, so
    // that it cannot point to a deleted system.
    if (registry.current == this)
        registry.current = registry.systems.empty() ? nullptr : registry.systems.front();
    if (registry.user == this)
        registry.user = nullptr;
}

// Tells whether the calling system sets the shared extents: it does when it is alone in the list,
// or when it has real locations and no system before it had. For example, a data set without
// locations comes first and sets provisional extents, the next one with locations replaces them,
// and a third one keeps what it finds. The caller must already be registered, since being alone
// means a list of one.
bool Coord_c::SetsSharedState(bool placed) const {
    Registry& registry = List();
    const bool only = registry.systems.size() == 1 && registry.systems.front() == this;
    if (!only && !(placed && !registry.placedExtents))
        return false;
    registry.placedExtents = placed;
    return true;
}

void Coord_c::GetOffsets(double& x, double& y, double& z) const {
    x = GetXOffset();
    y = GetYOffset();
    z = GetZOffset();
}

Coord_c* Coord_c::GetCurrent() {
    return Systems().current;
}

const Coord_c* Coord_c::GetFirst() {
    const Registry& registry = Systems();
    return registry.systems.empty() ? nullptr : registry.systems.front();
}

int Coord_c::GetCount() {
    return static_cast<int>(Systems().systems.size());
}

int Coord_c::GetCurrentFamily() {
    return Systems().family;
}

void Coord_c::GetCubeBox(float& xmax, float& xmin, float& ymax, float& ymin, float& zmax,
                         float& zmin) {
    const Registry& registry = Systems();
    // There is no box until some system has built the frame, nor after ForgetCoordFrame; asking
    // then throws and leaves the arguments unset.
    if (!registry.frameBuilt)
        throw ErrCoord_NullCur(__FILE__, __LINE__);
    xmax = registry.box[0];
    xmin = registry.box[1];
    ymax = registry.box[2];
    ymin = registry.box[3];
    zmax = registry.box[4];
    zmin = registry.box[5];
}

// Builds the grid, marker and box in cube coordinates and keeps them in the registry. It calls
// DataToCube and GetRange on this system, so the extents, and for a geographic system the
// projection, must be set before.
void Coord_c::BuildFrame(double a, double b) const {
    Registry& registry = List();
    double xmax, xmin, ymax, ymin, zmax, zmin;
    GetRange(xmax, xmin, ymax, ymin, zmax, zmin);
    double x0, y0, z0, x1, y1, z1;
    DataToCube(xmin, ymin, zmin, x0, y0, z0);
    DataToCube(xmax, ymax, zmax, x1, y1, z1);

    // The ground is the height nearest to 0 of a range on one side of it,
    // else 0. The heights are world heights: the system's z offset is taken
    // off before the ground is placed, so that it is not counted twice.
    double ground = 0.0;
    if (b >= 0.0 && a > 0.0)
        ground = b;
    else if (b < 0.0 && a <= 0.0)
        ground = a;
    double cx, cy, zc;
    DataToCube((xmin + xmax) / 2.0, (ymin + ymax) / 2.0, ground - GetZOffset(), cx, cy, zc);

    const double dx = (x1 - x0) / 10.0;
    const double dy = (y1 - y0) / 10.0;
    const double dz = (z1 - z0) / 10.0;
    int n = 0;
    // No bound is checked here: the loops below put 22 vertices for each direction, 44 in all, and
    // kGridVertices must match that number, because the whole array is also drawn.
    auto put = [&](double x, double y) {
        registry.grid[n][0] = static_cast<float>(x);
        registry.grid[n][1] = static_cast<float>(y);
        registry.grid[n][2] = static_cast<float>(zc);
        ++n;
    };
    // The eleven lines of each direction of a 10 x 10 grid, as one strip.
    for (int i = 0; i < 5; ++i) {
        const double x = x0 + 2 * i * dx;
        put(x, y0);
        put(x, y1);
        put(x + dx, y1);
        put(x + dx, y0);
    }
    put(x1, y0);
    put(x1, y1);
    for (int j = 0; j < 5; ++j) {
        const double y = y1 - 2 * j * dy;
        put(x1, y);
        put(x0, y);
        put(x0, y - dy);
        put(x1, y - dy);
    }
    put(x1, y0);
    put(x0, y0);

    const double xm = x0 + 5 * dx;
    const double ym = y0 + 5 * dy;
    // The marker lies a tenth of a height step above the grid, so the two do not coincide. As it
    // is a single polyline, it goes back through the centre between its arms.
    const double zg = zc + dz / 10.0;
    const double marker[kMarkerVertices][3] = {{xm + 2 * dx, ym, zg},
                                               {xm, ym, zg},
                                               {xm, ym + 2 * dy, zg},
                                               {xm, ym, zg},
                                               {xm, ym, zg + 1.8 * dz}};
    for (int v = 0; v < kMarkerVertices; ++v)
        for (int c = 0; c < 3; ++c)
            registry.marker[v][c] = static_cast<float>(marker[v][c]);

    float* box = registry.box;
    // Maxima start at the lowest value and minima at the highest, so the first vertex replaces all
    // six. The box holds the grid and marker only, not the data's own heights.
    box[0] = box[2] = box[4] = std::numeric_limits<float>::lowest();
    box[1] = box[3] = box[5] = std::numeric_limits<float>::max();
    auto widen = [box](const float* p) {
        for (int c = 0; c < 3; ++c) {
            box[2 * c] = std::max(box[2 * c], p[c]);
            box[2 * c + 1] = std::min(box[2 * c + 1], p[c]);
        }
    };
    for (auto& vertex : registry.grid)
        widen(vertex);
    for (auto& vertex : registry.marker)
        widen(vertex);
    registry.frameBuilt = true;
}

// ---- CoordCart_c --------------------------------------------------------------------------

CoordCart_c::CoordCart_c(double xmin, double xmax, double ymin, double ymax, double zmin,
                         double zmax)
    : Coord_c(kCoordCartesian, "Meters", "Meters", "Meters") {
    Set(xmin, xmax, ymin, ymax, zmin, zmax);
}

CoordCart_c::CoordCart_c(double xmin, double xmax, double ymin, double ymax, double zmin,
                         double zmax, double xoff, double yoff, double zoff)
    : Coord_c(kCoordCartesian, "Meters", "Meters", "Meters"), xoff_(xoff), yoff_(yoff),
      zoff_(zoff) {
    // The shared extents are kept in world coordinates, so the offsets are added to the ranges
    // here, just as DataToCube adds them to each point.
    Set(xmin + xoff, xmax + xoff, ymin + yoff, ymax + yoff, zmin + zoff, zmax + zoff);
}

void CoordCart_c::Set(double xmin, double xmax, double ymin, double ymax, double zmin,
                      double zmax) {
    Registry& registry = List();
    // The fill value and its negative, as the extremes of a data set without locations yet,
    // give a range that runs backwards.
    const bool first = SetsSharedState(xmin <= xmax && ymin <= ymax && zmin <= zmax);
    if (first) {
        // One scale on all three axes: each axis gets the largest span about
        // its own centre.
        const double low[3] = {xmin, ymin, zmin};
        const double high[3] = {xmax, ymax, zmax};
        // With x from 0 to 100, y from 0 to 50 and z from 0 to 10, the largest span is 100: y then
        // runs from -25 to 75 and z from -45 to 55. Equal spans keep the data's proportions in the
        // cube.
        double largest = 0.0;
        for (int c = 0; c < 3; ++c)
            largest = std::max(largest, std::fabs(high[c] - low[c]));
        for (int c = 0; c < 3; ++c) {
            const double centre = (low[c] + high[c]) / 2.0;
            registry.min[c] = centre - largest / 2.0;
            registry.max[c] = centre + largest / 2.0;
            registry.span[c] = std::fabs(registry.max[c] - registry.min[c]);
            registry.inverseSpan[c] = registry.span[c] != 0.0 ? 1.0 / registry.span[c] : 0.0;
        }
    }
    // A zero span would make DataToCube divide by zero. The throw leaves a constructor whose base
    // part is complete, so ~Coord_c runs and takes the system off the list again.
    for (int c = 0; c < 3; ++c)
        if (!(registry.span[c] != 0.0))
            throw ErrCoord_Size(__FILE__, __LINE__);
    if (first)
        BuildFrame(zmin, zmax);
}

// The shared minimum goes to one face of the cube and the maximum to the opposite one. With a
// range from -25 to 75, the value 50 is three quarters of the way and lands halfway between the
// centre and the upper face. Values outside the range are not clamped and fall outside the cube.
void CoordCart_c::DataToCube(double x, double y, double z, double& cx, double& cy,
                             double& cz) const {
    const Registry& registry = List();
    const double world[3] = {x + xoff_, y + yoff_, z + zoff_};
    double* out[3] = {&cx, &cy, &cz};
    for (int c = 0; c < 3; ++c)
        *out[c] = (world[c] - registry.min[c]) / registry.span[c] * kCubeSide - kHalfCube;
}

// The cartesian axes run along the cube's axes with the same scale on each, so a vector keeps its
// direction and is left unchanged.
void CoordCart_c::RotateVector(float, float, float, float&, float&) const {}

// The result is in world coordinates: the offsets that DataToCube adds are not taken off, so for a
// system with offsets this is not its exact inverse.
void CoordCart_c::CubeToData(double cx, double cy, double cz, double& x, double& y,
                             double& z) const {
    const Registry& registry = List();
    const double cube[3] = {cx, cy, cz};
    double* out[3] = {&x, &y, &z};
    for (int c = 0; c < 3; ++c)
        *out[c] = (cube[c] + kHalfCube) * registry.span[c] / kCubeSide + registry.min[c];
}

// These are the shared extents, expressed in this system's data coordinates; they can be wider
// than the ranges the system was made with.
void CoordCart_c::GetRange(double& xmax, double& xmin, double& ymax, double& ymin, double& zmax,
                           double& zmin) const {
    const Registry& registry = List();
    xmax = registry.max[0] - xoff_;
    xmin = registry.min[0] - xoff_;
    ymax = registry.max[1] - yoff_;
    ymin = registry.min[1] - yoff_;
    zmax = registry.max[2] - zoff_;
    zmin = registry.min[2] - zoff_;
}

// ---- CoordGeo_c ---------------------------------------------------------------------------

CoordGeo_c::CoordGeo_c(double lat1, double lat2, double lon1, double lon2, double h1, double h2)
    : Coord_c(kCoordGeographic, "Degrees Longitude", "Degrees Latitude", "Meters") {
    Registry& registry = List();
    // A data set without locations yet has ranges that run backwards from the fill value.
    const bool first = SetsSharedState(!(lat1 > lat2 && lon1 > lon2));
    double hLow, hHigh;
    Sorted(h1, h2, hLow, hHigh);
    if (first) {
        double latLow, latHigh, lonLow, lonHigh;
        Sorted(lat1, lat2, latLow, latHigh);
        Sorted(lon1, lon2, lonLow, lonHigh);
        if (latLow != latHigh && lonLow != lonHigh) {
            registry.latMin = latLow;
            registry.latMax = latHigh;
            registry.lonMin = lonLow;
            registry.lonMax = lonHigh;
        } else {
            // A range without horizontal extent becomes a square angular
            // range about its centre, as large as its largest span.
            const double perMetre = kDegreesPerMetre * kRadiansPerDegree;
            const double angleHigh = hHigh * perMetre;
            const double angleLow = hLow * perMetre;
            if (latLow == latHigh && lonLow == lonHigh && angleLow == angleHigh)
                throw ErrCoord_Size(__FILE__, __LINE__);
            const double half =
                std::max({latHigh - latLow, lonHigh - lonLow, angleHigh - angleLow}) / 2.0;
            const double latCentre = (latLow + latHigh) / 2.0;
            const double lonCentre = (lonLow + lonHigh) / 2.0;
            registry.latMin = latCentre - half;
            registry.latMax = latCentre + half;
            registry.lonMin = lonCentre - half;
            registry.lonMax = lonCentre + half;
        }
    }

    // Every system keeps its own copy of the projection values, so this is needed even when the
    // extents came from another system. It has to come before BuildFrame, which already projects
    // points.
    TakeSharedExtents();
    if (first) {
        // The systems made before take the projection of the new extents.
        for (Coord_c* system : registry.systems)
            if (auto* geographic = dynamic_cast<CoordGeo_c*>(system);
                geographic != nullptr && geographic != this)
                geographic->TakeSharedExtents();
        // Built here, while this is still the plain geographic system: the frame
        // is in world coordinates whatever origin a derived kind adds.
        BuildFrame(hHigh, hLow);
    }
}

// Centres the projection on the middle of the shared extents and scales it so that the corner at
// the largest latitude and longitude fits the cube. The smaller of the two inverses is used for
// both axes: a corner at px 0.2 and py 0.1 gives 5 and 10, hence a scale of 5, which puts it at
// the face in x and halfway in y. Empty extents would divide by zero here, which the constructor's
// widening prevents.
void CoordGeo_c::TakeSharedExtents() {
    const Registry& registry = List();
    lat0_ = (registry.latMin + registry.latMax) / 2.0;
    lon0_ = (registry.lonMin + registry.lonMax) / 2.0;
    cosLat0_ = std::cos(lat0_);
    sinLat0_ = std::sin(lat0_);
    double px, py;
    Project(registry.latMax, registry.lonMax, px, py);
    invPy_ = 1.0 / std::fabs(py);
    invPx_ = 1.0 / std::fabs(px);
    scale_ = std::min(invPx_, invPy_);
    heightK_ = kHalfCircumference / (1.55 * scale_);
    invHeightK_ = 1.0 / heightK_;
}

// A stereographic projection about the centre, where a point 90 degrees away has radius 1. The
// longitude difference is first brought into half a turn either way, so extents across the date
// line stay together: 179 degrees seen from -179 gives 358, which becomes -2.
void CoordGeo_c::Project(double lat, double lon, double& px, double& py) const {
    double delta = lon - lon0_;
    if (delta > std::numbers::pi)
        delta -= 2.0 * std::numbers::pi;
    else if (delta < -std::numbers::pi)
        delta += 2.0 * std::numbers::pi;
    const double cosLat = std::cos(lat);
    const double sinLat = std::sin(lat);
    const double cosDelta = std::cos(delta);
    // Rounding can push the cosine slightly past 1, and the square root below would then not be a
    // number; the clamp prevents that. A cosine that is not a number is taken as -1, the point
    // opposite the centre, and ends in the last branch with a px far outside the cube.
    double cosC = cosLat0_ * cosLat * cosDelta + sinLat0_ * sinLat;
    if (std::isnan(cosC))
        cosC = -1.0;
    cosC = std::clamp(cosC, -1.0, 1.0);
    const double sinC = std::sqrt(1.0 - cosC * cosC);
    if (sinC >= 1e-99) {
        // tan(c/2) / sin(c) = 1 / (1 + cos c): the same radius, without the
        // loss of precision of 1 - cos c near the centre.
        const double k = 1.0 / (1.0 + cosC);
        px = k * cosLat * std::sin(delta);
        py = k * (sinLat * cosLat0_ - cosLat * cosDelta * sinLat0_);
    } else if (cosC >= 0.0) {
        px = (lon - lon0_) / std::numbers::pi;
        py = (lat - lat0_) * 2.0 / std::numbers::pi;
    } else {
        px = 1e12;
        py = (lat - lat0_) * 2.0 / std::numbers::pi;
    }
}

// Undoes Project: the angle from the centre is twice the arc tangent of the radius, so radius 1
// gives 90 degrees. The centre is handled apart because the formulas divide by the radius, and the
// clamp keeps rounding from taking the arc sine outside its domain.
void CoordGeo_c::Unproject(double px, double py, double& lat, double& lon) const {
    const double rho = std::hypot(px, py);
    if (rho == 0.0) {
        lat = lat0_;
        lon = lon0_;
    } else {
        const double c = 2.0 * std::atan(rho);
        const double sinC = std::sin(c);
        const double cosC = std::cos(c);
        lat = std::asin(std::clamp(cosC * sinLat0_ + py * sinC * cosLat0_ / rho, -1.0, 1.0));
        lon = lon0_ + std::atan2(px * sinC, rho * cosLat0_ * cosC - py * sinLat0_ * sinC);
    }
    // Longitudes in (-pi, pi].
    lon = std::remainder(lon, 2.0 * std::numbers::pi);
    // The remainder can be exactly -pi, which is moved to pi so that this meridian has one value
    // only. A longitude of 190 degrees comes out as -170.
    if (lon <= -std::numbers::pi)
        lon += 2.0 * std::numbers::pi;
}

// Takes world latitude and longitude in radians, in that order, and a height in metres. Height is
// scaled on its own, apart from the horizontal position: heightK_ metres reach the cube's face.
void CoordGeo_c::WorldToCube(double lat, double lon, double h, double& cx, double& cy,
                             double& cz) const {
    double px, py;
    Project(lat, lon, px, py);
    cx = px * scale_ * kHalfCube;
    cy = py * scale_ * kHalfCube;
    cz = h * kHalfCube * invHeightK_;
}

// Data coordinates have longitude as x and latitude as y, while WorldToCube takes latitude first,
// hence the swap.
void CoordGeo_c::DataToCube(double x, double y, double z, double& cx, double& cy,
                            double& cz) const {
    WorldToCube(y, x, z, cx, cy, cz);
}

void CoordGeo_c::CubeToData(double cx, double cy, double cz, double& x, double& y,
                            double& z) const {
    const double px = cx / (scale_ * kHalfCube);
    const double py = cy / (scale_ * kHalfCube);
    Unproject(px, py, y, x);
    z = cz * heightK_ / kHalfCube;
}

// The heights returned are those that reach the cube's lower and upper faces, not the heights the
// system was made with.
void CoordGeo_c::GetRange(double& xmax, double& xmin, double& ymax, double& ymin, double& zmax,
                          double& zmin) const {
    const Registry& registry = List();
    xmax = registry.lonMax;
    xmin = registry.lonMin;
    ymax = registry.latMax;
    ymin = registry.latMin;
    zmax = heightK_;
    zmin = -heightK_;
}

// CubeToData gives world coordinates while DataToCube expects data coordinates, so the origin is
// taken off together with the step.
void CoordGeo_c::StepBehind(double& x, double& y, double& z, double du, double dv) const {
    x -= du * kVectorStep;
    y -= dv * kVectorStep;
    x -= GetXOffset();
    y -= GetYOffset();
    z -= GetZOffset();
}

// Finds the vector's direction in the cube by numerical difference: the point is taken back to
// world coordinates, moved a tiny step against the vector and projected again, and the difference
// of both cube positions gives the direction. That direction is scaled to the old length: (3, 4)
// has length 5 and steps along (0.6, 0.8). Missing components leave the vector untouched, and a
// zero vector stays zero.
void CoordGeo_c::RotateVector(float px, float py, float pz, float& u, float& v) const {
    // Compared as doubles.
    if (NANQ_c::IsMissing(static_cast<double>(u)) || NANQ_c::IsMissing(static_cast<double>(v)))
        return;
    const double h = std::sqrt(static_cast<double>(u) * u + static_cast<double>(v) * v);
    const double r = h != 0.0 ? 1.0 / h : 1.0;
    double x, y, z;
    CubeToData(px, py, pz, x, y, z);
    StepBehind(x, y, z, u * r, v * r);
    double qx, qy, qz;
    DataToCube(x, y, z, qx, qy, qz);
    const double dx = px - qx;
    const double dy = py - qy;
    const double dz = pz - qz;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double f = length != 0.0 ? 1.0 / length : 0.0;
    u = static_cast<float>(dx * f * h);
    v = static_cast<float>(dy * f * h);
}

// ---- CoordGeoOffset_c ---------------------------------------------------------------------

CoordGeoOffset_c::CoordGeoOffset_c(double lat1, double lat2, double lon1, double lon2, double h1,
                                   double h2, double lat0, double lon0, double zoff)
    : CoordGeo_c(lat1 + lat0, lat2 + lat0, lon1 + lon0, lon2 + lon0, h1, h2), originLat_(lat0),
      originLon_(lon0), zoff_(zoff) {}

void CoordGeoOffset_c::DataToCube(double x, double y, double z, double& cx, double& cy,
                                  double& cz) const {
    WorldToCube(y + originLat_, x + originLon_, z + zoff_, cx, cy, cz);
}

void CoordGeoOffset_c::GetRange(double& xmax, double& xmin, double& ymax, double& ymin,
                                double& zmax, double& zmin) const {
    // The base call gives the range in world coordinates; taking the origin off turns it into the
    // data coordinates that DataToCube accepts.
    CoordGeo_c::GetRange(xmax, xmin, ymax, ymin, zmax, zmin);
    xmax -= originLon_;
    xmin -= originLon_;
    ymax -= originLat_;
    ymin -= originLat_;
    zmax -= zoff_;
    zmin -= zoff_;
}

// ---- CoordMetric_c ------------------------------------------------------------------------

CoordMetric_c::CoordMetric_c(double y1, double y2, double x1, double x2, double h1, double h2,
                             double lat0, double lon0, double zoff)
    : CoordGeo_c(
          lat0 + y1 * kRadiansPerQuadrantMetre, lat0 + y2 * kRadiansPerQuadrantMetre,
          lon0 + x1 * kRadiansPerQuadrantMetre / std::cos(lat0 + y1 * kRadiansPerQuadrantMetre),
          lon0 + x2 * kRadiansPerQuadrantMetre / std::cos(lat0 + y2 * kRadiansPerQuadrantMetre), h1,
          h2),
      originLat_(lat0), originLon_(lon0), zoff_(zoff) {}

void CoordMetric_c::DataToCube(double x, double y, double z, double& cx, double& cy,
                               double& cz) const {
    // Latitude comes first because the length of a degree of longitude depends on it: at 60
    // degrees the cosine is 0.5, so the same metres eastwards cover twice the longitude they cover
    // at the equator.
    const double lat = originLat_ + y * kRadiansPerQuadrantMetre;
    const double lon = originLon_ + x * kRadiansPerQuadrantMetre / std::cos(lat);
    WorldToCube(lat, lon, z + zoff_, cx, cy, cz);
}

void CoordMetric_c::GetRange(double& xmax, double& xmin, double& ymax, double& ymin, double& zmax,
                             double& zmin) const {
    const Registry& registry = List();
    // Each end of x uses the latitude of its own corner, which makes the two returned corners the
    // points that DataToCube takes to the corners of the shared extents.
    xmax = std::cos(registry.latMax) * (registry.lonMax - originLon_) * kQuadrantMetresPerRadian;
    xmin = std::cos(registry.latMin) * (registry.lonMin - originLon_) * kQuadrantMetresPerRadian;
    ymax = (registry.latMax - originLat_) * kQuadrantMetresPerRadian;
    ymin = (registry.latMin - originLat_) * kQuadrantMetresPerRadian;
    zmax = GetHeightScale() - zoff_;
    zmin = -GetHeightScale() - zoff_;
}

void CoordMetric_c::StepBehind(double& x, double& y, double& z, double du, double dv) const {
    // x must be converted first: its formula needs y as a latitude, and the next line overwrites y
    // with metres.
    x = std::cos(y) * (x - originLon_) * kQuadrantMetresPerRadian - du * kVectorStep;
    y = (y - originLat_) * kQuadrantMetresPerRadian - dv * kVectorStep;
    z -= zoff_;
}

// ---- Frame and user system ----------------------------------------------------------------

void DrawCoordLines() {
    const Registry& registry = Systems();
    if (!registry.frameBuilt)
        return;
    // The frame is drawn with the vertical stretch switched off, so its height does not follow the
    // stretch set for the data.
    const int stretch = SGLGetZStretch();
    SGLSetZStretch(0);
    // The stretch switch comes back also when drawing fails.
    struct Restore {
        int on;
        ~Restore() { SGLSetZStretch(on); }
    } restore{stretch};
    SGLPoint3 grid[kGridVertices];
    for (int v = 0; v < kGridVertices; ++v)
        grid[v] = {registry.grid[v][0], registry.grid[v][1], registry.grid[v][2]};
    SGLPoint3 marker[kMarkerVertices];
    for (int v = 0; v < kMarkerVertices; ++v)
        marker[v] = {registry.marker[v][0], registry.marker[v][1], registry.marker[v][2]};
    SGLSetColor(kGridColour);
    SGLPolyline(grid, kGridVertices, nullptr);
    SGLSetColor(kMarkerColour);
    SGLPolyline(marker, kMarkerVertices, nullptr);
}

// The pointers lead into the registry itself, so a later BuildFrame changes what they show, and
// they are good only as long as that list exists. On false neither pointer is set.
bool GetCoordFrame(const float** grid, const float** marker) {
    const Registry& registry = Systems();
    if (!registry.frameBuilt)
        return false;
    *grid = &registry.grid[0][0];
    *marker = &registry.marker[0][0];
    return true;
}

// Only the flag is cleared; the frame comes back when a system next sets the shared extents.
void ForgetCoordFrame() {
    Systems().frameBuilt = false;
}

void SetUserCoord(int kind, float a, float b, float c, float d, float e, float f) {
    // A new user system replaces the one before, which would otherwise be
    // lost.
    DeleteUserCoord();
    // With the old user system gone, a new one of the other family is accepted if no other system
    // is registered. The pointer stays null when a range is empty, when the kind is unknown or
    // when the constructor throws. Only the cartesian kind also needs a height range.
    Coord_c* made = nullptr;
    if (kind == kCoordinatesUnstated || kind == kCoordinatesSpherical) {
        if (a != b && c != d)
            made = new (ML_HERE) CoordGeo_c(c * kRadiansPerDegree, d * kRadiansPerDegree,
                                            b * kRadiansPerDegree, a * kRadiansPerDegree, e, f);
    } else if (kind == kCoordinatesCartesian) {
        if (a != b && c != d && e != f)
            made = new (ML_HERE) CoordCart_c(a, b, c, d, e, f);
    }
    Systems().user = made;
}

void DeleteUserCoord() {
    Registry& registry = Systems();
    Coord_c* user = registry.user;
    // The pointer is cleared before the delete, so the registry never offers a system that is
    // being destroyed. Calling this without a user system does nothing.
    registry.user = nullptr;
    delete user;
}

Coord_c* GetUserCoord() {
    return Systems().user;
}
