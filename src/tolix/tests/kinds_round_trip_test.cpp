// One data file holding a scheme of every kind, written over several frames
// and read back in another process: every value, location, line member, tag,
// particle and node id must come back as written.  The reader writes what it
// reads as text; the writer forms the same text from what it wrote.
#include <gtest/gtest.h>
#include <netcdf.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "gds_builder.h"
#include "scheme_fixture.h"
#include "tolix/grib_grid.h"
#include "tolix/scalars_vectors.h"
#include "tolix/variable.h"

namespace {

// Writes five schemes of four kinds and one derived data set from small formulas, and collects the
// text of the expected values on the way. After everything is closed, a forked child opens the
// files through readBack and writes the same kind of text, which the parent compares line by line.
// Labels and their order therefore have to agree between the Write methods and readBack. The order
// of the Write calls also fixes the scheme indexes used for the checks of file headers, which
// follow together with a look at two files through Python.
constexpr int Frames = 3;

// Grid: 4 x 3 x 2 nodes.
constexpr int GX = 4, GY = 3, GZ = 2, GN = GX * GY * GZ;
// Frame 1, node 4 gives 270 + 1.5 + 1 = 272.5. The values are multiples of 0.25, so floats hold
// them exactly and six printed digits show them in full.
float pointTemperature(int f, int p) {
    return 270.0f + static_cast<float>(f) * 1.5f + static_cast<float>(p) * 0.25f;
}
// Stays between -2 and 2, so the vector built from it also gets negative components.
float pointWindU(int f, int p) {
    return static_cast<float>((p + f) % 5) - 2.0f;
}
// Runs from 0 to 3 in steps of 0.5 with a period of seven nodes against five for U, so the pairs
// of U and V vary over the grid.
float pointWindV(int f, int p) {
    return static_cast<float>((p * 3 + f) % 7) * 0.5f;
}

// Stations: 6 points, 3 fixed lines, 2 tags whose texts change.
constexpr int SN = 6, SL = 3, ST = 2, TagLength = 8;
// Two point ids per line: 0 to 1, 1 to 2 and 4 to 5. Point 3 belongs to no line.
const int32_t lineNodes[SL * 2] = {0, 1, 1, 2, 4, 5};
// Tag 0 sits at point 3 and tag 1 at point 0, so tag numbers and point numbers cannot be mistaken
// for one another.
const int32_t tagNodes[ST] = {3, 0};
// Two entries of three members, stored entry by entry: the even points, then the odd ones.
const int32_t wellMembers[2 * 3] = {0, 2, 4, 1, 3, 5};
// Tens give the point and units the frame: point 5 in frame 2 is 52. A value from a wrong place
// shows where it came from.
float level(int f, int p) {
    return 10.0f * static_cast<float>(p) + static_cast<float>(f);
}
float flow(int f, int line) {
    return static_cast<float>(line) - 0.5f * static_cast<float>(f);
}
// Frame 1 gives "North1" and "Gate1". The two lengths differ and both stay below TagLength, so the
// padding of the text slots matters.
std::string tagText(int f, int t) {
    return (t == 0 ? "North" : "Gate") + std::to_string(f);
}
// Condition of each point: 1 "Dry" (masks), 2 "VisualMask" (masks while
// switched on), 0 none.
short maskCode(int f, int p) {
    // The dry point moves with the frame: point 0 in frame 0, point 1 in frame 1, point 2 in frame
    // 2.
    if (p == f)
        return 1;
    // Frame 1 is the only one with both conditions, point 1 dry and point 5 visually masked. There
    // the two masked readings of Level differ from each other.
    if (p == 5 && f == 1)
        return 2;
    return 0;
}
// Ids run from 0 to 2 and shift by one per frame; point 2 in frame 2 has 4 % 3 = 1.
short substance(int f, int p) {
    return static_cast<short>((p + f) % 3);
}

// Plume: 3 + f particles, two sources, 3 fixed lines carrying a vector.
int particles(int f) {
    // Gives 3, 4 and 5 particles, so a reader has to take the count from the frame and cannot
    // reuse an earlier one.
    return 3 + f;
}
// Axis, particle and frame each take a decimal digit: y of particle 2 in frame 1 is 121.
float particleCoord(int f, int p, int axis) {
    return static_cast<float>(axis * 100 + p * 10 + f);
}
// Alternates between the two sources, and a given particle changes its source with the next frame.
short particleSource(int f, int p) {
    return static_cast<short>((p + f) % 2);
}
// Ids are far from the indexes and change by frame, so returning an index instead of an id would
// be noticed: particle 4 in frame 2 is 1030.
int32_t particleID(int f, int p) {
    return 1000 + p * 7 + f;
}
float age(int f, int p) {
    return static_cast<float>(f * 60 + p);
}
// The stack moves by 2 per frame on each axis, from 5, 6, 7 in frame 0 to 9, 10, 11 in frame 2.
float stackCoord(int f, int axis) {
    return static_cast<float>(5 + axis + f * 2);
}
// Equal to the particle count of frame 0, but constant, while the particles grow to five.
constexpr int PL = 3;
// Frame 1 is negative and twice as large. The greatest vector length thus comes with a negative U,
// and the extremes cannot be had from the largest U value.
float lineU(int f, int l) {
    return static_cast<float>(l + 1) * (f == 1 ? -2.0f : 1.0f);
}
float lineV(int f, int l) {
    return static_cast<float>(f + l);
}

// Estuary: 3 layers; frames 0 and 1 have 4 nodes and 2 triangles per layer,
// frame 2 has 5 nodes and 3 triangles.
constexpr int Layers = 3;
// 4, 4 and 5 nodes per layer, which makes 12, 12 and 15 nodes over the three layers.
int meshNodes(int f) {
    return f < 2 ? 4 : 5;
}
int meshTriangles(int f) {
    return f < 2 ? 2 : 3;
}
std::vector<int32_t> baseTriangles(int f) {
    // Ids are those of the base layer only and must stay below meshNodes(f): up to 3 in the first
    // two frames and up to 4 in the last.
    if (f < 2)
        return {0, 1, 2, 1, 2, 3};
    return {0, 1, 2, 1, 3, 2, 2, 3, 4};
}
float layerX(int f, int n) {
    return static_cast<float>(n * 100 + f);
}
// Odd nodes lie 50 away from even ones, and the frame is subtracted: node 3 in frame 2 has 1 * 50
// - 2 = 48.
float layerY(int f, int n) {
    return static_cast<float>(n % 2 * 50 - f);
}
// The integer division p / nodes gives the layer. Node 9 is in layer 2 with 4 nodes per layer, z =
// -4 in frame 0, but in layer 1 with 5 nodes per layer, z = -2.2 in frame 2.
float nodeZ(int f, int p, int nodes) {
    return -2.0f * static_cast<float>(p / nodes) - 0.1f * static_cast<float>(f);
}
// Rises by 0.1 per node and 1 per frame, so unlike x and y it has a value of its own in every
// layer.
float salinity(int f, int p) {
    return 30.0f + static_cast<float>(p) * 0.1f + static_cast<float>(f);
}

// GRIB grid: a 4 x 2 window of globalGds(), the global 12 x 3 latitude/longitude grid.
const int32_t gribWindow[13] = {10, 1, 1, 0, 2, 2, 4, 2, 12, 3, 0, 0, 1};

// Text of the values one reader line holds.
std::string put(const std::string& label, const std::vector<float>& values) {
    // Six significant digits are printed, so writer and reader agree when they differ only by
    // rounding in the last bits of a float.
    std::string line = label;
    for (float v : values) {
        char text[32];
        // printf may spell a NaN with a sign or in another form depending on the platform. Writing
        // it out here keeps the text of masked points the same on both sides.
        if (std::isnan(v))
            std::snprintf(text, sizeof text, " nan");
        else
            std::snprintf(text, sizeof text, " %.6g", static_cast<double>(v));
        line += text;
    }
    return line + "\n";
}
// Widening to long long gives short and 32-bit ids one matching overload of std::to_string and
// prints them as numbers.
template <class T> std::string putInts(const std::string& label, const std::vector<T>& values) {
    std::string line = label;
    for (T v : values)
        line += " " + std::to_string(static_cast<long long>(v));
    return line + "\n";
}
std::string frameLabel(const char* scheme, int f, const char* what) {
    return std::string(scheme) + " frame " + std::to_string(f) + " " + what;
}

// Each Write method creates one scheme in the shared data set and appends its text to the expected
// one. They return void so that ASSERT can leave them early; the test then has to check for fatal
// failures after each call.
struct KindsRoundTrip : SchemeFixture {
    // Grows in the order of the Write calls. The comparison goes by line number, so a line added
    // here needs its counterpart at the same place in readBack.
    std::string expected;
    // The derived scheme lives in a data set of its own, which the reader cannot reach through the
    // main header.
    std::string derivedHeader;

    // Writes a grid with a scalar and a vector, then derives a second data set from it while the
    // grid is still open, since CreateDerivedDataset is called on the parent scheme.
    void WriteGrid() {
        TXGrid* grid = MakeGrid("Field", GX, GY, GZ);
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->ConfigureLocations(0, 1, "meters"), 1) << latestMessage(grid->err);
        ASSERT_GE(grid->DefineScalar("Temp", "Air temperature", "K", nullptr, 1), 0);
        ASSERT_GE(grid->DefineScalar("U", nullptr, "m/s", nullptr, 1), 0);
        ASSERT_GE(grid->DefineScalar("V", nullptr, "m/s", nullptr, 1), 0);
        // The vector names the scalars U and V, which have to be defined first. No values are
        // written for it: the reader gets the length computed from the two.
        ASSERT_GE(grid->DefineVector("Wind", nullptr, "U", "V", nullptr), 0)
            << latestMessage(grid->err);
        ASSERT_EQ(grid->EndDefine(), 1) << latestMessage(grid->err);
        std::vector<float> xyz(3 * GN);
        for (int p = 0; p < GN; ++p) {
            // x runs fastest, then y, then z. Node 17 has 17 % 4 = 1, 17 / 4 % 3 = 1 and 17 / 12 =
            // 1, so it lies at 1000, 500, 10.
            xyz[3 * p] = static_cast<float>(p % GX) * 1000.0f;
            xyz[3 * p + 1] = static_cast<float>(p / GX % GY) * 500.0f;
            xyz[3 * p + 2] = static_cast<float>(p / (GX * GY)) * 10.0f;
        }
        // An end of -9 means up to the last index of that axis.
        ASSERT_EQ(grid->SetXYZLocations(0, -9, 0, -9, 0, -9, xyz.data()), 1)
            << latestMessage(grid->err);
        expected += put("Field locations", xyz);
        for (int f = 0; f < Frames; ++f) {
            ASSERT_EQ(grid->StartFrameWrite(f), 1) << latestMessage(grid->err);
            ASSERT_EQ(grid->SetTimeStamp(3600.0 * f), 1);
            std::vector<float> t(GN), u(GN), v(GN), speed(GN);
            for (int p = 0; p < GN; ++p) {
                t[p] = pointTemperature(f, p);
                u[p] = pointWindU(f, p);
                v[p] = pointWindV(f, p);
                // Forms the length that reading "Wind" must give. Node 2 in frame 0 has U = 0 and
                // V = 3, so 3 is expected.
                speed[p] = std::sqrt(u[p] * u[p] + v[p] * v[p]);
            }
            ASSERT_EQ(grid->WriteScalarArray("Temp", 0, -9, 0, -9, 0, -9, t.data()), 1)
                << latestMessage(grid->err);
            ASSERT_EQ(grid->WriteScalarArray("U", 0, -9, 0, -9, 0, -9, u.data()), 1);
            ASSERT_EQ(grid->WriteScalarArray("V", 0, -9, 0, -9, 0, -9, v.data()), 1);
            ASSERT_EQ(grid->EndCurrentFrame(), 1) << latestMessage(grid->err);
            expected += put(frameLabel("Field", f, "Temp"), t);
            expected += put(frameLabel("Field", f, "Wind"), speed);
        }

        // A derived data set of the grid in a data file of its own.
        TXDataSet derivedSet(path("KindsDerived").c_str(), nullptr, "Test Lab", 1);
        ASSERT_EQ(derivedSet.Is_Valid(), 1);
        // No name is given. The reader finds the scheme as "Field-derived", formed from the name
        // of its parent.
        TXScheme* derived = grid->CreateDerivedDataset(&derivedSet, nullptr, 0);
        // The failure may be recorded by the parent scheme or by the new data set, so both
        // messages are printed.
        ASSERT_NE(derived, nullptr) << latestMessage(grid->err) << latestMessage(derivedSet.err);
        // An id of exactly 0 shows that the parent's Temp, U and V take no ids in the derived
        // scheme.
        ASSERT_EQ(derived->DefineScalar("TempF", nullptr, "F", nullptr, 1), 0)
            << latestMessage(derived->err);
        ASSERT_EQ(derived->EndDefine(), 1) << latestMessage(derived->err);
        for (int f = 0; f < Frames; ++f) {
            ASSERT_EQ(derived->StartFrameWrite(f), 1) << latestMessage(derived->err);
            derived->SetTimeStamp(3600.0 * f);
            // Computed from the parent's formula, not from stored values: node 0 in frame 0 is
            // (270 - 273.15) * 1.8 + 32 = 26.33. The size of the grid comes from the parent and is
            // not given again.
            std::vector<float> fahrenheit(GN);
            for (int p = 0; p < GN; ++p)
                fahrenheit[p] = (pointTemperature(f, p) - 273.15f) * 1.8f + 32.0f;
            ASSERT_EQ(derived->WriteScalarArray("TempF", 0, -9, 0, -9, 0, -9, fahrenheit.data()), 1)
                << latestMessage(derived->err);
            ASSERT_EQ(derived->EndCurrentFrame(), 1) << latestMessage(derived->err);
            expected += put(frameLabel("Field-derived", f, "TempF"), fahrenheit);
        }
        // Taken before derivedSet leaves its scope at the end of this method, which closes the
        // derived files.
        derivedHeader = path(derivedSet.GetTxkaFileName());
    }

    // Puts nearly everything a discrete scheme can hold into one: fixed lines, tags, a group,
    // substances and a masked scalar. What does not change is written once before the first frame,
    // the rest within the frames.
    void WriteStations() {
        TXDiscrete* stations = MakeDiscrete("Stations", SN);
        ASSERT_NE(stations, nullptr);
        ASSERT_EQ(stations->ConfigureLocations(0, 2, nullptr), 1);
        const int levelId = stations->DefineScalar("Level", nullptr, "m", nullptr, 1);
        ASSERT_GE(levelId, 0);
        // The returned id places Flow on the lines instead of the points, so Flow takes SL values
        // per frame and Level SN.
        const int lines = stations->ConfigureLines(SL, 0);
        ASSERT_GE(lines, 0) << latestMessage(stations->err);
        ASSERT_GE(stations->DefineScalar("Flow", nullptr, "m3/s", nullptr, 1, lines), 0);
        // The texts get a frame dimension and are written in each frame, while the points they
        // belong to are written once.
        ASSERT_GE(stations->ConfigureTags("Station names", ST, 0, 1, TagLength), 0)
            << latestMessage(stations->err);
        ASSERT_GE(stations->DefineGroup("wells", 2, 3, "Well members"), 0);
        ASSERT_EQ(stations->ConfigureSubstances(1), 1) << latestMessage(stations->err);
        // Conditions are numbered as they are defined: "Dry" must become 1 and the visual one 2,
        // because maskCode writes exactly these codes. Swapping the two definitions would change
        // what the codes mean.
        ASSERT_EQ(stations->ConfigureMasking(), 1);
        ASSERT_EQ(stations->DefineMaskCondition("Dry", "Dry well", "The well fell dry", nullptr, 1,
                                                nullptr),
                  1);
        ASSERT_EQ(stations->DefineVisualMaskCondition(nullptr), 2);
        // Only Level gets a mask. Its id is returned on success and is used again when the mask is
        // written.
        ASSERT_EQ(stations->ConfigureVarMask(levelId, 1), levelId);
        ASSERT_EQ(stations->EndDefine(), 1) << latestMessage(stations->err);

        float x[SN], y[SN], z[SN];
        for (int p = 0; p < SN; ++p) {
            x[p] = -120.0f + static_cast<float>(p);
            y[p] = 35.0f + 0.5f * static_cast<float>(p);
            z[p] = static_cast<float>(p * 3);
        }
        ASSERT_EQ(stations->SetXYZLocations(0, SN - 1, x, y, z), 1) << latestMessage(stations->err);
        ASSERT_EQ(stations->WriteLineNodeIDs(0, SL - 1, lineNodes), 1)
            << latestMessage(stations->err);
        ASSERT_EQ(stations->WriteTagNodeIDs(0, ST - 1, tagNodes), 1)
            << latestMessage(stations->err);
        ASSERT_EQ(stations->WriteGroup("wells", 0, 1, 0, 2, wellMembers), 1)
            << latestMessage(stations->err);
        // The braces hold two pointers, so the vector is built from the range between them and not
        // from two values.
        expected += put("Stations x", {x, x + SN});
        expected += put("Stations y", {y, y + SN});
        expected += put("Stations z", {z, z + SN});
        expected += putInts("Stations lines", std::vector<int32_t>(lineNodes, lineNodes + 2 * SL));
        expected += putInts("Stations tags", std::vector<int32_t>(tagNodes, tagNodes + ST));
        expected += putInts("Stations wells", std::vector<int32_t>(wellMembers, wellMembers + 6));
        for (int f = 0; f < Frames; ++f) {
            ASSERT_EQ(stations->StartFrameWrite(f), 1) << latestMessage(stations->err);
            stations->SetTimeStamp(3600.0 * f);
            // Level is expected three times: as stored, with dry points blanked, and with visually
            // masked points blanked as well.
            std::vector<float> values(SN), plain(SN), masked(SN), visual(SN), lineFlow(SL);
            std::vector<short> codes(SN), ids(SN);
            for (int p = 0; p < SN; ++p) {
                values[p] = level(f, p);
                codes[p] = maskCode(f, p);
                ids[p] = substance(f, p);
                // In frame 1 point 1 becomes NaN in both masked versions and point 5 only in the
                // visual one.
                masked[p] = codes[p] == 1 ? NAN : values[p];
                visual[p] = codes[p] != 0 ? NAN : values[p];
            }
            for (int l = 0; l < SL; ++l)
                lineFlow[l] = flow(f, l);
            ASSERT_EQ(stations->WriteScalarArray("Level", 0, SN - 1, values.data()), 1)
                << latestMessage(stations->err);
            ASSERT_EQ(stations->WriteScalarArray("Flow", 0, SL - 1, lineFlow.data()), 1)
                << latestMessage(stations->err);
            // Codes go through the id of the masked variable, one per point, and end up in a
            // variable of their own beside Level.
            ASSERT_EQ(stations->WriteVarMask(levelId, 0, -9, codes.data()), 1)
                << latestMessage(stations->err);
            ASSERT_EQ(stations->WriteSubstance(0, SN - 1, ids.data()), 1)
                << latestMessage(stations->err);
            // Each tag has a slot of 9 characters, 8 for the text and one for the closing null.
            // Tag 1 starts at offset 9, and replace overwrites as many characters as it inserts,
            // so the buffer keeps its length of 18.
            std::string texts(ST * (TagLength + 1), '\0');
            for (int t = 0; t < ST; ++t)
                texts.replace(static_cast<size_t>(t * (TagLength + 1)), tagText(f, t).size(),
                              tagText(f, t));
            // The range 0 to TagLength includes its end, so all 9 characters of a slot are
            // written.
            ASSERT_EQ(stations->WriteVarArray("Tag-Strings", 0, ST - 1, 0, TagLength, texts.data()),
                      1)
                << latestMessage(stations->err);
            ASSERT_EQ(stations->EndCurrentFrame(), 1) << latestMessage(stations->err);
            expected += put(frameLabel("Stations", f, "Level"), values);
            expected += put(frameLabel("Stations", f, "Level masked"), masked);
            expected += put(frameLabel("Stations", f, "Level visual"), visual);
            expected += putInts(frameLabel("Stations", f, "mask"), codes);
            expected += put(frameLabel("Stations", f, "Flow"), lineFlow);
            expected += putInts(frameLabel("Stations", f, "substances"), ids);
            // Written as plain text and not through put, in the form readBack produces from the
            // two null-terminated slots.
            expected += frameLabel("Stations", f, "tags") + " " + tagText(f, 0) + " " +
                        tagText(f, 1) + "\n";
        }
    }

    // Writes particles whose number changes from frame to frame next to lines whose number does
    // not, so a mix-up of the two counts would damage one or the other.
    void WritePlume() {
        char file[] = "Plume";
        // The count given at creation is that of frame 0; each frame states its own count when it
        // is started.
        auto* plume = dynamic_cast<TXParticle*>(
            dataSet->CreateParticle("Plume", file, "Plume", particles(0), nullptr, nullptr));
        ASSERT_NE(plume, nullptr) << latestMessage(dataSet->err);
        ASSERT_EQ(plume->ConfigureLocations(1, 1, "meters"), 1) << latestMessage(plume->err);
        ASSERT_EQ(plume->ConfigureParticles(1, 1), 1) << latestMessage(plume->err);
        short number = -1;
        // The flag 1 after the description lets this source move, so its position is stored per
        // frame. The vent below has 0 there and a single position.
        ASSERT_EQ(plume->DefineSource("stack", "Main stack", "Tall", 1, stackCoord(0, 0),
                                      stackCoord(0, 1), stackCoord(0, 2), "Top", &number),
                  1)
            << latestMessage(plume->err);
        ASSERT_EQ(plume->DefineSource("vent", "Side vent", "Low", 0, 1.0f, 2.0f, 3.0f, "Opening",
                                      &number),
                  1)
            << latestMessage(plume->err);
        ASSERT_GE(plume->DefineScalar("Age", nullptr, "s", nullptr, 1), 0);
        // A vector on lines of fixed count, while the particle count changes.
        const int lines = plume->ConfigureLines(PL, 0);
        ASSERT_GE(lines, 0) << latestMessage(plume->err);
        ASSERT_GE(plume->DefineScalar("LU", nullptr, nullptr, nullptr, 1, lines), 0);
        ASSERT_GE(plume->DefineScalar("LV", nullptr, nullptr, nullptr, 1, lines), 0);
        // Defined from LU and LV, which share the line element. It is the case whose extremes the
        // test reads from the Plume scheme's file of extremes.
        ASSERT_GE(plume->DefineVector("LineWind", nullptr, "LU", "LV", nullptr), 0)
            << latestMessage(plume->err);
        ASSERT_EQ(plume->EndDefine(), 1) << latestMessage(plume->err);
        // Uses particles 0 to 2 only. Frame 0 has just three particles, and the lines are written
        // once for all frames.
        const int32_t members[PL * 2] = {0, 1, 1, 2, 0, 2};
        ASSERT_EQ(plume->WriteLineNodeIDs(0, PL - 1, members), 1) << latestMessage(plume->err);
        expected += "Plume sources 2 stack vent\n";
        expected += put("Plume vent", {1.0f, 2.0f, 3.0f});
        for (int f = 0; f < Frames; ++f) {
            const int n = particles(f);
            // The count must be passed before data is written, as the ranges below reach to n - 1.
            ASSERT_EQ(plume->StartFrameWrite(f, n), 1) << latestMessage(plume->err);
            plume->SetTimeStamp(3600.0 * f);
            std::vector<float> x(n), y(n), z(n), ages(n), u(PL), v(PL);
            std::vector<short> sources(n);
            std::vector<int32_t> ids(n);
            for (int p = 0; p < n; ++p) {
                x[p] = particleCoord(f, p, 0);
                y[p] = particleCoord(f, p, 1);
                z[p] = particleCoord(f, p, 2);
                sources[p] = particleSource(f, p);
                ids[p] = particleID(f, p);
                ages[p] = age(f, p);
            }
            for (int l = 0; l < PL; ++l) {
                u[l] = lineU(f, l);
                v[l] = lineV(f, l);
            }
            ASSERT_EQ(plume->SetXYZLocations(0, n - 1, x.data(), y.data(), z.data()), 1)
                << latestMessage(plume->err);
            // The null stands for the substances, which this scheme has not configured.
            ASSERT_EQ(plume->WriteParticle(0, n - 1, nullptr, sources.data(), ids.data()), 1)
                << latestMessage(plume->err);
            ASSERT_EQ(plume->WriteScalarArray("Age", 0, n - 1, ages.data()), 1)
                << latestMessage(plume->err);
            // LU and LV have no line in the expected text. They are checked through the extremes
            // of "LineWind" at the end of the test.
            ASSERT_EQ(plume->WriteScalarArray("LU", 0, PL - 1, u.data()), 1)
                << latestMessage(plume->err);
            ASSERT_EQ(plume->WriteScalarArray("LV", 0, PL - 1, v.data()), 1)
                << latestMessage(plume->err);
            // Only the moving source is written per frame. Frame 0 repeats the position given at
            // its definition.
            ASSERT_EQ(plume->WriteSourceLoc("stack", stackCoord(f, 0), stackCoord(f, 1),
                                            stackCoord(f, 2)),
                      1)
                << latestMessage(plume->err);
            ASSERT_EQ(plume->EndCurrentFrame(), 1) << latestMessage(plume->err);
            expected += frameLabel("Plume", f, "count") + " " + std::to_string(n) + "\n";
            expected += put(frameLabel("Plume", f, "x"), x);
            expected += put(frameLabel("Plume", f, "y"), y);
            expected += put(frameLabel("Plume", f, "z"), z);
            expected += putInts(frameLabel("Plume", f, "sources"), sources);
            expected += putInts(frameLabel("Plume", f, "ids"), ids);
            expected += put(frameLabel("Plume", f, "Age"), ages);
            expected += put(frameLabel("Plume", f, "stack"),
                            {stackCoord(f, 0), stackCoord(f, 1), stackCoord(f, 2)});
        }
    }

    // Writes a mesh whose size changes with the last frame. The file takes x, y and triangles for
    // one layer only, so the expected text has to spread them over all layers as the reader will
    // see them.
    void WriteEstuary() {
        char file[] = "Estuary";
        auto* tin = dynamic_cast<txTIN_c*>(
            dataSet->CreateTIN("Estuary", file, "Estuary", nullptr, nullptr));
        ASSERT_NE(tin, nullptr) << latestMessage(dataSet->err);
        ASSERT_GE(tin->ConfigureTIN(1, meshNodes(0), meshTriangles(0), Layers), 0)
            << latestMessage(tin->err);
        ASSERT_EQ(tin->ConfigureLocations(1, 1, "meters"), 1) << latestMessage(tin->err);
        ASSERT_GE(tin->DefineScalar("Salinity", nullptr, "psu", nullptr, 1), 0);
        ASSERT_EQ(tin->EndDefine(), 1) << latestMessage(tin->err);
        for (int f = 0; f < Frames; ++f) {
            const int nodes = meshNodes(f);
            const int triangles = meshTriangles(f);
            const int points = nodes * Layers;
            // The size has to be settled before the frame is started. With -1 in both calls they
            // move on to the next frame together, giving 0, 1 and 2 over the loop.
            ASSERT_EQ(tin->SetNextFrameSize(nodes, triangles, -1), 1) << latestMessage(tin->err);
            ASSERT_EQ(tin->StartFrameWrite(-1), 1) << latestMessage(tin->err);
            tin->SetTimeStamp(3600.0 * f);
            std::vector<float> x(nodes), y(nodes), z(points), s(points), xyz, allX(points);
            for (int n = 0; n < nodes; ++n) {
                x[n] = layerX(f, n);
                y[n] = layerY(f, n);
            }
            for (int p = 0; p < points; ++p) {
                z[p] = nodeZ(f, p, nodes);
                s[p] = salinity(f, p);
                // Node p takes x and y from layer node p % nodes and only z from its own index.
                // Node 13 in frame 2 uses layer node 3.
                xyz.insert(xyz.end(), {x[p % nodes], y[p % nodes], z[p]});
                allX[p] = x[p % nodes];
            }
            ASSERT_EQ(tin->SetXYLocations(0, nodes - 1, x.data(), y.data()), 1)
                << latestMessage(tin->err);
            ASSERT_EQ(tin->SetZLocations(0, points - 1, z.data()), 1) << latestMessage(tin->err);
            const std::vector<int32_t> base = baseTriangles(f);
            // Covers the base layer alone, with triangle indexes ending at triangles - 1.
            ASSERT_EQ(tin->WriteTINNodeIDs(0, triangles - 1, base.data()), 1)
                << latestMessage(tin->err);
            ASSERT_EQ(tin->WriteScalarArray("Salinity", 0, points - 1, s.data()), 1)
                << latestMessage(tin->err);
            ASSERT_EQ(tin->EndCurrentFrame(), 1) << latestMessage(tin->err);
            std::vector<int32_t> all;
            // Layer l repeats the base triangles with l * nodes added. Triangle 0 of layer 2 in
            // frame 0 becomes 8, 9, 10, and that of layer 1 in frame 2 becomes 5, 6, 7.
            for (int l = 0; l < Layers; ++l)
                for (int32_t id : base)
                    all.push_back(id + l * nodes);
            expected += frameLabel("Estuary", f, "sizes") + " " + std::to_string(nodes) + " " +
                        std::to_string(triangles) + " " + std::to_string(Layers) + "\n";
            expected += putInts(frameLabel("Estuary", f, "triangles"), all);
            expected += put(frameLabel("Estuary", f, "xyz"), xyz);
            expected += put(frameLabel("Estuary", f, "X-Loc"), allX);
            expected += put(frameLabel("Estuary", f, "Salinity"), s);
        }
    }

    // Writes a grid whose positions follow from a GRIB grid definition. No locations are written
    // here; the expected ones are worked out with the library's own helpers.
    void WriteGrib() {
        const GdsBuilder gds = globalGds();
        // The scheme has the size of the window, 4 by 2, not that of the global grid it is cut
        // from.
        TXGrid* grib = MakeGrid("Grib", gribWindow[6], gribWindow[7], 1);
        ASSERT_NE(grib, nullptr);
        const int32_t* w = gribWindow;
        // The thirteen window numbers are split around the definition and the level 500. They must
        // come back in this order in the attribute GribGDS:SamplingInfo, which the header check
        // looks for.
        ASSERT_GE(grib->ConfigureGribGDS(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9],
                                         gds.size(), gds.data(), 500.0f, w[10], w[11], w[12]),
                  0)
            << latestMessage(grib->err);
        // Positions are to be worked out from the definition when they are asked for, which is why
        // the reader can get them without any having been written.
        ASSERT_EQ(grib->ConfigureLocationsAsDynamic(1), 1) << latestMessage(grib->err);
        ASSERT_GE(grib->DefineScalar("Height", nullptr, "m", nullptr, 1), 0);
        grib->EndDefine();
        ASSERT_EQ(grib->StartFrameWrite(0), 1) << latestMessage(grib->err);
        std::vector<float> height(static_cast<size_t>(w[6] * w[7]), 5500.0f);
        ASSERT_EQ(grib->WriteScalarArray("Height", 0, -9, 0, -9, 0, 0, height.data()), 1);
        ASSERT_EQ(grib->EndCurrentFrame(), 1) << latestMessage(grib->err);

        // What the GRIB helpers give for the definition and the window.
        std::vector<float> lon(36), lat(36), x(height.size()), y(height.size());
        // Computes the positions of the whole 12 by 3 grid, hence 36, before the window is cut
        // out.
        ASSERT_EQ(ComputeXYGrid(gds.data(), gds.size(), lon.data(), lat.data(), 36, 0), 1);
        ASSERT_GT(SubSample(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], lon.data(),
                            x.data(), w[10], w[11], w[12]),
                  0);
        // Applied to the longitudes after the window is cut, with the window's own size. Latitudes
        // do not wrap around and need no such step.
        AdjustLonDiscontinuity(w[6], w[7], x.data());
        ASSERT_GT(SubSample(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], lat.data(),
                            y.data(), w[10], w[11], w[12]),
                  0);
        expected += put("Grib x", x);
        expected += put("Grib y", y);
        // All eight cells lie at the one level given with the definition.
        expected += put("Grib z", std::vector<float>(height.size(), 500.0f));
    }
};

// Reads the data files as a new client would and returns what it read.
std::string readBack(const std::string& header, const std::string& derivedHeader) {
    // The result is text because the reader runs in a child process: gtest failures recorded there
    // would not reach the parent.
    std::ostringstream out;
    // An error becomes a line of its own in the output. It matches no expected line and moves the
    // following ones down, so the first mismatch reported is the one to look at.
    auto fail = [&](const std::string& what, const TXErr& err) {
        char text[TXErrMessageBufferSize] = {};
        err.GetErr(text, nullptr, nullptr, nullptr, -1);
        out << "ERROR " << what << ": " << text << "\n";
    };
    TXDataSet set(header.c_str(), 2);
    if (set.Is_Valid() != 1) {
        fail("data set", set.err);
        return out.str();
    }

    // The grid stays open to the end of the function. The derived scheme below is compared with
    // this very pointer.
    auto* grid = dynamic_cast<TXGrid*>(set.OpenScheme("Field", 0));
    if (grid == nullptr) {
        fail("Field", set.err);
        return out.str();
    }
    std::vector<float> xyz(3 * GN);
    if (grid->GetXYZLocations(0, -9, 0, -9, 0, -9, xyz.data()) != 1)
        fail("Field locations", grid->err);
    out << put("Field locations", xyz);
    for (int f = 0; f < Frames; ++f) {
        std::vector<float> t(GN), speed(GN);
        // The calls stop at the first one that fails, leaving zeros in the remaining arrays.
        // ReadFrame comes first because it selects the frame the other reads use.
        if (grid->ReadFrame(f, 2) != 1 ||
            grid->GetScalar("Temp", 0, -9, 0, -9, 0, -9, t.data()) != 1 ||
            grid->GetVector("Wind", 0, -9, 0, -9, 0, -9, speed.data()) != 1)
            fail("Field frame", grid->err);
        out << put(frameLabel("Field", f, "Temp"), t) << put(frameLabel("Field", f, "Wind"), speed);
    }
    {
        TXDataSet derivedSet(derivedHeader.c_str(), 2);
        TXScheme* derived = derivedSet.OpenScheme("Field-derived", 0);
        if (derived == nullptr) {
            fail("Field-derived", derivedSet.err);
        } else {
            // The parent must be the grid object already open here, not a second copy opened from
            // the file.
            if (derived->IsDerivedDataset() != 1 || derived->GetParentDatasetPointer() != grid)
                out << "ERROR derived link " << derived->IsDerivedDataset() << " "
                    << derived->GetParentSchemeName() << "\n";
            for (int f = 0; f < Frames; ++f) {
                std::vector<float> fahrenheit(GN);
                if (derived->ReadFrame(f, 2) != 1 ||
                    derived->GetScalar("TempF", 0, -9, 0, -9, 0, -9, fahrenheit.data()) != 1)
                    fail("Field-derived frame", derived->err);
                out << put(frameLabel("Field-derived", f, "TempF"), fahrenheit);
            }
        }
    }

    auto* stations = dynamic_cast<TXDiscrete*>(set.OpenScheme("Stations", 0));
    if (stations == nullptr) {
        fail("Stations", set.err);
        return out.str();
    }
    {
        float x[SN], y[SN], z[SN];
        std::vector<int32_t> lines(2 * SL), tags(ST), wells(6);
        // Fixed positions, lines, tags and groups are read before any frame has been selected.
        if (stations->GetPointLocations(0, -9, x, y, z) != 1)
            fail("Stations locations", stations->err);
        if (stations->DoLinesExist() != 1 || stations->GetNumLines(0) != SL ||
            stations->GetLineNodeIDs(0, SL - 1, lines.data()) != 1)
            fail("Stations lines", stations->err);
        // The length reported includes the closing null: 8 + 1 = 9.
        if (stations->DoTagsExist() != 1 || stations->GetMaxTagLength() != TagLength + 1 ||
            stations->GetTagNodeIDs(0, ST - 1, tags.data()) != 1)
            fail("Stations tags", stations->err);
        // GetGroupEntry returns one entry at a time, so the second is stored three places further
        // on.
        if (stations->GetNumGroups() != 1 ||
            stations->GetGroupEntry("wells", 0, 0, 2, wells.data()) != 1 ||
            stations->GetGroupEntry("wells", 1, 0, 2, wells.data() + 3) != 1)
            fail("Stations groups", stations->err);
        out << put("Stations x", {x, x + SN}) << put("Stations y", {y, y + SN})
            << put("Stations z", {z, z + SN}) << putInts("Stations lines", lines)
            << putInts("Stations tags", tags) << putInts("Stations wells", wells);
    }
    // Ids are looked up by name instead of being carried over from the writer, as another client
    // would have to do.
    const int levelId = stations->GetVarID("Level", ~0u);
    for (int f = 0; f < Frames; ++f) {
        std::vector<float> values(SN), masked(SN), visual(SN), lineFlow(SL);
        std::vector<short> codes(SN), ids(SN);
        // The plain values are read while masking is still off; the mask codes are read
        // separately.
        if (stations->ReadFrame(f, 2) != 1 ||
            stations->GetScalar("Level", 0, SN - 1, values.data()) != 1 ||
            stations->GetScalar("Flow", 0, SL - 1, lineFlow.data()) != 1 ||
            stations->GetVarMask(levelId, 0, -9, codes.data()) != 1 ||
            stations->GetSubstance(0, SN - 1, ids.data()) != 1)
            fail("Stations frame", stations->err);
        // Automatic masking is switched on first and blanks the dry points. The visual mask is
        // then added on top for the second reading.
        stations->ToggleAutomaticVarMasking(1);
        if (stations->GetScalar("Level", 0, SN - 1, masked.data()) != 1)
            fail("Stations masked", stations->err);
        stations->ToggleVisualMask(1);
        if (stations->GetScalar("Level", 0, SN - 1, visual.data()) != 1)
            fail("Stations visual", stations->err);
        // Both switches are turned off again. Otherwise the plain reading of the next frame would
        // have NaN at the masked points.
        stations->ToggleVisualMask(0);
        stations->ToggleAutomaticVarMasking(0);
        std::string texts(ST * (TagLength + 1), '\0');
        if (stations->GetVar("Tag-Strings", 0, ST - 1, 0, TagLength, texts.data()) != 1)
            fail("Stations tag texts", stations->err);
        // Labels and their order repeat those of WriteStations. Printing a slot as a C string ends
        // at its null, and the second tag starts TagLength + 1 characters after the first.
        out << put(frameLabel("Stations", f, "Level"), values)
            << put(frameLabel("Stations", f, "Level masked"), masked)
            << put(frameLabel("Stations", f, "Level visual"), visual)
            << putInts(frameLabel("Stations", f, "mask"), codes)
            << put(frameLabel("Stations", f, "Flow"), lineFlow)
            << putInts(frameLabel("Stations", f, "substances"), ids)
            << frameLabel("Stations", f, "tags") << " " << texts.c_str() << " "
            << texts.c_str() + TagLength + 1 << "\n";
    }

    auto* plume = dynamic_cast<TXParticle*>(set.OpenScheme("Plume", 0));
    if (plume == nullptr) {
        fail("Plume", set.err);
        return out.str();
    }
    {
        // The names start out empty, so a failed lookup shows up as a blank in the line of
        // sources.
        char first[TXNameSize] = {}, second[TXNameSize] = {};
        // A bare 0 could also be taken for a null name; short{0} selects the lookup by number.
        plume->SourceInq(short{0}, first, nullptr, nullptr, nullptr);
        plume->SourceInq(short{1}, second, nullptr, nullptr, nullptr);
        out << "Plume sources " << plume->GetNumSources() << " " << first << " " << second << "\n";
        float vent[3] = {};
        // The vent does not move, so its position is available before a frame is read.
        if (plume->GetSourceLoc("vent", &vent[0], &vent[1], &vent[2]) != 1)
            fail("Plume vent", plume->err);
        out << put("Plume vent", {vent, vent + 3});
    }
    for (int f = 0; f < Frames; ++f) {
        if (plume->ReadFrame(f, 2) != 1)
            fail("Plume frame", plume->err);
        // Taken after ReadFrame, as the count belongs to the frame: 3, 4 and then 5. All buffers
        // below are sized by it.
        const int n = plume->GetNumPoints();
        std::vector<float> x(n), y(n), z(n), ages(n);
        std::vector<short> sources(n);
        std::vector<int32_t> ids(n);
        float stack[3] = {};
        // The stack is read by number and after the frame is selected, because its position
        // differs per frame.
        if (plume->GetPointLocations(0, -9, x.data(), y.data(), z.data()) != 1 ||
            plume->GetSource(0, n - 1, sources.data()) != 1 ||
            plume->GetPartID(0, n - 1, ids.data()) != 1 ||
            plume->GetScalar("Age", 0, n - 1, ages.data()) != 1 ||
            plume->GetSourceLoc(short{0}, &stack[0], &stack[1], &stack[2]) != 1)
            fail("Plume frame", plume->err);
        out << frameLabel("Plume", f, "count") << " " << n << "\n"
            << put(frameLabel("Plume", f, "x"), x) << put(frameLabel("Plume", f, "y"), y)
            << put(frameLabel("Plume", f, "z"), z)
            << putInts(frameLabel("Plume", f, "sources"), sources)
            << putInts(frameLabel("Plume", f, "ids"), ids)
            << put(frameLabel("Plume", f, "Age"), ages)
            << put(frameLabel("Plume", f, "stack"), {stack, stack + 3});
    }

    auto* tin = dynamic_cast<txTIN_c*>(set.OpenScheme("Estuary", 0));
    if (tin == nullptr) {
        fail("Estuary", set.err);
        return out.str();
    }
    for (int f = 0; f < Frames; ++f) {
        if (tin->ReadFrame(f, 2) != 1)
            fail("Estuary frame", tin->err);
        // The sizes come from the file and not from meshNodes, so a wrong one shows in the "sizes"
        // line before it spoils the rest.
        const int nodes = tin->GetNumNodesPerLayer(f);
        const int triangles = tin->GetNumTrianglesPerLayer(f);
        const int layers = tin->GetNumLayers(f);
        const int points = nodes * layers;
        // Three ids per triangle over all layers: 3 * 3 * 3 = 27 in frame 2, against 18 in the
        // frames before.
        std::vector<int32_t> ids(static_cast<size_t>(3 * triangles * layers));
        std::vector<float> xyz(static_cast<size_t>(3 * points)), allX(points), s(points);
        // Ends of -9 ask for all triangles and all layers. X-Loc is stored per layer but read here
        // for every node of the mesh, which is what allX expects.
        if (tin->GetTINNodeIDs(0, -9, 0, -9, ids.data()) != 1 ||
            tin->GetPointLocations(0, -9, xyz.data()) != 1 ||
            tin->GetScalar("X-Loc", 0, points - 1, allX.data()) != 1 ||
            tin->GetScalar("Salinity", 0, points - 1, s.data()) != 1)
            fail("Estuary frame", tin->err);
        out << frameLabel("Estuary", f, "sizes") << " " << nodes << " " << triangles << " "
            << layers << "\n"
            << putInts(frameLabel("Estuary", f, "triangles"), ids)
            << put(frameLabel("Estuary", f, "xyz"), xyz)
            << put(frameLabel("Estuary", f, "X-Loc"), allX)
            << put(frameLabel("Estuary", f, "Salinity"), s);
    }

    // The base type is enough here, since only locations are asked for.
    TXScheme* grib = set.OpenScheme("Grib", 0);
    if (grib == nullptr) {
        fail("Grib", set.err);
        return out.str();
    }
    const size_t cells = static_cast<size_t>(gribWindow[6] * gribWindow[7]);
    std::vector<float> x(cells), y(cells), z(cells);
    // Works without ReadFrame: the positions depend on the grid definition and not on a frame.
    if (grib->GetXYZLocations(0, -9, 0, -9, 0, 0, x.data(), y.data(), z.data()) != 1)
        fail("Grib locations", grib->err);
    out << put("Grib x", x) << put("Grib y", y) << put("Grib z", z);
    return out.str();
}

// The newline at the end of a text adds no empty last element, so the writer's and the reader's
// text split alike.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// Writes everything, lets a child process read it, compares the two texts and then inspects the
// files with ncdump and Python, so that an error made alike in writing and reading can still be
// found.
TEST_F(KindsRoundTrip, EverySchemeKindReadsBackInAnotherProcess) {
    // The order gives Field, Stations, Plume, Estuary and Grib the indexes 0 to 4, on which
    // baseFiles and the "Scheme-1" and "Scheme-2" checks rely.
    ASSERT_NO_FATAL_FAILURE(WriteGrid());
    ASSERT_NO_FATAL_FAILURE(WriteStations());
    ASSERT_NO_FATAL_FAILURE(WritePlume());
    ASSERT_NO_FATAL_FAILURE(WriteEstuary());
    ASSERT_NO_FATAL_FAILURE(WriteGrib());
    // All names are collected while the data set and its schemes are open; after the reset they
    // could not be asked for.
    const std::string header = path(dataSet->GetTxkaFileName());
    std::vector<std::string> baseFiles;
    for (int i = 0; i < dataSet->GetNumSchemes(); ++i)
        baseFiles.push_back(BaseFile(dataSet->GetSchemeInfo(i)->openScheme));
    char maxMinName[TX_FILE_NAME_SIZE];
    // Scheme 2 is the plume. The -2 selects its file of extremes, where the derived base file
    // further down is named with 0 in that place.
    FormatSchemeFileName(maxMinName, 1, dataSet->GetSchemeInfo(2)->openScheme->GetFileName(), -10,
                         -2, nullptr, 2307);
    const std::string plumeMaxMin = path(maxMinName);
    // Must come before the fork, so that the child inherits no open files and finds complete ones
    // on disk.
    dataSet.reset(); // every scheme closed, every file complete

    const std::string dump = path("read.txt");
    const pid_t reader = fork();
    if (reader == 0) {
        // The stream is a temporary that ends with this statement, so the text is flushed to disk
        // before _Exit, which would not do it.
        std::ofstream(dump) << readBack(header, derivedHeader);
        // Ends the child without running exit handlers, static destructors or the rest of the
        // test.
        std::_Exit(0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(reader, &status, 0), reader);
    // False when the reader was ended by a signal, so a crash is told apart from wrong values.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::stringstream read;
    read << std::ifstream(dump).rdbuf();
    const std::vector<std::string> got = lines(read.str());
    const std::vector<std::string> want = lines(expected);
    // Runs to the longer of the two texts and puts an empty string for a missing line, so both
    // lost and surplus lines are reported.
    for (size_t i = 0; i < std::max(got.size(), want.size()); ++i)
        EXPECT_EQ(i < got.size() ? got[i] : "", i < want.size() ? want[i] : "") << "line " << i;

    // The kinds' own dimensions and attributes as outside readers see them.
    struct FileCheck {
        std::string file;
        // Looked for as parts of the text, in no particular order. Some are cut short on purpose
        // of matching, such as SchemeType without its closing quote, and leave open what follows.
        std::vector<std::string> lines;
    } checks[] = {
        {baseFiles[0],
         {"NumberXPoints = 4 ;", "NumberYPoints = 3 ;", "NumberZPoints = 2 ;",
          ":SchemeType = \"Gridded"}},
        {baseFiles[1],
         {"NumberofPoints = 6 ;", "Element-Lines = 3 ;", "Element-Tags = 2 ;", "Group-wells = 2 ;",
          "char Tag-Strings(FrameNumber, Element-Tags, Tag-Strings-len) ;",
          "int Group-wells(Group-wells, ", "byte Level-Mask(FrameNumber, NumberofPoints) ;",
          "Dry:BadDataFlag = 1s ;", "short SubstanceID(FrameNumber, NumberofPoints) ;",
          ":SchemeType = \"Discrete"}},
        {baseFiles[2],
         {"short SourceID(FrameNumber, NumberofPoints) ;",
          "int ParticleID(FrameNumber, NumberofPoints) ;", "float stack-Xloc(FrameNumber) ;",
          "float vent-Xloc ;", ":SchemeType = \"Particle"}},
        {baseFiles[3],
         {"NumNodesPerLayer = 4 ;", "NumberofPoints = 12 ;", ":NumberofTINLayers = 3 ;",
          "int Element-TIN-BaseTriangles(FrameNumber, Element-TIN-BaseTriangles, "
          "Element-TIN-BaseTriangles-NumMembers) ;",
          "float X-Loc(FrameNumber, NumNodesPerLayer) ;", ":SchemeType = \"TIN"}},
        {baseFiles[4],
         {"GribGDS:SamplingInfo = 10, 1, 1, 0, 2, 2, 4, 2, 12, 3, 0, 0, 1 ;",
          ":DynamicLocationsFlag = 1s ;"}},
        {plumeMaxMin,
         {"float LineWind-max(Element-Lines) ;", "float LineWind-min(Element-Lines) ;"}},
        {header,
         {"char Scheme-1--GroupList(MaxVariables, MaxNameLength) ;",
          "Scheme-1:NumberofGroups = 1s ;",
          "char Scheme-2--SourceList(MaxVariables, "
          "MaxNameLength) ;",
          "Scheme-2:NumberofSources = 2s ;"}},
    };
    for (const FileCheck& check : checks) {
        // Run once per file, and its whole output is shown with a line that is not found.
        const std::string text = ncdumpHeader(check.file);
        for (const std::string& line : check.lines)
            EXPECT_NE(text.find(line), std::string::npos) << check.file << ": " << line << "\n"
                                                          << text;
    }

    // The derived data set records its parent in its base file and its entry.
    TXDataSet derivedSet(derivedHeader.c_str(), 2);
    ASSERT_EQ(derivedSet.Is_Valid(), 1);
    char derivedBase[TX_FILE_NAME_SIZE];
    // Builds the name of the derived base file from the reopened set, as no scheme object of it is
    // open here.
    FormatSchemeFileName(derivedBase, 1, derivedSet.GetSchemeFileName(0), -10, 0, nullptr, 2307);
    // Reads the files with netCDF4 for Python, independent of this library. The raw string is
    // closed around the two paths to insert them, and only the file name of the parent is printed
    // because its directory may be recorded differently.
    const std::string output = runPython(R"(
import netCDF4, os
nc = netCDF4.Dataset(')" + path(derivedBase) +
                                         R"(')
print('flag', int(nc.DerivedFlag), nc.DerivedParentDatasetName)
print('file', os.path.basename(nc.DerivedParentDataFileName.replace('\\', '/')))
m = netCDF4.Dataset(')" + plumeMaxMin + R"(')
print('linewind', ', '.join('%.3f' % float(v) for v in m['LineWind-max'][:]))
)");
    EXPECT_NE(output.find("flag 1 Field"), std::string::npos) << output;
    // The parent recorded must be the header of the main data set, compared without its directory.
    EXPECT_NE(output.find(std::string("file ") + std::filesystem::path(header).filename().string()),
              std::string::npos)
        << output;
    std::string lineWind = "linewind ";
    for (int l = 0; l < PL; ++l) {
        float most = 0.0f;
        for (int f = 0; f < Frames; ++f)
            most = std::max(most, std::hypot(lineU(f, l), lineV(f, l)));
        char text[32];
        // Three decimals and a comma between values match the join in the script. The full text is
        // "linewind 2.236, 4.472, 6.708".
        std::snprintf(text, sizeof text, "%s%.3f", l == 0 ? "" : ", ", static_cast<double>(most));
        lineWind += text;
    }
    EXPECT_NE(output.find(lineWind), std::string::npos) << lineWind << "\n" << output;
}

} // namespace
