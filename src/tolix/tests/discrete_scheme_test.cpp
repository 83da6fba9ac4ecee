// A discrete scheme created through the data set: points, lines, tags and
// groups in its base file and the header entry.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <string>
#include <vector>

#include "scheme_fixture.h"
#include "tolix/element.h"
#include "tolix/variable.h"

namespace {

using DiscreteScheme = SchemeFixture;

// Definitions come first, EndDefine closes them, the line ids are written after that, and the
// files are read from outside once the data set is gone. The order matters, because the later
// steps look at what the earlier ones left on disk.
TEST_F(DiscreteScheme, PointsAndLinesReachTheBaseFile) {
    TXDiscrete* scheme = MakeDiscrete("Stations", 100);
    ASSERT_NE(scheme, nullptr);
    // The nodes hold entry 0 of the element table, so the first type added, here the lines, gets
    // an id above zero.
    EXPECT_EQ(scheme->GetNodeElementID(), 0);
    EXPECT_EQ(scheme->DoLinesExist(), 0);
    ASSERT_EQ(scheme->ConfigureLocations(1, 2, nullptr), 1) << latestMessage(scheme->err);
    const int temperature = scheme->DefineScalar("Temperature", nullptr, "C", nullptr, 1);
    // The three locations take variable ids 0 to 2, so the first scalar gets 3 and the count
    // becomes 4.
    ASSERT_EQ(temperature, 3);
    EXPECT_EQ(scheme->GetNumScalars(), 4); // the three locations and the scalar
    // The result is the id of the new element type and not just a success flag. It is passed on as
    // the last argument of DefineScalar to hang Flow on the lines instead of the points.
    const int lines = scheme->ConfigureLines(30, 0);
    ASSERT_EQ(lines, 1) << latestMessage(scheme->err);
    EXPECT_EQ(scheme->DoLinesExist(), 1);
    const int flow = scheme->DefineScalar("Flow", nullptr, nullptr, nullptr, 1, lines);
    ASSERT_GE(flow, 0);
    // Scalars are counted per element type, so Temperature, which sits on the points, is not among
    // those of the lines, and index 0 there is Flow.
    EXPECT_EQ(scheme->GetNumScalarsOnElement(lines), 1);
    EXPECT_EQ(scheme->GetVarIDforElementScalar(lines, 0), flow);
    EXPECT_EQ(scheme->GetElementID("Lines"), lines);
    // Lines can be configured once per scheme. A second call is refused even with another count,
    // and the file still shows 30 lines below.
    EXPECT_EQ(scheme->ConfigureLines(5, 0), -1);
    EXPECT_EQ(latestMessage(scheme->err), "Lines already configured");
    // A width of 8 is stored as 9, one character more than asked, and the length of
    // Tag-Strings-len in the file agrees.
    ASSERT_GE(scheme->ConfigureTags("Station names", 3, 0, 0, 8), 0);
    EXPECT_EQ(scheme->GetMaxTagLength(), 9);
    ASSERT_GE(scheme->DefineGroup("wells", 12, 5, "Well members"), 0);
    // Thirty lines of two node ids each need 60 values. The remainder by 100 keeps each id within
    // the scheme's 100 points.
    std::vector<int32_t> members(60);
    for (int32_t i = 0; i < 60; ++i)
        members[static_cast<size_t>(i)] = i % 100;
    ASSERT_EQ(scheme->EndDefine(), 1) << latestMessage(scheme->err);
    ASSERT_EQ(scheme->WriteLineNodeIDs(0, 29, members.data()), 1) << latestMessage(scheme->err);
    int entries = 0, depth = 0;
    int32_t fill = 0;
    char groupName[TXNameSize];
    EXPECT_GE(scheme->GroupInq(0, groupName, &entries, &depth, &fill), 0);
    EXPECT_STREQ(groupName, "wells");
    EXPECT_EQ(entries, 12);
    EXPECT_EQ(depth, 5);
    // Both file names must be fetched while the data set still exists, since they are asked of the
    // scheme and the data set.
    const std::string file = BaseFile(scheme);
    const std::string headerFile = path(dataSet->GetTxkaFileName());
    // Releasing the data set comes before the outside readers open the files. The scheme pointer
    // must not be used from here on.
    dataSet.reset();

    const std::string header = ncdumpHeader(file);
    // These are pieces of ncdump text, searched for in no fixed order. Entries without a closing
    // quote, such as the scheme type, match whatever follows in the attribute. The suffix s in 0s
    // and 1s is ncdump's mark for a short.
    const char* const expected[] = {
        "FrameNumber = UNLIMITED",
        "NumberofPoints = 100 ;",
        "Element-Lines = 30 ;",
        "Element-Lines-NumMembers = 2 ;",
        "Element-Tags = 3 ;",
        "Group-wells = 12 ;",
        "float X-Loc(FrameNumber, NumberofPoints) ;",
        "X-Loc:units = \"global degrees\" ;",
        "Z-Loc:units = \"meters\" ;",
        "float Temperature(FrameNumber, NumberofPoints) ;",
        "int Element-Lines(Element-Lines, Element-Lines-NumMembers) ;",
        "Element-Lines:BaseElementID = 0s ;",
        "float Flow(FrameNumber, Element-Lines) ;",
        "Flow:TolixVarType = 1035 ;",
        "char Tag-Strings(Element-Tags, Tag-Strings-len) ;",
        "Tag-Strings:Comment = \"String-tags for points\" ;",
        "int Group-wells(Group-wells, Group-wells-len) ;",
        ":SchemeType = \"Discrete",
        ":CoordSystem = \"Global Spherical",
        ":TimeVarLocFlag = 1s ;",
    };
    for (const char* line : expected)
        EXPECT_NE(header.find(line), std::string::npos) << line << "\n" << header;

    // The group row is a fixed-width character row, so it is cut at its first NUL before it is
    // compared.
    const std::string output = runPython(R"(
import netCDF4
nc = netCDF4.Dataset(')" + file + R"(')
lines = nc['Element-Lines'][:]
print('lines', lines.shape, int(lines[29, 1]), lines.dtype)
print('tagdims', nc['Tag-Strings'].dimensions, len(nc.dimensions['Tag-Strings-len']))
h = netCDF4.Dataset(')" + headerFile + R"(')
entry = h['Scheme-0']
print('groups', int(entry.NumberofGroups))
row = h['Scheme-0--GroupList'][0].tobytes().split(b'\0')[0]
print('row', row.decode())
)");
    for (const char* line :
         {"lines (30, 2) 59 int32", "tagdims ('Element-Tags', 'Tag-Strings-len') 9", "groups 1",
          "row wells"})
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
}

TEST_F(DiscreteScheme, ElementChecks) {
    TXDiscrete* scheme = MakeDiscrete("Checks", 10);
    ASSERT_NE(scheme, nullptr);
    // A refused count must leave the scheme without lines, which the next inquiry confirms by
    // answering that none are configured.
    ASSERT_EQ(scheme->ConfigureLines(0, 0), -1);
    EXPECT_EQ(latestMessage(scheme->err), "Num Lines: 0 invalid");
    EXPECT_EQ(scheme->GetNumLines(0), -1);
    EXPECT_EQ(latestMessage(scheme->err), "Lines not configured");
    // Valid base ids run from 0 to the table length less one, so the length itself is the smallest
    // id that is too large. A new type can therefore build only on one already registered.
    const int tableLength = scheme->GetNumElementTypes();
    EXPECT_EQ(scheme->DefineElement("Cells", tableLength, 3, 2, 0, nullptr), -1);
    EXPECT_EQ(latestMessage(scheme->err), "BaseElementType is invalid");
    ASSERT_EQ(scheme->DefineElement("Pairs", 0, 3, 2, 0, nullptr), 1);
    EXPECT_EQ(scheme->DefineElement("Pairs", 0, 3, 2, 0, nullptr), -1);
    EXPECT_EQ(latestMessage(scheme->err), "Element: Pairs already in Dataset.");
    // The count covers the node entry and Pairs. Neither the refused Cells nor the second Pairs
    // added a row.
    EXPECT_EQ(scheme->GetNumElementTypes(), 2);
    // Direct indexing needs the base type's member count.
    EXPECT_EQ(scheme->DefineElement("Mirror", 1, 6, 3, 0, 1, nullptr), -1);
    EXPECT_EQ(latestMessage(scheme->err), "Base Element does not match for direct indexing");
    EXPECT_EQ(scheme->GetElement(-1), nullptr);
    EXPECT_EQ(latestMessage(scheme->err), "Element ID: -1 is invalid.");
    // The count is one past the last valid id, so it gives null just as -1 does.
    EXPECT_EQ(scheme->GetElement(scheme->GetNumElementTypes()), nullptr);
    // A virtual type over three pairs repeats them.
    ASSERT_EQ(scheme->DefineElement("Repeat", 1, 6, 2, 0, 1, nullptr), 2)
        << latestMessage(scheme->err);
    // Repeat got id 2 directly after Pairs, so the refused Mirror used up no id.
    EXPECT_EQ(scheme->GetElement(2)->GetNumNodesPerElement(), 2);
    // A negative frame falls back on the current read frame, and none has been set in this test.
    EXPECT_EQ(scheme->GetElement(2)->GetNumElements(-5), -1);
    EXPECT_EQ(latestMessage(scheme->err), "Current Read Frame not set");
}

TEST_F(DiscreteScheme, LoopingElementChainIsAnError) {
    TXDiscrete* scheme = MakeDiscrete("Loops", 10);
    ASSERT_NE(scheme, nullptr);
    ASSERT_EQ(scheme->DefineElement("First", 0, 3, 2, 0, nullptr), 1);
    ASSERT_EQ(scheme->DefineElement("Second", 1, 3, 2, 0, nullptr), 2);
    // DefineElement takes only bases that are already registered, so it cannot build a loop. The
    // chain is therefore bent afterwards by rewriting an attribute of the defined file.
    ASSERT_EQ(scheme->EndDefine(), 1) << latestMessage(scheme->err);
    // A file whose chain loops (First -> Second -> First) or leaves the table.
    struct Case {
        // The address of this field is passed with NC_SHORT, so its type has to stay short.
        short firstBase;
        const char* message;
    } cases[] = {{2, "Element may not be defined recursively."}, {7, "BaseElementID is invalid."}};
    // Each round overwrites the same attribute. With base 2 the chain runs 1, 2, 1 and so on; with
    // base 7 it leaves a table whose ids end at 2.
    for (const Case& c : cases) {
        ASSERT_EQ(scheme->SetAttribute("Element-First", "BaseElementID", NC_SHORT, 1, &c.firstBase),
                  1)
            << latestMessage(scheme->err);
        // The registered type is read again from the file, as opening does.
        mElement_c* reread = scheme->GetElement(1);
        // Reading a bad base succeeds and the id is kept as found. The chain is judged later, by
        // the integrity check and by the member count, which must return -1 instead of following
        // the loop forever.
        ASSERT_EQ(reread->ConfigureOldElement("Element-First", scheme), 1);
        EXPECT_EQ(reread->GetBaseElementID(), c.firstBase);
        EXPECT_EQ(reread->IntegrityCheck(), -1);
        EXPECT_EQ(reread->GetNumNodesPerElement(), -1);
        EXPECT_EQ(latestMessage(scheme->err), c.message);
    }
}

TEST_F(DiscreteScheme, VariablesOverGroupEntries) {
    TXDiscrete* scheme = MakeDiscrete("Groups", 10);
    ASSERT_NE(scheme, nullptr);
    ASSERT_GE(scheme->DefineGroup("wells", 12, 1, nullptr), 0);
    ASSERT_GE(scheme->DefineGroup("pumps", 4, 2, nullptr), 0);
    EXPECT_EQ(scheme->GetNumGroups(), 2);
    // Yield varies in time and has length 1, so its dimensions are the frame and the group, with
    // none for the length. The last text is the one the header shows as its Comment.
    const int yield = scheme->DefineGroupVar("wells", "Yield", "ignored", NC_FLOAT, 1, 1, "l/s");
    ASSERT_GE(yield, 0) << latestMessage(scheme->err);
    // Power is addressed by group index, counted from 0. It has three values per entry and does
    // not vary in time, so it gets a Power-len dimension and no FrameNumber.
    ASSERT_GE(scheme->DefineGroupVar(1, "Power", nullptr, NC_SHORT, 3, 0, nullptr), 0);
    struct Bad {
        int group;
        const char* message;
    } bad[] = {{2, "Invalid Group ID"},
               {-1, "Invalid Group# -1 : Attempted to access a non existent entry"}};
    // With two groups the valid indexes are 0 and 1. One past the end and a negative index give
    // different messages under the same code.
    for (const Bad& b : bad) {
        EXPECT_EQ(scheme->DefineGroupVar(b.group, "X", nullptr, NC_FLOAT, 1, 0, nullptr), -1);
        EXPECT_EQ(latestMessage(scheme->err), b.message);
        EXPECT_EQ(latestCode(scheme->err), 44);
    }
    EXPECT_EQ(scheme->DefineGroupVar("wellz", "X", nullptr, NC_FLOAT, 1, 0, nullptr), -1);
    EXPECT_EQ(latestMessage(scheme->err), "wellz is not a Group");
    EXPECT_EQ(latestCode(scheme->err), 6);
    ASSERT_EQ(scheme->ConfigureLocations(0, 2, nullptr), 1);
    ASSERT_EQ(scheme->EndDefine(), 1) << latestMessage(scheme->err);
    // Inquiries read the group variables of the file.
    int entries = 0, depth = -1;
    int32_t fill = 0;
    EXPECT_GE(scheme->GroupInq("wells", &entries, &depth, &fill), 0) << latestMessage(scheme->err);
    EXPECT_EQ(entries, 12);
    // The group was defined with depth 1 and is reported with 0, while a depth of 2 comes back as
    // 2. The variable starts at -1, so the 0 is known to have been written.
    EXPECT_EQ(depth, 0);
    // This is netCDF's default fill value for an int.
    EXPECT_EQ(fill, -2147483647);
    EXPECT_GE(scheme->GroupInq("pumps", &entries, &depth, &fill), 0);
    EXPECT_EQ(entries, 4);
    EXPECT_EQ(depth, 2);
    EXPECT_EQ(scheme->GroupInq("none", &entries, &depth, &fill), -1);
    EXPECT_EQ(latestMessage(scheme->err), "Group: none not found");
    // The bad index is reported even though no buffer for the name is given.
    EXPECT_EQ(scheme->GroupInq(2, nullptr, &entries, &depth, &fill), -1);
    EXPECT_EQ(latestMessage(scheme->err), "Group index 2 ");
    EXPECT_EQ(latestCode(scheme->err), 3);
    const std::string file = BaseFile(scheme);
    const std::string headerFile = path(dataSet->GetTxkaFileName());
    dataSet.reset();
    const std::string header = ncdumpHeader(file);
    for (const char* line : {"float Yield(FrameNumber, Group-wells) ;",
                             "short Power(Group-pumps, Power-len) ;", "Yield:Comment = \"l/s\" ;"})
        EXPECT_NE(header.find(line), std::string::npos) << line << "\n" << header;
    // The rows of the group list follow the order of definition, and the entry's count agrees with
    // them.
    const std::string output = runPython(R"(
import netCDF4
h = netCDF4.Dataset(')" + headerFile + R"(')
rows = h['Scheme-0--GroupList'][:]
print('rows', [rows[i].tobytes().split(b'\0')[0].decode() for i in range(2)], int(h['Scheme-0'].NumberofGroups))
)");
    EXPECT_NE(output.find("rows ['wells', 'pumps'] 2"), std::string::npos) << output;
}

} // namespace

namespace {

TEST_F(DiscreteScheme, RefusedGroupLeavesNoEntry) {
    TXDiscrete* scheme = MakeDiscrete("Refused", 6);
    ASSERT_NE(scheme, nullptr);
    // A group without entries is refused, as is one with a negative count, and the number of
    // groups must stay 0 after each attempt.
    for (int entries : {0, -3}) {
        SCOPED_TRACE(entries);
        EXPECT_EQ(scheme->DefineGroup("broken", entries, 1, nullptr), -1);
        EXPECT_EQ(scheme->GetNumGroups(), 0);
    }
    ASSERT_GE(scheme->DefineGroup("wells", 3, 2, nullptr), 0) << latestMessage(scheme->err);
    EXPECT_EQ(scheme->GetNumGroups(), 1);
    ASSERT_EQ(scheme->ConfigureLocations(0, 2, nullptr), 1);
    ASSERT_EQ(scheme->EndDefine(), 1) << latestMessage(scheme->err);
    char name[TXNameSize] = {};
    int entries = 0, depth = 0;
    // The good group is found at index 0, so the refused ones left no gap before it. The fill
    // value is not wanted here and its place may be null.
    EXPECT_GE(scheme->GroupInq(0, name, &entries, &depth, nullptr), 0)
        << latestMessage(scheme->err);
    EXPECT_STREQ(name, "wells");
    EXPECT_EQ(entries, 3);
    EXPECT_EQ(depth, 2);
}

} // namespace
