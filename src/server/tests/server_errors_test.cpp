/*
 * Checks the server's error classes from construction to report. ErrorCases pairs a maker for each
 * class with the base, code and message it should have; the main test builds every error, checks
 * its type through HasBase and compares what a RecordingSink received with ExpectedEvents. Later
 * tests cover the file and line switch, direct use of the base classes, copies, and the message
 * table. The program name is state of the whole process: the first error that fixes it decides it
 * for good, so the fixture records it before a test makes errors, and the cases about that order
 * run in child processes.
 */
#include "server/server_errors.h"

#include "server/program_name.h"

#include "recording_sink.h"

#include "ssclib/debug_log.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using server_test::OutputEvent;
using server_test::RecordingSink;

// Building a std::string from a null pointer is undefined, so a null text is turned into a visible
// marker. A failed comparison then shows that the text was null instead of crashing the test run.
std::string TextOf(const ssString& s) {
    const char* text = s;
    return text ? text : "<null>";
}

// Start-up has recorded the server's name before any error is made; the
// debug log of the output routines goes to a scratch file.
class ServerErrors : public ::testing::Test {
protected:
    // Recording the same name before each test keeps the expected "quorWIN: " prefix independent
    // of the order in which the tests run. The log is closed before it is pointed at this test's
    // own scratch file.
    void SetUp() override {
        SetServerProgramName("quorWIN");
        ssDebugClose();
        ssDebugWriteTo(scratch_.file("server.log").c_str());
    }
    // Runs before the fixture's members are destroyed, so the log is closed while scratch_ still
    // exists. ssErrorShowFileLine is global: left at 1 by the switch test, it would change the
    // texts the other tests expect, such as the one of ErrDContain_BadOrder.
    void TearDown() override {
        ssDebugClose();
        ssDebugSetSource(nullptr, 0);
        ssErrorShowFileLine = 0;
    }

    // GoogleTest builds a new fixture object for each test, so each test writes its log through
    // its own ScratchDir.
    quor_test::ScratchDir scratch_;
};

// The reporting base of an error class, which decides where its report goes.
enum class Base { Err, Msg, Popup, Both, Intergrid };

// Used only to word a failed HasBase check; the result takes no part in a comparison.
const char* BaseName(Base base) {
    switch (base) {
    case Base::Err:
        return "quorErr";
    case Base::Msg:
        return "quorMsgErr";
    case Base::Popup:
        return "quorPopupErr";
    case Base::Both:
        return "quorBothErr";
    case Base::Intergrid:
        return "intergridExc";
    }
    return "";
}

// A dynamic_cast also succeeds for a class derived from the target, so Base::Err has to rule out
// the three more specific bases by hand: ErrColBar_NoId must pass the first cast and fail the
// other three. The remaining bases need a single cast, and the events compared in the main test
// confirm the route itself.
bool HasBase(ssError& error, Base base) {
    switch (base) {
    case Base::Err:
        return dynamic_cast<quorErr*>(&error) && !dynamic_cast<quorMsgErr*>(&error) &&
               !dynamic_cast<quorPopupErr*>(&error) && !dynamic_cast<quorBothErr*>(&error);
    case Base::Msg:
        return dynamic_cast<quorMsgErr*>(&error) != nullptr;
    case Base::Popup:
        return dynamic_cast<quorPopupErr*>(&error) != nullptr;
    case Base::Both:
        return dynamic_cast<quorBothErr*>(&error) != nullptr;
    case Base::Intergrid:
        return dynamic_cast<intergridExc*>(&error) != nullptr;
    }
    return false;
}

// The ErrDContain_BadOrder row spells this place out as "raiser.cpp, 314: ", so a change to kFile
// or kLine must be made in that row as well.
constexpr const char* kFile = "raiser.cpp";
constexpr int kLine = 314;

using Maker = std::function<std::unique_ptr<ssError>()>;

// An error of class E raised at kFile, kLine with the given text values.
template <typename E, typename... Values> Maker Make(Values... values) {
    // The values are captured by copy because the maker runs long after Make has returned. For a C
    // string only the pointer is copied, so the text must outlive the maker, as the string
    // literals in the table do. Each call builds a new, unreported error.
    return [=] { return std::make_unique<E>(kFile, kLine, values...); };
}

// One row of the table. It holds a maker instead of a finished error, so building the table
// constructs no error and cannot fix the program name; the error comes into being inside the test,
// after SetUp.
struct ErrorCase {
    const char* name;
    Maker make;
    Base base;
    int code;
    // The text expected from Message(), without the program name. The test puts "quorWIN: " in
    // front to get the text expected from GetText() and the report.
    std::string message;
};

// Every error class of the server, with the message its values give.
const std::vector<ErrorCase>& ErrorCases() {
    // Built on the first call and kept for the rest of the process. The row without a name casts
    // its nullptr to const char* so that Make deduces a string pointer type; the missing name then
    // leaves two spaces in "dataset  for". ErrDContain_BadOrder is the one row whose message
    // starts with the file and line, because its table text carries the $FL marker.
    static const std::vector<ErrorCase> cases = {
        {"ErrColBar_NoId", Make<ErrColBar_NoId>(4), Base::Err, 0,
         "Unable to find a Colorbar with the id of 4"},
        {"ErrColBar_NoObject", Make<ErrColBar_NoObject>(), Base::Popup, 1,
         "A Scalable object must be selected to make a color bar"},
        {"ErrColorMngr_BadIndex", Make<ErrColorMngr_BadIndex>(), Base::Msg, 2,
         "Index out of range in colormap manager."},
        {"ErrColorMngr_NoColors", Make<ErrColorMngr_NoColors>(171), Base::Msg, 3,
         "Unable to allocate 171 required colors."},
        {"ErrCoord_NullCur", Make<ErrCoord_NullCur>(), Base::Msg, 4,
         "Current coordinate system is zero"},
        {"ErrCoord_MissMatched", Make<ErrCoord_MissMatched>(), Base::Msg, 6,
         "Attempted to create a Coordinate system that is not compatible with current "
         "coordinate systems"},
        {"ErrCoord_Size", Make<ErrCoord_Size>(), Base::Msg, 7,
         "Attempted to create a Coordinate Sytem with three zero length dimentions"},
        {"ErrCoord_Unknown", Make<ErrCoord_Unknown>(9), Base::Both, 8,
         "An unkown coordinate system (9) was specified\n"},
        {"ErrData_BadCellCount", Make<ErrData_BadCellCount>("grid A"), Base::Msg, 9,
         "Zero or negative cell count in dataset 'grid A'"},
        {"ErrData_BadDataType", Make<ErrData_BadDataType>(), Base::Msg, 10, "Data set miss-match"},
        {"ErrData_BadTimeChart", Make<ErrData_BadTimeChart>("tides"), Base::Both, 11,
         "Time chart for data set 'tides' has nonascending or nonunique entries"},
        {"ErrData_NoClass", Make<ErrData_NoClass>(7), Base::Msg, 14,
         "Unable to find Dataclass with Id of 7"},
        {"ErrData_NoDiscrete", Make<ErrData_NoDiscrete>(15), Base::Msg, 15,
         "Unable to find DataDiscrete with Id of 15"},
        {"ErrData_NoGrid", Make<ErrData_NoGrid>(-3), Base::Msg, 16,
         "Unable to find DataGrid with Id of -3"},
        {"ErrData_NoScheme", Make<ErrData_NoScheme>(10001), Base::Msg, 17,
         "Unable to find DataSet with Id of 10001"},
        {"ErrData_NoParticle", Make<ErrData_NoParticle>(18), Base::Msg, 18,
         "Unable to find DataParticle with Id of 18"},
        {"ErrData_NoScalar", Make<ErrData_NoScalar>("salinity"), Base::Msg, 20,
         "Unable to find the Scalar 'salinity'"},
        {"ErrData_NoTIN", Make<ErrData_NoTIN>(21), Base::Msg, 21,
         "Unable to find TINGrid with Id of 21"},
        {"ErrData_NoVector", Make<ErrData_NoVector>("current"), Base::Msg, 22,
         "Unable to find the Vector current"},
        {"ErrData_SchemeOpen", Make<ErrData_SchemeOpen>("wind", "met.nc"), Base::Both, 23,
         "Unable to open dataset wind for file met.nc"},
        {"ErrData_SchemeOpen without a name",
         Make<ErrData_SchemeOpen>(static_cast<const char*>(nullptr), "met.nc"), Base::Both, 23,
         "Unable to open dataset  for file met.nc"},
        {"ErrDContain_BadOrder", Make<ErrDContain_BadOrder>(5), Base::Msg, 26,
         "raiser.cpp, 314: Unknown data ordering (5) in DataContainXD_c"},
        {"ErrFrame_NoFrames", Make<ErrFrame_NoFrames>(), Base::Msg, 28,
         "No time frames were found"},
        {"ErrIso_NoData", Make<ErrIso_NoData>("Iso 1"), Base::Msg, 35,
         "Unable to read data for Isosurface Iso 1"},
        {"ErrIso_NoGrid", Make<ErrIso_NoGrid>("Iso 2"), Base::Msg, 36,
         "Unable to read grid for Isosurface Iso 2"},
        {"ErrGP_BadIconId", Make<ErrGP_BadIconId>(39), Base::Msg, 39,
         "Unable to find icon with an id of 39"},
        {"ErrMap_BadFormat", Make<ErrMap_BadFormat>("coast.map"), Base::Both, 40,
         "Wrong map file format 'coast.map'"},
        {"ErrMap_NoData", Make<ErrMap_NoData>(), Base::Msg, 42, "Unable to access map data"},
        {"ErrMap_NoMap", Make<ErrMap_NoMap>(), Base::Both, 43, "Warning: No map file specified"},
        {"ErrMap_NoOpen", Make<ErrMap_NoOpen>("coast.map"), Base::Both, 44,
         "Cannot open map file 'coast.map'"},
        {"ErrTOLIX_DataSet", Make<ErrTOLIX_DataSet>("run.nc", "Unable to open file"), Base::Both,
         45, "Error in TOLIX file run.nc\n  Unable to open file"},
        {"ErrTOLIX_Scheme", Make<ErrTOLIX_Scheme>("grid", "No such variable"), Base::Both, 46,
         "Error in TOLIX data set grid\n  No such variable"},
        {"ErrTOLIX_NoMaxMins", Make<ErrTOLIX_NoMaxMins>("plume", "plume.1.MXM is not in /data"),
         Base::Both, 47,
         "Unable to load data set plume. \n    This data set has no MaxMin file: plume.1.MXM is "
         "not in /data"},
        {"ErrML_Alloc", Make<ErrML_Alloc>(65536), Base::Msg, 48,
         "Unable to allocate space, 65536 bytes requested"},
        {"ErrML_NoReUse", Make<ErrML_NoReUse>(), Base::Msg, 49, "Unable to reuse data space"},
        {"ErrML_NoSpace", Make<ErrML_NoSpace>(), Base::Msg, 50, "Unable to create data space"},
        {"ErrObject_Find", Make<ErrObject_Find>(int32_t{-1}), Base::Msg, 52,
         "Unable to find Object with Id of -1"},
        {"ErrObject_Name", Make<ErrObject_Name>("Slice 1"), Base::Msg, 53,
         "New Object name Slice 1 is not unique"},
        {"ErrObject_NoColorBar", Make<ErrObject_NoColorBar>("Points"), Base::Both, 54,
         "Cannot make a color bar for Points"},
        {"ErrOperator_Find", Make<ErrOperator_Find>(int32_t{2147483647}), Base::Msg, 56,
         "Unable to find Operator with Id of 2147483647"},
        {"ErrPart_NoData", Make<ErrPart_NoData>(), Base::Msg, 61, "Unable to access Particle data"},
        {"ErrSaveConf_NoScheme", Make<ErrSaveConf_NoScheme>(), Base::Msg, 69,
         "Unable to find a data set that matches required characteristics"},
        {"ErrSaveConf_NoSchemeInfo", Make<ErrSaveConf_NoSchemeInfo>(), Base::Msg, 70,
         "Data set information is missing from configuration file"},
        {"ErrScale_EmptyList", Make<ErrScale_EmptyList>(), Base::Msg, 73,
         "Attempted to get scale value from empty scale list"},
        {"ErrSlice_BadRatio", Make<ErrSlice_BadRatio>(), Base::Msg, 75,
         "Attempted to make slice off of the Grid"},
        {"ErrSlice_BadVector", Make<ErrSlice_BadVector>("Slice 2"), Base::Msg, 76,
         "Missing vector component for Slice 'Slice 2'"},
        {"ErrSlice_NoData", Make<ErrSlice_NoData>(), Base::Msg, 77, "Unable to access Slice Data"},
        {"ErrSlice_NoMaxMin", Make<ErrSlice_NoMaxMin>("Slice 3"), Base::Msg, 78,
         "Unable to access max min data for Slice 3"},
        {"ErrSGL_BadCurs", Make<ErrSGL_BadCurs>(), Base::Msg, 79,
         "Unable to create cursor/icon/pixmap"},
        {"ErrTool_NoCoords", Make<ErrTool_NoCoords>(), Base::Msg, 80,
         "Unable to get the current coordinate system"},
        {"ErrTool_NoTool", Make<ErrTool_NoTool>(81), Base::Msg, 81,
         "Unable to find tool with an id of 81"},
        {"ExcNotAPlane", Make<ExcNotAPlane>(), Base::Intergrid, 90,
         "Requested slice does not lie in a plane"},
        {"ExcInterpolatePts", Make<ExcInterpolatePts>(), Base::Intergrid, 91,
         "Interpolator found a tetrahedra rather than a box"},
    };
    return cases;
}

// What one report of an error with this base and full text hands on.
std::vector<OutputEvent> ExpectedEvents(Base base, const std::string& text) {
    // A message line ends in a newline and a pop-up does not. Base::Both expects the pop-up first
    // and the line second, and since the vectors are compared in order, swapping the two would
    // fail. Base::Intergrid expects nothing at the sink: its report goes to stderr, which the main
    // test checks separately.
    switch (base) {
    case Base::Err:
    case Base::Msg:
        return {{OutputEvent::Message, 0, text + "\n"}};
    case Base::Popup:
        return {{OutputEvent::Popup, 0, text}};
    case Base::Both:
        return {{OutputEvent::Popup, 0, text}, {OutputEvent::Message, 0, text + "\n"}};
    case Base::Intergrid:
        return {};
    }
    return {};
}

TEST_F(ServerErrors, EveryClassCarriesItsCodeTextAndReportRoute) {
    // The checks in the loop are EXPECTs, so a row that fails does not hide the rows after it;
    // SCOPED_TRACE adds the class name to each failure.
    for (const ErrorCase& c : ErrorCases()) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<ssError> error = c.make();
        EXPECT_TRUE(HasBase(*error, c.base)) << "expected a " << BaseName(c.base);
        // Server errors share area 10, the interpolation errors included, so the code is what
        // tells them apart.
        EXPECT_EQ(error->Area(), 10);
        EXPECT_EQ(error->Code(), c.code);
        EXPECT_EQ(TextOf(error->Message()), c.message);
        EXPECT_EQ(TextOf(error->File()), kFile);
        EXPECT_EQ(error->Line(), kLine);
        EXPECT_EQ(error->Reported(), 0);

        // For the first row this gives "quorWIN: Unable to find a Colorbar with the id of 4".
        const std::string text = "quorWIN: " + c.message;
        EXPECT_EQ(TextOf(error->GetText()), text);

        // A second report, as from a second handler, adds nothing.
        RecordingSink sink;
        // Capturing has to begin before the first report and is ended before the checks, so that
        // only the text of the two reports is compared.
        testing::internal::CaptureStderr();
        error->Report();
        error->Report();
        const std::string stderrText = testing::internal::GetCapturedStderr();
        EXPECT_EQ(sink.events, ExpectedEvents(c.base, text));
        // An interpolation error must print its text exactly once although Report ran twice; every
        // other base must leave stderr empty.
        EXPECT_EQ(stderrText, c.base == Base::Intergrid ? text + "\n" : "");
        // Still 1 after two calls: it records that a report was made, not how many were asked for.
        EXPECT_EQ(error->Reported(), 1);
    }
}

TEST_F(ServerErrors, FileLineSwitchOnKeepsTheMarkerAndPrefixesTheText) {
    // Set before either error is built, so it holds both while the message is stored and while
    // GetText adds the place. With the switch off, the same class replaces $FL by the place inside
    // the message, as its row in ErrorCases shows.
    ssErrorShowFileLine = 1;
    ErrDContain_BadOrder error("data_contain.cpp", 120, 5);
    EXPECT_EQ(TextOf(error.Message()), "$FLUnknown data ordering (5) in DataContainXD_c");
    const std::string text =
        "quorWIN: data_contain.cpp, 120: $FLUnknown data ordering (5) in DataContainXD_c";
    EXPECT_EQ(TextOf(error.GetText()), text);

    RecordingSink sink;
    error.Report();
    const std::vector<OutputEvent> expected = {{OutputEvent::Message, 0, text + "\n"}};
    EXPECT_EQ(sink.events, expected);

    // Every text carries the place, with or without a marker.
    ErrData_NoClass plain("data_class.cpp", 88, 7);
    EXPECT_EQ(TextOf(plain.GetText()),
              "quorWIN: data_class.cpp, 88: Unable to find Dataclass with Id of 7");
}

// ssFormatError fills in the values but leaves $FL standing, and the base constructor stores what
// it is given. Passing the same text through SetMessage is what turns the marker into
// "particles.cpp, 61: ".
TEST_F(ServerErrors, BaseConstructorsStoreTheirTextUnchanged) {
    // An error built from a table text keeps its marker until SetMessage.
    quorMsgErr error("particles.cpp", 61, 10, 60,
                     ssFormatError(ServerMessageTable, 60, "plume.nc"));
    EXPECT_EQ(error.Area(), 10);
    EXPECT_EQ(error.Code(), 60);
    EXPECT_EQ(TextOf(error.Message()), "$FLUnable to allocate space for Particles plume.nc");
    error.SetMessage(ssFormatError(ServerMessageTable, 60, "plume.nc"));
    EXPECT_EQ(TextOf(error.Message()),
              "particles.cpp, 61: Unable to allocate space for Particles plume.nc");

    intergridExc interpolation(nullptr, 0, 90, "");
    EXPECT_EQ(interpolation.Area(), 10);
    EXPECT_EQ(TextOf(interpolation.Message()), "");

    // A null message is allowed: GetText returns the program prefix alone, and Report still sends
    // that as a line.
    quorErr withoutText(nullptr, 0, 10, 0, nullptr);
    EXPECT_EQ(TextOf(withoutText.GetText()), "quorWIN: ");
    RecordingSink sink;
    withoutText.Report();
    const std::vector<OutputEvent> expected = {{OutputEvent::Message, 0, "quorWIN: \n"}};
    EXPECT_EQ(sink.events, expected);
}

// Covers table rows that have no class in ErrorCases. Such an error is made straight from
// quorMsgErr or quorBothErr with a formatted row, so the base chosen at that point decides the
// route.
TEST_F(ServerErrors, ReportOnlyErrorsUseTheirRowsAndBases) {
    struct Case {
        Maker make;
        Base base;
        std::string message;
    };
    // The tag carries the error class as an ordinary argument, from which the generic lambda reads
    // the type E; its value is never used.
    const auto build = [](auto tag, int code, auto... values) -> Maker {
        using E = typename decltype(tag)::type;
        // Copied into a std::string that the maker captures by value, because all cases are
        // formatted before the first maker runs. Each error thus gets its own text, whatever later
        // ssFormatError calls return.
        const std::string text = ssFormatError(ServerMessageTable, code, values...);
        return [=] { return std::make_unique<E>(kFile, kLine, 10, code, text.c_str()); };
    };
    const std::type_identity<quorMsgErr> log;
    const std::type_identity<quorBothErr> both;
    const Case cases[] = {
        {build(log, 24, "run.nc"), Base::Msg, "Loading Data File run.nc"},
        {build(log, 25, "radar"), Base::Msg, "Unknown data set type 'radar' ignored"},
        {build(both, 5), Base::Both,
         "Unable to create coordinate system specified in the configuration file"},
        {build(both, 41, "coast.map"), Base::Both, "Unable to build map from file coast.map"},
        {build(both, 55, "Slice 1"), Base::Both, "Object Slice 1 not created"},
        {build(both, 57, "Delete", "Slice 1"), Base::Both,
         "Unable to do 'Delete' for object 'Slice 1'"},
        {build(both, 58, "Hide", "Slice 2"), Base::Both,
         "Unable to do 'Hide' for object 'Slice 2'"},
        {build(log, 67, "Slice 1", "scene.cfg"), Base::Msg,
         "Unable to process object 'Slice 1' from file 'scene.cfg'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const std::unique_ptr<ssError> error = c.make();
        EXPECT_EQ(TextOf(error->Message()), c.message);
        RecordingSink sink;
        error->Report();
        EXPECT_EQ(sink.events, ExpectedEvents(c.base, "quorWIN: " + c.message));
    }
}

TEST_F(ServerErrors, CopiesKeepTheReportedFlag) {
    RecordingSink sink;
    // Taken before the first throw and compared after both handlers have ended, when the thrown
    // objects and their copies must all be gone again.
    const int liveBefore = ssErrorLiveCount;
    try {
        throw ErrTOLIX_Scheme(kFile, kLine, "grid", "No such variable");
    } catch (quorErr& caught) {
        caught.Report();
        // The cast is valid because the thrown ErrTOLIX_Scheme has quorBothErr as a base. The copy
        // is made after the report and takes over the set flag, so its own Report adds nothing and
        // the sink stays at two events.
        quorBothErr copy(static_cast<quorBothErr&>(caught));
        copy.Report();
    }
    EXPECT_EQ(sink.events.size(), 2u) << "one pop-up and one line";

    sink.events.clear();
    try {
        throw ErrData_NoClass(kFile, kLine, 7);
    } catch (const ErrData_NoClass& caught) {
        // A handler's copy reports once; the thrown object stays unreported.
        ErrData_NoClass copy(caught);
        // Here the copy is made before any report, so its flag starts clear. The first call sends
        // the line, the second is ignored, and the flag of the caught object does not change with
        // the copy's.
        copy.Report();
        copy.Report();
        EXPECT_EQ(copy.Reported(), 1);
        EXPECT_EQ(caught.Reported(), 0);
    }
    EXPECT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(ssErrorLiveCount, liveBefore);

    // A new message re-arms the report.
    sink.events.clear();
    // SetMessage clears the flag, so the second Report sends a line again, now with the new text.
    ErrMap_NoData error(kFile, kLine);
    error.Report();
    error.SetMessage("map data missing");
    error.Report();
    const std::vector<OutputEvent> expected = {
        {OutputEvent::Message, 0, "quorWIN: Unable to access map data\n"},
        {OutputEvent::Message, 0, "quorWIN: map data missing\n"},
    };
    EXPECT_EQ(sink.events, expected);
}

// Each row's index equals its code, for 92 rows from 0 to 91, followed by an end row with code -1
// and a null text. A row added at the end moves the end row, so the loop bound, the index 92 and
// the unknown-code check below have to change together.
TEST(ServerMessageTable, HoldsCodesZeroToNinetyOneInOrder) {
    for (int code = 0; code < 92; ++code) {
        EXPECT_EQ(ServerMessageTable[code].code, code);
        EXPECT_NE(ServerMessageTable[code].text, nullptr) << code;
    }
    EXPECT_EQ(ServerMessageTable[92].code, -1);
    EXPECT_EQ(ServerMessageTable[92].text, nullptr);

    // Neither the end row's index nor its own code counts as a message: both give the
    // unknown-error text with the requested number.
    EXPECT_STREQ(ssFormatError(ServerMessageTable, 92), "Unkown error 92");
    EXPECT_STREQ(ssFormatError(ServerMessageTable, -1), "Unkown error -1");
    for (int code : {57, 58, 59})
        EXPECT_STREQ(ServerMessageTable[code].text, "Unable to do '%s' for object '%s'");
    EXPECT_STREQ(ServerMessageTable[71].text,
                 "An error occured while reading file '%s'. See messages window for details");
    EXPECT_STREQ(ServerMessageTable[89].text, "Unknown unit");
}

// The program name is fixed once per process, so these cases run in a fresh
// process each.
class ServerErrorProgramNameDeathTest : public ::testing::Test {
protected:
    // In the "threadsafe" style GoogleTest starts the test program again for the child instead of
    // only forking, so the child does not inherit a name already fixed in the parent. The class
    // does not derive from ServerErrors, whose SetUp would record a name before the test body
    // begins.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ServerErrorProgramNameDeathTest, ServerErrorsBringTheRecordedName) {
    // Checks made in the child cannot report to the parent directly, so both results are folded
    // into the exit status. ErrData_NoClass is the first error made after a name was recorded and
    // fixes "quorWIN"; the later "renamed" comes too late, and the library error must still show
    // the first name.
    EXPECT_EXIT(
        {
            RecordingSink sink;
            // Before start-up records the name, a server error fixes none.
            { ErrML_NoSpace early(kFile, kLine); }
            { ExcNotAPlane early(kFile, kLine); }
            const bool stillUnset = ssErrorProgramName == nullptr;
            SetServerProgramName("quorWIN");
            { ErrData_NoClass first(kFile, kLine, 7); }
            SetServerProgramName("renamed");
            ssInfAry_Alloc library("ss_inf_array.cpp", 12);
            const bool kept =
                TextOf(library.GetText()) == "quorWIN: Unable to allocate space for ssInfArray";
            std::exit(stillUnset && kept ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(ServerErrorProgramNameDeathTest, InterpolationErrorsBringTheRecordedName) {
    // The interpolation error is the first error of this process, so it has to bring the recorded
    // name by itself. "zelWIN" differs from the name used by the other tests, which rules out a
    // match with theirs.
    EXPECT_EXIT(
        {
            SetServerProgramName("zelWIN");
            ExcInterpolatePts error(kFile, kLine);
            std::exit(TextOf(error.GetText()) ==
                              "zelWIN: Interpolator found a tetrahedra rather than a box"
                          ? 0
                          : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(ServerErrorProgramNameDeathTest, FirstLibraryErrorFixesProgramUnknown) {
    // A library error does not consult the recorded server name. Being first, it fixes
    // "ProgramUnknown" even though SetServerProgramName ran before it, and the server error that
    // follows can no longer change that.
    EXPECT_EXIT(
        {
            SetServerProgramName("quorWIN");
            { ssList_Alloc first("ss_list.cpp", 40); }
            ErrData_NoClass later(kFile, kLine, 7);
            std::exit(TextOf(later.GetText()) ==
                              "ProgramUnknown: Unable to find Dataclass with Id of 7"
                          ? 0
                          : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
