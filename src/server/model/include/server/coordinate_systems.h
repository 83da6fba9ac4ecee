#pragma once

#include "server/memory_manager.h"

#include "ssclib/earth_models.h"
#include "ssclib/ss_string.h"

#include <string>
#include <utility>
#include <vector>

// Everything the server draws lives in one graphics cube whose axes run from
// -450 to 450. A coordinate system maps a data set's coordinates into that
// cube and back: Cartesian data (metres) by one uniform scale, geographic data
// (longitude, latitude in radians, height in metres) through a stereographic
// azimuthal projection about the centre of the data's range, and metric data
// (metres east and north of a geographic origin) through the same projection.
//
// All live systems are of one family, fixed by the first one made while none
// exists; that first one also sets the extents that all later ones share and
// builds the coordinate frame (a ground grid with an axis marker). The current
// system is the first made that is still alive. Main thread only.

// Half the side of the graphics cube.
inline constexpr double kGraphicsCubeHalfSide = 450.0;

// Families of coordinate systems.
inline constexpr int kCoordGeographic = 0;
inline constexpr int kCoordCartesian = 1;

class Coord_c;

// The coordinate systems of one data model: the live systems, the current one
// and their family, the extents they share, the coordinate frame the first
// one built, and the system the front end's settings asked for (owned). A
// system that outlives its list is left registered nowhere.
struct CoordinateSystemList {
    static constexpr int kGridVertices = 44;
    static constexpr int kMarkerVertices = 5;

    CoordinateSystemList() = default;
    ~CoordinateSystemList();
    CoordinateSystemList(const CoordinateSystemList&) = delete;
    CoordinateSystemList& operator=(const CoordinateSystemList&) = delete;

    std::vector<Coord_c*> systems;
    Coord_c* current = nullptr;
    int family = kCoordGeographic;

    // Shared extents of the geographic family (radians).
    double latMin = 0.0, latMax = 0.0, lonMin = 0.0, lonMax = 0.0;
    // Shared extents of the Cartesian family.
    double min[3] = {0.0, 0.0, 0.0};
    double max[3] = {0.0, 0.0, 0.0};
    double span[3] = {0.0, 0.0, 0.0};
    double inverseSpan[3] = {0.0, 0.0, 0.0};

    // The coordinate frame.
    float grid[kGridVertices][3] = {};
    float marker[kMarkerVertices][3] = {};
    float box[6] = {};
    bool frameBuilt = false;
    // Whether the shared extents are those of a system placed by its data's range, not those of
    // a data set without locations yet (whose range runs from the fill value to its negative).
    bool placedExtents = false;

    Coord_c* user = nullptr;
};

class Coord_c : public MLAllocated {
public:
    virtual ~Coord_c();
    Coord_c(const Coord_c&) = delete;
    Coord_c& operator=(const Coord_c&) = delete;

    // Data coordinates to cube coordinates.
    virtual void DataToCube(double x, double y, double z, double& cx, double& cy,
                            double& cz) const = 0;
    // Turns a horizontal vector (u east, v north) given at a cube position
    // into the cube's x-y frame, keeping its length.
    virtual void RotateVector(float px, float py, float pz, float& u, float& v) const = 0;
    // Cube coordinates back to world coordinates (origins and offsets
    // included).
    virtual void CubeToData(double cx, double cy, double cz, double& x, double& y,
                            double& z) const = 0;
    // The cube's extent in the system's data coordinates.
    virtual void GetRange(double& xmax, double& xmin, double& ymax, double& ymin, double& zmax,
                          double& zmin) const = 0;
    virtual void GetOffsets(double& x, double& y, double& z) const;
    virtual double GetXOffset() const { return 0.0; }
    virtual double GetYOffset() const { return 0.0; }
    virtual double GetZOffset() const { return 0.0; }

    int GetFamily() const { return family_; }
    const ssString& GetXUnits() const { return xUnits_; }
    const ssString& GetYUnits() const { return yUnits_; }
    const ssString& GetZUnits() const { return zUnits_; }

    // What the system belongs to, for messages ("data set 'Winds' of /data/Sample.TLX is in the
    // coordinate system \"Global Spherical\" (Scheme-2:CoordSystem)"); empty when not told.
    void SetOrigin(std::string origin) { origin_ = std::move(origin); }
    const std::string& GetOrigin() const { return origin_; }

    // The current system, or null.
    static Coord_c* GetCurrent();
    // The oldest live system, which fixed the family of the others, or null.
    static const Coord_c* GetFirst();
    // Live systems.
    static int GetCount();
    // The family of the live systems; meaningful while any exists.
    static int GetCurrentFamily();
    // The frame's bounding box; ErrCoord_NullCur before any frame was built.
    static void GetCubeBox(float& xmax, float& xmin, float& ymax, float& ymin, float& zmax,
                           float& zmin);

protected:
    // Registers the system with the data model in use: the first one alive
    // fixes the family; one of the other family raises ErrCoord_MissMatched
    // and is not registered.
    Coord_c(int family, const char* xUnits, const char* yUnits, const char* zUnits);
    // True where this system sets the shared extents and builds the frame: while it is the only
    // one alive, and as the first system whose range places it (`placed`: a data set whose
    // locations have been written), so that a data set without locations yet loaded first does
    // not scale the scene; it takes its place in the scale of those that have them.
    bool SetsSharedState(bool placed) const;
    // Builds the frame from this system's range, the ground level taken from
    // the two heights (a, b).
    void BuildFrame(double a, double b) const;
    // The list the system is registered with.
    CoordinateSystemList& List() const { return *list_; }

private:
    friend struct CoordinateSystemList;

    int family_;
    CoordinateSystemList* list_ = nullptr;
    ssString xUnits_, yUnits_, zUnits_;
    std::string origin_;
};

// Cartesian data in metres, scaled alike on all three axes.
class CoordCart_c : public Coord_c {
public:
    CoordCart_c(double xmin, double xmax, double ymin, double ymax, double zmin, double zmax);
    // The ranges are shifted by the offsets (xmin + xoff and so on); data
    // coordinates plus the offsets are world coordinates.
    CoordCart_c(double xmin, double xmax, double ymin, double ymax, double zmin, double zmax,
                double xoff, double yoff, double zoff);

    void DataToCube(double x, double y, double z, double& cx, double& cy,
                    double& cz) const override;
    void RotateVector(float px, float py, float pz, float& u, float& v) const override;
    void CubeToData(double cx, double cy, double cz, double& x, double& y,
                    double& z) const override;
    void GetRange(double& xmax, double& xmin, double& ymax, double& ymin, double& zmax,
                  double& zmin) const override;
    double GetXOffset() const override { return xoff_; }
    double GetYOffset() const override { return yoff_; }
    double GetZOffset() const override { return zoff_; }

private:
    void Set(double xmin, double xmax, double ymin, double ymax, double zmin, double zmax);

    double xoff_ = 0.0, yoff_ = 0.0, zoff_ = 0.0;
};

// Geographic data: longitude and latitude in radians, height in metres.
class CoordGeo_c : public Coord_c {
public:
    // Latitude range, longitude range (radians) and height range (metres),
    // each in either order.
    CoordGeo_c(double lat1, double lat2, double lon1, double lon2, double h1, double h2);

    void DataToCube(double x, double y, double z, double& cx, double& cy,
                    double& cz) const override;
    void RotateVector(float px, float py, float pz, float& u, float& v) const override;
    void CubeToData(double cx, double cy, double cz, double& x, double& y,
                    double& z) const override;
    void GetRange(double& xmax, double& xmin, double& ymax, double& ymin, double& zmax,
                  double& zmin) const override;

    // The stereographic azimuthal projection about the centre, of radius
    // tan(c/2) at angular distance c; and its inverse (longitude in (-pi, pi]).
    void Project(double lat, double lon, double& px, double& py) const;
    void Unproject(double px, double py, double& lat, double& lon) const;

    // The projection's state.
    double GetScale() const { return scale_; }
    double GetHeightScale() const { return heightK_; }
    double GetCentreLatitude() const { return lat0_; }
    double GetCentreLongitude() const { return lon0_; }

protected:
    // Cube position of a point a tiny step behind (u, v) in the system's own
    // data coordinates; the kinds differ only in how they step.
    virtual void StepBehind(double& x, double& y, double& z, double du, double dv) const;
    // Cube from world latitude, longitude and height.
    void WorldToCube(double lat, double lon, double h, double& cx, double& cy, double& cz) const;

private:
    // Takes the projection from the shared extents.
    void TakeSharedExtents();

    double invPy_ = 0.0, invPx_ = 0.0;
    double scale_ = 0.0;
    double lat0_ = 0.0, lon0_ = 0.0;
    double cosLat0_ = 1.0, sinLat0_ = 0.0;
    double heightK_ = 0.0, invHeightK_ = 0.0;
};

// Geographic data relative to an origin (radians) and a z offset.
class CoordGeoOffset_c : public CoordGeo_c {
public:
    CoordGeoOffset_c(double lat1, double lat2, double lon1, double lon2, double h1, double h2,
                     double lat0, double lon0, double zoff);

    void DataToCube(double x, double y, double z, double& cx, double& cy,
                    double& cz) const override;
    void GetRange(double& xmax, double& xmin, double& ymax, double& ymin, double& zmax,
                  double& zmin) const override;
    double GetXOffset() const override { return originLon_; }
    double GetYOffset() const override { return originLat_; }
    double GetZOffset() const override { return zoff_; }

private:
    double originLat_, originLon_, zoff_;
};

// Metres east (x) and north (y) of a geographic origin, height plus a z
// offset.
class CoordMetric_c : public CoordGeo_c {
public:
    // y (north) and x (east) ranges in metres about the origin (radians).
    CoordMetric_c(double y1, double y2, double x1, double x2, double h1, double h2, double lat0,
                  double lon0, double zoff);

    void DataToCube(double x, double y, double z, double& cx, double& cy,
                    double& cz) const override;
    void GetRange(double& xmax, double& xmin, double& ymax, double& ymin, double& zmax,
                  double& zmin) const override;
    double GetXOffset() const override { return originLon_; }
    double GetYOffset() const override { return originLat_; }
    double GetZOffset() const override { return zoff_; }

protected:
    void StepBehind(double& x, double& y, double& z, double du, double dv) const override;

private:
    double originLat_, originLon_, zoff_;
};

// Draws the coordinate frame: the ground grid in colour 18 and the axis
// marker in colour 17, with the z stretch off.
void DrawCoordLines();
// The frame's vertices, for inspection: 44 grid vertices and 5 marker
// vertices of three floats each; false before a frame was built.
bool GetCoordFrame(const float** grid, const float** marker);
// Forgets the frame, as before any system was made; for tests.
void ForgetCoordFrame();

// The front end's coordinate settings: x range (a, b), y range (c, d), z
// range (e, f). Kinds kCoordinatesUnstated and kCoordinatesSpherical make a
// geographic system (degrees) when the x and y ranges are not empty,
// kCoordinatesCartesian a Cartesian one when no range is empty; otherwise
// nothing is made. The system made becomes the user system.
void SetUserCoord(int kind, float a, float b, float c, float d, float e, float f);
// Destroys the user system, if any.
void DeleteUserCoord();
// The user system, or null.
Coord_c* GetUserCoord();
