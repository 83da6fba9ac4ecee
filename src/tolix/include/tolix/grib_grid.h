#pragma once

// GRIB edition 1 grid definitions: the sampling record a gridded scheme keeps
// beside its grid definition section (GDS), the computation of the longitude
// and latitude of every node of the GDS grid, the cutting of a sampling
// window out of that grid and the mending of longitude jumps.

#include <cstdint>
#include <memory>

// The sampling record: the window (start, stop and step in X and Y) and the
// sizes by which a stored grid was cut from the full GRIB grid, the GDS bytes,
// the height of the level and the flip and wrap flags.  The record owns its
// copy of the GDS bytes; copies of the record own copies of them.
class TX_GDS_c {
public:
    TX_GDS_c();
    // Takes every value in member order.  The GDS bytes are copied; a null
    // block or a length below 1 leaves the record without a block (length 0).
    TX_GDS_c(int32_t xStart, int32_t xStop, int32_t xStep, int32_t yStart, int32_t yStop,
             int32_t yStep, int32_t nxOut, int32_t nyOut, int32_t nxIn, int32_t nyIn,
             int32_t gdsLength, const unsigned char* gds, float levelHeight, int32_t flipX,
             int32_t flipY, int32_t wrap);
    TX_GDS_c(const TX_GDS_c& other);
    TX_GDS_c& operator=(const TX_GDS_c& other);
    virtual ~TX_GDS_c();

    // Sets every value to unset (-1, length 0 without a block, level height
    // -999.99).
    void Init();

    // Replaces the block by a copy of length bytes; a null block or a length
    // below 1 leaves none.  1, or -1 when the copy cannot be allocated (the
    // record is then without a block).
    int SetGDS(int32_t length, const unsigned char* gds);
    int32_t GetGDSLength() const { return GDSLength; }
    // The record's block, or null; it stays the record's.
    unsigned char* GetGDS() const { return GDS.get(); }

    int32_t XStart;
    int32_t XStop;
    int32_t XStep;
    int32_t YStart;
    int32_t YStop;
    int32_t YStep;
    int32_t NXOut;
    int32_t NYOut;
    int32_t NXIn;
    int32_t NYIn;
    float LevelHeight;
    int32_t FlipX;
    int32_t FlipY;
    int32_t Wrap;

private:
    int32_t GDSLength;
    std::unique_ptr<unsigned char[]> GDS;
};

// Fills lon and lat with the longitude and latitude of every node of the grid
// that a GDS describes, row by row (NX * NY values each), setting the map
// projection of the grid on the way (see map_projection.h).  gdsLength is the
// number of bytes at gds and maxPoints the room of lon and lat in values: a
// section whose own length (octets 1-3) or fields reach past gdsLength, or a
// grid of more than maxPoints nodes, is refused.  verbosity above 1 prints the
// decoded definition.  1, or -1 with a message on the console.
int ComputeXYGrid(const unsigned char* gds, int32_t gdsLength, float* lon, float* lat,
                  int32_t maxPoints, int verbosity);

// The same for a block whose length is taken from the section itself (octets
// 1-3); lon and lat must hold NX * NY values each.
int ComputeXYGrid(const unsigned char* gds, float* lon, float* lat, int verbosity);

// Copies the window of a grid of nxIn by nyIn values (src) into dst (nxOut by
// nyOut values, row by row): column k of output row j is source column
// xStart + k * xStep of source row yStart + j * yStep.  With wrap 1 an index
// past the last column or row is taken once from the start of the grid; an
// index still outside the grid refuses the whole copy.  flipX 1 reverses
// every output row, flipY 1 the order of the rows.  The number of values
// written, or -1 with a message on the standard error.
int32_t SubSample(int32_t xStart, int32_t xStop, int32_t xStep, int32_t yStart, int32_t yStop,
                  int32_t yStep, int32_t nxOut, int32_t nyOut, int32_t nxIn, int32_t nyIn,
                  const float* src, float* dst, int flipX, int flipY, int wrap);

// Sets count floats of array to value.
void FillArray(int32_t count, float* array, float value);

// Mends a jump of more than 180 degrees between neighbours of a row of an
// nx by ny longitude grid in place: a jump next to a negative longitude adds
// 360 to every negative longitude, otherwise a jump next to one above 180
// subtracts 360 from every longitude above 180.
void AdjustLonDiscontinuity(int32_t nx, int32_t ny, float* lon);
