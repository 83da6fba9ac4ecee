// GRIB edition 1 grid definitions: the sampling record, the node positions of
// the grids a grid definition section (GDS) describes, sampling windows and
// longitude jumps.
#include "tolix/grib_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "tolix/map_projection.h"

TX_GDS_c::TX_GDS_c() {
    Init();
}

// GDSLength starts at 0 and is set by SetGDS. If the copy cannot be allocated the object is still
// built, but without a section, which callers have to check for.
TX_GDS_c::TX_GDS_c(int32_t xStart, int32_t xStop, int32_t xStep, int32_t yStart, int32_t yStop,
                   int32_t yStep, int32_t nxOut, int32_t nyOut, int32_t nxIn, int32_t nyIn,
                   int32_t gdsLength, const unsigned char* gds, float levelHeight, int32_t flipX,
                   int32_t flipY, int32_t wrap)
    : XStart(xStart), XStop(xStop), XStep(xStep), YStart(yStart), YStop(yStop), YStep(yStep),
      NXOut(nxOut), NYOut(nyOut), NXIn(nxIn), NYIn(nyIn), LevelHeight(levelHeight), FlipX(flipX),
      FlipY(flipY), Wrap(wrap), GDSLength(0) {
    SetGDS(gdsLength, gds);
}

TX_GDS_c::TX_GDS_c(const TX_GDS_c& other)
    : XStart(other.XStart), XStop(other.XStop), XStep(other.XStep), YStart(other.YStart),
      YStop(other.YStop), YStep(other.YStep), NXOut(other.NXOut), NYOut(other.NYOut),
      NXIn(other.NXIn), NYIn(other.NYIn), LevelHeight(other.LevelHeight), FlipX(other.FlipX),
      FlipY(other.FlipY), Wrap(other.Wrap), GDSLength(0) {
    // The section is held by a unique_ptr, so a copied record needs a block of its own.
    SetGDS(other.GDSLength, other.GDS.get());
}

TX_GDS_c& TX_GDS_c::operator=(const TX_GDS_c& other) {
    if (this == &other)
        return *this;
    XStart = other.XStart;
    XStop = other.XStop;
    XStep = other.XStep;
    YStart = other.YStart;
    YStop = other.YStop;
    YStep = other.YStep;
    NXOut = other.NXOut;
    NYOut = other.NYOut;
    NXIn = other.NXIn;
    NYIn = other.NYIn;
    LevelHeight = other.LevelHeight;
    FlipX = other.FlipX;
    FlipY = other.FlipY;
    Wrap = other.Wrap;
    // The sampling fields have already been replaced at this point, so a failed allocation leaves
    // the new window without a section.
    SetGDS(other.GDSLength, other.GDS.get());
    return *this;
}

TX_GDS_c::~TX_GDS_c() = default;

// Puts the record in its unset state: -1 in the integer fields, -999.99 for the height and no
// section.
void TX_GDS_c::Init() {
    XStart = XStop = XStep = -1;
    YStart = YStop = YStep = -1;
    NXOut = NYOut = NXIn = NYIn = -1;
    LevelHeight = -999.99f;
    FlipX = FlipY = Wrap = -1;
    GDSLength = 0;
    GDS.reset();
}

// Replaces the section with a private copy. A null pointer or a length below 1 clears it and
// counts as success; -1 means only that allocation failed, and the section is then cleared too.
// GDS and GDSLength change together, so a length of 0 goes with a null block.
int TX_GDS_c::SetGDS(int32_t length, const unsigned char* gds) {
    if (gds == nullptr || length < 1) {
        GDS.reset();
        GDSLength = 0;
        return 1;
    }
    // The new block is filled before the old one is released, so gds may even point into the
    // section currently held.
    std::unique_ptr<unsigned char[]> copy(new (std::nothrow) unsigned char[length]);
    if (!copy) {
        GDS.reset();
        GDSLength = 0;
        return -1;
    }
    std::memcpy(copy.get(), gds, static_cast<size_t>(length));
    GDS = std::move(copy);
    GDSLength = length;
    return 1;
}

namespace {

constexpr const char* invalidGDSText =
    "GDS in grib file not valid, unable to compute Grid locations";

// Octets counted from 1 as the GRIB tables number them.
int octet(const unsigned char* gds, int n) {
    return gds[n - 1];
}

// The high octet comes first: 0x01 0x68 gives 360. None of these readers checks bounds, so the
// octets must be known to lie inside the block.
int unsigned16(const unsigned char* gds, int n) {
    return (octet(gds, n) << 8) | octet(gds, n + 1);
}

int unsigned24(const unsigned char* gds, int n) {
    return (octet(gds, n) << 16) | (octet(gds, n + 1) << 8) | octet(gds, n + 2);
}

// Sign-magnitude values: the top bit is the sign.
int signed16(const unsigned char* gds, int n) {
    // For example, 0x83 0xE8 has magnitude 0x03E8, or 1000, and the top bit makes it -1000;
    // reading it as two's complement would give a different number.
    const int magnitude = ((octet(gds, n) & 0x7f) << 8) | octet(gds, n + 1);
    return (octet(gds, n) & 0x80) ? -magnitude : magnitude;
}

// The same rule over three octets: 0x81 0x5F 0x90 gives -90000, which millidegrees turns into -90
// degrees.
int signed24(const unsigned char* gds, int n) {
    const int magnitude =
        ((octet(gds, n) & 0x7f) << 16) | (octet(gds, n + 1) << 8) | octet(gds, n + 2);
    return (octet(gds, n) & 0x80) ? -magnitude : magnitude;
}

// Latitudes, longitudes and angular increments are stored in millidegrees.
float millidegrees(int value) {
    return static_cast<float>(value * 0.001);
}

// The last octet that the decoder reads for each grid type, or 0 for a type
// it does not know.
int lastOctetRead(int type) {
    // These limits must follow the reads in decodeGDS, because they are its only bounds check.
    // Mercator's dy, for instance, starts at octet 32 and takes three, hence 34. A new field
    // further on needs a larger value here.
    switch (type) {
    case 0: // latitude/longitude: scanning mode
        return 28;
    case 1: // Mercator: Dy
    case 3: // Lambert: second true latitude
        return 34;
    case 4: // Gaussian: number of parallels
        return 27;
    case 5: // polar stereographic: projection centre flag
        return 27;
    default:
        return 0;
    }
}

// What the decoder takes from a GDS to lay out the grid.
struct GridDefinition {
    int nx = 0;
    int ny = 0;
    // The position of the first grid point, from which both axes are stepped. When dy is negative
    // this is the northernmost row, whatever the name says.
    float latSW = 0;
    float lonSW = 0;
    // Spacing in the projection's own plane: degrees for types 0 and 4, the section's undivided
    // integers for the other types.
    float dx = 0;
    float dy = 0;
    // A negative code makes SetMapProjection use the southern hemisphere.
    int code = 0;
    float trueLatitudes[2] = {0, 0};
    float rota = 0;
};

// Decodes the section by its type octet; false after the console message
// for a grid that cannot be laid out.  The caller has checked the type and
// that every octet its fields take lies inside the block.
bool decodeGDS(const unsigned char* gds, int verbosity, GridDefinition* grid) {
    const int type = octet(gds, 6);
    grid->nx = unsigned16(gds, 7);
    grid->ny = unsigned16(gds, 9);
    grid->latSW = millidegrees(signed24(gds, 11));
    grid->lonSW = millidegrees(signed24(gds, 14));
    switch (type) {
    case 0: {
        const int scan = octet(gds, 28);
        grid->code = TXLatitudeLongitude;
        // Filler that the latitude/longitude conversions do not use. The setup still requires the
        // cosine of the first value not to be negative, and the cosine of 999 degrees, the same as
        // 279, is about 0.156.
        grid->trueLatitudes[0] = grid->trueLatitudes[1] = 999;
        grid->rota = 999;
        grid->dx = millidegrees(signed16(gds, 24));
        grid->dy = millidegrees(signed16(gds, 26));
        // The stored increments give the size and the scanning bits the direction. With scan 0, a
        // stored 1000 for each gives dx 1 and dy -1, so rows starting at latitude 90 go on to 89
        // and 88.
        if (scan & 0x80) // i runs towards the west
            grid->dx = -grid->dx;
        if (!(scan & 0x40)) // j runs towards the south
            grid->dy = -grid->dy;
        if (verbosity > 1) {
            // The far corner is decoded for the printout only; the layout follows from the first
            // point, the increments and the counts.
            const float lat2 = millidegrees(signed24(gds, 18));
            const float lon2 = millidegrees(signed24(gds, 21));
            std::printf("Projection LatLon: Dx:%f Dy:%f  NX:%d NY:%d  Scan:%d\n", grid->dx,
                        grid->dy, grid->nx, grid->ny, scan);
            std::printf("           LatSW:%f LonSW:%f  Lat2:%f  Lon2:%f\n", grid->latSW,
                        grid->lonSW, lat2, lon2);
        }
        return true;
    }
    case 1:
        grid->code = TXMercator;
        grid->trueLatitudes[0] = millidegrees(signed24(gds, 24));
        // The second true latitude is read by the setup for Lambert only, so this value has no
        // effect on Mercator.
        grid->trueLatitudes[1] = -1e12f;
        // The reference longitude cancels out between the two conversions. Longitude 10 goes
        // forward as 10 + 999 - 360 = 649 and comes back as 649 - 999 + 360 = 10.
        grid->rota = -999;
        grid->dx = static_cast<float>(signed24(gds, 29));
        grid->dy = static_cast<float>(signed24(gds, 32));
        return true;
    case 3: {
        grid->code = (octet(gds, 27) & 0x80) ? -TXLambertConformal : int{TXLambertConformal};
        grid->trueLatitudes[0] = millidegrees(signed24(gds, 29));
        grid->trueLatitudes[1] = millidegrees(signed24(gds, 32));
        float rota = millidegrees(signed24(gds, 18));
        // Brings a longitude given in 0 to 360 into -180 to 180, for example 265 to -95. The
        // projection code corrects differences by a single turn only, so its reference should
        // start in this range.
        if (rota > 180)
            rota -= 360;
        if (rota < -180)
            rota += 360;
        grid->rota = rota;
        grid->dx = static_cast<float>(signed24(gds, 21));
        grid->dy = static_cast<float>(signed24(gds, 24));
        if (verbosity > 1) {
            std::printf("mapproj: NX:%d NY:%d  LatSW:%f LonSW:%f Long:%f\n", grid->nx, grid->ny,
                        grid->latSW, grid->lonSW, grid->rota);
            std::printf("mapproj: Dx:%f Dy:%f LatTrue0:%f LatTrue1:%f\n", grid->dx, grid->dy,
                        grid->trueLatitudes[0], grid->trueLatitudes[1]);
        }
        return true;
    }
    case 4: {
        if (grid->nx == 65535) { // all bits set: a thinned grid
            std::fprintf(stderr, "Thinned Gaussian not supported");
            return false;
        }
        grid->code = TXLatitudeLongitude;
        grid->trueLatitudes[0] = grid->trueLatitudes[1] = 999;
        grid->rota = 999;
        grid->dx = grid->dy = millidegrees(signed16(gds, 24));
        const int circles = unsigned16(gds, 26);
        // The suggested spacing is only printed: 46 circles would show 90 / 45 = 2 degrees, while
        // dy keeps the value set above.
        std::printf("NumCircles: %d  - would suggest Dy: %f  -- Dx:%f\n", circles,
                    90.0 / (circles - 1.0), grid->dx);
        return true;
    }
    case 5: {
        // Grid lengths are true at 60 degrees in the hemisphere of the
        // projection centre.
        const bool south = (octet(gds, 27) & 0x80) != 0;
        grid->code = south ? -TXPolarStereographic : int{TXPolarStereographic};
        // The sign must match the hemisphere. The setup multiplies the two, so both poles arrive
        // at the sine of +60 degrees and the same scale.
        grid->trueLatitudes[0] = south ? -60.0f : 60.0f;
        grid->trueLatitudes[1] = 0;
        grid->rota = millidegrees(signed24(gds, 18));
        grid->dx = static_cast<float>(signed24(gds, 21));
        grid->dy = static_cast<float>(signed24(gds, 24));
        return true;
    }
    default: // refused before decoding
        return false;
    }
}

} // namespace

// Checks and decodes the section, sets the projection, places the first point in the projection's
// plane, steps a regular grid from there and converts it back to longitudes and latitudes, stored
// row by row. Returns 1, or -1 on failure. The calling thread's projection setting is replaced and
// stays so afterwards.
int ComputeXYGrid(const unsigned char* gds, int32_t gdsLength, float* lon, float* lat,
                  int32_t maxPoints, int verbosity) {
    // The section must hold its type octet, its own length must lie within
    // the bytes given, and the fields of its type within its own length.
    if (gds == nullptr || gdsLength < 6) {
        std::fprintf(stderr, "%s", invalidGDSText);
        return -1;
    }
    const int type = octet(gds, 6);
    const int needed = lastOctetRead(type);
    if (needed == 0) {
        std::fprintf(stderr, "MapProjection %d not recognized", type);
        return -1;
    }
    const int sectionLength = unsigned24(gds, 1);
    // The bytes given may run past the section but not fall short of it. A latitude/longitude
    // section that states 28 octets just passes, as 28 is the last one read.
    if (sectionLength > gdsLength || needed > sectionLength) {
        std::fprintf(stderr, "%s", invalidGDSText);
        return -1;
    }

    GridDefinition grid;
    if (!decodeGDS(gds, verbosity, &grid))
        return -1;

    // Both counts can reach 65535, and their product of about 4.29 billion would overflow 32 bits.
    const int64_t points = static_cast<int64_t>(grid.nx) * grid.ny;
    if (points > maxPoints || (points > 0 && (lon == nullptr || lat == nullptr))) {
        std::fprintf(stderr, "GDS grid of %d x %d points does not fit the %d values given\n",
                     grid.nx, grid.ny, maxPoints);
        return -1;
    }

    if (SetMapProjection(grid.code, 1.0f, grid.trueLatitudes, grid.rota) == -1)
        return -1;
    float x0 = 0;
    float y0 = 0;
    // Converts with the setting made just above, so the two calls cannot be swapped.
    if (LatLonToXY(1, 1, &grid.latSW, &grid.lonSW, &x0, &y0) == -1)
        return -1;

    // The grid is regular in the plane, so one x per column and one y per row describe it;
    // XYToLatLon combines them into nx times ny points.
    std::vector<float> xAxis;
    std::vector<float> yAxis;
    try {
        xAxis.resize(static_cast<size_t>(grid.nx));
        yAxis.resize(static_cast<size_t>(grid.ny));
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "Malloc failed %d or %d", grid.nx, grid.ny);
        return -1;
    }
    // Each position is computed from the index instead of by repeated addition, so rounding does
    // not build up along the row. With x0 at 0 and dx at 2.5, column 4 lies at 10.
    for (int i = 0; i < grid.nx; ++i)
        xAxis[i] = i * grid.dx + x0;
    for (int j = 0; j < grid.ny; ++j)
        yAxis[j] = j * grid.dy + y0;

    // XYToLatLon takes latitude before longitude, the reverse of this function's own parameters.
    return XYToLatLon(grid.nx, grid.ny, xAxis.data(), yAxis.data(), lat, lon) == -1 ? -1 : 1;
}

// Takes the size from the section's first three octets, so the caller must supply at least as many
// bytes as it states. No real limit on points is passed either: lon and lat must have room for the
// full grid.
int ComputeXYGrid(const unsigned char* gds, float* lon, float* lat, int verbosity) {
    if (gds == nullptr) {
        std::fprintf(stderr, "%s", invalidGDSText);
        return -1;
    }
    return ComputeXYGrid(gds, unsigned24(gds, 1), lon, lat, INT32_MAX, verbosity);
}

// Copies a window of a row-ordered grid into dst and returns the number of values written, or -1
// when refused. The output counts and steps decide what is copied; the stop indices serve only the
// wrap test and the closing message. dst must hold nxOut times nyOut values.
int32_t SubSample(int32_t xStart, int32_t xStop, int32_t xStep, int32_t yStart, int32_t yStop,
                  int32_t yStep, int32_t nxOut, int32_t nyOut, int32_t nxIn, int32_t nyIn,
                  const float* src, float* dst, int flipX, int flipY, int wrap) {
    if ((xStart > xStop || yStart > yStop) && wrap != 1) {
        std::fprintf(stderr, "WrapGrid must be set to TRUE if XStart > XStop or YStart > YStop");
        return -1;
    }
    // The count is also the return value, so it has to fit in 32 bits.
    const int64_t count = static_cast<int64_t>(nxOut) * nyOut;
    if (nxOut < 0 || nyOut < 0 || count > INT32_MAX) {
        std::fprintf(stderr, "SubSample: %d x %d values cannot be written\n", nxOut, nyOut);
        return -1;
    }

    // The source index of every output column and row, taken past the grid's
    // end once only; any index still outside the grid refuses the copy before
    // anything is read.
    auto sourceIndex = [](int32_t start, int32_t step, int32_t k, int32_t size) {
        // In a grid of 144 columns, start 140 and step 2 give 140, 142, then 144 - 144 = 0 and 2.
        // The 64-bit product keeps a large step from overflowing.
        int64_t index = start + static_cast<int64_t>(k) * step;
        if (index > size - 1)
            index -= size;
        return index;
    };
    std::vector<int64_t> columns(static_cast<size_t>(nxOut));
    std::vector<int64_t> rows(static_cast<size_t>(nyOut));
    for (int32_t k = 0; k < nxOut; ++k) {
        columns[k] = sourceIndex(xStart, xStep, k, nxIn);
        if (columns[k] < 0 || columns[k] >= nxIn) {
            std::fprintf(stderr, "SubSample: column %lld outside a grid of %d columns\n",
                         static_cast<long long>(columns[k]), nxIn);
            return -1;
        }
    }
    for (int32_t j = 0; j < nyOut; ++j) {
        rows[j] = sourceIndex(yStart, yStep, j, nyIn);
        if (rows[j] < 0 || rows[j] >= nyIn) {
            std::fprintf(stderr, "SubSample: row %lld outside a grid of %d rows\n",
                         static_cast<long long>(rows[j]), nyIn);
            return -1;
        }
    }
    // An empty window needs no arrays and returns 0.
    if (count > 0 && (src == nullptr || dst == nullptr))
        return -1;

    for (int32_t j = 0; j < nyOut; ++j) {
        float* out = dst + static_cast<int64_t>(j) * nxOut;
        const float* in = src + rows[j] * nxIn;
        for (int32_t k = 0; k < nxOut; ++k)
            out[k] = in[columns[k]];
    }

    // A window larger than its stop index is a sign of a bad record unless it
    // wraps round the grid's end.
    const bool wrapsX = xStart > xStop && nxOut - 1 > xStop;
    const bool wrapsY = yStart > yStop && nyOut - 1 > yStop;
    if ((nyOut - 1 > yStop || nxOut - 1 > xStop || nyIn < 0) && !(wrap == 1 && (wrapsX || wrapsY)))
        std::fprintf(stderr, "Error: SubSample broke %d > %d  %d > %d\n", nyOut - 1, yStop,
                     nxOut - 1, xStop);

    // Mirroring works in place on the finished window, so the start and step values always refer
    // to the source grid's own order.
    if (flipX == 1) {
        for (int32_t j = 0; j < nyOut; ++j) {
            float* row = dst + static_cast<int64_t>(j) * nxOut;
            std::reverse(row, row + nxOut);
        }
    }
    if (flipY == 1) {
        // Half the rows are enough, because each swap settles two. With five rows, 0 and 4 then 1
        // and 3 change places and row 2 stays.
        for (int32_t j = 0; j < nyOut / 2; ++j) {
            float* top = dst + static_cast<int64_t>(j) * nxOut;
            float* bottom = dst + static_cast<int64_t>(nyOut - 1 - j) * nxOut;
            std::swap_ranges(top, top + nxOut, bottom);
        }
    }
    return static_cast<int32_t>(count);
}

void FillArray(int32_t count, float* array, float value) {
    if (array == nullptr || count <= 0)
        return;
    std::fill(array, array + count, value);
}

// Looks for neighbours within a row that lie more than 180 degrees apart and, if it finds such a
// jump, shifts one side by 360 over the whole array, in place. Without a jump the array is
// unchanged.
void AdjustLonDiscontinuity(int32_t nx, int32_t ny, float* lon) {
    if (lon == nullptr || nx <= 0 || ny <= 0)
        return;
    const int64_t count = static_cast<int64_t>(nx) * ny;
    bool jump = false;
    bool pacific = false;
    bool england = false;
    for (int32_t j = 0; j < ny; ++j) {
        const float* row = lon + static_cast<int64_t>(j) * nx;
        for (int32_t i = 0; i + 1 < nx; ++i) {
            const float a = row[i];
            const float b = row[i + 1];
            if (std::fabs(a - b) > 180) {
                jump = true;
                // A negative neighbour points to longitudes in -180 to 180 broken at the date
                // line, such as 179 beside -179. Otherwise a value above 180 points to a 0 to 360
                // range broken at Greenwich, such as 359 beside 0.
                if (a < 0 || b < 0)
                    pacific = true;
                else if (a > 180 || b > 180)
                    england = true;
                // Ends the current row only. Later rows are still examined, so both flags can be
                // set, and the Pacific case is then the one applied.
                break;
            }
        }
    }
    if (!jump)
        return;

    std::printf(" Grid Discontinuity: ");
    if (pacific) {
        std::printf(" Pacific Area Break: Adding 360 to all negative lons\n");
        // Turns 179, -179 into 179, 181. Negative values in rows without a jump move too, which
        // keeps the rows consistent with each other.
        for (int64_t k = 0; k < count; ++k)
            if (lon[k] < 0)
                lon[k] += 360;
    } else if (england) {
        std::printf(" England Area Break: Subtracting 360 from numbers > 180\n");
        // Turns 359, 0 into -1, 0, so the longitudes run on across Greenwich.
        for (int64_t k = 0; k < count; ++k)
            if (lon[k] > 180)
                lon[k] -= 360;
    } else {
        std::printf(" Unknown / Unsupported Grid Discontinuity ! \n");
    }
}
