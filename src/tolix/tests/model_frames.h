#pragma once

// A model as an outside program writes one: a grid through the C entry points, two scalars whose
// values and a time per frame it can check exactly, and the checks of what a reader of the data
// file finds published: the library's own reads and the header as Python's netCDF4 reads it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/test_support.h"
#include "tolix/handle_tables.h"
#include "tolix/scheme.h"
#include "tolix/tolixc.h"

namespace model_frames {

// A grid large enough that netCDF writes a scalar's values into the file as they are given, not
// only when the file is synced; and one so small that a frame waits whole in netCDF's buffer.
struct GridSize {
    int32_t nx;
    int32_t ny;
    int Points() const { return nx * ny; }
};
inline constexpr GridSize kLargeGrid{160, 128};
inline constexpr GridSize kSmallGrid{8, 8};
inline const char* const kScalars[2] = {"Temperature", "Pressure"};

// The value of scalar `s` at a point of a frame; every one is a float exactly.
inline float Value(int s, int frame, int point) {
    return 1000.0f * static_cast<float>(s) + 10.0f * static_cast<float>(frame) +
           0.25f * static_cast<float>(point % 64);
}
inline std::vector<float> Values(int s, int frame, GridSize size = kLargeGrid) {
    std::vector<float> values(static_cast<size_t>(size.Points()));
    for (int p = 0; p < size.Points(); ++p)
        values[static_cast<size_t>(p)] = Value(s, frame, p);
    return values;
}
inline double Time(int frame) {
    return 3600.0 * (frame + 1);
}

inline std::string Error() {
    return mGetError();
}

struct Model {
    int set = -1;
    int grid = -1;
    GridSize size = kLargeGrid;
    // Whether the grid also has "Depth", a scalar that does not vary in time.
    bool withDepth = false;
    std::string header;
    // The grid's data files without their numbers (`name`.1.1 ...): beside the header unless
    // Create is given a place for them.
    std::string dataFiles;

    // Creates the data file `name` (its header `name`.TLX, its grid's data files `name`.1.1,
    // `name`.1.2...) and the grid "Weather", and ends the grid's definitions; a maximum file
    // size above 0 (KB) breaks the frames over data files.
    void Create(const std::string& name, float maxFileKB = 0.0f, GridSize gridSize = kLargeGrid,
                const std::string& files = "") {
        size = gridSize;
        header = name + ".TLX";
        dataFiles = files.empty() ? name : files;
        ASSERT_EQ(mCreateDataFile(name.c_str(), "Test Lab", 1, &set), 1) << Error();
        ASSERT_EQ(mCreateGrid2(set, "Weather", files.empty() ? nullptr : files.c_str(),
                               "Atmosphere", size.nx, size.ny, 1, "Test source", "Test model",
                               &grid),
                  1)
            << Error();
        ASSERT_EQ(mSetTimeBase(grid, "seconds", 2024, 6, 1, 0, 0, 0.0, 0, 0), 1) << Error();
        ASSERT_EQ(mConfigureLocations(grid, 0, 1, "meters"), 1) << Error();
        for (const char* scalar : kScalars)
            ASSERT_GE(mDefineScalar(grid, scalar, scalar, "K", "", 1), 0) << Error();
        if (withDepth) {
            ASSERT_GE(mDefineScalar(grid, "Depth", "Depth", "m", "", 0), 0) << Error();
        }
        if (maxFileKB > 0.0f) {
            ASSERT_EQ(mSetMaxFileSize(grid, maxFileKB), 1) << Error();
        }
        ASSERT_EQ(mEndDefineMode(grid), 1) << Error();
    }

    // Writes scalar `s` of a frame into the open frame; 1 or -1.
    int WriteScalar(int s, int frame) const {
        return mWriteScalarArray(grid, kScalars[s], 0, size.nx - 1, 0, size.ny - 1, 0, 0,
                                 Values(s, frame, size).data());
    }

    // Writes the values of a frame, from scalar `from` on, into the open frame: the entry point
    // that failed, or empty.
    std::string WriteValues(int frame, int from = 0) const {
        for (int s = from; s < 2; ++s)
            if (WriteScalar(s, frame) != 1)
                return "mWriteScalarArray";
        return "";
    }

    // Starts the next frame and writes it whole as a model does, stopping at the first entry
    // point that fails: its name, or empty.
    std::string WriteFrame(int frame) const {
        if (mStartFrameW(grid) != 1)
            return "mStartFrameW";
        if (const std::string failed = WriteValues(frame); !failed.empty())
            return failed;
        if (mSetTimeStamp(grid, Time(frame)) != 1)
            return "mSetTimeStamp";
        if (mEndCurrentFrameW(grid) != 1)
            return "mEndCurrentFrameW";
        return "";
    }

    // The scheme object behind the identifier, for what the entry points do not reach.
    TXScheme* Scheme() const {
        return static_cast<TXScheme*>(TXSchemeHandles().slots[static_cast<size_t>(grid)]);
    }

    void Close() {
        if (grid >= 0) {
            EXPECT_EQ(mCloseScheme(grid), 1) << Error();
        }
        if (set >= 0) {
            EXPECT_EQ(mCloseDataFile(set), 1) << Error();
        }
        grid = set = -1;
    }
};

// What Python's netCDF4 finds of the values of the first `frames` frames: each read from the
// data file and the record where the header places it, and compared with the values the model
// gave it (those of frame `valuesOf[f]`, or of frame f itself where none is given).
// The frames a reader that opens the model's data file now is given; -1 where it cannot open it.
inline int ReaderFrames(const Model& model) {
    int set = -1, grid = -1;
    if (mOpenDataFile(model.header.c_str(), 0, &set) != 1 ||
        mOpenScheme(set, "Weather", &grid) != 1)
        return -1;
    const int frames = mGetNumFrames(grid);
    mCloseScheme(grid);
    mCloseDataFile(set);
    return frames;
}

inline void ExpectValuesThroughNetCDF4(const Model& model, int frames,
                                       const std::vector<int>& valuesOf = {}) {
    std::string sources;
    for (int f = 0; f < frames; ++f)
        sources += (f > 0 ? "," : "") + std::to_string(static_cast<size_t>(f) < valuesOf.size()
                                                           ? valuesOf[static_cast<size_t>(f)]
                                                           : f);
    const std::string script = R"(
import sys, netCDF4, numpy
header, files, nx, ny, sources = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
sources = [int(s) for s in sources.split(',') if s]
h = netCDF4.Dataset(header)
numbers = h.variables['Scheme-0--FileNo'][:len(sources)]
records = h.variables['Scheme-0--InternalFrameNo'][:len(sources)]
points = numpy.arange(nx * ny) % 64
wrong = []
for f, source in enumerate(sources):
    d = netCDF4.Dataset('%s.1.%d' % (files, int(numbers[f]) + 1))
    d.set_auto_mask(False)
    for s, name in enumerate(('Temperature', 'Pressure')):
        got = numpy.asarray(d.variables[name][int(records[f])]).ravel()
        want = (1000 * s + 10 * source + 0.25 * points).astype(numpy.float32)
        if not numpy.array_equal(got, want):
            wrong.append('frame %d %s: %d of %d values differ' % (f, name, int((got != want).sum()), got.size))
    d.close()
print('\n'.join(wrong) if wrong else '%d frames exact' % len(sources))
)";
    const auto read = quor_test::runCommand(
        quor_test::python() + " - '" + model.header + "' '" + model.dataFiles + "' " +
        std::to_string(model.size.nx) + " " + std::to_string(model.size.ny) + " '" + sources +
        "' 2>&1 <<'END_OF_SCRIPT'\n" + script + "END_OF_SCRIPT\n");
    EXPECT_EQ(read.output, std::to_string(frames) + " frames exact\n");
}

// What a reader of the data file of `model` finds: `frames` frames, each with the time and the
// values the model gave it (those of frame `valuesOf[f]`, or of frame f itself where none is
// given), through the library and through Python's netCDF4.
inline void ExpectPublished(const Model& model, int frames, const std::vector<int>& valuesOf = {}) {
    auto source = [&](int f) {
        return static_cast<size_t>(f) < valuesOf.size() ? valuesOf[static_cast<size_t>(f)] : f;
    };
    int set = -1, grid = -1;
    ASSERT_EQ(mOpenDataFile(model.header.c_str(), 0, &set), 1) << Error();
    ASSERT_EQ(mOpenScheme(set, "Weather", &grid), 1) << Error();
    EXPECT_EQ(mGetNumFrames(grid), frames);
    std::vector<float> got(static_cast<size_t>(model.size.Points()));
    for (int f = 0; f < frames && f < mGetNumFrames(grid); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        ASSERT_EQ(mSetReadFrame(grid, f), 1) << Error();
        double time = 0.0;
        EXPECT_EQ(mGetTimeStampF(grid, f, &time), 1) << Error();
        EXPECT_EQ(time, Time(f));
        for (int s = 0; s < 2; ++s) {
            ASSERT_EQ(mGetScalar(grid, kScalars[s], 0, model.size.nx - 1, 0, model.size.ny - 1, 0,
                                 0, got.data()),
                      1)
                << Error();
            EXPECT_EQ(got, Values(s, source(f), model.size)) << kScalars[s];
        }
    }
    EXPECT_EQ(mCloseScheme(grid), 1);
    EXPECT_EQ(mCloseDataFile(set), 1);

    // The header and the base data file as an outside reader sees them: the counts readers
    // follow and a time for every frame they count.
    const std::string& header = model.header;
    const std::string base = model.dataFiles + ".1.1";
    const auto read =
        quor_test::runCommand(quor_test::python() +
                              " -c \"import netCDF4\n"
                              "h = netCDF4.Dataset('" +
                              header +
                              "')\n"
                              "b = netCDF4.Dataset('" +
                              base +
                              "')\n"
                              "n = int(h.variables['Scheme-0'].getncattr('TotalFrames'))\n"
                              "print(n, int(b.getncattr('FramesAvailable')), "
                              "[float(t) for t in h.variables['Scheme-0--TimeStamp'][:n]])\" 2>&1");
    std::string times;
    for (int f = 0; f < frames; ++f)
        times += (f > 0 ? ", " : "") + std::to_string(static_cast<int>(Time(f))) + ".0";
    EXPECT_EQ(read.output,
              std::to_string(frames) + " " + std::to_string(frames) + " [" + times + "]\n");
    ExpectValuesThroughNetCDF4(model, frames, valuesOf);
}

// What a reader of the data file of `model` finds in its max/min file: the extremes of the values
// of the frames whose values are those of frames `sources`, each scalar's over all its points and
// at each point, through the library and (unless `throughNetCDF4` is false) through Python's
// netCDF4.
inline void ExpectExtremes(const Model& model, const std::vector<int>& sources,
                           bool throughNetCDF4 = true) {
    ASSERT_FALSE(sources.empty());
    const auto [low, high] = std::minmax_element(sources.begin(), sources.end());
    const size_t n = static_cast<size_t>(model.size.Points());
    int set = -1, grid = -1;
    ASSERT_EQ(mOpenDataFile(model.header.c_str(), 0, &set), 1) << Error();
    ASSERT_EQ(mOpenScheme(set, "Weather", &grid), 1) << Error();
    std::string expected;
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(kScalars[s]);
        const std::vector<float> maxima = Values(s, *high, model.size);
        const std::vector<float> minima = Values(s, *low, model.size);
        float max = 0.0f, min = 0.0f;
        ASSERT_EQ(mGetScGlobalMaxMin(grid, kScalars[s], &max, &min), 1) << Error();
        EXPECT_EQ(max, *std::max_element(maxima.begin(), maxima.end()));
        EXPECT_EQ(min, *std::min_element(minima.begin(), minima.end()));
        std::vector<float> got(n);
        ASSERT_EQ(mGetScalarMax(grid, kScalars[s], 0, model.size.nx - 1, 0, model.size.ny - 1, 0, 0,
                                got.data()),
                  1)
            << Error();
        EXPECT_EQ(got, maxima);
        ASSERT_EQ(mGetScalarMin(grid, kScalars[s], 0, model.size.nx - 1, 0, model.size.ny - 1, 0, 0,
                                got.data()),
                  1)
            << Error();
        EXPECT_EQ(got, minima);
        expected += std::string(kScalars[s]) + " " + std::to_string(max) + " " +
                    std::to_string(min) + " True True\n";
    }
    EXPECT_EQ(mCloseScheme(grid), 1);
    EXPECT_EQ(mCloseDataFile(set), 1);
    if (!throughNetCDF4)
        return;
    const std::string script = R"(
import sys, netCDF4, numpy
path, nx, ny, high, low = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
d = netCDF4.Dataset(path)
d.set_auto_mask(False)
points = numpy.arange(nx * ny) % 64
for s, name in enumerate(('Temperature', 'Pressure')):
    records = [numpy.asarray(d.variables[name + which][:]).ravel() for which in ('-max', '-min')]
    want = [(1000 * s + 10 * frame + 0.25 * points).astype(numpy.float32) for frame in (high, low)]
    print(name, '%f' % d.getncattr('Global-%s-max' % name), '%f' % d.getncattr('Global-%s-min' % name),
          numpy.array_equal(records[0], want[0]), numpy.array_equal(records[1], want[1]))
)";
    const auto read =
        quor_test::runCommand(quor_test::python() + " - '" + model.dataFiles + ".1.MXM' " +
                              std::to_string(model.size.nx) + " " + std::to_string(model.size.ny) +
                              " " + std::to_string(*high) + " " + std::to_string(*low) +
                              " 2>&1 <<'END_OF_SCRIPT'\n" + script + "END_OF_SCRIPT\n");
    EXPECT_EQ(read.output, expected);
}

} // namespace model_frames
