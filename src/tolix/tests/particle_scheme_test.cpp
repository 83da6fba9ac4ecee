// A particle scheme created through the data set: sources, source and
// particle-id variables in its base file and the source list of the header.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <string>

#include "scheme_fixture.h"
#include "tolix/variable.h"

namespace {

// Each test makes its scheme through this fixture: MakeScheme hands the lambda a writable file
// name, and CreateParticle builds the scheme in the fixture's dataSet. The result can be null, so
// the tests assert on it before using it.
struct ParticleScheme : SchemeFixture {
    TXParticle* MakeParticle(const char* name, int32_t points) {
        return MakeScheme<TXParticle>(name, [&](char* file) {
            return dataSet->CreateParticle(name, file, "Plume", points, "Test source",
                                           "Test model");
        });
    }
};

TEST_F(ParticleScheme, NewSchemeHasNoSources) {
    TXParticle* scheme = MakeParticle("Empty", 10);
    ASSERT_NE(scheme, nullptr);
    EXPECT_STREQ(scheme->GetType(), "Particle");
    EXPECT_EQ(scheme->GetNumSources(), 0);
    // Both start at -1, so reading back 0 proves that the call wrote them. GetParticleConfig
    // answers 1 even though neither kind of variable was configured.
    int ids = -1, sources = -1;
    ASSERT_EQ(scheme->GetParticleConfig(&ids, &sources), 1);
    EXPECT_EQ(ids, 0);
    EXPECT_EQ(sources, 0);
    short number = -1;
    // ConfigureParticles has to come before DefineSource. The source is otherwise refused with -1
    // and code 29, and the write calls below are refused for the same lack of configuration.
    EXPECT_EQ(scheme->DefineSource("stack", nullptr, nullptr, 0, 0, 0, 0, nullptr, &number), -1);
    EXPECT_EQ(latestMessage(scheme->err), "Must Configure Particles First");
    EXPECT_EQ(latestCode(scheme->err), 29);
    EXPECT_EQ(scheme->WriteSource(0, 1), -1);
    EXPECT_EQ(latestMessage(scheme->err), "No Sources in Scheme");
    EXPECT_EQ(scheme->WriteParticleID(0, 7), -1);
    EXPECT_EQ(latestMessage(scheme->err), "No ParticleIDs in Scheme");
    EXPECT_EQ(latestCode(scheme->err), 30);
    // The source list is written to the header only when the locations are configured, even for a
    // scheme without sources; SourcesNeedTheLocationsConfigured shows the opposite case.
    ASSERT_EQ(scheme->ConfigureLocations(1, 2, nullptr), 1) << latestMessage(scheme->err);
    // Both names are fetched before the reset, which destroys the data set they are read through.
    // The reset also closes the files before ncdump and Python open them.
    const std::string file = BaseFile(scheme);
    const std::string headerFile = path(dataSet->GetTxkaFileName());
    dataSet.reset();

    const std::string header = ncdumpHeader(file);
    // The searched text has no closing quote, so anything that follows "Particle" in the stored
    // attribute is accepted.
    EXPECT_NE(header.find(":SchemeType = \"Particle"), std::string::npos) << header;
    // The path is pasted between single quotes of the Python text, so it must not contain one
    // itself. A row that was never written reads as fill values, which netCDF4 masks; "filled
    // True" therefore means that no name was stored.
    const std::string output = runPython(R"(
import netCDF4
h = netCDF4.Dataset(')" + headerFile + R"(')
print('sources', int(h['Scheme-0'].NumberofSources))
rows = h['Scheme-0--SourceList'][:]
print('filled', bool(rows.mask.all()) if hasattr(rows, 'mask') else False)
)");
    EXPECT_NE(output.find("sources 0"), std::string::npos) << output;
    EXPECT_NE(output.find("filled True"), std::string::npos) << output;
}

TEST_F(ParticleScheme, SourcesReachTheFilesAndTheHeader) {
    TXParticle* scheme = MakeParticle("Plume", 50);
    ASSERT_NE(scheme, nullptr);
    ASSERT_EQ(scheme->ConfigureLocations(1, 1, "meters"), 1) << latestMessage(scheme->err);
    // The first flag asks for particle ids and the second for sources, the same order in which
    // GetParticleConfig returns them.
    ASSERT_EQ(scheme->ConfigureParticles(1, 1), 1) << latestMessage(scheme->err);
    // A second configuration is refused, and the latest message depends on what was asked for
    // again: with both flags it is the one about sources, with the ids alone it is "Particle
    // ID's".
    EXPECT_EQ(scheme->ConfigureParticles(1, 1), -1);
    EXPECT_EQ(latestMessage(scheme->err), "Particle Sources Already Defined");
    EXPECT_EQ(latestCode(scheme->err), 31);
    EXPECT_EQ(scheme->ConfigureParticles(1, 0), -1);
    EXPECT_EQ(latestMessage(scheme->err), "Particle ID's");
    short stack = -1, vent = -1;
    // The 1 after the comment makes this a moving source, so its coordinates get a frame
    // dimension; the vent's 0 gives plain scalars. The trailing blanks of the location comment are
    // expected to be gone when it is read back.
    ASSERT_EQ(scheme->DefineSource("stack", "Main stack", "Tall stack", 1, 10.0f, 20.0f, 30.0f,
                                   "Top of the stack   ", &stack),
              1)
        << latestMessage(scheme->err);
    ASSERT_EQ(scheme->DefineSource("vent", "Side vent", "Low vent", 0, -1.5f, 2.5f, 3.0f,
                                   "Vent opening", &vent),
              1)
        << latestMessage(scheme->err);
    EXPECT_EQ(stack, 0);
    EXPECT_EQ(vent, 1);
    EXPECT_EQ(scheme->GetNumSources(), 2);
    int ids = 0, sources = 0;
    scheme->GetParticleConfig(&ids, &sources);
    EXPECT_EQ(ids, 1);
    EXPECT_EQ(sources, 1);

    char comment[TXNameSize], locationComment[TXNameSize];
    char sourceName[TXNameSize];
    int moving = -1;
    // The result is the source's number, not a success flag: "vent" answers 1 and "stack" answers
    // 0. Callers must test for a negative value, as 0 is a valid answer.
    EXPECT_EQ(scheme->SourceInq("vent", comment, &moving, locationComment), 1);
    EXPECT_STREQ(comment, "Low vent");
    EXPECT_EQ(moving, 0);
    EXPECT_STREQ(locationComment, "Vent opening");
    EXPECT_EQ(scheme->SourceInq(short{0}, sourceName, comment, &moving, locationComment), 0);
    EXPECT_STREQ(sourceName, "stack");
    EXPECT_EQ(moving, 1);
    EXPECT_STREQ(locationComment, "Top of the stack");
    EXPECT_EQ(scheme->SourceInq("chimney", comment, &moving, locationComment), -1);
    // Numbers outside the list.
    for (short bad : {short{2}, short{-1}}) {
        float x = 0;
        // With two sources the valid numbers are 0 and 1, so 2 is the first one past the end.
        // Coordinates that are not wanted may be passed as null.
        EXPECT_EQ(scheme->GetSourceLoc(bad, &x, nullptr, nullptr), -1);
        EXPECT_EQ(latestMessage(scheme->err), "SourceIndex " + std::to_string(bad));
        EXPECT_EQ(scheme->WriteSourceLoc(bad, 1, 2, 3), -1);
        EXPECT_EQ(latestCode(scheme->err), 3);
        EXPECT_EQ(scheme->SourceInq(bad, sourceName, comment, &moving, locationComment), -1);
    }
    ASSERT_EQ(scheme->EndDefine(), 1) << latestMessage(scheme->err);
    const std::string file = BaseFile(scheme);
    const std::string headerFile = path(dataSet->GetTxkaFileName());
    dataSet.reset();

    const std::string header = ncdumpHeader(file);
    // The moving stack has FrameNumber in its coordinates and the fixed vent has none, while
    // SourceID and ParticleID hold one value per frame and point.
    for (const char* line : {
             "short SourceID(FrameNumber, NumberofPoints) ;",
             "int ParticleID(FrameNumber, NumberofPoints) ;",
             "short stack ;",
             "stack:long_name = \"Main stack\" ;",
             "stack:Comment = \"Tall stack\" ;",
             "float stack-Xloc(FrameNumber) ;",
             "stack-Xloc:Comment = \"Top of the stack\" ;",
             "float stack-Zloc(FrameNumber) ;",
             "short vent ;",
             "float vent-Xloc ;",
             "float vent-Yloc ;",
             ":SchemeType = \"Particle",
         })
        EXPECT_NE(header.find(line), std::string::npos) << line << "\n" << header;

    // No frame has been written, yet the stack's first frame already holds 10 and 30, the position
    // given to DefineSource. Each mask under "kinds" keeps a single bit, so 0x800 prints 2048 when
    // the bit is set and 0 when it is not. The names in the list are cut at their first null byte.
    const std::string output = runPython(R"(
import netCDF4
nc = netCDF4.Dataset(')" + file + R"(')
print('numbers', int(nc['stack'][...]), int(nc['vent'][...]))
print('vent', float(nc['vent-Xloc'][...]), float(nc['vent-Yloc'][...]), float(nc['vent-Zloc'][...]))
print('stack', float(nc['stack-Xloc'][0]), float(nc['stack-Zloc'][0]))
print('kinds', int(nc['stack'].TolixVarType) & 0x800, int(nc['stack-Xloc'].TolixVarType) & 0x2000,
      int(nc['SourceID'].TolixVarType) & 0x1000)
h = netCDF4.Dataset(')" + headerFile + R"(')
print('count', int(h['Scheme-0'].NumberofSources))
rows = h['Scheme-0--SourceList'][:]
for i in range(2):
    print('row', i, rows[i].tobytes().split(b'\0')[0].decode())
)");
    for (const char* line : {"numbers 0 1", "vent -1.5 2.5 3.0", "stack 10.0 30.0",
                             "kinds 2048 8192 4096", "count 2", "row 0 stack", "row 1 vent"})
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
}

// The kind's definitions need the locations configured: without them the
// source list is not written, which the scheme reports on its stack while
// ending the definitions goes on.
TEST_F(ParticleScheme, SourcesNeedTheLocationsConfigured) {
    TXParticle* scheme = MakeParticle("Plume", 5);
    ASSERT_NE(scheme, nullptr);
    ASSERT_EQ(scheme->ConfigureParticles(0, 1), 1) << latestMessage(scheme->err);
    // The last argument may be null when the caller does not need the source's number.
    ASSERT_EQ(scheme->DefineSource("stack", nullptr, nullptr, 0, 1, 2, 3, nullptr, nullptr), 1)
        << latestMessage(scheme->err);
    // The return value alone does not reveal the unwritten list: EndDefine still answers 1, and
    // only the error stack tells.
    EXPECT_EQ(scheme->EndDefine(), 1);
    EXPECT_EQ(latestMessage(scheme->err), "Locations not configured for dataset");
    const std::string header = path(dataSet->GetTxkaFileName());
    dataSet.reset();

    TXDataSet set(header.c_str(), 2);
    auto* back = dynamic_cast<TXParticle*>(set.OpenScheme("Plume", 0));
    ASSERT_NE(back, nullptr) << latestMessage(set.err);
    // The two results differ on purpose: the source's variable reached the base file, but the list
    // that the count is taken from did not, so a reader finds "stack" as a variable and counts no
    // sources.
    EXPECT_EQ(back->GetNumSources(), 0);
    EXPECT_GE(back->GetVarID("stack", ~0u), 0);
}

TEST_F(ParticleScheme, WritesWithoutParticleIDs) {
    TXParticle* scheme = MakeParticle("SourcesOnly", 4);
    ASSERT_NE(scheme, nullptr);
    ASSERT_EQ(scheme->ConfigureParticles(0, 1), 1) << latestMessage(scheme->err);
    // Unlike GetParticleConfig, which answers 1 with both flags at 0, this call answers -1 when
    // the ids are not configured.
    EXPECT_EQ(scheme->GetParticleIDConfig(), -1);
    EXPECT_EQ(scheme->WriteParticleID(0, 3, nullptr), -1);
    EXPECT_EQ(latestMessage(scheme->err), "No ParticleIDs in Scheme");
    // Without sources defined yet, reading sources is refused.
    short out[4];
    EXPECT_EQ(scheme->GetSource(0, 3, out), -1);
    EXPECT_EQ(latestMessage(scheme->err), "No Sources in Scheme");
}

} // namespace
