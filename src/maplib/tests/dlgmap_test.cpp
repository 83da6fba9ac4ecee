/*
 * Checks the map reader dlgmap from the outside: small helpers build map files in memory, a test
 * writes one to a scratch directory, opens it with a reader and compares kind, mode, extent,
 * segment count, segments and read codes. Opening already settles the kind, count and extent, so
 * tests ask for these before the first ReadSegment, which then hands out the segments in file
 * order. The helpers fall into families for binary, DXF, DLG and French records, and the layout
 * rules they encode are what the expected numbers rest on. The last test damages files of several
 * layouts and checks that reading still stops in a defined way.
 */
#include "maplib/dlgmap.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// Radians in one degree. A reader in spherical mode hands out radians, so expectations thought out
// in degrees are multiplied by this.
constexpr double kDegree = 0.017453292519943295;
// The largest finite float, held as a double. The extent of a DXF file that yields no points is
// compared with it exactly, so the digits must be those of the float and not a rounded figure.
constexpr double kFloatMax = 3.4028234663852886e38;

// Replaces a file of the same name, which lets the loops below reuse one path. The stream closes
// when the function returns, so the bytes are handed to the system before a reader opens the path.
void WriteFile(const std::string& path, const std::string& bytes) {
    // Binary mode and an explicit size keep zero bytes and carriage returns as given; the binary
    // layouts and the fixed-length records depend on exact byte positions.
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every segment of a reader, with the results of its reads.
struct ReadAll {
    // Successful reads only, while results has an entry for each call. The two indexes agree up to
    // the first read that does not answer 0 and part after it.
    std::vector<MapSegmentD> segments;
    std::vector<int> results;
};

// Stops once the stream is no longer good, not at the first error: a read may answer a code other
// than 0 and leave the stream readable, and the next read is then made and recorded too. The limit
// bounds the loop should a reader keep answering without moving on.
ReadAll ReadSegments(dlgmap& reader, size_t limit = 100000) {
    ReadAll all;
    while (reader.good() && all.results.size() < limit) {
        MapSegmentD segment;
        const int result = reader.ReadSegment(segment);
        all.results.push_back(result);
        if (result == 0)
            all.segments.push_back(std::move(segment));
    }
    return all;
}

// ---- Writers of small map files ----

std::string BigInt(int32_t value) {
    // The shifts work on the unsigned pattern, so a negative value needs no special case: -3 is
    // 0xfffffffd and gives the bytes FF FF FF FD, while 3 gives 00 00 00 03.
    const uint32_t raw = static_cast<uint32_t>(value);
    const char bytes[4] = {static_cast<char>(raw >> 24), static_cast<char>(raw >> 16),
                           static_cast<char>(raw >> 8), static_cast<char>(raw)};
    // The length is passed because small values hold zero bytes, which would end a string built
    // from a plain character pointer.
    return std::string(bytes, 4);
}

// Sends the bit pattern, not the numeric value, through BigInt: 1.0f has the pattern 0x3f800000
// and becomes 3F 80 00 00.
std::string BigFloat(float value) {
    return BigInt(static_cast<int32_t>(std::bit_cast<uint32_t>(value)));
}

// Writes the high half first, so that the eight bytes as a whole run from most to least
// significant: 1.0 has the pattern 0x3ff0000000000000 and starts with 3F F0.
std::string BigDouble(double value) {
    const uint64_t raw = std::bit_cast<uint64_t>(value);
    return BigInt(static_cast<int32_t>(raw >> 32)) +
           BigInt(static_cast<int32_t>(raw & 0xffffffffu));
}

// The header is 108 bytes: tag 8, title 40, kind 4, four doubles 32, segment count 4 and 20 zero
// bytes. The extent goes in the order north, south, east, west, the same as the parameters.
// Cartesian mode has no field of its own; it is the top bit of the title's first byte, so 't'
// (0x74) is written as 0xF4.
std::string NewMapHeader(int32_t kind, int32_t segments, double north, double south, double east,
                         double west, bool cartesian) {
    std::string title(40, ' ');
    std::memcpy(title.data(), "test map", 8);
    if (cartesian)
        title[0] = static_cast<char>(title[0] | 0x80);
    // The tag must be the very first bytes, and the fields follow without padding, so a change of
    // order or width here shifts everything the reader takes from the header and the segments
    // after it.
    std::string header = "{NEWMAP}" + title + BigInt(kind) + BigDouble(north) + BigDouble(south) +
                         BigDouble(east) + BigDouble(west) + BigInt(segments);
    header.append(20, '\0');
    return header;
}

// A DXF group is two lines, the code right-aligned in three columns and then the value: Group(0,
// "LINE") gives "  0", a line feed, "LINE" and a line feed.
std::string Group(int code, const std::string& value) {
    char line[16];
    std::snprintf(line, sizeof line, "%3d\n", code);
    return line + value + "\n";
}

// Leaves the ENTITIES section open: a caller appends its entities and then DxfEnd, which closes
// it. The table's group 70 stays at 1 however many layer entries are passed, and
// DxfLayerListGrowsAsNeeded puts 600 entries behind it.
std::string DxfHeader(const std::string& layers, const std::string& headerVariables = "") {
    return Group(0, "SECTION") + Group(2, "HEADER") + headerVariables + Group(0, "ENDSEC") +
           Group(0, "SECTION") + Group(2, "TABLES") + Group(0, "TABLE") + Group(2, "LAYER") +
           Group(70, "1") + layers + Group(0, "ENDTAB") + Group(0, "ENDSEC") + Group(0, "SECTION") +
           Group(2, "ENTITIES");
}

// The colour in group 62 is what an entity on this layer takes for its attribute pair when it has
// no colour of its own.
std::string DxfLayerEntry(const std::string& name, int colour) {
    return Group(0, "LAYER") + Group(2, name) + Group(70, "0") + Group(62, std::to_string(colour)) +
           Group(6, "CONTINUOUS");
}

// Closes the section that DxfHeader left open. The read that meets the EOF group counts as one in
// SegmentCount, which is why DXF counts below are one above the number of entities drawn.
std::string DxfEnd() {
    return Group(0, "ENDSEC") + Group(0, "EOF");
}

// Has no group 62, so the segment's attribute comes from the named layer. std::to_string writes
// six decimals, 10 as "10.000000", so finer coordinates would be rounded.
std::string DxfLine(const std::string& layer, double x1, double y1, double x2, double y2) {
    return Group(0, "LINE") + Group(8, layer) + Group(10, std::to_string(x1)) +
           Group(20, std::to_string(y1)) + Group(30, "0.0") + Group(11, std::to_string(x2)) +
           Group(21, std::to_string(y2)) + Group(31, "0.0");
}

// The colour is written on the POLYLINE itself and not on its vertices, which name layer "0" but
// no colour; that difference decides the attribute expected in DxfEntitiesBecomeSegments. Closing
// is a flag in group 70, and the first point is not written again, so a repeated point in the
// result comes from the reader.
std::string DxfPolyline(const std::vector<std::pair<double, double>>& points, bool closed,
                        const std::string& colour = "") {
    std::string text = Group(0, "POLYLINE") + Group(8, "0");
    if (!colour.empty())
        text += Group(62, colour);
    text += Group(66, "1") + Group(10, "0.0") + Group(20, "0.0") + Group(30, "0.0") +
            Group(70, closed ? "1" : "0");
    for (const auto& [x, y] : points)
        text += Group(0, "VERTEX") + Group(8, "0") + Group(10, std::to_string(x)) +
                Group(20, std::to_string(y)) + Group(30, "0.0") + Group(70, "0");
    return text + Group(0, "SEQEND");
}

// googletest builds a new fixture object for each test, so a scratch member belongs to one test
// alone and file names need to differ only within a test.
class MapReaders : public ::testing::Test {
protected:
    quor_test::ScratchDir scratch;
    std::string Path(const std::string& name) { return scratch.file(name); }
};

// ---- Detection ----

TEST_F(MapReaders, KindIsDecidedByTheFirstBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        int32_t kind;
        MapCoordinateMode mode;
    };
    const std::string dlgLine = "first line of a dlg file\n";
    // The first case passes its length, 18, because the text begins with zero bytes: 4 zeros, 13
    // characters and the literal's own terminating zero. The numeric cases lie close together on
    // purpose: one number on the first line, padded or not, makes a point list, while two numbers
    // make a DLG file.
    const std::vector<Case> cases = {
        {"zero first byte", std::string("\0\0\0\0junk after it", 18), MapBinarySegments,
         MapSpherical},
        {"newmap float", NewMapHeader(1, 0, 1, 0, 1, 0, false), MapNewMapFloat, MapSpherical},
        {"newmap cartesian", NewMapHeader(2, 0, 1, 0, 1, 0, true), MapNewMapDouble, MapCartesian},
        {"dxf", DxfHeader("") + DxfEnd(), MapDxf, MapCartesian},
        {"dxf spherical", DxfHeader("", Group(9, "$SPHERICAL") + Group(70, "1")) + DxfEnd(), MapDxf,
         MapSpherical},
        {"point list", "3\n", MapPointList, MapCartesian},
        {"point list padded", "   12 \r\n", MapPointList, MapCartesian},
        {"two numbers make dlg", "12 13\n" + std::string(400, '\n'), MapDlg, MapSpherical},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("detect.map");
        WriteFile(path, c.bytes + std::string(8, '\n'));
        dlgmap reader(path.c_str());
        EXPECT_EQ(reader.Kind(), c.kind);
        EXPECT_EQ(reader.Mode(), c.mode);
        // The mode shows in the top bit of the title's first byte for the text layouts too, not
        // just for the NEWMAP header that stores it there. The cast to unsigned char keeps the
        // mask independent of whether char is signed.
        EXPECT_EQ((static_cast<unsigned char>(reader.Title()[0]) & 0x80) != 0,
                  c.mode == MapCartesian);
    }
}

TEST_F(MapReaders, AMissingFileLeavesTheStreamFailed) {
    // The string that Path returns lives to the end of this declaration, so its pointer is valid
    // while the constructor runs.
    dlgmap reader(Path("none.map").c_str());
    EXPECT_TRUE(reader.fail());
    EXPECT_EQ(reader.SegmentCount(), 0);
}

// Only a regular file is read: a folder (whose reads fail) and a pipe (which
// might never answer) leave the stream failed, with nothing thrown.
TEST_F(MapReaders, AFolderOrAPipeLeavesTheStreamFailed) {
    const std::string folder = Path("maps.d");
    // An assertion, because with no folder there the reader would fail for a missing file and the
    // checks below would pass without testing a folder.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string pipe = Path("maps.fifo");
    // Nothing here opens the pipe for writing. A plain blocking open for reading waits for a
    // writer, so a reader that did not look at the file type first would hang this test instead of
    // failing it.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {folder, pipe}) {
        dlgmap reader(path.c_str());
        EXPECT_TRUE(reader.fail()) << path;
        EXPECT_EQ(reader.SegmentCount(), 0) << path;
        MapSegment segment;
        EXPECT_NE(reader.ReadSegment(segment), MapReadOk) << path;
    }
}

TEST_F(MapReaders, GivenModeIsNeverChangedByDetection) {
    const std::string path = Path("given.dxf");
    WriteFile(path,
              DxfHeader("", Group(9, "$CARTESIAN")) + DxfLine("0", 10, 20, 30, 40) + DxfEnd());
    // The file itself names $CARTESIAN, yet the mode passed to the constructor must win. The
    // effect is visible in the data as well: the x of 10 comes back as 10 degrees in radians,
    // about 0.1745.
    dlgmap reader(path.c_str(), MapSpherical);
    EXPECT_EQ(reader.Mode(), MapSpherical);
    MapSegmentD segment;
    ASSERT_EQ(reader.ReadSegment(segment), 0);
    EXPECT_NEAR(segment.points[0].x, 10 * kDegree, 1e-15);
}

// ---- Binary layouts ----

TEST_F(MapReaders, BinarySegmentsCountAndExtent) {
    // This layout is a run of segments, a point count and then float pairs, with no header to say
    // how many there are. A count below 0x01000000 starts with a zero byte, and that byte is what
    // marks the kind: the first count, 2, is 00 00 00 02.
    std::string bytes;
    const std::vector<std::vector<std::pair<float, float>>> lines = {
        {{-80.f, 25.f}, {-79.5f, 26.f}}, {}, {{-81.f, 24.5f}, {-80.f, 27.f}, {-79.f, 26.f}}};
    for (const auto& line : lines) {
        bytes += BigInt(static_cast<int32_t>(line.size()));
        for (const auto& [x, y] : line)
            bytes += BigFloat(x) + BigFloat(y);
    }
    const std::string path = Path("binary.map");
    WriteFile(path, bytes);
    dlgmap reader(path.c_str());
    ASSERT_EQ(reader.Kind(), MapBinarySegments);
    // The second segment has no points and still counts, so the count follows the records in the
    // file and not the segments with something to draw.
    EXPECT_EQ(reader.SegmentCount(), 3);
    // The extent is in radians, taken over the points of the first and third segments. The
    // tolerance covers single-precision rounding, which near the 1.41 radians of -81 degrees is at
    // most about 6e-8.
    EXPECT_NEAR(reader.North(), 27 * kDegree, 1e-7);
    EXPECT_NEAR(reader.South(), 24.5 * kDegree, 1e-7);
    EXPECT_NEAR(reader.East(), -79 * kDegree, 1e-7);
    EXPECT_NEAR(reader.West(), -81 * kDegree, 1e-7);
    MapSegment segment;
    ASSERT_EQ(reader.ReadSegment(segment), 0);
    ASSERT_EQ(segment.PointCount(), 2);
    EXPECT_FLOAT_EQ(segment.points[1].y, static_cast<float>(26 * kDegree));
    EXPECT_EQ(segment.AttributeCount(), 0);
}

TEST_F(MapReaders, NewMapKindsOneAndTwoKeepTheHeaderExtent) {
    for (int32_t kind : {1, 2}) {
        SCOPED_TRACE(kind);
        // The header's extent is deliberately far from the points, which lie between 0 and 3 in x
        // and -2 and 0 in y. A reader that measured the points instead of keeping the header's
        // values would fail the checks on north and south.
        std::string bytes = NewMapHeader(kind, 2, 50.5, -10.25, 30, -20, true);
        for (int s = 0; s < 2; ++s) {
            // Both counts, points and then attributes, stand before the data, so the size of the
            // segment is known before its points are read. The attribute pair comes after the
            // points.
            bytes += BigInt(3) + BigInt(1);
            for (int p = 0; p < 3; ++p)
                bytes += kind == 1 ? BigFloat(1.5f * p) + BigFloat(-2.f * s)
                                   : BigDouble(1.5 * p) + BigDouble(-2.0 * s);
            bytes += BigInt(3) + BigInt(2);
        }
        const std::string path = Path("newmap.map");
        WriteFile(path, bytes);
        dlgmap reader(path.c_str());
        // The number in the header is also the value Kind() reports, so changing the numbering of
        // the kinds would break this comparison.
        ASSERT_EQ(reader.Kind(), kind);
        EXPECT_EQ(reader.SegmentCount(), 2);
        EXPECT_EQ(reader.North(), 50.5);
        EXPECT_EQ(reader.South(), -10.25);
        const ReadAll all = ReadSegments(reader);
        ASSERT_EQ(all.segments.size(), 2u);
        // The second segment has s = 1, so its last point, p = 2, is (1.5 * 2, -2 * 1) = (3, -2).
        // These values are exact in float as well as double, which allows one exact check for both
        // kinds.
        EXPECT_EQ(all.segments[1].points[2].x, 3.0);
        EXPECT_EQ(all.segments[1].points[2].y, -2.0);
        ASSERT_EQ(all.segments[1].AttributeCount(), 1);
        EXPECT_EQ(all.segments[1].attributes[0].first, 3);
        EXPECT_EQ(all.segments[1].attributes[0].second, 2);
    }
}

TEST_F(MapReaders, CountsTheFileCannotHoldAreRefused) {
    struct Case {
        const char* name;
        std::string bytes;
        bool opens; // the header is accepted
    };
    // A header with an impossible count is refused on opening, while a bad count in a segment
    // shows only when that segment is read. The oversized counts must be weighed against the
    // file's length before use: 100000 attribute pairs of 8 bytes would need 800000 bytes where 16
    // are left. In the last case the counts do fit, and the refusal comes from the kind alone.
    const std::vector<Case> cases = {
        {"negative segment count", NewMapHeader(1, -5, 1, 0, 1, 0, false), false},
        {"segment count beyond the file", NewMapHeader(1, 1000000, 1, 0, 1, 0, false), false},
        {"unknown newmap kind", NewMapHeader(9, 0, 1, 0, 1, 0, false), false},
        {"negative point count", NewMapHeader(1, 1, 1, 0, 1, 0, false) + BigInt(-3) + BigInt(0),
         true},
        {"point count beyond the file",
         NewMapHeader(1, 1, 1, 0, 1, 0, false) + BigInt(0x7fffffff) + BigInt(0), true},
        {"attribute count beyond the file",
         NewMapHeader(2, 1, 1, 0, 1, 0, false) + BigInt(1) + BigInt(100000) + BigDouble(1) +
             BigDouble(2),
         true},
        {"kind 3 has no point layout",
         NewMapHeader(3, 1, 1, 0, 1, 0, false) + BigInt(1) + BigInt(0) + BigDouble(1) +
             BigDouble(2),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("counts.map");
        WriteFile(path, c.bytes);
        dlgmap reader(path.c_str());
        if (!c.opens) {
            EXPECT_EQ(reader.Kind(), MapUnusable);
            EXPECT_EQ(reader.SegmentCount(), 0);
            EXPECT_TRUE(reader.fail());
            continue;
        }
        MapSegment segment;
        // The refused segment must come back empty, so that a caller who looks at it after an
        // error does not meet points or attributes sized by the bad count.
        EXPECT_EQ(reader.ReadSegment(segment), MapReadBadData);
        EXPECT_EQ(segment.PointCount(), 0);
        EXPECT_EQ(segment.AttributeCount(), 0);
    }
    // A binary segment file whose count runs past the end.
    const std::string path = Path("binary.map");
    // 0x00ffffff keeps the first byte zero, so the file is still taken for binary segments, but it
    // claims 16777215 points of 8 bytes where a single one follows.
    WriteFile(path, BigInt(0x00ffffff) + BigFloat(1) + BigFloat(2));
    dlgmap reader(path.c_str());
    EXPECT_EQ(reader.Kind(), MapBinarySegments);
    MapSegment segment;
    EXPECT_EQ(reader.ReadSegment(segment), MapReadBadData);
}

// ---- DXF ----

TEST_F(MapReaders, DxfEntitiesBecomeSegments) {
    // Each entity kind appears with a different source for its colour: the line, the point and the
    // circle take their layer's, the arc has its own group 62, and the first polyline has one that
    // its vertices then override.
    const std::string text =
        DxfHeader(DxfLayerEntry("0", 7) + DxfLayerEntry("COAST", 2) + DxfLayerEntry("RIVERS", 3)) +
        DxfLine("COAST", 1, 2, 3, 4) + Group(0, "POINT") + Group(8, "0") + Group(10, "10") +
        Group(20, "20") + Group(30, "0") + Group(0, "CIRCLE") + Group(8, "RIVERS") +
        Group(10, "0") + Group(20, "0") + Group(30, "0") + Group(40, "2") + Group(0, "ARC") +
        Group(8, "0") + Group(62, "7") + Group(10, "5") + Group(20, "5") + Group(30, "0") +
        Group(40, "1") + Group(50, "350") + Group(51, "10") +
        DxfPolyline({{0, 0}, {1, 0}, {1, 1}}, true, "4") + DxfPolyline({{0, 0}, {2, 2}}, false) +
        DxfEnd();
    const std::string path = Path("entities.dxf");
    WriteFile(path, text);
    dlgmap reader(path.c_str());
    ASSERT_EQ(reader.Kind(), MapDxf);
    ASSERT_EQ(reader.Layers().size(), 3u);
    EXPECT_EQ(reader.Layers()[1].name, "COAST");
    EXPECT_EQ(reader.Layers()[2].colour, 3);
    // Six entities and the read that meets EOF.
    EXPECT_EQ(reader.SegmentCount(), 7);
    const ReadAll all = ReadSegments(reader);
    ASSERT_EQ(all.segments.size(), 6u);
    // In file order: number of points, then attribute pair. A layer colour c comes back as (c, c),
    // so COAST's 2 gives (2, 2). The arc's own colour 7 gives (3, 0), by the rule |n - 4| that
    // DxfEntityColoursGiveTheirPair spells out.
    struct Expect {
        int points;
        MapAttribute attribute;
    };
    // The polyline's vertices name their layer after its colour: the layer's
    // colours hold.
    const Expect expected[] = {{2, {2, 2}}, {2, {7, 7}}, {80, {3, 3}},
                               {4, {3, 0}}, {4, {7, 7}}, {2, {7, 7}}};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(all.segments[i].PointCount(), expected[i].points);
        ASSERT_EQ(all.segments[i].AttributeCount(), 1);
        EXPECT_EQ(all.segments[i].attributes[0].first, expected[i].attribute.first);
        EXPECT_EQ(all.segments[i].attributes[0].second, expected[i].attribute.second);
    }
    // The point becomes a two-point segment; the closed polyline repeats its
    // first point; the arc runs counterclockwise through 0 degrees.
    EXPECT_DOUBLE_EQ(all.segments[1].points[1].x, 10 * 1.005);
    // Index 3 is one past the three vertices written, so this point exists only because the
    // polyline's closed flag is set.
    EXPECT_DOUBLE_EQ(all.segments[4].points[3].x, 0.0);
    EXPECT_DOUBLE_EQ(all.segments[4].points[3].y, 0.0);
    // From 350 to 10 degrees the sweep is 20 degrees, not 340 backwards. With centre (5, 5) and
    // radius 1 the first point has x = 5 + cos 350, about 5.985, and the last has y = 5 + sin 10,
    // about 5.174.
    EXPECT_NEAR(all.segments[3].points[0].x, 5 + std::cos(350 * kDegree), 1e-12);
    EXPECT_NEAR(all.segments[3].points[3].y, 5 + std::sin(10 * kDegree), 1e-12);
    // The read that meets EOF ends the data; the next finds the file's end.
    ASSERT_GE(all.results.size(), 2u);
    // MapReadEnd leaves the stream good, or ReadSegments would have stopped there; that is why one
    // more answer follows it.
    EXPECT_EQ(all.results[all.results.size() - 2], MapReadEnd);
    EXPECT_EQ(all.results.back(), MapReadFailed);
    // The northernmost value is the added second point of the POINT entity, 20 * 1.005 = 20.1,
    // which shows that points made by the reader enter the extent too.
    EXPECT_DOUBLE_EQ(reader.North(), 20 * 1.005);
    // West comes from the circle of radius 2 about the origin. Its 80 points need not include 180
    // degrees exactly, hence the wide tolerance: with 79 equal steps of 4.56 degrees the nearest
    // point misses by 2.28 degrees and has x of about -1.9984.
    EXPECT_NEAR(reader.West(), -2.0, 2e-3);
}

TEST_F(MapReaders, DxfHeadersThatFailMakeTheFileUnusable) {
    struct Case {
        const char* name;
        std::string text;
    };
    // The three texts break the header in different ways: EOF arrives before any ENTITIES section,
    // a group 0 keyword that is not known there stands in the HEADER section, and TABLES comes
    // without a SECTION group just before it.
    const std::vector<Case> cases = {
        {"no entities section",
         Group(0, "SECTION") + Group(2, "HEADER") + Group(0, "ENDSEC") + Group(0, "EOF")},
        {"keyword outside the table", Group(0, "SECTION") + Group(2, "HEADER") +
                                          Group(0, "WHATEVER") + DxfHeader("") + DxfEnd()},
        {"tables not after section", Group(0, "SECTION") + Group(2, "HEADER") + Group(2, "TABLES") +
                                         Group(2, "ENTITIES") + DxfEnd()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("bad.dxf");
        WriteFile(path, c.text);
        dlgmap reader(path.c_str());
        EXPECT_EQ(reader.Kind(), MapUnusable);
        EXPECT_EQ(reader.SegmentCount(), 0);
    }
}

TEST_F(MapReaders, DxfWithoutSupportedEntitiesHasOneSegmentAndAnEmptyExtent) {
    const std::string path = Path("text.dxf");
    WriteFile(path, DxfHeader("") + Group(0, "TEXT") + Group(10, "1") + Group(20, "2") + DxfEnd());
    dlgmap reader(path.c_str());
    // The TEXT entity is passed over, so the one counted read is the one that meets EOF. This
    // differs from an unusable file, whose count is 0.
    EXPECT_EQ(reader.SegmentCount(), 1);
    // With no point to widen it the extent stays inverted, north at the lowest value and south at
    // the highest, so that the first real point would replace both.
    EXPECT_EQ(reader.North(), -kFloatMax);
    EXPECT_EQ(reader.South(), kFloatMax);
    EXPECT_TRUE(ReadSegments(reader).segments.empty());
}

TEST_F(MapReaders, DxfEntityColoursGiveTheirPair) {
    // Colour n gives (|n - 4|, 0): 4 gives (0, 0), 7 gives (3, 0), 1 gives (3, 0).
    const std::pair<const char*, MapAttribute> cases[] = {
        {"4", {0, 0}}, {"7", {3, 0}}, {"1", {3, 0}}, {"6", {2, 0}}, {"256", {252, 0}}};
    for (const auto& [colour, pair] : cases) {
        SCOPED_TRACE(colour);
        const std::string path = Path("colour.dxf");
        // Layer A has colour 9, which alone would give (9, 9). The pairs expected above therefore
        // also show that a line's own group 62 goes before its layer.
        WriteFile(path, DxfHeader(DxfLayerEntry("A", 9)) + Group(0, "LINE") + Group(8, "A") +
                            Group(62, colour) + Group(10, "0") + Group(20, "0") + Group(11, "1") +
                            Group(21, "1") + DxfEnd());
        dlgmap reader(path.c_str());
        MapSegmentD segment;
        ASSERT_EQ(reader.ReadSegment(segment), 0);
        EXPECT_EQ(segment.attributes[0].first, pair.first);
        EXPECT_EQ(segment.attributes[0].second, pair.second);
    }
}

TEST_F(MapReaders, EmptyExtentsKeepTheirSentinels) {
    // A spherical point list whose only segment is empty: +-2 pi.
    const std::string path = Path("empty.txt");
    WriteFile(path, "0        \n");
    // Spherical mode has to be asked for, since detection takes a point list as cartesian. The
    // mode decides the sentinel: 2 pi here, the largest float in the DXF test above.
    dlgmap reader(path.c_str(), MapSpherical);
    EXPECT_EQ(reader.SegmentCount(), 1);
    EXPECT_EQ(reader.North(), -6.283185307179586);
    EXPECT_EQ(reader.South(), 6.283185307179586);
    EXPECT_EQ(reader.East(), -6.283185307179586);
    EXPECT_EQ(reader.West(), 6.283185307179586);
}

TEST_F(MapReaders, DxfLayerListGrowsAsNeeded) {
    std::string layers;
    // The names are distinct but the colours repeat after 250. The line below sits on the last
    // layer, L599, whose colour is 599 % 250 + 1 = 100, so a list cut off before its end would
    // give another attribute.
    for (int i = 0; i < 600; ++i)
        layers += DxfLayerEntry("L" + std::to_string(i), i % 250 + 1);
    const std::string path = Path("layers.dxf");
    WriteFile(path, DxfHeader(layers) + DxfLine("L599", 0, 0, 1, 1) + DxfEnd());
    dlgmap reader(path.c_str());
    ASSERT_EQ(reader.Layers().size(), 600u);
    MapSegmentD segment;
    ASSERT_EQ(reader.ReadSegment(segment), 0);
    EXPECT_EQ(segment.attributes[0].first, 599 % 250 + 1);
}

TEST_F(MapReaders, LongPolylinesGoOnInAFurtherSegment) {
    std::vector<std::pair<double, double>> points;
    // x is the running index, so a coordinate tells directly which vertex a segment starts with.
    for (int i = 0; i < 25000; ++i)
        points.emplace_back(i, i % 7);
    const std::string path = Path("long.dxf");
    WriteFile(path,
              DxfHeader("") + DxfPolyline(points, true) + DxfLine("0", 0, 0, 5, 5) + DxfEnd());
    dlgmap reader(path.c_str());
    const ReadAll all = ReadSegments(reader);
    ASSERT_EQ(all.segments.size(), 4u);
    // Four segments and the read that meets EOF.
    EXPECT_EQ(reader.SegmentCount(), 5);
    // 9999 + 9999 + the rest, each further segment starting at the last point
    // of the one before, the closing point at the very end.
    EXPECT_EQ(all.segments[0].PointCount(), 9999);
    EXPECT_EQ(all.segments[1].PointCount(), 9999);
    // The first segment holds x from 0 to 9998. The second starts with 9998 again and adds 9998
    // new points, so it ends at 19996, where the third begins. The third then has the 5003 points
    // from 19997 to 24999, the repeated one and the closing one, 5005 in all.
    EXPECT_EQ(all.segments[1].points[0].x, 9998.0);
    EXPECT_EQ(all.segments[2].points[0].x, 19996.0);
    EXPECT_EQ(all.segments[2].PointCount(), 25000 - 19997 + 1 + 1);
    EXPECT_EQ(all.segments[2].points.back().x, 0.0);
    // The line after the polyline must come out whole, which shows that the split leaves the
    // reader at the right place for the next entity.
    EXPECT_EQ(all.segments[3].PointCount(), 2);
}

TEST_F(MapReaders, DxfCoordinateGroupsOutOfOrderFail) {
    struct Case {
        const char* name;
        std::string entity;
        int result;
    };
    // Each entity has a group 40 or 50 at the spot where another code is due, and the answer names
    // what was missing: y after the first x, the second point's x after a complete first point, or
    // the radius after the centre.
    const std::vector<Case> cases = {
        {"line without y", Group(0, "LINE") + Group(10, "1") + Group(40, "2"), MapReadDxfY},
        {"line second point not x",
         Group(0, "LINE") + Group(10, "1") + Group(20, "2") + Group(30, "0") + Group(40, "1"),
         MapReadDxfX},
        {"circle radius missing",
         Group(0, "CIRCLE") + Group(10, "1") + Group(20, "2") + Group(50, "1"), MapReadDxfArc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("order.dxf");
        WriteFile(path, DxfHeader("") + c.entity + DxfEnd());
        dlgmap reader(path.c_str());
        MapSegmentD segment;
        EXPECT_EQ(reader.ReadSegment(segment), c.result);
        // In the second case a full first point had been read before the error; it must not be
        // handed out as a one-point segment.
        EXPECT_EQ(segment.PointCount(), 0);
    }
}

TEST_F(MapReaders, SplineFramePointsAreNotKept) {
    std::string text = DxfHeader("") + Group(0, "POLYLINE") + Group(70, "0");
    // The vertex with x = 1 has 16 in its group 70 and is dropped. The others keep their order,
    // leaving x values 0, 2 and 3, so index 1 holds 2.
    for (int i = 0; i < 4; ++i)
        text += Group(0, "VERTEX") + Group(10, std::to_string(i)) + Group(20, "0") +
                Group(70, i == 1 ? "16" : "0");
    const std::string path = Path("spline.dxf");
    WriteFile(path, text + Group(0, "SEQEND") + DxfEnd());
    dlgmap reader(path.c_str());
    MapSegmentD segment;
    ASSERT_EQ(reader.ReadSegment(segment), 0);
    ASSERT_EQ(segment.PointCount(), 3);
    EXPECT_EQ(segment.points[1].x, 2.0);
}

// ---- Text layouts ----

TEST_F(MapReaders, PointListsSkipShortLinesAndCountSegments) {
    // The count is in points, not lines: the second segment's 3 points lie on two lines, two pairs
    // and then one. The short line falls inside the first segment and must not use up one of its 2
    // points.
    const std::string text = "2\n"
                             "    -80.000000    25.000000\n"
                             "short line\n"
                             "    -79.000000    26.500000\n"
                             "3\n"
                             "    -81.000000    24.000000    -80.500000    24.000000\n"
                             "    -80.000000    24.500000\n";
    const std::string path = Path("points.txt");
    WriteFile(path, text);
    dlgmap reader(path.c_str(), MapSpherical);
    ASSERT_EQ(reader.Kind(), MapPointList);
    EXPECT_EQ(reader.SegmentCount(), 2);
    EXPECT_NEAR(reader.North(), 26.5 * kDegree, 1e-15);
    EXPECT_NEAR(reader.West(), -81 * kDegree, 1e-15);
    const ReadAll all = ReadSegments(reader);
    ASSERT_EQ(all.segments.size(), 2u);
    EXPECT_EQ(all.segments[1].PointCount(), 3);
    EXPECT_NEAR(all.segments[1].points[2].y, 24.5 * kDegree, 1e-15);
    // The layout stores no attributes, yet a segment from it carries a pair starting with 0, which
    // callers can read without a special case.
    EXPECT_EQ(all.segments[0].attributes[0].first, 0);
}

TEST_F(MapReaders, PointListCountsOutOfRangeAreRefused) {
    for (const char* count : {"10001", "-1"}) {
        SCOPED_TRACE(count);
        const std::string path = Path("points.txt");
        // A good one-point segment comes first, so the bad count is met by the second read, at
        // index 1 of the results, and not while the kind is being detected.
        WriteFile(path, std::string("1\n   1.000000000   2.000000000\n") + count +
                            "\n   1.000000000   2.000000000\n");
        dlgmap reader(path.c_str());
        // The pass counts every read that leaves the file readable.
        EXPECT_EQ(reader.SegmentCount(), 2);
        const ReadAll all = ReadSegments(reader);
        EXPECT_EQ(all.results[1], MapReadBadData);
    }
}

// Makes an 80-column record and its line feed, 81 bytes. Longer text is cut at 80, so a record has
// this length whatever is passed; the French builder and the fixed-length test count on it.
std::string Padded(std::string text) {
    text.resize(80, ' ');
    return text + "\n";
}

// Columns are numbered from 1, as in the record layouts: {43, Right("4", 6)} fills columns 43 to
// 48. A field must end by column 80, since a longer one would lengthen the record, and column 0
// would make replace throw.
std::string Columns(std::initializer_list<std::pair<int, std::string>> fields) {
    std::string record(80, ' ');
    for (const auto& [column, text] : fields)
        record.replace(static_cast<size_t>(column - 1), text.size(), text);
    return record + "\n";
}

// Right("17", 6) gives four blanks and 17. Text wider than the field is returned whole; without
// the lower bound of 0 the negative difference would turn into a huge size_t.
std::string Right(const std::string& text, int width) {
    return std::string(static_cast<size_t>(std::max(0, width - static_cast<int>(text.size()))),
                       ' ') +
           text;
}

// A DLG file of reference system code, with one category and the lines
// given as {points, attributes}; with `fortranExponents` the points are written as
// Fortran writes doubles, "1.5000D+00".
std::string DlgFile(int code, int categories, double a1, double a2, double a3, double a4,
                    const std::vector<std::pair<std::vector<std::pair<double, double>>,
                                                std::vector<std::pair<int, int>>>>& lines,
                    bool fortranExponents = false) {
    std::string text =
        Padded("USGS-NMD DLG DATA - CHARACTER FORMAT") + Padded("TEST MAP") + Padded("NAD27");
    // The fourth record steers the reading: the code in columns 7 to 12 decides whether the file
    // is usable, and the category count in columns 61 to 66 whether it has segments.
    text += Columns({{7, Right(std::to_string(code), 6)},
                     {13, Right("17", 6)},
                     {19, Right(std::to_string(lines.size()), 6)},
                     {55, Right("4", 6)},
                     {61, Right(std::to_string(categories), 6)}});
    for (int i = 0; i < 5; ++i)
        text += Padded("PROJECTION PARAMETER RECORD");
    char transform[96];
    // Four fields of 18 columns, 72 in all. A negative value fills its field completely, so
    // -1.00000000000E+02 follows the number before it with no blank between them, and the fields
    // can be told apart by column.
    std::snprintf(transform, sizeof transform, "%18.11E%18.11E%18.11E%18.11E", a1, a2, a3, a4);
    std::string t = transform;
    for (char& c : t)
        if (c == 'E')
            c = 'D';
    text += Padded(t);
    for (int i = 0; i < 4; ++i)
        text += Padded("CONTROL POINT");
    if (code == 9)
        return text;
    text += Columns(
        {{31, Right("1", 6)}, {47, Right("1", 6)}, {63, Right(std::to_string(lines.size()), 6)}});
    // The counts here exceed what one record per entry would suggest: the node announces 13 and
    // has two records of references behind it. A reader has to work out from the counts how much
    // to pass over before the first line.
    text += Columns({{37, Right("13", 6)}}) + Padded("NODE REFS 1") + Padded("NODE REFS 2");
    text += Columns({{37, Right("2", 6)}, {49, Right("1", 6)}}) + Padded("AREA REFS") +
            Padded("AREA EXTRA");
    // A line begins with an "L" record holding its two counts, in columns 43 to 48 and 49 to 54. A
    // line without attributes has no attribute record at all, so the next "L" follows its points
    // directly.
    for (const auto& [points, attributes] : lines) {
        text += Columns({{1, "L"},
                         {43, Right(std::to_string(points.size()), 6)},
                         {49, Right(std::to_string(attributes.size()), 6)}});
        std::string record;
        for (size_t i = 0; i < points.size(); ++i) {
            char pair[32];
            std::snprintf(pair, sizeof pair, fortranExponents ? "%12.4E%12.4E" : "%12.2f%12.2f",
                          points[i].first, points[i].second);
            if (fortranExponents)
                std::replace(pair, pair + std::strlen(pair), 'E', 'D');
            record += pair;
            // Three points of 24 columns go on a record, and the last point flushes what is left:
            // 4 points make one record of 3 and one of 1. The buffer is thus empty again when the
            // attributes start to use it.
            if (i % 3 == 2 || i + 1 == points.size()) {
                text += Padded(record);
                record.clear();
            }
        }
        for (size_t i = 0; i < attributes.size(); ++i) {
            char pair[16];
            std::snprintf(pair, sizeof pair, "%6d%6d", attributes[i].first, attributes[i].second);
            record += pair;
            // Six pairs of 12 columns go on a record, so 7 attributes make a record of 6 and one
            // of 1.
            if (i % 6 == 5 || i + 1 == attributes.size()) {
                text += Padded(record);
                record.clear();
            }
        }
    }
    return text;
}

TEST_F(MapReaders, DlgLinesAreTransformedToGround) {
    const std::string path = Path("lines.dlg");
    // Degrees (code 8) through a transformation that scales by 2 and shifts.
    WriteFile(path,
              DlgFile(8, 1, 2.0, 0.0, -100.0, 10.0,
                      {{{{1, 2}, {3, 4}, {5, 6}, {7, 8}}, {{2, 3}}}, {{{0, 0}, {1, 1}}, {}}}));
    dlgmap reader(path.c_str());
    ASSERT_EQ(reader.Kind(), MapDlg);
    EXPECT_EQ(reader.Mode(), MapSpherical);
    EXPECT_EQ(reader.SegmentCount(), 2);
    EXPECT_DOUBLE_EQ(reader.Transform()[2], -100.0);
    ASSERT_NE(reader.HeaderRecord(0), nullptr);
    EXPECT_EQ(std::string(reader.HeaderRecord(1)).substr(0, 8), "TEST MAP");
    // Header records are numbered from 0, so the record count is itself the first index out of
    // range, and it must give a null pointer.
    EXPECT_EQ(reader.HeaderRecord(reader.HeaderRecordCount()), nullptr);
    const ReadAll all = ReadSegments(reader);
    ASSERT_EQ(all.segments.size(), 2u);
    ASSERT_EQ(all.segments[0].PointCount(), 4);
    // The file's (7, 8) becomes (7 * 2 - 100, 8 * 2 + 10) = (-86, 26) degrees. Transforming has to
    // come before the change to radians, since the shifts are in degrees as well.
    EXPECT_NEAR(all.segments[0].points[3].x, (7 * 2 - 100) * kDegree, 1e-15);
    EXPECT_NEAR(all.segments[0].points[3].y, (8 * 2 + 10) * kDegree, 1e-15);
    ASSERT_EQ(all.segments[0].AttributeCount(), 1);
    EXPECT_EQ(all.segments[0].attributes[0].first, 2);
    EXPECT_EQ(all.segments[0].attributes[0].second, 3);
    // The extent is that of the transformed points: 26 degrees comes from the first line's last
    // point, while the second line reaches no higher than 1 * 2 + 10 = 12.
    EXPECT_NEAR(reader.North(), 26 * kDegree, 1e-15);
}

TEST_F(MapReaders, DlgHeadersWithOtherCodesOrCategories) {
    const std::vector<
        std::pair<std::vector<std::pair<double, double>>, std::vector<std::pair<int, int>>>>
        lines = {{{{1, 2}, {3, 4}}, {}}};
    struct Case {
        const char* name;
        int code;
        int categories;
        int32_t kind;
        int32_t segments;
    };
    const Case cases[] = {
        {"code 1 is unusable", 1, 1, MapUnusable, 0},
        {"code 2 is unusable", 2, 1, MapUnusable, 0},
        {"two categories give no segments", 8, 2, MapDlg, 0},
        {"code 7 is cartesian", 7, 1, MapDlg, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("codes.dlg");
        // The file holds one line in each case, so a count of 0 comes from the header and not from
        // missing data. With two categories the kind stays MapDlg: the file is recognised but
        // yields nothing, unlike codes 1 and 2, which make it unusable.
        WriteFile(path, DlgFile(c.code, c.categories, 1, 0, 0, 0, lines));
        dlgmap reader(path.c_str());
        EXPECT_EQ(reader.Kind(), c.kind);
        EXPECT_EQ(reader.SegmentCount(), c.segments);
    }
}

// A French file of two elements: five points of a national road, and one point of a coded one.
std::string FrenchFile() {
    std::string text = Padded(" $$$$C FRENCH TEST");
    for (int i = 0; i < 7; ++i)
        text += Padded(" HEADER");
    // Turns the last of the seven records, the eighth of the file, into the COORD record. Going
    // back 81 bytes reaches the start of that record, and replacing just 80 keeps its line feed.
    text.replace(text.size() - 81, 80, Padded("  COORD").substr(0, 80));
    for (int i = 0; i < 5; ++i)
        text += Padded(" MORE HEADER");
    text += Padded(" * SECTION") + Padded("  FIL") + Padded(" 2");
    // An element is its ELEMENT NUMERO record, a record with its code and one with its point
    // count, then the points, four to a record. Five points therefore need the second, shorter
    // record below.
    text += Padded("  ELEMENT NUMERO") + Padded("  AUTRE    nat45   ") + Padded(" 5");
    text += Padded(
        "    1.000     2.000      3.000     4.000      5.000     6.000      7.000     8.000");
    text += Padded("    9.000    10.000");
    text += Padded("  ELEMENT NUMERO") + Padded("  12345678 abcdefgh") + Padded(" 1");
    text += Padded("    0.500     0.250");
    return text;
}

TEST_F(MapReaders, FrenchLinesCarryTheirCodes) {
    const std::string path = Path("french.txt");
    WriteFile(path, FrenchFile());
    dlgmap reader(path.c_str());
    ASSERT_EQ(reader.Kind(), MapFrenchAscii);
    EXPECT_EQ(reader.Mode(), MapCartesian);
    EXPECT_EQ(reader.SegmentCount(), 2);
    const ReadAll all = ReadSegments(reader);
    ASSERT_EQ(all.segments.size(), 2u);
    ASSERT_EQ(all.segments[0].PointCount(), 5);
    // Coordinates are scaled by 1000, and x is also moved by -200: the file's (9, 10) becomes
    // (8800, 10000). As the fifth point, it also shows that reading went on into the second
    // record.
    EXPECT_DOUBLE_EQ(all.segments[0].points[4].x, 9 * 1000.0 - 200.0);
    EXPECT_DOUBLE_EQ(all.segments[0].points[4].y, 10 * 1000.0);
    // AUTRE with a national-road code: (1, 205).
    EXPECT_EQ(all.segments[0].attributes[0].first, 1);
    EXPECT_EQ(all.segments[0].attributes[0].second, 205);
    ASSERT_EQ(all.segments[1].AttributeCount(), 2);
    int32_t word;
    // The code's characters are packed as raw bytes into int32 words, so the expected word is
    // built by copying bytes; a number literal would fit one byte order only. The first word is
    // three characters and a blank, not "1234".
    std::memcpy(&word, "123 ", 4);
    EXPECT_EQ(all.segments[1].attributes[0].first, word);
    std::memcpy(&word, "efgh", 4);
    EXPECT_EQ(all.segments[1].attributes[1].second, word);
}

// A file without line feeds is read as records of fixed length, 82 bytes (83 in the French
// layout) of which the first 80 are the columns, its values found by their columns; one with line
// feeds as numbers between blanks. Both give the same segments: coordinates with Fortran's 'D'
// exponents, attribute pairs over two records, French pairs two columns apart.
TEST_F(MapReaders, RecordsWithoutLineFeedsReadAsLinesDo) {
    // The line has 4 points and 7 attribute pairs, one more than a record holds of either, so both
    // continue on a second record. The coordinates survive four decimals of an exponent format
    // unchanged: -30.125 is written as -3.0125D+01.
    const std::string dlg =
        DlgFile(8, 1, 1.0, 0.0, 0.0, 0.0,
                {{{{1.5, 2.25}, {-30.125, 4}, {5, -6.5}, {7, 1e-3}},
                  {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}, {13, -14}}}},
                true);
    // The French points as their columns lie: pairs of two 9-column values, 2 columns apart.
    std::string french = FrenchFile();
    const std::string wide = Padded(
        "    1.000     2.000      3.000     4.000      5.000     6.000      7.000     8.000");
    std::string columns;
    // A pair takes 9 + 9 + 2 = 20 columns, so four pairs fill the 80 exactly. The values are again
    // 1 to 8, as in the record this one replaces.
    for (int pair = 0; pair < 4; ++pair) {
        char text[32];
        std::snprintf(text, sizeof text, "%9.3f%9.3f  ", 2.0 * pair + 1, 2.0 * pair + 2);
        columns += text;
    }
    // Guards the replacement below, which would throw if the text searched for no longer matched
    // the one FrenchFile writes.
    ASSERT_NE(french.find(wide), std::string::npos);
    // Both strings are 81 bytes, so the records after it keep their places. The one-point records
    // need no rewriting: in "    9.000    10.000" columns 1 to 9 hold 9.000 and columns 10 to 18
    // hold 10.00, the same value.
    french.replace(french.find(wide), wide.size(), columns + "\n");
    const struct {
        std::string name;
        std::string text;
        std::string recordEnd; // what stands for a line feed after the 80 columns
    } files[] = {{"dlg", dlg, "\r\r"}, {"french", french, "\r\r\r"}};
    for (const auto& [name, text, recordEnd] : files) {
        SCOPED_TRACE(name);
        // Swapping each line feed for two or three carriage returns gives records of 82 or 83
        // bytes. This works because the builders pad to exactly 80 columns; one record of another
        // length would shift all that follow it.
        std::string records;
        for (const char c : text)
            records += c == '\n' ? recordEnd : std::string(1, c);
        WriteFile(Path(name + ".lines"), text);
        WriteFile(Path(name + ".records"), records);
        dlgmap lines(Path(name + ".lines").c_str());
        dlgmap fixed(Path(name + ".records").c_str());
        ASSERT_EQ(fixed.Kind(), lines.Kind());
        const ReadAll fromLines = ReadSegments(lines);
        const ReadAll fromRecords = ReadSegments(fixed);
        // Compares the complete lists of answers, including how the reading ends, not just the
        // successful reads.
        ASSERT_EQ(fromRecords.results, fromLines.results);
        ASSERT_EQ(fromRecords.segments.size(), fromLines.segments.size());
        for (size_t s = 0; s < fromLines.segments.size(); ++s) {
            const MapSegmentD& a = fromLines.segments[s];
            const MapSegmentD& b = fromRecords.segments[s];
            ASSERT_EQ(b.PointCount(), a.PointCount()) << s;
            for (size_t i = 0; i < a.points.size(); ++i) {
                // Exact equality is meant: both readings start from the same decimal text, so
                // taking it by column or by blanks must give the same double.
                EXPECT_EQ(b.points[i].x, a.points[i].x) << s << "/" << i;
                EXPECT_EQ(b.points[i].y, a.points[i].y) << s << "/" << i;
            }
            ASSERT_EQ(b.AttributeCount(), a.AttributeCount()) << s;
            for (size_t i = 0; i < a.attributes.size(); ++i) {
                EXPECT_EQ(b.attributes[i].first, a.attributes[i].first) << s << "/" << i;
                EXPECT_EQ(b.attributes[i].second, a.attributes[i].second) << s << "/" << i;
            }
        }
        // Agreement alone would also hold if both readings were wrong in the same way, so some
        // values are checked against the numbers put into the file.
        if (name == "dlg") {
            ASSERT_EQ(fromLines.segments.size(), 1u);
            const MapSegmentD& line = fromLines.segments[0];
            ASSERT_EQ(line.PointCount(), 4);
            EXPECT_NEAR(line.points[1].x, -30.125 * kDegree, 1e-15);
            EXPECT_NEAR(line.points[3].y, 1e-3 * kDegree, 1e-18);
            ASSERT_EQ(line.AttributeCount(), 7);
            // The seventh pair stands alone on the second attribute record, and its negative
            // second value shows that the sign is kept.
            EXPECT_EQ(line.attributes[6].first, 13);
            EXPECT_EQ(line.attributes[6].second, -14);
        } else {
            ASSERT_EQ(fromLines.segments.size(), 2u);
            EXPECT_DOUBLE_EQ(fromLines.segments[0].points[4].x, 9 * 1000.0 - 200.0);
        }
    }
}

// ---- Broken input ----

// Every layout, truncated at every length and with random bytes flipped, and
// plain random bytes: the readers end in their errors, never past memory.
// Each reading stops; every answer is a success or one of the reader's error
// codes; once the reader has stopped, a further read answers an error with an
// empty record; a file cut short reads, before its first error, the segments
// of the whole file that lie before the cut (a text layout's last one may be
// the one the cut shortened) and no more.
TEST_F(MapReaders, BrokenFilesEndInErrors) {
    // The order matters further down: the first two entries are the binary layouts and those from
    // index 2 on are text, and the comparison of cut files tells them apart by that index.
    std::vector<std::string> files;
    {
        std::string bytes = NewMapHeader(2, 2, 1, 0, 1, 0, false);
        for (int s = 0; s < 2; ++s)
            bytes += BigInt(2) + BigInt(1) + BigDouble(1) + BigDouble(2) + BigDouble(3) +
                     BigDouble(4) + BigInt(2) + BigInt(3);
        files.push_back(bytes);
        files.push_back(BigInt(2) + BigFloat(1) + BigFloat(2) + BigFloat(3) + BigFloat(4));
    }
    files.push_back(DxfHeader(DxfLayerEntry("A", 3)) + DxfLine("A", 1, 2, 3, 4) + Group(0, "ARC") +
                    Group(10, "0") + Group(20, "0") + Group(40, "1") + Group(50, "10") +
                    Group(51, "20") + DxfPolyline({{0, 0}, {1, 1}, {2, 0}}, true) + DxfEnd());
    files.push_back("2\n  1.000000000   2.000000000   3.000000000   4.000000000\n");
    files.push_back(DlgFile(8, 1, 1, 0, 0, 0, {{{{1, 2}, {3, 4}}, {{1, 2}}}}));
    // The complete set of answers allowed from a read. A new code in the reader has to be added
    // here, or readings that meet it are reported as failures.
    const std::vector<int> codes = {MapReadOk,      MapReadEnd,    MapReadFailed,
                                    MapReadBadData, MapReadFrench, MapReadNoSpace,
                                    MapReadDxfX,    MapReadDxfY,   MapReadDxfArc};
    // A fixed seed, and the generator used directly without a distribution, give the same bytes on
    // each run and platform, so a failing round can be repeated from its message.
    std::mt19937 random(24);
    const std::string path = Path("broken.map");
    int readingsWithErrors = 0;
    // Reads the bytes to the reader's end; what it read.
    auto exercise = [&](const std::string& bytes, const std::string& what) {
        WriteFile(path, bytes);
        dlgmap reader(path.c_str());
        const ReadAll all = ReadSegments(reader, 100000);
        EXPECT_LT(all.results.size(), 100000u) << what << ": the reading does not stop";
        for (const int result : all.results)
            EXPECT_NE(std::find(codes.begin(), codes.end(), result), codes.end())
                << what << ": answer " << result << " is no reader's code";
        MapSegment segment;
        // Three stale points are put in first, so that the check for an empty segment shows the
        // failing read clearing its argument and not just leaving an empty one alone.
        segment.points.resize(3);
        EXPECT_NE(reader.ReadSegment(segment), MapReadOk) << what << ": a read past the end";
        EXPECT_EQ(segment.PointCount(), 0) << what;
        // Adds one for a reading with at least one negative answer, however many it has.
        readingsWithErrors += std::any_of(all.results.begin(), all.results.end(),
                                          [](int result) { return result < 0; });
        return all;
    };
    auto same = [](const MapSegmentD& a, const MapSegmentD& b) {
        // Comparing the counts first keeps the indexes into b within range below.
        if (a.PointCount() != b.PointCount() || a.AttributeCount() != b.AttributeCount())
            return false;
        for (size_t i = 0; i < a.points.size(); ++i)
            if (a.points[i].x != b.points[i].x || a.points[i].y != b.points[i].y)
                return false;
        for (size_t i = 0; i < a.attributes.size(); ++i)
            if (a.attributes[i].first != b.attributes[i].first ||
                a.attributes[i].second != b.attributes[i].second)
                return false;
        return true;
    };
    for (size_t f = 0; f < files.size(); ++f) {
        const std::string& file = files[f];
        // The undamaged file is the yardstick for its own cuts, and it must yield a segment or the
        // comparisons would have nothing to show.
        const ReadAll whole = exercise(file, "file " + std::to_string(f));
        ASSERT_FALSE(whole.segments.empty()) << "file " << f;
        // The step keeps the cuts to at most 400 per file: up to 399 bytes each length is tried,
        // while 2000 bytes give a step of 6 and 334 cuts. Length 0, the empty file, is included.
        for (size_t length = 0; length < file.size(); length += 1 + file.size() / 400) {
            const std::string what =
                "file " + std::to_string(f) + " cut at " + std::to_string(length);
            const ReadAll cut = exercise(file.substr(0, length), what);
            size_t read = 0;
            // Counts the successes before the first negative answer. They are the first entries of
            // cut.segments, since that list takes successes in order, so the count can serve as a
            // bound for its index.
            for (const int result : cut.results) {
                if (result < 0)
                    break;
                if (result == MapReadOk)
                    ++read;
            }
            // An assertion, because the loop below uses the same index into the whole file's
            // segments.
            ASSERT_LE(read, whole.segments.size()) << what;
            // The binary layouts carry their counts, so a segment the cut runs through is
            // refused; the text layouts (files 2 on) end a number or a point list where the
            // text ends, so their last segment may be one the cut shortened.
            const size_t unshortened = f < 2 || read == 0 ? read : read - 1;
            // For a text layout with 3 successful reads the first two are compared. A count of 0
            // is kept as it is above, since taking 1 from it would wrap round to the largest
            // size_t.
            for (size_t s = 0; s < unshortened; ++s)
                EXPECT_TRUE(same(cut.segments[s], whole.segments[s])) << what << ", segment " << s;
        }
        // Changed bytes may alter any segment, so these rounds are not compared with the whole
        // file; the checks inside exercise are what they must pass.
        for (int round = 0; round < 60; ++round) {
            std::string bytes = file;
            // Four replacements, not necessarily four changes: a position may be drawn twice, and
            // a drawn byte may equal the old one.
            for (int flips = 0; flips < 4; ++flips)
                bytes[random() % bytes.size()] = static_cast<char>(random());
            exercise(bytes, "file " + std::to_string(f) + " flipped, round " +
                                std::to_string(round));
        }
    }
    for (int round = 0; round < 100; ++round) {
        std::string bytes(random() % 2000, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        // A zero first byte sends half of the rounds to the binary segment layout, where random
        // counts are read; left to chance, about one file in 256 would start that way.
        if (round % 2 == 0 && !bytes.empty())
            bytes[0] = '\0';
        exercise(bytes, "random bytes, round " + std::to_string(round));
    }
    // Damage is found: most broken files end in an error.
    EXPECT_GT(readingsWithErrors, 200);
}

} // namespace
