// Data files whose header or scheme files are replaced by the input: the
// sample data file is written once by the library's own writers, and each
// input is read back through the reading side of the C++ interface.
#include <netcdf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_targets.h"
#include "private_scratch.h"
#include "sample_data.h"
#include "tolix/data_set.h"
#include "tolix/element.h"
#include "tolix/netcdf_io.h"
#include "tolix/scalars_vectors.h"
#include "tolix/scheme_kinds.h"
#include "tolix/text_sizes.h"
#include "tolix/variable.h"

namespace fs = std::filesystem;

namespace {

// Limits that keep one input quick: a reader of a large file would ask for
// the same things, only more of them.
constexpr int64_t maxValues = 1 << 18;
constexpr int maxSchemes = 6;
constexpr int maxFrames = 3;
constexpr int maxVariables = 40;
constexpr int maxElements = 12;

// The sample data file, written once per process, and a work folder that
// each input gets afresh.
struct Sample {
    fs::path folder;
    fs::path work;
    std::string headerName;
    std::vector<std::string> schemeFiles; // every file but the header, sorted

    Sample() {
        const fs::path made = quor_fuzz::MakeScratchFolder("quor-fuzz-");
        folder = made / "sample";
        work = made / "work";
        fs::create_directories(folder);
        fs::create_directories(work);
        headerName = quor_fuzz::WriteSampleDataFile(folder.string());
        if (headerName.empty()) {
            std::fprintf(stderr, "the sample data file could not be written\n");
            std::abort();
        }
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().filename() != headerName)
                schemeFiles.push_back(entry.path().filename().string());
        std::sort(schemeFiles.begin(), schemeFiles.end());
    }
    ~Sample() { platform::RemovePrivateFolder(folder.parent_path().string()); }

    // A fresh copy of the sample in the work folder; the path of its header.
    std::string Fresh() {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(work, ignored))
            fs::remove_all(entry.path(), ignored);
        for (const auto& entry : fs::directory_iterator(folder))
            fs::copy_file(entry.path(), work / entry.path().filename(),
                          fs::copy_options::overwrite_existing, ignored);
        return (work / headerName).string();
    }

    // A fresh copy of the sample in the work folder with one file replaced.
    std::string Prepare(const std::string& replaced, const uint8_t* data, size_t size) {
        const std::string header = Fresh();
        std::ofstream(work / replaced, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        return header;
    }
};

Sample& TheSample() {
    static Sample sample;
    return sample;
}

// A value buffer for n values of up to 8 bytes, or none when n is out of
// the limits.
std::unique_ptr<double[]> Values(int64_t n) {
    if (n < 1 || n > maxValues)
        return nullptr;
    return std::make_unique<double[]>(static_cast<size_t>(n));
}

// The values a read "to the end" of every dimension of a variable selects in
// the read frame; a variable without frames is stored once, with the
// lengths of frame 0.
int64_t ValuesOf(TXScheme& scheme, TXVar_c& record, int32_t frame) {
    if (record.IsTimeVar() != 1)
        frame = 0;
    int64_t n = 1;
    for (int i = 0; i < record.GetNumDims(); ++i) {
        const int d = record.GetDimID(i);
        if (d == scheme.GetFrameDimID())
            continue;
        if (d < 0 || d >= scheme.NumDims())
            return -1;
        const int32_t length = scheme.GetDimLength(d, frame);
        if (length < 1)
            return -1;
        n *= length;
        if (n > maxValues)
            return -1;
    }
    return n;
}

void ReadVariable(TXScheme& scheme, int id, int32_t frame, int64_t points) {
    TXVar_c* record = scheme.GetVarRec(id);
    if (record == nullptr)
        return;
    const std::string name = record->GetVarName();
    char units[TXVar_c::UnitsSize];
    char longName[TXNameSize];
    char comment[TXNameSize];
    double one[1];
    double other[1];
    scheme.GetUnits(name.c_str(), units);
    scheme.GetLongName(name.c_str(), longName);
    scheme.GetComment(name.c_str(), comment);
    scheme.GetMissingValue(name.c_str(), one);
    scheme.GetScaleOffset(name.c_str(), one, other);
    scheme.GetFillValue(id, one);
    float high = 0, low = 0;
    scheme.GetGlobalMaxMin(id, &high, &low);
    scheme.GetValidRange(id, &high, &low);
    int global = 0, timeVarying = 0;
    char text[TXNameSize];
    scheme.ScalarInq(record, text, units, comment, longName, &global, &timeVarying);

    // A vector's values are magnitudes at the scheme's points.
    const int64_t n = record->IsVector() == 1 ? points : ValuesOf(scheme, *record, frame);
    if (auto values = Values(n))
        scheme.GetVar(record, 0, -9, 0, -9, 0, -9, 0, -9, values.get());
    // A mesh answers its layer positions for every node of every layer.
    const bool layerPositions = dynamic_cast<txTIN_c*>(&scheme) != nullptr &&
                                (id == scheme.GetXLocID() || id == scheme.GetYLocID());
    if (auto values = Values(layerPositions ? points : n))
        if (record->IsVector() == 1 || record->GetTargetVarType() == NC_FLOAT)
            scheme.GetScalar(record, 0, -9, 0, -9, 0, -9, reinterpret_cast<float*>(values.get()));
    if ((record->IsVector() == 1 || (record->GetVarFlags() & TXVarScalar) != 0)) {
        // Max/min records cover the most points of any frame; a variable
        // without frames answers its own values.
        int32_t most[3] = {1, 1, 1}, fewest[3] = {1, 1, 1};
        scheme.GetNumPointsMaxMin(&most[0], &fewest[0], &most[1], &fewest[1], &most[2], &fewest[2]);
        const int64_t extremes = static_cast<int64_t>(std::max(most[0], 1)) * std::max(most[1], 1) *
                                 std::max(most[2], 1);
        auto values = n < 0 ? nullptr : Values(std::max({points, extremes, n}));
        if (values) {
            auto* floats = reinterpret_cast<float*>(values.get());
            scheme.GetVarMaxMin(id, 1, 0, -9, 0, -9, 0, -9, floats);
            scheme.GetVarMaxMin(id, 0, 0, -9, 0, -9, 0, -9, floats);
            if (auto* vector = dynamic_cast<TXVector_c*>(record))
                scheme.GetVector(vector, 0, -9, 0, -9, 0, -9, floats);
        }
    }
}

void ReadElements(TXScheme& scheme) {
    const int types = std::min(scheme.GetNumElementTypes(), maxElements);
    for (int e = 0; e < types; ++e) {
        mElement_c* element = scheme.GetElement(e);
        if (element == nullptr)
            continue;
        char name[512];
        int timeFlag = 0, members = 0, nodes = 0, variables = 0;
        element->Inquire(nullptr, &timeFlag, &members, &nodes, &variables);
        (void)name;
        element->GetNumScalars();
        const int32_t count = element->GetNumElements(-5);
        const int32_t perElement = element->GetNumNodesPerElement();
        if (count < 1 || perElement < 1 || perElement > 4096)
            continue;
        auto ids = std::make_unique<int32_t[]>(static_cast<size_t>(perElement));
        for (int32_t k = 0; k < std::min<int32_t>(count, 8); ++k)
            element->GetNodes(k, ids.get());
        element->GetNodes(count, ids.get());
        const int64_t all = static_cast<int64_t>(count) * element->GetNumMembersPerElement();
        if (all > 0 && all <= maxValues) {
            auto memberIds = std::make_unique<int32_t[]>(static_cast<size_t>(all));
            element->GetMembers(0, -9, 0, -9, memberIds.get());
        }
    }
}

void ReadKind(TXScheme& scheme, int32_t frame, int64_t points) {
    if (auto* tin = dynamic_cast<txTIN_c*>(&scheme)) {
        const int32_t triangles = tin->GetTotalNumTriangles(frame);
        if (triangles > 0 && static_cast<int64_t>(triangles) * 3 <= maxValues) {
            auto ids = std::make_unique<int32_t[]>(3 * static_cast<size_t>(triangles));
            tin->GetTINNodeIDs(0, -9, 0, -9, ids.get());
        }
    }
    if (auto* discrete = dynamic_cast<TXDiscrete*>(&scheme)) {
        if (auto values = Values(3 * points)) {
            auto* floats = reinterpret_cast<float*>(values.get());
            discrete->GetPointLocations(0, -9, floats);
            discrete->GetPointLocations(0, -9, floats, floats + points, floats + 2 * points);
        }
        const int32_t lines = discrete->GetNumLines(frame);
        if (lines > 0 && lines <= maxValues / 2) {
            auto ids = std::make_unique<int32_t[]>(2 * static_cast<size_t>(lines));
            discrete->GetLineNodeIDs(0, lines - 1, ids.get());
        }
        const int32_t tags = discrete->GetNumTags(frame);
        if (tags > 0 && tags <= maxValues) {
            auto ids = std::make_unique<int32_t[]>(static_cast<size_t>(tags));
            discrete->GetTagNodeIDs(0, tags - 1, ids.get());
        }
    }
}

void ReadScheme(TXScheme& scheme) {
    // A reader following a running model asks for the frame after those it
    // knows: the scheme takes in the frames written since it was opened.
    scheme.ReadFrame(scheme.NumFrames(), 2);
    const int32_t frames = std::min<int32_t>(scheme.NumFrames(), maxFrames);
    for (int32_t frame = 0; frame < std::max<int32_t>(frames, 1); ++frame) {
        if (frames > 0 && scheme.ReadFrame(frame, 2) != 1)
            continue;
        int year, month, day, hour, minute, zoneHours, zoneMinutes;
        double second;
        scheme.GetTimeStamp(frame, &year, &month, &day, &hour, &minute, &second, &zoneHours,
                            &zoneMinutes);
        int32_t nx = 1, ny = 1, nz = 1;
        scheme.GetNumPoints(&nx, &ny, &nz);
        const int64_t points = nx > 0 && ny > 0 && nz > 0 ? static_cast<int64_t>(nx) * ny * nz : -1;
        if (auto values = Values(3 * points)) {
            auto* floats = reinterpret_cast<float*>(values.get());
            scheme.GetXYZLocations(0, -9, 0, -9, 0, -9, floats);
            scheme.GetXYZLocations(0, -9, 0, -9, 0, -9, floats, floats + points,
                                   floats + 2 * points);
        }
        const int variables = std::min(scheme.GetNumVars(), maxVariables);
        for (int id = 0; id < variables; ++id)
            ReadVariable(scheme, id, frame, points);
        ReadElements(scheme);
        ReadKind(scheme, frame, points);
    }
}

void ReadDataFile(const std::string& header) {
    TXDataSet set(header.c_str(), 2);
    if (set.Is_Valid() != 1)
        return;
    const int schemes = std::min<int>(set.GetNumSchemes(), maxSchemes);
    for (int n = 0; n < schemes; ++n) {
        char* name = set.GetSchemeName(n);
        (void)name;
        if (TXScheme* scheme = set.OpenScheme(n, 0))
            ReadScheme(*scheme);
    }
}

// The attributes whose values the library reads from data files: the
// header's entries, the scheme files' globals and their variables'.
constexpr const char* editedAttributes[] = {
    "TolixVarType",      "MaxMinFlag",       "TotalFiles",
    "TotalFrames",       "LastFrameWritten", "NumberofDimensions",
    "ModelRunning",      "MaxMinPathid",     "TimeVarLocFlag",
    "ScalarFill",        "FramesAvailable",  "DerivedFlag",
    "VarListFlags",      "RecordLock",       "NumberofSources",
    "NumberofTINLayers", "CoordSystem",      "DynamicLocationsFlag",
    "scale_factor",      "add_offset",       "_FillValue",
    "valid_max",         "valid_min",        "BadDataFlag",
    "LevelHeight",       "LastUpdateTime",   "units",
    "long_name"};

constexpr nc_type editedTypes[] = {NC_BYTE, NC_CHAR, NC_SHORT, NC_INT, NC_FLOAT, NC_DOUBLE};
constexpr size_t maxEdits = 8;

// Writes the attribute edits of the input into one netCDF file of the copy.
// Each edit is four bytes (variable, attribute, type, count of 1 to 4) and
// then the values in the machine's order.
void ApplyEdits(const std::string& path, const uint8_t* data, size_t size) {
    int ncid = -1;
    if (nc_open(path.c_str(), NC_WRITE, &ncid) != NC_NOERR)
        return;
    int variables = 0;
    nc_inq_nvars(ncid, &variables);
    nc_redef(ncid);
    size_t at = 0;
    for (size_t edit = 0; edit < maxEdits && at + 4 <= size; ++edit) {
        const int pick = data[at] % (variables + 1);
        const int varid = pick == variables ? NC_GLOBAL : pick;
        const char* name = editedAttributes[data[at + 1] % std::size(editedAttributes)];
        const nc_type type = editedTypes[data[at + 2] % std::size(editedTypes)];
        const size_t count = 1 + data[at + 3] % 4;
        at += 4;
        const size_t bytes = count * static_cast<size_t>(TXTypeSize(type));
        if (at + bytes > size)
            break;
        // Aligned for the type whatever the input's layout.
        double values[4] = {};
        std::memcpy(values, data + at, bytes);
        at += bytes;
        nc_put_att(ncid, varid, name, type, count, values);
    }
    nc_enddef(ncid);
    nc_close(ncid);
}

} // namespace

namespace quor_fuzz {

int NcEdit(const uint8_t* data, size_t size) {
    Sample& sample = TheSample();
    if (size < 1)
        return 0;
    const std::string header = sample.Fresh();
    std::vector<std::string> files{sample.headerName};
    files.insert(files.end(), sample.schemeFiles.begin(), sample.schemeFiles.end());
    const std::string& edited = files[data[0] % files.size()];
    ApplyEdits((sample.work / edited).string(), data + 1, size - 1);
    ReadDataFile(header);
    return 0;
}

int Header(const uint8_t* data, size_t size) {
    Sample& sample = TheSample();
    ReadDataFile(sample.Prepare(sample.headerName, data, size));
    return 0;
}

int SchemeFile(const uint8_t* data, size_t size) {
    Sample& sample = TheSample();
    if (size < 1 || sample.schemeFiles.empty())
        return 0;
    const std::string& replaced = sample.schemeFiles[data[0] % sample.schemeFiles.size()];
    ReadDataFile(sample.Prepare(replaced, data + 1, size - 1));
    return 0;
}

} // namespace quor_fuzz
