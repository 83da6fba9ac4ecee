/*
 * Writes a small model of stations, a plume and an estuary mesh, loads it through the server's
 * adapters and compares what they hand out with what Python's netCDF4 module reads from the same
 * files. Both sides become text of the same form and are compared as whole strings, so a missing
 * frame fails just as a wrong value does. The writer is closed before the model is loaded, and
 * each array taken from a data set is copied into text before it is released.
 */
#include "tolix_fixture.h"

#include "server/data_variables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

namespace {

using namespace adapter_test;

// What the adapters read of the discrete, particle and mesh schemes, beside
// what netCDF reads from the same files: each line "scheme variable frame
// values...", the frames of a scheme in the order of its data files.
class NetCDFReadsTest : public AdapterTest {
protected:
    // netCDF's reads of a variable of a scheme whose data files begin with
    // `stem`: one line per frame.
    std::string NetCDF(const std::string& label, const std::string& stem,
                       const std::string& variable) {
        // Files are ordered by the number after the last dot, so a name ending in .10 follows one
        // ending in .2; an ending that is not a number counts as -1 and is skipped. The frame
        // count runs on from file to file, as one file can hold several frames.
        return RunPython(R"(
import glob, netCDF4
def number(name):
    tail = name.rsplit('.', 1)[1]
    return int(tail) if tail.isdigit() else -1
frame = 0
for name in sorted(glob.glob(')" +
                         stem + R"(*'), key=number):
    if number(name) < 0:
        continue
    nc = netCDF4.Dataset(name)
    if ')" + variable + R"(' in nc.variables:
        data = nc[')" + variable +
                         R"('][:]
        for values in data:
            values = values.flatten()
            print(')" + label +
                         R"( %d ' % frame + ' '.join('%g' % v for v in values))
            frame += 1
)");
    }

    // A stream prints a float with six significant digits by default, the same form as Python's
    // %g, so the two texts can be compared character by character.
    static std::string Line(const std::string& label, int frame, const float* values, int n) {
        std::ostringstream out;
        out << label << " " << frame << " ";
        for (int p = 0; p < n; ++p)
            out << values[p] << (p + 1 < n ? " " : "\n");
        return out.str();
    }
};

TEST_F(NetCDFReadsTest, DiscreteParticleAndMeshValuesEqualNetCDFs) {
    TolixWriter writer(DataPath("Model"));
    TXDiscrete* stations = writer.Stations("Stations", "Surface");
    TXParticle* plume = writer.Plume("Plume", "Surface");
    txTIN_c* estuary = writer.Estuary("Estuary", "Surface");
    ASSERT_TRUE(stations && plume && estuary);
    // Without its last character the base file's name is the part that the star of the glob
    // pattern completes.
    auto stem = [&](TXScheme* scheme) {
        const std::string base = writer.BaseFile(scheme);
        return base.substr(0, base.size() - 1);
    };
    const std::string stationFiles = stem(stations), plumeFiles = stem(plume),
                      estuaryFiles = stem(estuary);
    writer.Close();
    ASSERT_NE(LoadTolix(writer.Header()), nullptr);

    struct Case {
        const char* set;
        const char* variable;
        std::string files;
    };
    const Case cases[] = {
        {"Stations", "Level", stationFiles},
        {"Stations", "Flow", stationFiles},
        {"Plume", "Age", plumeFiles},
        {"Estuary", "Salinity", estuaryFiles},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.set) + " " + c.variable);
        DataSet* set = FindSet<DataSet>(c.set);
        ASSERT_NE(set, nullptr);
        const int scalar = set->FindScalarIndex(c.variable);
        const std::string label = std::string(c.set) + " " + c.variable;
        const std::string theirs = NetCDF(label, c.files, c.variable);
        std::string ours;
        for (int f = 0; f < kFrames; ++f) {
            if (auto* discrete = dynamic_cast<TolixDiscrete*>(set)) {
                const float* values = discrete->GetScalarData(scalar, f);
                // Values of the lines: as many as there are lines.
                int n = discrete->GetNumPoints(0, f);
                // NaNs at the end are dropped: 3, 5, NaN, NaN gives n = 2. A NaN with a number
                // after it stays and is compared.
                while (n > 0 && std::isnan(values[n - 1]))
                    --n;
                ours += Line(label, f, values, n);
                discrete->ReleaseScalarData(scalar, f);
            } else if (auto* mesh = dynamic_cast<TolixTIN*>(set)) {
                DataContainXD_c* values = mesh->GetScalarData(scalar, f);
                ours += Line(label, f, values->Values(), static_cast<int>(values->Count()));
                mesh->ReleaseScalarData(scalar, f);
            }
        }
        // A set of neither type leaves our text empty, which fails here as soon as netCDF has
        // printed a frame.
        EXPECT_EQ(ours, theirs);
    }

    // The lines and tags as netCDF reads them from the stations' files.
    auto* discrete = FindSet<TolixDiscrete>("Stations");
    DataLineRecord* lines = discrete->GetLineData(0);
    std::ostringstream ourLines;
    for (int l = 0; l < lines->count; ++l)
        ourLines << lines->firstNodes[l] << " " << lines->secondNodes[l] << "\n";
    discrete->ReleaseLineData(0);
    DataTagRecord* tags = discrete->GetTagData(2);
    std::ostringstream ourTags;
    // Text t starts at t * width. One that fills its whole width has no terminator, hence strnlen
    // with the width as its limit.
    for (int t = 0; t < tags->count; ++t)
        ourTags << tags->nodeIds[t] << " "
                << std::string(tags->texts + t * tags->width,
                               strnlen(tags->texts + t * tags->width, tags->width))
                << "\n";
    discrete->ReleaseTagData(2);
    // Lines and node numbers come from the first file but the tag texts from record 0 of the last,
    // so frame 2 above has to be the first frame of that file.
    const std::string theirs = RunPython(R"(
import glob, netCDF4
names = sorted(n for n in glob.glob(')" + stationFiles +
                                         R"(*') if n.rsplit('.', 1)[1].isdigit())
nc = netCDF4.Dataset(names[0])
for a, b in nc['Element-Lines'][:]:
    print(a, b)
print('--')
last = netCDF4.Dataset(names[-1])
texts = netCDF4.chartostring(last['Tag-Strings'][0])
for node, text in zip(nc['Element-Tags'][:, 0], texts):
    print(node, text)
)");
    EXPECT_EQ(ourLines.str() + "--\n" + ourTags.str(), theirs);
}

} // namespace
