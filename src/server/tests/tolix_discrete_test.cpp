/*
 * Writes small station, plume and gauge schemes to disk, loads them as a server data file would be
 * loaded, and compares what the discrete data sets return with the formulas that produced the
 * data. Most tests go through LoadStations, which can also patch the written files with Python
 * between writing and loading. Reads come in pairs, a Get for a frame followed by the Release for
 * the same frame. Two lists record side effects: the point sets requested during a load, and the
 * boxes that widened the global bounds.
 */
#include "tolix_fixture.h"

#include "server/coordinate_systems.h"
#include "server/data_variables.h"
#include "server/server_errors.h"

#include "ssclib/nanq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace adapter_test;

// Replaces the service that makes point sets with a recorder, so a test can see what a load asked
// for without building any model object.
class TolixDiscreteTest : public AdapterTest {
protected:
    void SetUp() override {
        AdapterTest::SetUp();
        // The list is static and outlives each test, so entries of an earlier load would otherwise
        // be counted here.
        pointSets().clear();
        // Has to be in place before a load, because the load itself calls it. The lambda captures
        // nothing and reaches the list through the static pointSets().
        ModelServices().createPointSet = [](const CreateObjectCmd& record,
                                            int particles) -> AnalObject_c* {
            pointSets().push_back({record.name, particles});
            // No object is made; the load still has to succeed with a null result, as every test
            // here relies on it.
            return nullptr;
        };
    }

    struct PointSet {
        std::string name;
        int particles;
    };
    static std::vector<PointSet>& pointSets() {
        static std::vector<PointSet> made;
        return made;
    }

    // Writes the stations and the plume; `patch` (Python) may change the
    // stations' base file before the load.
    TolixDataFile* LoadStations(const std::string& patch = "") {
        writer_ = std::make_unique<TolixWriter>(DataPath("Model"));
        TXDiscrete* stations = writer_->Stations("Stations", "Surface");
        writer_->Plume("Plume", "Surface");
        // The patch below drops the last character of this path and matches any digit in its
        // place, so a base ending in 1 also finds its siblings ending in 0 to 9. Files without an
        // Element-Tags variable are opened but left unchanged.
        const std::string base = stations ? writer_->BaseFile(stations) : "";
        // The writer has to be closed before Python opens the same files for change and before the
        // load reads them.
        writer_->Close();
        // Every data file of the scheme may carry the static element tables.
        if (!patch.empty())
            RunPython("import glob, netCDF4\nfor name in glob.glob('" +
                      base.substr(0, base.size() - 1) +
                      "[0-9]'):\n    nc = netCDF4.Dataset(name, 'a')\n    if 'Element-Tags' in "
                      "nc.variables:\n" +
                      Indented(patch) + "    nc.close()\n");
        return LoadTolix(writer_->Header());
    }

    // Shifts the patch by eight spaces, the depth of the `if` body inside the `for` loop of the
    // script. "a\nb" becomes two lines, each starting with eight spaces, and the added newline
    // keeps the following nc.close() on its own line.
    static std::string Indented(const std::string& lines) {
        std::string out = "        ";
        for (char c : lines) {
            out += c;
            if (c == '\n')
                out += "        ";
        }
        return out + "\n";
    }

    std::unique_ptr<TolixWriter> writer_;
};

TEST_F(TolixDiscreteTest, PointsWhoseCountChangesByFrameAreReadFrameByFrame) {
    ASSERT_NE(LoadStations(), nullptr);
    // The load's clip planes asked for the bounds, which read frame 0: only
    // the reads below are counted.
    boxes().clear();
    auto* stations = FindSet<TolixDiscrete>("Stations");
    ASSERT_NE(stations, nullptr);
    Coord_c* coord = stations->GetCoordSystem();
    ASSERT_NE(coord, nullptr);
    const int level = stations->FindScalarIndex("Level");
    // The last frame has the most points, so its count is the maximum over all frames.
    EXPECT_EQ(stations->GetMaxPoints(), StationCount(kFrames - 1));
    // What loading read is not counted.
    boxes().clear();
    // Read the last frame first: no buffer is sized from another frame.
    for (int f = kFrames - 1; f >= 0; --f) {
        SCOPED_TRACE(f);
        const int n = StationCount(f);
        EXPECT_EQ(stations->GetNumPoints(0, f), n);
        int count = 0;
        float* xyz = stations->GetLocations(0, f, count);
        ASSERT_EQ(count, n);
        ASSERT_NE(xyz, nullptr);
        for (int p = 0; p < n; ++p) {
            // Locations are returned in cube coordinates, not as stored, so the expected point
            // goes through the data set's own coordinate system before the comparison.
            double cx = 0, cy = 0, cz = 0;
            coord->DataToCube(StationCoord(f, p, 0), StationCoord(f, p, 1), StationCoord(f, p, 2),
                              cx, cy, cz);
            EXPECT_FLOAT_EQ(xyz[3 * p], static_cast<float>(cx));
            EXPECT_FLOAT_EQ(xyz[3 * p + 1], static_cast<float>(cy));
            EXPECT_FLOAT_EQ(xyz[3 * p + 2], static_cast<float>(cz));
        }
        stations->ReleaseLocations(0, f);
        float* values = stations->GetScalarData(level, f);
        ASSERT_NE(values, nullptr);
        for (int p = 0; p < n; ++p)
            EXPECT_EQ(values[p], Level(f, p));
        stations->ReleaseScalarData(level, f);
    }
    // A scalar of the lines holds one value per line; the points beyond have
    // none.
    const int flow = stations->FindScalarIndex("Flow");
    float* lineValues = stations->GetScalarData(flow, 1);
    for (int l = 0; l < kLines; ++l)
        EXPECT_EQ(lineValues[l], static_cast<float>(l) - 0.5f);
    EXPECT_TRUE(std::isnan(lineValues[kLines]));
    stations->ReleaseScalarData(flow, 1);

    // The bounds cover every point read, and each new frame widened the
    // global bounds with its data extent.
    float xmax = 0, xmin = 0, ymax = 0, ymin = 0, zmax = 0, zmin = 0;
    stations->GetBounds(xmax, xmin, ymax, ymin, zmax, zmin);
    double cx = 0, cy = 0, cz = 0;
    // Point 5 of frame 2 has the largest x of all stations, so it alone sets xmax.
    coord->DataToCube(StationCoord(2, 5, 0), StationCoord(2, 5, 1), StationCoord(2, 5, 2), cx, cy,
                      cz);
    EXPECT_FLOAT_EQ(xmax, static_cast<float>(cx));
    // Frames 2 and 1 were read here; frame 0 may have been read by the load.
    ASSERT_GE(boxes().size(), 2u);
    // More than three boxes would mean that some frame widened the global bounds twice, for
    // instance once for its locations and again for GetBounds.
    ASSERT_LE(boxes().size(), 3u);
    // The first box belongs to frame 2, where the loop above began. Its limits are in data
    // coordinates, unlike those of GetBounds, so they are compared with the stored values
    // directly.
    EXPECT_EQ(boxes()[0].xmax, StationCoord(2, 5, 0));
    EXPECT_EQ(boxes()[0].xmin, StationCoord(2, 0, 0));
    EXPECT_EQ(boxes()[0].geographic, 0);
}

TEST_F(TolixDiscreteTest, LinesAndTagsOfAFrame) {
    ASSERT_NE(LoadStations(), nullptr);
    auto* stations = FindSet<TolixDiscrete>("Stations");
    ASSERT_NE(stations, nullptr);
    EXPECT_EQ(stations->LinesExist(), 1);
    EXPECT_EQ(stations->LinesVary(), 0);
    EXPECT_EQ(stations->TagsExist(), 1);
    EXPECT_EQ(stations->TagsVary(), 1);
    // The longest tag counts its terminator.
    EXPECT_EQ(stations->LongestTag(), kTagLength + 1);

    DataLineRecord* lines = stations->GetLineData(2);
    ASSERT_NE(lines, nullptr);
    ASSERT_EQ(lines->count, kLines);
    for (int l = 0; l < kLines; ++l) {
        EXPECT_EQ(lines->firstNodes[l], LineNodes()[2 * l]);
        EXPECT_EQ(lines->secondNodes[l], LineNodes()[2 * l + 1]);
    }
    stations->ReleaseLineData(2);
    // Lines that do not vary are one record for every frame.
    EXPECT_EQ(stations->GetLineData(0), lines);
    stations->ReleaseLineData(0);

    for (int f = 0; f < kFrames; ++f) {
        DataTagRecord* tags = stations->GetTagData(f);
        ASSERT_NE(tags, nullptr);
        ASSERT_EQ(tags->count, kTags);
        ASSERT_EQ(tags->width, kTagLength + 1);
        for (int t = 0; t < kTags; ++t) {
            EXPECT_EQ(tags->nodeIds[t], TagNodes()[t]);
            // The texts lie in one block, width characters apart, so tag 1 starts at texts +
            // width. The bounded length keeps a text that fills its cell from running into the
            // next one.
            EXPECT_EQ(std::string(tags->texts + t * tags->width,
                                  strnlen(tags->texts + t * tags->width, tags->width)),
                      TagText(f, t));
        }
        stations->ReleaseTagData(f);
    }
    // The plume has neither: nothing is read or cached.
    auto* plume = FindSet<TolixDiscrete>("Plume");
    ASSERT_NE(plume, nullptr);
    EXPECT_EQ(plume->GetLineData(0), nullptr);
    EXPECT_EQ(plume->GetTagData(0), nullptr);
}

TEST_F(TolixDiscreteTest, LinesAndTagsNamingPointsOutsideTheFrameAreLeftOut) {
    // One line joins point 9 of frames that have 4 to 6 points; one tag names
    // point -3.
    ASSERT_NE(LoadStations("nc['Element-Lines'][1, 1] = 9\nnc['Element-Tags'][0, 0] = -3"),
              nullptr);
    auto* stations = FindSet<TolixDiscrete>("Stations");
    ASSERT_NE(stations, nullptr);
    // Drops the messages of the load, so that the two texts counted at the end come from the reads
    // below.
    BackMessages();
    DataLineRecord* lines = stations->GetLineData(0);
    ASSERT_NE(lines, nullptr);
    ASSERT_EQ(lines->count, kLines - 1);
    EXPECT_EQ(lines->firstNodes[1], LineNodes()[4]);
    EXPECT_EQ(lines->secondNodes[1], LineNodes()[5]);
    stations->ReleaseLineData(0);
    DataTagRecord* tags = stations->GetTagData(1);
    ASSERT_NE(tags, nullptr);
    ASSERT_EQ(tags->count, kTags - 1);
    EXPECT_EQ(tags->nodeIds[0], TagNodes()[1]);
    // The text has to move together with its node: tag 1 is now in slot 0, and its text with it.
    EXPECT_EQ(std::string(tags->texts, strnlen(tags->texts, tags->width)), TagText(1, 1));
    stations->ReleaseTagData(1);
    const std::vector<std::string> texts = Texts(BackMessages());
    // One message for each read that left something out, in the order of the reads, rather than
    // one for each line or tag.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("1 of 3 lines of data set 'Stations' in frame 0"), std::string::npos)
        << texts[0];
    EXPECT_NE(texts[1].find("1 of 2 tags of data set 'Stations' in frame 1"), std::string::npos)
        << texts[1];
}

// Station 1's x location, in every frame, set to what is no coordinate (the value in Python).
class MissingStationTest : public TolixDiscreteTest,
                           public ::testing::WithParamInterface<const char*> {};

TEST_P(MissingStationTest, APointWhoseLocationIsMissingHasMissingValues) {
    // Automatic masking is turned off so that Python handles the raw numbers and writes the whole
    // array back as it is. Column 1 is station 1 in every frame.
    ASSERT_NE(LoadStations(std::string("x = nc['X-Loc']\nx.set_auto_maskandscale(False)\n"
                                       "v = x[:]\nv[:, 1] = ") +
                           GetParam() + "\nx[:] = v"),
              nullptr);
    auto* stations = FindSet<TolixDiscrete>("Stations");
    ASSERT_NE(stations, nullptr);
    const int level = stations->FindScalarIndex("Level");
    const int flow = stations->FindScalarIndex("Flow");
    for (int f = 0; f < kFrames; ++f) {
        SCOPED_TRACE(f);
        int count = 0;
        const float* xyz = stations->GetLocations(0, f, count);
        ASSERT_EQ(count, StationCount(f));
        // Only x was overwritten, yet y and z have to be NaN as well: a point with one missing
        // coordinate has no location at all.
        EXPECT_TRUE(std::isnan(xyz[3]) && std::isnan(xyz[4]) && std::isnan(xyz[5]));
        stations->ReleaseLocations(0, f);
        const float* values = stations->GetScalarData(level, f);
        for (int p = 0; p < count; ++p) {
            // The stored level of station 1 is intact; it reads as missing only because the point
            // has no location. Its neighbours keep their values and their places.
            if (p == 1)
                EXPECT_TRUE(NANQ_c::IsMissing(values[p])) << values[p];
            else
                EXPECT_EQ(values[p], Level(f, p)) << p;
        }
        stations->ReleaseScalarData(level, f);
        // The lines' values are no points' values: line 1 keeps its value.
        const float* lineValues = stations->GetScalarData(flow, f);
        for (int l = 0; l < kLines; ++l)
            EXPECT_EQ(lineValues[l], static_cast<float>(l) - 0.5f * static_cast<float>(f)) << l;
        stations->ReleaseScalarData(flow, f);
    }
}

// The values are strings because each is pasted into the Python patch as an expression. They cover
// huge finite numbers of both signs and a NaN.
INSTANTIATE_TEST_SUITE_P(NoCoordinates, MissingStationTest,
                         ::testing::Values("9.96921e36", "1e30", "-1e20", "float('nan')"));

TEST_F(TolixDiscreteTest, ParticleSchemesAreDiscreteDataSetsWithParticlePointSets) {
    ASSERT_NE(LoadStations(), nullptr);
    // Both requests were made during the load, in the order the schemes were written.
    ASSERT_EQ(pointSets().size(), 2u);
    EXPECT_EQ(pointSets()[0].name, "Stations");
    EXPECT_EQ(pointSets()[0].particles, 0);
    EXPECT_EQ(pointSets()[1].name, "Plume");
    EXPECT_EQ(pointSets()[1].particles, 1);
    auto* plume = FindSet<TolixDiscrete>("Plume");
    ASSERT_NE(plume, nullptr);
    EXPECT_EQ(plume->GetKind(), DataSetKind::Discrete);
    EXPECT_EQ(DataDiscrete::Find(plume->GetId()), plume);
    // A particle scheme is registered as discrete data only, so looking up its id as particle data
    // has to throw.
    EXPECT_THROW(DataParticle::Find(plume->GetId()), ErrData_NoParticle);
    int count = 0;
    float* xyz = plume->GetLocations(0, 2, count);
    ASSERT_EQ(count, Particles(2));
    ASSERT_NE(xyz, nullptr);
    plume->ReleaseLocations(0, 2);
    const int age = plume->FindScalarIndex("Age");
    float* ages = plume->GetScalarData(age, 2);
    // Ages in frame 2 start at 120 and rise by one per particle, so particle 1 reads 121.
    for (int p = 0; p < Particles(2); ++p)
        EXPECT_EQ(ages[p], static_cast<float>(2 * 60 + p));
    plume->ReleaseScalarData(age, 2);
}

TEST_F(TolixDiscreteTest, PointsThatStayAreReadOnceWithTheirExtremes) {
    writer_ = std::make_unique<TolixWriter>(DataPath("Model"));
    writer_->Gauges("Gauges", "Surface");
    writer_->Close();
    ASSERT_NE(LoadTolix(writer_->Header()), nullptr);
    auto* gauges = FindSet<TolixDiscrete>("Gauges");
    ASSERT_NE(gauges, nullptr);
    EXPECT_EQ(gauges->LocationsVary(), 0);
    int count = 0;
    float* first = gauges->GetLocations(0, 0, count);
    gauges->ReleaseLocations(0, 0);
    for (int f = 0; f < kFrames; ++f) {
        EXPECT_EQ(gauges->GetNumPoints(0, f), kGauges);
        // The same pointer for every frame shows that one buffer serves them all, even after it
        // was released.
        EXPECT_EQ(gauges->GetLocations(0, f, count), first);
        EXPECT_EQ(count, kGauges);
        gauges->ReleaseLocations(0, f);
    }
    // Read once: the global bounds heard of one frame of the gauges.
    EXPECT_EQ(boxes().size(), 1u);

    const int level = gauges->FindScalarIndex("Level");
    float* max = nullptr;
    float* min = nullptr;
    gauges->GetScalarMaxMinFields(level, count, &max, &min);
    ASSERT_EQ(count, kGauges);
    ASSERT_NE(max, nullptr);
    ASSERT_NE(min, nullptr);
    for (int p = 0; p < kGauges; ++p) {
        // The starting values must lie below and above the levels of each gauge; otherwise one of
        // them would itself be taken for the extreme.
        float high = -1, low = 99;
        for (int f = 0; f < kFrames; ++f) {
            high = std::max(high, GaugeLevel(f, p));
            low = std::min(low, GaugeLevel(f, p));
        }
        EXPECT_EQ(max[p], high) << p;
        EXPECT_EQ(min[p], low) << p;
    }
    gauges->ReleaseScalarMaxMinFields(level);
    // Asked again, the fields are those held.
    float* again = nullptr;
    // A caller that needs one field only may pass null for the other.
    gauges->GetScalarMaxMinFields(level, count, &again, nullptr);
    EXPECT_EQ(again, max);
    // The second request needs its own release, even though it returned the field already held.
    gauges->ReleaseScalarMaxMinFields(level);
}

} // namespace
