// Writes a small data file of scattered points for the server's program
// tests: a discrete scheme "Stations" of four points joined by three lines
// and carrying two tags, and a particle scheme "Plume" of five particles, two
// hourly frames each.
//
// Usage: points_sample <data file path>
#include <cstdio>
#include <string>
#include <vector>

#include "tolix/discrete.h"
#include "tolix/particle.h"
#include "tolix/tolix.h"

namespace {

// Builds both schemes in one pass through main: each is created from the data set, defined, closed
// for definition with EndDefine, then given its frames one at a time. Every failure goes through
// Fail, which prints the error text of the object that refused the call and ends the run with exit
// code 1; a missing argument gives 2. The frame loops derive every value from the point and frame
// index, so repeated runs write the same numbers.
constexpr int kFrames = 2;
constexpr int kStations = 4;
constexpr int kParticles = 5;
constexpr int kTagLength = 8;

// Returns 1 so that a caller can report and leave main in one statement. Pass the err of the
// object whose call failed: the set's while a scheme is being created, the scheme's own
// afterwards.
int Fail(TXErr& err, const char* what) {
    char text[TXErrMessageBufferSize] = {};
    err.GetErr(text, nullptr, nullptr, nullptr, -1);
    std::fprintf(stderr, "points_sample: %s: %s\n", what, text);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: points_sample <data file path>\n");
        return 2;
    }
    TXUseLibrarySchemeKinds();
    TXDataSet set(argv[1], nullptr, "Points sample", 1);
    if (set.Is_Valid() != 1)
        return Fail(set.err, "cannot create the data file");

    char stationFile[16] = "Stations";
    // The cast gives null both when creation fails and when the result is of another type, so one
    // check covers both.
    auto* stations = dynamic_cast<TXDiscrete*>(set.CreateDiscrete(
        "Stations", stationFile, "Network", kStations, "points_sample", "fixed"));
    if (stations == nullptr)
        return Fail(set.err, "cannot create the stations");
    // Read in pairs, one per line: 0-1, 1-2 and 2-3, a chain through all four stations.
    const int32_t lineNodes[6] = {0, 1, 1, 2, 2, 3};
    const int32_t tagNodes[2] = {0, 3};
    // The tests differ because the Define calls and ConfigureLines and ConfigureTags report
    // failure with a negative number, while the others must return exactly 1. The chain stops at
    // the first failure, so order matters: the node IDs are written only after EndDefine.
    if (stations->ConfigureLocations(1, 1, "meters") != 1 ||
        stations->DefineScalar("Level", nullptr, "m", "Water level", 1) < 0 ||
        stations->ConfigureLines(3, 0) < 0 ||
        stations->ConfigureTags("Station names", 2, 0, 1, kTagLength) < 0 ||
        stations->EndDefine() != 1 || stations->WriteLineNodeIDs(0, 2, lineNodes) != 1 ||
        stations->WriteTagNodeIDs(0, 1, tagNodes) != 1)
        return Fail(stations->err, "cannot define the stations");
    for (int f = 0; f < kFrames; ++f) {
        if (stations->StartFrameWrite(-1, kStations) != 1)
            return Fail(stations->err, "cannot start a stations frame");
        stations->SetTimeStamp(1.0e9 + 3600.0 * f);
        std::vector<float> x(kStations), y(kStations), z(kStations), level(kStations);
        // For p = 3 in frame f = 1 this gives x 3000, y 500, z 30 and level 5.5; only the level
        // changes between frames.
        for (int p = 0; p < kStations; ++p) {
            x[p] = 1000.0f * static_cast<float>(p);
            y[p] = 500.0f * static_cast<float>(p % 2);
            z[p] = 10.0f * static_cast<float>(p);
            level[p] = 1.5f * static_cast<float>(p) + static_cast<float>(f);
        }
        // Two slots of kTagLength + 1 = 9 bytes, 18 in all: "North" starts at 0 and "Gate" at 9.
        // Each replacement swaps equal lengths, so the size holds and the remaining zeros end each
        // text.
        std::string texts(2 * (kTagLength + 1), '\0');
        texts.replace(0, 5, "North");
        texts.replace(kTagLength + 1, 4, "Gate");
        if (stations->SetXYZLocations(0, kStations - 1, x.data(), y.data(), z.data()) != 1 ||
            stations->WriteScalarArray("Level", 0, kStations - 1, level.data()) != 1 ||
            stations->WriteVarArray("Tag-Strings", 0, 1, 0, kTagLength, texts.data()) != 1 ||
            stations->EndCurrentFrame() != 1)
            return Fail(stations->err, "cannot write a stations frame");
    }

    char plumeFile[16] = "Plume";
    auto* plume = dynamic_cast<TXParticle*>(
        set.CreateParticle("Plume", plumeFile, "Network", kParticles, nullptr, nullptr));
    if (plume == nullptr)
        return Fail(set.err, "cannot create the plume");
    if (plume->ConfigureLocations(1, 1, "meters") != 1 || plume->ConfigureParticles(1, 0) != 1 ||
        plume->DefineScalar("Age", nullptr, "s", nullptr, 1) < 0 || plume->EndDefine() != 1)
        return Fail(plume->err, "cannot define the plume");
    for (int f = 0; f < kFrames; ++f) {
        if (plume->StartFrameWrite(-1, kParticles) != 1)
            return Fail(plume->err, "cannot start a plume frame");
        plume->SetTimeStamp(1.0e9 + 3600.0 * f);
        std::vector<float> x(kParticles), y(kParticles), z(kParticles), age(kParticles);
        std::vector<int32_t> ids(kParticles);
        // Particle p = 4 in frame f = 1 gets x 1300, z 250, age 64 and id 104. Between frames each
        // particle rises by 50 and ages by 60, while its id stays the same.
        for (int p = 0; p < kParticles; ++p) {
            x[p] = 500.0f + 200.0f * static_cast<float>(p);
            y[p] = 250.0f;
            z[p] = 50.0f * static_cast<float>(p + f);
            age[p] = static_cast<float>(60 * f + p);
            ids[p] = 100 + p;
        }
        if (plume->SetXYZLocations(0, kParticles - 1, x.data(), y.data(), z.data()) != 1 ||
            plume->WriteParticle(0, kParticles - 1, nullptr, nullptr, ids.data()) != 1 ||
            plume->WriteScalarArray("Age", 0, kParticles - 1, age.data()) != 1 ||
            plume->EndCurrentFrame() != 1)
            return Fail(plume->err, "cannot write a plume frame");
    }
    char header[TXDataSet::DirectorySize + TXDataSet::FileNameSize] = {};
    set.GetFullCurrentPath(header);
    std::printf("%s\n", header);
    return 0;
}
