/*
 * Writes small netCDF files that carry nothing but chosen global attributes, then checks the
 * version and kind read back from them. A table of cases drives the first test: each case is
 * written, reopened and probed through an open file id, then closed and probed again by path. The
 * other tests cover paths that cannot be read, where netCDF's global settings must survive the
 * probe, and the compression setting.
 */
#include <gtest/gtest.h>
#include <netcdf.h>

#include <fstream>

#include "testing/test_support.h"
#include "tolix/tolixc.h"

namespace {

using quor_test::ScratchDir;

// The type picks the member used: NC_CHAR stores the text, which must then not be null, and other
// types convert the integer.
struct GlobalAttribute {
    const char* name;
    nc_type type;
    int value; // numeric attributes
    const char* text;
};

// Writes a netCDF file that carries only the given global attributes.
void writeFileWithAttributes(const std::string& path,
                             std::initializer_list<GlobalAttribute> attributes) {
    int ncid;
    ASSERT_EQ(nc_create(path.c_str(), NC_CLOBBER, &ncid), NC_NOERR);
    for (const auto& a : attributes) {
        if (a.type == NC_CHAR) {
            ASSERT_EQ(nc_put_att_text(ncid, NC_GLOBAL, a.name, strlen(a.text) + 1, a.text),
                      NC_NOERR);
        } else {
            ASSERT_EQ(nc_put_att_int(ncid, NC_GLOBAL, a.name, a.type, 1, &a.value), NC_NOERR);
        }
    }
    ASSERT_EQ(nc_close(ncid), NC_NOERR);
}

struct ProbeCase {
    const char* description;
    std::initializer_list<GlobalAttribute> attributes;
    int expectedVersion;
    int expectedIsHeader;
    int expectedRaw;
};

TEST(VersionProbe, TellsVersionAndKindFromGlobalAttributes) {
    // The raw number is kept as stored while the version is reduced: 2307 gives 7 and 103 gives 3.
    // The oldest kind needs both text attributes; with one alone the answer is -3.
    const ProbeCase cases[] = {
        {"header file", {{"TXKA", NC_SHORT, 3, nullptr}}, 3, 1, 3},
        {"new header file", {{"TXKA", NC_SHORT, 2307, nullptr}}, 7, 1, 2307},
        {"scheme file", {{"SCHEME", NC_SHORT, 103, nullptr}}, 3, 0, 103},
        {"oldest scheme file",
         {{"SchemeType", NC_CHAR, 0, "Gridded"}, {"DataClass", NC_CHAR, 0, "Air"}},
         1,
         0,
         1},
        {"only one of the oldest attributes", {{"SchemeType", NC_CHAR, 0, "Gridded"}}, -3, 0, -3},
        {"plain netCDF file", {}, -3, 0, -3},
        {"version stored as a 32-bit integer", {{"SCHEME", NC_INT, 2306, nullptr}}, 6, 0, 2306},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        const std::string path = dir.file("probe.nc");
        writeFileWithAttributes(path, c.attributes);

        int ncid;
        ASSERT_EQ(nc_open(path.c_str(), NC_NOWRITE, &ncid), NC_NOERR);
        // No case expects -99, so an output left unset would fail.
        int isHeader = -99, raw = -99;
        EXPECT_EQ(TXVerCheck(ncid, &isHeader, &raw), c.expectedVersion);
        EXPECT_EQ(isHeader, c.expectedIsHeader);
        EXPECT_EQ(raw, c.expectedRaw);
        // The out-parameters are optional.
        EXPECT_EQ(TXVerCheck(ncid, nullptr, nullptr), c.expectedVersion);
        nc_close(ncid);

        EXPECT_EQ(TXCheckVersion(path.c_str()), c.expectedVersion);
    }
}

TEST(VersionProbe, UnreadableFilesGiveMinusTwoAndKeepNetcdfOptions) {
    ScratchDir dir;
    const std::string textFile = dir.file("notes.txt");
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the probe.
    std::ofstream(textFile) << "not a netCDF file\n";

    ncopts = NC_VERBOSE;
    ncerr = 17;
    EXPECT_EQ(TXCheckVersion(textFile.c_str()), -2);
    EXPECT_EQ(TXCheckVersion(dir.file("missing.nc").c_str()), -2);
    EXPECT_EQ(TXCheckVersion(nullptr), -2);
    EXPECT_EQ(ncopts, NC_VERBOSE);
    EXPECT_EQ(ncerr, 17);
}

TEST(VersionProbe, CompressionSettingIsAccepted) {
    EXPECT_EQ(SetCompression(0), 1);
    EXPECT_EQ(SetCompression(9), 1);
}

} // namespace
