/*
 * Builds small grid, point and mesh data files whose values a test can work out in advance, and
 * gives each test a calculator with empty global state. A test passes name and value functions to
 * one of the writers, hands the returned header path to OpenBase, and then reads or evaluates
 * against that data. The three writers keep the same order: create the scheme, configure
 * locations, define scalars, end the definition, set coordinates, then write frame by frame. The
 * calculator is reached through process-wide settings (message sink, definitions, current program,
 * base data set, status window), so the fixture sets or clears these around the test body.
 * Messages arrive through the sink in one shared list that tests inspect.
 */
#pragma once

// Small data sets written through the data library, and the process state of
// the calculator set up and torn down around each test.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base_data_set.h"
#include "calculation.h"
#include "definitions.h"
#include "formula_parser.h"
#include "messages.h"
#include "testing/test_support.h"
#include "tolix/tolix.h"

namespace derived_test {

// A value of a test scalar at a frame and a point (the point's position in
// the frame, i fastest).
using ValueFunction = std::function<float(int frame, int point)>;

// The writers call the function once per frame and point, with frames ascending and points
// ascending inside a frame. The list order is also the order in which the scalars are defined.
struct TestScalar {
    std::string name;
    ValueFunction value;
};

// The buffer starts zeroed, so the result is an empty string if the library writes no text.
inline std::string LatestError(const TXErr& err) {
    char text[TXErrMessageBufferSize] = {};
    err.GetErr(text, nullptr, nullptr, nullptr, -1);
    return text;
}

// Works on its own copy, so "a\b" becomes "a/b" while the caller's string stays as it was.
inline std::string NativePath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Writes a data file with one gridded scheme "Grid" of nx x ny x nz points
// and the given scalars over `frames` hourly frames; the header's path.
inline std::string WriteGrid(const std::string& path, int nx, int ny, int nz, int frames,
                             const std::vector<TestScalar>& scalars) {
    TXDataSet set(path.c_str(), nullptr, "Test", 1);
    EXPECT_EQ(set.Is_Valid(), 1) << LatestError(set.err);
    char file[16] = "Grid";
    TXScheme* grid = set.CreateGrid("Grid", file, "Test", nx, ny, nz, "test", "test");
    EXPECT_NE(grid, nullptr) << LatestError(set.err);
    // ASSERT macros return void and cannot stand in a function that returns a string. EXPECT
    // records the failure and lets execution continue, so the null pointer has to be caught here.
    if (grid == nullptr)
        return "";
    EXPECT_EQ(grid->ConfigureLocations(0, 1, "meters"), 1) << LatestError(grid->err);
    for (const TestScalar& scalar : scalars)
        EXPECT_GE(grid->DefineScalar(scalar.name.c_str(), nullptr, "u", nullptr, 1), 0)
            << LatestError(grid->err);
    // Scalars and location settings go before this call; coordinates and frame values go after it.
    EXPECT_EQ(grid->EndDefine(), 1) << LatestError(grid->err);
    const int n = nx * ny * nz;
    std::vector<float> xyz(3 * static_cast<size_t>(n));
    // Coordinates are interleaved as x, y, z per point and equal the grid indices. With nx = 3 and
    // ny = 2, point 4 gets x = 4 % 3 = 1, y = 4 / 3 % 2 = 1 and z = 4 / 6 = 0.
    for (int p = 0; p < n; ++p) {
        xyz[3 * p] = static_cast<float>(p % nx);
        xyz[3 * p + 1] = static_cast<float>(p / nx % ny);
        xyz[3 * p + 2] = static_cast<float>(p / (nx * ny));
    }
    EXPECT_EQ(grid->SetXYZLocations(0, -9, 0, -9, 0, -9, xyz.data()), 1) << LatestError(grid->err);
    // One buffer serves all scalars and frames. It is refilled completely before each write, so no
    // value of the previous scalar is left in it.
    std::vector<float> values(static_cast<size_t>(n));
    for (int f = 0; f < frames; ++f) {
        EXPECT_EQ(grid->StartFrameWrite(f), 1) << LatestError(grid->err);
        EXPECT_EQ(grid->SetTimeStamp(3600.0 * f), 1);
        for (const TestScalar& scalar : scalars) {
            for (int p = 0; p < n; ++p)
                values[static_cast<size_t>(p)] = scalar.value(f, p);
            EXPECT_EQ(
                grid->WriteScalarArray(scalar.name.c_str(), 0, -9, 0, -9, 0, -9, values.data()), 1)
                << LatestError(grid->err);
        }
        EXPECT_EQ(grid->EndCurrentFrame(), 1) << LatestError(grid->err);
    }
    // The path is asked of the data set while it is still open, and may differ from the argument.
    // Tests must open the returned path, not the one they passed in.
    char header[TXDataSet::DirectorySize + TXDataSet::FileNameSize] = {};
    set.GetFullCurrentPath(header);
    return NativePath(header);
}

// Writes a data file with one discrete scheme "Points" of n fixed points.
inline std::string WritePoints(const std::string& path, int n, int frames,
                               const std::vector<TestScalar>& scalars) {
    TXDataSet set(path.c_str(), nullptr, "Test", 1);
    char file[16] = "Points";
    TXScheme* points = set.CreateDiscrete("Points", file, "Test", n, "test", "test");
    EXPECT_NE(points, nullptr) << LatestError(set.err);
    if (points == nullptr)
        return "";
    EXPECT_EQ(points->ConfigureLocations(0, 1, "meters"), 1) << LatestError(points->err);
    for (const TestScalar& scalar : scalars)
        EXPECT_GE(points->DefineScalar(scalar.name.c_str(), nullptr, "u", nullptr, 1), 0)
            << LatestError(points->err);
    EXPECT_EQ(points->EndDefine(), 1) << LatestError(points->err);
    // Writing by a range of point ids goes through the discrete type, not the general scheme
    // pointer. These ranges include both ends, hence 0 to n - 1.
    auto* discrete = dynamic_cast<TXDiscrete*>(points);
    // y and z are copied from x while it is still all zeros, so they stay zero. Only x is filled
    // below, which puts the points on a line at 0, 1, 2 and so on.
    std::vector<float> x(static_cast<size_t>(n)), y(x), z(x);
    for (int p = 0; p < n; ++p)
        x[static_cast<size_t>(p)] = static_cast<float>(p);
    EXPECT_EQ(discrete->SetXYZLocations(0, n - 1, x.data(), y.data(), z.data()), 1)
        << LatestError(points->err);
    std::vector<float> values(static_cast<size_t>(n));
    for (int f = 0; f < frames; ++f) {
        EXPECT_EQ(points->StartFrameWrite(f), 1) << LatestError(points->err);
        // Frames lie 60 apart here and in WriteMesh, against 3600 in WriteGrid.
        points->SetTimeStamp(60.0 * f);
        for (const TestScalar& scalar : scalars) {
            for (int p = 0; p < n; ++p)
                values[static_cast<size_t>(p)] = scalar.value(f, p);
            EXPECT_EQ(discrete->WriteScalarArray(scalar.name.c_str(), 0, n - 1, values.data()), 1)
                << LatestError(points->err);
        }
        EXPECT_EQ(points->EndCurrentFrame(), 1) << LatestError(points->err);
    }
    char header[TXDataSet::DirectorySize + TXDataSet::FileNameSize] = {};
    set.GetFullCurrentPath(header);
    return NativePath(header);
}

// Writes a data file with one layered mesh "Mesh" of `nodes` nodes per layer
// in `layers` layers, its triangles fixed.
inline std::string WriteMesh(const std::string& path, int nodes, int layers, int frames,
                             const std::vector<TestScalar>& scalars) {
    TXDataSet set(path.c_str(), nullptr, "Test", 1);
    char file[16] = "Mesh";
    // The cast gives null both when creation fails and when the scheme is of another type, so the
    // one check below covers both.
    auto* mesh = dynamic_cast<txTIN_c*>(set.CreateTIN("Mesh", file, "Test", "test", "test"));
    EXPECT_NE(mesh, nullptr) << LatestError(set.err);
    if (mesh == nullptr)
        return "";
    // Each triangle joins three consecutive nodes, so a layer needs at least 3 nodes. Four nodes
    // give the two triangles (0, 1, 2) and (1, 2, 3).
    const int triangles = nodes - 2;
    EXPECT_GE(mesh->ConfigureTIN(0, nodes, triangles, layers), 0) << LatestError(mesh->err);
    EXPECT_EQ(mesh->ConfigureLocations(0, 1, "meters"), 1) << LatestError(mesh->err);
    for (const TestScalar& scalar : scalars)
        EXPECT_GE(mesh->DefineScalar(scalar.name.c_str(), nullptr, "u", nullptr, 1), 0)
            << LatestError(mesh->err);
    EXPECT_EQ(mesh->EndDefine(), 1) << LatestError(mesh->err);
    std::vector<float> x(static_cast<size_t>(nodes)), y(x);
    // y alternates between 0 and 1, so three consecutive nodes never lie on one line and no
    // triangle is flat.
    for (int n = 0; n < nodes; ++n) {
        x[static_cast<size_t>(n)] = static_cast<float>(n);
        y[static_cast<size_t>(n)] = static_cast<float>(n % 2);
    }
    const int points = nodes * layers;
    std::vector<float> z(static_cast<size_t>(points));
    // Points run through a whole layer before the next begins, and z falls by 1 per layer. With 4
    // nodes, point 9 is node 1 of layer 2 and gets z = -2.
    for (int p = 0; p < points; ++p)
        z[static_cast<size_t>(p)] = -static_cast<float>(p / nodes);
    EXPECT_EQ(mesh->SetXYLocations(0, nodes - 1, x.data(), y.data()), 1) << LatestError(mesh->err);
    EXPECT_EQ(mesh->SetZLocations(0, points - 1, z.data()), 1) << LatestError(mesh->err);
    // Corner ids are zero-based and refer to nodes of one layer; the same triangles serve all
    // layers.
    std::vector<int32_t> corners;
    for (int t = 0; t < triangles; ++t)
        corners.insert(corners.end(), {t, t + 1, t + 2});
    EXPECT_EQ(mesh->WriteTINNodeIDs(0, triangles - 1, corners.data()), 1) << LatestError(mesh->err);
    std::vector<float> values(static_cast<size_t>(points));
    for (int f = 0; f < frames; ++f) {
        // The size of the coming frame is announced anew in each pass, before that frame is
        // started.
        EXPECT_EQ(mesh->SetNextFrameSize(nodes, triangles, -1), 1) << LatestError(mesh->err);
        EXPECT_EQ(mesh->StartFrameWrite(-1), 1) << LatestError(mesh->err);
        mesh->SetTimeStamp(60.0 * f);
        for (const TestScalar& scalar : scalars) {
            for (int p = 0; p < points; ++p)
                values[static_cast<size_t>(p)] = scalar.value(f, p);
            // The values cover all layers in one call, with node i of layer k at i + nodes * k.
            EXPECT_EQ(mesh->WriteScalarArray(scalar.name.c_str(), 0, points - 1, values.data()), 1)
                << LatestError(mesh->err);
        }
        EXPECT_EQ(mesh->EndCurrentFrame(), 1) << LatestError(mesh->err);
    }
    char header[TXDataSet::DirectorySize + TXDataSet::FileNameSize] = {};
    set.GetFullCurrentPath(header);
    return NativePath(header);
}

// Helpers of the Python checks: frames of a variable from a scheme's data
// files, base values as the calculator reads them, and exact comparison.
inline constexpr const char* PythonPrelude = R"(
import glob, sys
import numpy as np
import netCDF4 as nc

def frames(base, name):
    files = [f for f in glob.glob(base + '.*') if f.rsplit('.', 1)[1].isdigit()]
    files.sort(key=lambda f: int(f.rsplit('.', 1)[1]))
    parts = []
    for f in files:
        d = nc.Dataset(f)
        d.set_auto_mask(False)
        if name in d.variables:
            parts.append(np.array(d.variables[name][:]))
        d.close()
    return np.concatenate(parts)

def usable(x):
    y = x.astype(np.float64)
    y[~(np.abs(y) < 9.95e36)] = np.nan
    return y

def check(name, got, want):
    # A result at or beyond the limit of valid data is written as missing.
    want = usable(want).astype(np.float32)
    if got.shape != want.shape:
        print(name, 'shape', got.shape, 'instead of', want.shape)
        return False
    if not np.array_equal(got, want, equal_nan=True):
        bad = np.argwhere(~((got == want) | (np.isnan(got) & np.isnan(want))))
        i = tuple(bad[0])
        print(name, len(bad), 'values differ, first at', i, got[i], 'instead of', want[i])
        return False
    return True
)";

// Messages the calculator would have shown, caught instead of printed.
struct CaughtMessage {
    std::string caption;
    std::string text;
};
// The list is created at first use. Because the function is inline, every source file that
// includes this header gets the same list.
inline std::vector<CaughtMessage>& CaughtMessages() {
    static std::vector<CaughtMessage> messages;
    return messages;
}
// The caption is copied into a string, so an entry does not depend on the sender's pointer after
// the call.
inline void CatchMessage(const char* caption, const std::string& text) {
    CaughtMessages().push_back({caption, text});
}

// The calculator's process state for one test: a scratch folder, caught
// messages, no definitions and no base data set before and after.
class CalculatorTest : public ::testing::Test {
protected:
    // The sink is replaced before the definitions are cleared, so a message from that step is
    // already caught. A derived fixture must call this before it opens data.
    void SetUp() override {
        CaughtMessages().clear();
        previousSink_ = SetMessageSink(CatchMessage);
        ClearDefinitions();
    }
    // The calculator's pointer to the base data set is dropped before the object is destroyed, so
    // it never refers to a dead one. The sink is restored last, so messages sent during the
    // cleanup still land in the list.
    void TearDown() override {
        ClearDefinitions();
        CurrentProgram.clear();
        SetBaseDataSet(nullptr);
        SetStatusWindow(nullptr);
        base_.reset();
        SetMessageSink(previousSink_);
    }

    // Opens a base data set and makes it the run's one.
    BaseDataSet_c& OpenBase(const std::string& path, int scheme = 0) {
        // A second call destroys the data set of the first, so references to it or to its scalars
        // must not be used afterwards. A failed open is recorded as a test failure, but the object
        // is installed and returned all the same.
        base_ = std::make_unique<BaseDataSet_c>(path, scheme);
        EXPECT_TRUE(base_->IsOpen());
        SetBaseDataSet(base_.get());
        return *base_;
    }

    // The captions of the messages caught so far, one per line.
    static std::string Captions() {
        // Each line holds caption, colon and text, so the result can be printed as it is when a
        // check fails.
        std::string all;
        for (const CaughtMessage& message : CaughtMessages())
            all += message.caption + ": " + message.text + "\n";
        return all;
    }

    // Names of the files in the scratch folder that begin with the prefix,
    // sorted.
    std::vector<std::string> FilesNamed(const std::string& prefix) const {
        std::vector<std::string> names;
        // Directory order is unspecified, which is why the names are sorted afterwards. The sort
        // goes by character, so "a.10" comes before "a.2".
        for (const auto& entry : std::filesystem::directory_iterator(scratch_.path())) {
            const std::string name = entry.path().filename().string();
            // Searching backwards from position 0 can match only at the start of the name. An
            // empty prefix matches every name.
            if (name.rfind(prefix, 0) == 0)
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Members are destroyed in reverse order, so the scratch folder outlives the base data set
    // that may hold files in it open.
    quor_test::ScratchDir scratch_;
    std::unique_ptr<BaseDataSet_c> base_;
    MessageSink previousSink_ = nullptr;
};

} // namespace derived_test
