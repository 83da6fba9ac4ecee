// The command frames quor3D puts on the link: every command goes out through SndMsg as its record
// frames it, and each frame is decoded by the link's independent Python codec and compared field
// by field, texts cut at their fields' ends too. What the link's own tests hold of a record alone
// (the fields that depend on a kind word, such as command 25's time) is not repeated here.

#include "front_end_fakes.h"
#include "link_codec_check.h"

#include "core/server_link.h"
#include "link/back_messages.h"
#include "link/object_classes.h"

#include "testing/gui_application.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// One row of the table: the command type that should appear on the link, the call that sends it,
// and what the codec should read back. The call is held back in a function so that the test can
// count the watched frames just before and just after it and tie exactly one frame to each row.
struct Case {
    int type;
    // Takes and returns nothing: the row fixes its own arguments, and the outcome is seen only
    // through the CommandWatch that is alive when it runs.
    std::function<void()> send;
    // A row may name fewer fields than it sets. The second row of command 26 sets first and last
    // to 0 but expects only present and block_id.
    std::string expected; // JSON: field name -> value, as the codec names them
};

// The parameters are in the reverse order of the string constructor's, which takes the count
// first. The parentheses matter as well: braces would select the constructor that takes a list of
// characters.
std::string Repeat(char c, size_t n) {
    return std::string(n, c);
}

// Builds the rows without sending anything; the frames appear only when the test calls each send.
// Row order counts, because the test later pairs frame i with row i. A row's index is not its
// type: 25, 26, 65 and 69 have two rows each, and some numbers have none.
std::vector<Case> Cases() {
    // Static because the send functions capture nothing and run after Cases() has returned. At 300
    // characters it overflows each text field it is put in; the expected texts show where each one
    // is cut: 63 characters for command 12, 255 for command 4, 256 for commands 17 and 24.
    static const std::string longText = Repeat('t', 300);
    // Recognisable contents: the first entry of each record.
    static BoundsOptionRecord bounds;
    // This assignment runs on each call of Cases(), unlike the initialiser of the static; it
    // stores the same value again, so a repeated call changes nothing. The row for command 6
    // expects draw_bounds to be 1.
    bounds.drawBounds = 1;
    static ScaleTable scale{};
    // The braces on the declaration zero the other entries, and the expected table lists them as
    // [0.0, 0]. 2.5 has an exact float value, so rounding plays no part in comparing it.
    scale[0] = {2.5f, 1};
    static ColorTable colours{};
    // The values 10, 20 and 30 differ from each other and from the zeros around them, so a shift
    // or an exchange inside the entry changes what is decoded.
    colours[0] = {0, 0, 10, 20, 30, 0};
    // Needs no static storage, unlike the data above: it is used only while the expected strings
    // are being built, not by a send function later.
    const std::string cut255 = Repeat('t', 255);

    // Each row is type, send, expected. The named constants are paired with plain numbers in the
    // JSON, so a changed constant makes its row fail: kAnimationStopped must travel as 2, for
    // instance.
    return {
        {1, [] { SndMsg(AnimationStateCmd{kAnimationStopped}); }, R"({"state": 2})"},
        {3, [] { SndMsg(AnimationIntervalCmd{0.25f}); }, R"({"interval": 0.25})"},
        {4,
         [] {
             // The 300 characters of text must arrive as 255. The four numbers before it all
             // differ, so each one can be told from its neighbours in the decoded frame.
             SndMsg(AnnotationCmd{.subKind = kAnnotationSet,
                                  .id = 7,
                                  .x = 100,
                                  .y = 200,
                                  .size = 12,
                                  .text = longText});
         },
         R"({"sub_kind": 1, "id": 7, "x": 100, "y": 200, "size": 12, "text": ")" + cut255 +
             R"("})"},
        {5,
         [] {
             // Pins the three constants to 0, 1 and 2 and, since each axis gets a different one,
             // also pins which axis each word belongs to.
             SndMsg(
                 AutoRotationCmd{.x = kRotateBackward, .y = kRotationStill, .z = kRotateForward});
         },
         R"({"x": 0, "y": 1, "z": 2})"},
        {6, [] { SndMsg(BoundsOptionsCmd{.options = bounds, .dataSetId = 42}); },
         R"({"data_set_id": 42, "options": {"draw_bounds": 1}})"},
        {7,
         [] {
             SndMsg(OpenWindowCmd{.kind = kGraphicsWindowId,
                                  .x = 177,
                                  .y = 162,
                                  .width = 923,
                                  .height = 807,
                                  .parent = 5});
         },
         R"({"kind": 1, "x": 177, "y": 162, "width": 923, "height": 807, "parent": 5})"},
        {8, [] { SndMsg(StoredWordCmd{-3}); }, R"({"value": -3})"},
        {9, [] { SndMsg(ColorBarCmd{.operatorId = 11, .x0 = 1, .y0 = 2, .x1 = 3, .y1 = 4}); },
         R"({"operator_id": 11, "x0": 1, "y0": 2, "x1": 3, "y1": 4})"},
        {10,
         [] {
             SndMsg(
                 ColorBlockCmd{.subKind = kColorBlockForOperator, .blockId = 3, .operatorId = 9});
         },
         R"({"sub_kind": 7, "block_id": 3, "operator_id": 9})"},
        {11, [] { SndMsg(ScaleRequestCmd{"Temperature"}); }, R"({"name": "Temperature"})"},
        {12, [] { SndMsg(SetScaleCmd{.name = longText, .table = scale}); },
         R"({"name": ")" + Repeat('t', 63) + R"(", "table": [[2.5, 1])" +
             [] {
                 // This function is called on the spot, while the table is being built, unlike the
                 // send functions, which wait for the test. It supplies the tail of the JSON
                 // array.
                 std::string rest;
                 // Starts at 1 because entry 0, [2.5, 1], is already in the text before it. The 49
                 // passes bring the list to 50 pairs.
                 for (int i = 1; i < 50; ++i)
                     rest += ", [0.0, 0]";
                 return rest;
             }() +
             "]}"},
        {13, [] { SndMsg(CurrentDataClassCmd{5}); }, R"({"class_id": 5})"},
        {14, [] { SndMsg(SelectScalarCmd{}); }, R"({"name": ""})"},
        {15, [] { SndMsg(SelectDataSetCmd{8}); }, R"({"data_set_id": 8})"},
        {17,
         [] {
             // Only outputPath is too long for its field, and it keeps 256 characters, one more
             // than the text of command 4. The three ids that follow it show that the cut does not
             // disturb the fields after the text.
             SndMsg(DerivedRequestCmd{.programPath = "/root/bin/derived",
                                      .programName = "derived",
                                      .outputPath = longText,
                                      .fileId = 1,
                                      .classId = 2,
                                      .dataSetId = 3});
         },
         R"({"program_path": "/root/bin/derived", "program_name": "derived", "output_path": ")" +
             Repeat('t', 256) + R"(", "file_id": 1, "class_id": 2, "data_set_id": 3})"},
        {18, [] { SndMsg(CloseWindowCmd{2}); }, R"({"window_id": 2})"},
        {19, [] { SndMsg(DisplaySwitchOnCmd{kSwitchConfigurationApplied}); }, R"({"index": 9})"},
        {20, [] { SndMsg(TimeRangeRequestCmd{}); }, R"({})"},
        {21, [] { SndMsg(AcknowledgeRequestCmd{}); }, R"({})"},
        {22,
         [] { SndMsg(LoadFileCmd{.kind = kFileTolix, .path = "/data/Sample.tlx", .fileId = 17}); },
         R"({"kind": 4, "path": "/data/Sample.tlx", "file_id": 17})"},
        {23, [] { SndMsg(UnloadFileCmd{.kind = kFileTolix, .fileId = 17}); },
         R"({"kind": 4, "file_id": 17})"},
        {24, [] { SndMsg(SaveFileCmd{.kind = kFileTransform, .path = longText, .fileId = 0}); },
         R"({"kind": 7, "path": ")" + Repeat('t', 256) + R"(", "file_id": 0})"},
        {25, [] { SndMsg(FrameStepCmd{kStepFirst}); }, R"({"kind": 4})"},
        {25, [] { SndMsg(FrameStepCmd{.kind = kStepToTime, .time = 86399.5}); },
         R"({"kind": 5, "time": 86399.5})"},
        {26,
         [] {
             // The range 19 to 32 does not select which records travel: entry 0 lies outside it,
             // yet the expected list still starts with that entry and holds all 256. The block id
             // of -1 checks that the sign survives.
             SndMsg(ColorTableCmd{
                 .present = 1, .records = colours, .first = 19, .last = 32, .blockId = -1});
         },
         R"({"present": 1, "first": 19, "last": 32, "block_id": -1, "records": [[0, 0, 10, 20, 30, 0])" +
             [] {
                 std::string rest;
                 // Adds 255 zero records after the one already written, which makes 256 in all.
                 for (int i = 1; i < 256; ++i)
                     rest += ", [0, 0, 0, 0, 0, 0]";
                 return rest;
             }() +
             "]}"},
        {26, [] { SndMsg(ColorTableCmd{.present = 0, .first = 0, .last = 0, .blockId = 4}); },
         R"({"present": 0, "block_id": 4})"},
        {28,
         [] {
             SndMsg(UnplaceIconCmd{.point = {1.0f, 2.0f, 3.0f}, .iconId = 6});
         },
         R"({"point": [1.0, 2.0, 3.0], "icon_id": 6})"},
        {29,
         [] {
             SndMsg(AddIconCmd{.name = "icon", .image = "image", .words = {1, 2, 3, 4}});
         },
         R"({"name": "icon", "image": "image", "words": [1, 2, 3, 4]})"},
        {30,
         [] {
             SndMsg(PlaceIconCmd{.point = {-1.0f, 0.5f, 2.0f}, .iconId = 8});
         },
         R"({"point": [-1.0, 0.5, 2.0], "icon_id": 8})"},
        {31,
         [] {
             SndMsg(AddLineCmd{.start = {1.0f, 2.0f, 3.0f}, .end = {4.0f, 5.0f, 6.0f}});
         },
         R"({"start": [1.0, 2.0, 3.0], "end": [4.0, 5.0, 6.0]})"},
        {32,
         [] {
             // The six values run downwards, where command 31 above runs upwards, so start and end
             // cannot be exchanged unnoticed in either row.
             SndMsg(RemoveLineCmd{.start = {6.0f, 5.0f, 4.0f}, .end = {3.0f, 2.0f, 1.0f}});
         },
         R"({"start": [6.0, 5.0, 4.0], "end": [3.0, 2.0, 1.0]})"},
        {33, [] { SndMsg(DisplaySwitchOffCmd{kSwitchBoundsBoxes}); }, R"({"index": 4})"},
        {34, [] { SndMsg(HomeViewCmd{}); }, R"({})"},
        {35, [] { SndMsg(ModeFlagCmd{1}); }, R"({"flag": 1})"},
        {36, [] { SndMsg(LineWidthCmd{3}); }, R"({"width": 3})"},
        {37, [] { SndMsg(ModelSyncCmd{1}); }, R"({"on": 1})"},
        {38, [] { SndMsg(ReservedPairCmd<38>{.first = 1, .second = 2}); },
         R"({"first": 1, "second": 2})"},
        {39, [] { SndMsg(ResetSceneCmd{}); }, R"({})"},
        {40,
         [] {
             // The request is a record nested in the command. The expectation names only its
             // request_kind, which SliceRequestQueue must set to 4.
             SndMsg(CreateObjectCmd{.name = "Slice 1",
                                    .objectClass = ObjectSlice,
                                    .dataClassId = 2,
                                    .dataSetId = 3,
                                    .request = {.requestKind = SliceRequestQueue}});
         },
         R"({"name": "Slice 1", "object_class": 4, "data_class_id": 2, "data_set_id": 3, "request": {"request_kind": 4}})"},
        {41,
         [] {
             SndMsg(ObjectListRedrawCmd{{1, 2, 3}});
         },
         R"({"words": [1, 2, 3]})"},
        {42,
         [] {
             SndMsg(QueryOptionsCmd{
                 .objectClass = ObjectSlice, .objectId = 12, .operatorId = 3, .requestNumber = 99});
         },
         R"({"object_class": 4, "object_id": 12, "operator_id": 3, "request_number": 99})"},
        {43,
         [] {
             // Only the first word is given; the language fills the rest of the array with zeros,
             // and the expected list spells those zeros out.
             SndMsg(SetOptionsCmd{
                 .objectClass = ObjectSlice, .objectId = 12, .operatorId = 3, .words = {77}});
         },
         R"({"object_class": 4, "object_id": 12, "operator_id": 3, "words": [77)" +
             [] {
                 std::string rest;
                 // 182 zeros follow the leading 77, for 183 words in total.
                 for (int i = 1; i < 183; ++i)
                     rest += ", 0";
                 return rest;
             }() +
             "]}"},
        {44, [] { SndMsg(MacroCmd{.subKind = kMacroLoad, .name = "Macro A"}); },
         R"({"sub_kind": 2, "name": "Macro A"})"},
        {45, [] { SndMsg(NameCheckCmd{.name = "Isosurface 1", .requestWord = 6}); },
         R"({"name": "Isosurface 1", "request_word": 6})"},
        {46,
         [] {
             SndMsg(OperatorScalarCmd{.objectClass = ObjectSlice, .objectId = 12, .operatorId = 3});
         },
         R"({"object_class": 4, "object_id": 12, "operator_id": 3})"},
        {47, [] { SndMsg(SelectionCmd{.key = 1, .objectId = 12, .clear = 0}); },
         R"({"key": 1, "object_id": 12, "clear": 0})"},
        {48,
         [] {
             SndMsg(OperatorStateCmd{
                 .objectClass = ObjectSlice, .objectId = 12, .operatorId = 3, .state = 1});
         },
         R"({"object_class": 4, "object_id": 12, "operator_id": 3, "state": 1})"},
        {49, [] { SndMsg(RemoveObjectCmd{.objectClass = ObjectSlice, .objectId = 12}); },
         R"({"object_class": 4, "object_id": 12})"},
        {50,
         [] {
             SndMsg(OperatorVectorCmd{.objectClass = ObjectSlice, .objectId = 12, .operatorId = 5});
         },
         R"({"object_class": 4, "object_id": 12, "operator_id": 5})"},
        {51,
         [] {
             // The operator id of -1 must come back negative, and kOperatorAdd must travel as 0,
             // so a zero sub_kind is a real value here and not an unset field.
             SndMsg(ObjectOperatorCmd{.subKind = kOperatorAdd,
                                      .objectClass = ObjectSlice,
                                      .objectId = 12,
                                      .operatorKind = 7,
                                      .operatorId = -1});
         },
         R"({"sub_kind": 0, "object_class": 4, "object_id": 12, "operator_kind": 7, "operator_id": -1})"},
        {52,
         [] {
             // JSON has no hexadecimal, so the flags 0x88 are expected as 136 (8 * 16 + 8). Each
             // pair in ranges has its larger value first, and that order must be kept.
             SndMsg(InitialSettingsCmd{.memoryMaximum = 67108864,
                                       .coordinateKind = kCoordinatesCartesian,
                                       .ranges = {10.0f, -10.0f, 5.0f, -5.0f, 2.0f, -2.0f},
                                       .clipTop = 1e30f,
                                       .clipBottom = -1e30f,
                                       .reserved = 0,
                                       .debugFlags = 0x88});
         },
         R"({"memory_maximum": 67108864, "coordinate_kind": 1, "ranges": [10.0, -10.0, 5.0, -5.0, 2.0, -2.0], "clip_top": 1e30, "clip_bottom": -1e30, "reserved": 0, "debug_flags": 136})"},
        {53, [] { SndMsg(PrintDoneCmd{}); }, R"({})"},
        {54, [] { SndMsg(SelectPrinterCmd{}); }, R"({})"},
        {55, [] { SndMsg(DumpImageCmd{.kind = kDumpWindow, .fileName = "picture.gif"}); },
         R"({"kind": 1, "file_name": "picture.gif"})"},
        // Passed as a, b; b travels first.
        {56, [] { SndMsg(PrintCmd{.first = 11, .second = 22}); }, R"({"first": 11, "second": 22})"},
        {57, [] { SndMsg(QuitCmd{}); }, R"({})"},
        {58, [] { SndMsg(RedrawCmd{}); }, R"({})"},
        {59, [] { SndMsg(ReservedPairCmd<59>{.first = 3, .second = 4}); },
         R"({"first": 3, "second": 4})"},
        {60, [] { SndMsg(AxisValueCmd{.value = 1.5f, .axis = 'y', .objectKind = 0}); },
         R"({"value": 1.5, "axis": "y", "object_kind": 0})"},
        {61, [] { SndMsg(RotateCmd{.angle = 30.0f, .axis = 'z'}); },
         R"({"angle": 30.0, "axis": "z"})"},
        {62, [] { SndMsg(ObjectScalingCmd{1}); }, R"({"scaling": 1})"},
        {63,
         [] {
             SndMsg(ThreeValues63Cmd{{1.0f, 2.0f, 3.0f}});
         },
         R"({"values": [1.0, 2.0, 3.0]})"},
        {64,
         [] {
             // Same shape as command 63 but with the values reversed, so the two frames differ in
             // content as well as in type.
             SndMsg(ThreeValues64Cmd{{3.0f, 2.0f, 1.0f}});
         },
         R"({"values": [3.0, 2.0, 1.0]})"},
        // Passed as digits, query flag; the flag travels first.
        {65, [] { SndMsg(SignificantDigitsCmd{.digits = 6, .query = 0}); },
         R"({"digits": 6, "query": 0})"},
        {65, [] { SndMsg(SignificantDigitsCmd{.digits = 0, .query = 1}); },
         R"({"digits": 0, "query": 1})"},
        {66, [] { SndMsg(SwapColorsCmd{}); }, R"({})"},
        {67,
         [] {
             // Eight words in a row with eight different values: if any two were exchanged, the
             // decoded fields would show it.
             SndMsg(SoundingRequestCmd{.frameIndex = 1,
                                       .objectId = 2,
                                       .element = 3,
                                       .pressureId = 4,
                                       .temperatureId = 5,
                                       .moistureId = 6,
                                       .heightId = 7,
                                       .windId = 8});
         },
         R"({"frame_index": 1, "object_id": 2, "element": 3, "pressure_id": 4, "temperature_id": 5, "moisture_id": 6, "height_id": 7, "wind_id": 8})"},
        {68, [] { SndMsg(TimeZoneCmd{.mode = kTimeZoneNamed, .zone = "EST-5"}); },
         R"({"mode": 0, "zone": "EST-5"})"},
        {69,
         [] { SndMsg(CreateToolCmd{.name = "Center Tool", .kind = 3, .cursorName = "pointer"}); },
         R"({"name": "Center Tool", "kind": 3, "cursor_name": "pointer"})"},
        {69, [] { SndMsg(CreateToolCmd{.name = "Probe Tool", .kind = ToolLocation}); },
         R"({"name": "Probe Tool", "kind": 4, "cursor_name": ""})"},
        {70, [] { SndMsg(DeleteToolCmd{5}); }, R"({"tool_id": 5})"},
        {71, [] { SndMsg(SelectToolCmd{6}); }, R"({"tool_id": 6})"},
        // Flag and value pairs: the values go first in the payload.
        {72,
         [] {
             // The middle flag is 0, yet its value 1.5 is still expected in the frame: a cleared
             // flag does not blank the value that goes with it.
             SndMsg(FlaggedValuesCmd{
                 .values = {0.5f, 1.5f, 2.5f}, .flags = {1, 0, 1}, .objectKind = 0});
         },
         R"({"values": [0.5, 1.5, 2.5], "flags": [1, 0, 1], "object_kind": 0})"},
        {73,
         [] {
             // As with command 72, the value under a zero flag travels unchanged: the third flag
             // is 0 and 4.0 is still expected.
             SndMsg(TranslateCmd{.translation = {-0.5f, 0.25f, 4.0f}, .flags = {1, 1, 0}});
         },
         R"({"translation": [-0.5, 0.25, 4.0], "flags": [1, 1, 0]})"},
        {74, [] { SndMsg(TwoPassCmd{0}); }, R"({"on": 0})"},
        {75, [] { SndMsg(SelectVectorCmd{"Wind"}); }, R"({"name": "Wind"})"},
        {76, [] { SndMsg(VerticalStretchCmd{2.0f}); }, R"({"stretch": 2.0})"},
        {77, [] { SndMsg(DialogClosedCmd{12}); }, R"({"handle": 12})"},
    };
}

// Works in two passes. The first sends each row and checks that it yields one frame of the right
// type; the second hands all the frames to the codec together with their expected fields.
TEST(SndMsg, SendsEveryCommandAsTheLinkCodecReadsIt) {
    testing_support::GuiApplication();
    quor_test::ScratchDir scratch;
    const std::vector<Case> cases = Cases();
    CommandWatch watch;
    // 78 entries, so that types 1 to 77 can be used directly as indices; entry 0 stays unused. A
    // command type above 77 would need this size and the loop bound below raised together.
    std::vector<int> covered(78, 0);
    for (const Case& c : cases) {
        const size_t before = watch.commands.size();
        c.send();
        // Stops the test instead of carrying on, because the second pass pairs frames and rows by
        // index: one frame too few or too many would shift each later pair. It also ensures that
        // back() below has a frame to return.
        ASSERT_EQ(watch.commands.size(), before + 1) << "command " << c.type << " was not packed";
        EXPECT_EQ(watch.commands.back().frame.type, c.type);
        covered[c.type] = 1;
    }
    // Every type with a record: all but 2 and 16 (none defined, nothing sends them) and 27.
    for (int type = 1; type <= 77; ++type) {
        // A negative size means that the type has no record. Zero counts as having one, so
        // commands without a payload need a row too. A new record numbered up to 77 therefore
        // fails here until it is given a row.
        if (CommandPayloadSize(type) >= 0) {
            EXPECT_TRUE(covered[type]) << "command " << type << " has no case";
        }
    }

    std::vector<front_end_test::CodecCase> rows;
    for (size_t i = 0; i < cases.size(); ++i) {
        // A reference into the watch's list; it stays valid because nothing is sent after the
        // first pass, so the list no longer grows.
        const WatchedCommand& p = watch.commands[i];
        rows.push_back({p.frame.type, p.frame.payload, p.size, cases[i].expected});
    }
    // The scratch directory is declared at the top of the test so that it outlives this call,
    // which is given a path inside it.
    front_end_test::ExpectCodecReads(rows, scratch.file("frames.txt"));
}

// Only the link's command records go out: a bare number, or a back-message's record (whose type
// number means another command), does not compile.
template <class T>
concept Sendable = requires(const T& command) {
    // The compiler only checks whether this call is well formed; it is not run. The concept can
    // turn false only if SndMsg refuses a type in its declaration, since an error inside its body
    // would not be seen as a refusal.
    SndMsg(command);
};
// The positive half gives the two assertions below their meaning: if no call to SndMsg compiled at
// all, they would hold for the wrong reason.
static_assert(Sendable<QuitCmd> && Sendable<ColorTableCmd> && Sendable<ReservedPairCmd<38>>);
static_assert(!Sendable<int> && !Sendable<MsgFrame_c>);
// A sample of the back-message records, not a full list; a new one is not checked until it is
// named here.
static_assert(!Sendable<ToolCreatedMsg> && !Sendable<ColorTableMsg> && !Sendable<SettingMsg>);

} // namespace
