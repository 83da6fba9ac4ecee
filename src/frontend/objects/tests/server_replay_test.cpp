// What the real graphics server told a front end about the sample scene (recorded once by
// record_server_replies.py into server_replies.txt), replayed through the front end's
// back-message dispatcher: the objects and operators it makes, each option dialog filled from
// the server's own reply, and the commands the lists, rows and dialogs then send, decoded by
// the link's independent Python codec.
#include "front_end_fixture.h"
#include "link_codec_check.h"

#include "core/text_format.h"

#include "objects/arrows_option_dialog.h"
#include "objects/coloured_plot_option_dialogs.h"
#include "objects/connection_option_dialog.h"
#include "objects/contour_option_dialog.h"
#include "objects/drape_map_option_dialog.h"
#include "objects/isosurface_option_dialog.h"
#include "objects/map_option_dialog.h"
#include "objects/reference_line_option_dialog.h"
#include "objects/shape_option_dialog.h"
#include "objects/stream_option_dialog.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

using front_end_test::FrontEndTest;

// Operator ids of the recording.
constexpr int32_t kSlice = 16, kMap = 30, kPlume = 32;
// The codec cases at the end write some of these ids out as plain numbers (16, 23, 26 and 32), so
// a new recording that numbers its objects differently needs changes in both places.
constexpr int32_t kArrows = 17, kFields = 19, kLines = 20, kConnections = 21, kShapes = 22,
                  kStreams = 23, kDrape = 24, kReferences = 25, kContours = 26, kPlotMap = 31,
                  kIsoRender = 33;

// One back-message as recorded: its type number and the raw payload bytes, not yet put into a
// frame.
struct Recorded {
    int32_t type;
    std::vector<unsigned char> payload;
};

// Reads one message per line, the type in decimal, a tab, then the payload as hex digits. A line
// of "7", a tab and "0aff" gives type 7 with the bytes 10 and 255. A file that cannot be opened
// gives an empty list, which SetUp's count check turns into a failure. A blank line is not
// allowed, since std::stoi throws on it.
std::vector<Recorded> Recording() {
    std::ifstream file(QUOR_SOURCE_DIR "/src/frontend/objects/tests/server_replies.txt");
    std::vector<Recorded> messages;
    std::string line;
    while (std::getline(file, line)) {
        const size_t tab = line.find('\t');
        Recorded message{std::stoi(line.substr(0, tab)), {}};
        // A line without a tab is a message with no payload: substr then takes the whole line as
        // the type.
        const std::string hex = tab == std::string::npos ? "" : line.substr(tab + 1);
        // Two digits make one byte; the bound i + 1 leaves out a single digit left over at the
        // end.
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            message.payload.push_back(
                static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        messages.push_back(std::move(message));
    }
    return messages;
}

class ServerReplay : public FrontEndTest {
protected:
    // Replays the whole recording before each test, so a test starts with the objects and
    // operators already listed. The data tree, object window and colour editor are made first
    // because the replayed messages are meant for them, and the messages go out in their recorded
    // order.
    void SetUp() override {
        FrontEndTest::SetUp();
        DataTreeCreate(mainWindow.get(), front_end_test::MainArchive());
        ObjectWindowCreate(mainWindow.get(), front_end_test::MainArchive());
        ColorEditorInit(mainWindow.get(), front_end_test::PopupsArchive());
        recording = Recording();
        // Stops here if the recording was not found or is cut short; otherwise the tests would
        // fail later on entries that do not exist, with a less telling message.
        ASSERT_GT(recording.size(), 50u);
        for (const Recorded& message : recording)
            DispatchBackMsg(Frame(message));
    }
    // The recorded back-message as its frame.
    static MsgFrame_c Frame(const Recorded& message) {
        // Starting from an empty frame means that the bytes after a short payload hold what
        // EmptyFrame put there and not leftovers.
        MsgFrame_c frame = msg::EmptyFrame(message.type);
        std::copy(message.payload.begin(), message.payload.end(), frame.payload);
        return frame;
    }
    // The recorded options replies of an operator.
    std::vector<OptionsReplyMsg> Replies(int32_t operatorId) const {
        // The replies keep their recorded order, which matters for an operator whose answer is a
        // sequence of messages, as the drape map's is.
        std::vector<OptionsReplyMsg> replies;
        for (const Recorded& message : recording)
            if (message.type == OptionsReplyMsg::kType) {
                const OptionsReplyMsg reply = OptionsReplyMsg::From(Frame(message));
                if (reply.operatorId == operatorId)
                    replies.push_back(reply);
            }
        return replies;
    }
    // Raises the operator's dialog and answers its request with what the server sent.
    template <class Dialog> Dialog* Answered(int32_t operatorId) {
        // Raising the dialog makes it ask for its options, and the recorded replies are then
        // dispatched as the answer. The replies go through the same dispatcher as live messages,
        // so the dialog is filled by its normal path and not by a direct call.
        OperatorEntry_c* op = FindOperatorEntry(operatorId);
        EXPECT_NE(op, nullptr) << operatorId;
        if (!op)
            return nullptr;
        // An operator keeps its dialog once made, so a second call for the same operator raises
        // the existing one.
        if (!op->OptionDialog())
            op->CreateOptionDialog();
        auto* dialog = dynamic_cast<Dialog*>(op->OptionDialog());
        EXPECT_NE(dialog, nullptr) << operatorId;
        dialog->Raise();
        // The reply is taken by value because its request number is rewritten below.
        for (OptionsReplyMsg reply : Replies(operatorId)) {
            // The recorded number belongs to the session that was recorded. It is replaced by the
            // number of the request that Raise has just made, so that the reply counts as the
            // answer to it.
            reply.requestNumber = PendingRequests_c::Instance().LastRequestNumber();
            DispatchBackMsg(reply.ToFrame());
        }
        // Drops the request sent by Raise, so that a test sees just the commands that follow from
        // its own actions.
        commands.clear();
        return dialog;
    }
    // The operator's recorded answer, read as its kind lays it out.
    template <class Answer> Answer RecordedAnswer(int32_t operatorId) const {
        // Reads the first reply alone, which suits the kinds that answer with a single message. An
        // operator without a reply fails the check and gives a default record, so the test can go
        // on to its other checks.
        const std::vector<OptionsReplyMsg> replies = Replies(operatorId);
        EXPECT_FALSE(replies.empty()) << operatorId;
        return replies.empty() ? Answer{} : ReadOptions<Answer>(replies[0].words);
    }
    // The option record the dialog's Apply sends.
    template <class Options> Options Applied(OptionDialog_c* dialog) {
        // Expects exactly one options command from Apply. The drape map sends several, so its test
        // calls Apply directly. If nothing was sent, a default record comes back and the caller's
        // comparison still runs.
        commands.clear();
        EXPECT_EQ(dialog->Apply(), 1);
        const auto sent = Sent<SetOptionsCmd>();
        EXPECT_EQ(sent.size(), 1u);
        return sent.empty() ? Options{} : ReadOptions<Options>(sent.back().words);
    }
    static std::string Text(QWidget* dialog, const char* name) {
        // A name may belong to an edit line or to a text box. The edit line is looked for first,
        // and the text box is the fallback.
        if (auto* line = dialog->findChild<gui::EditLine*>(name))
            return gui::TextOf(line);
        return gui::TextOf(dialog->findChild<gui::TextBox*>(name));
    }

    // Kept after the replay because Replies searches it again each time a dialog is answered.
    std::vector<Recorded> recording;
};

TEST_F(ServerReplay, TheServersObjectsAndOperatorsAreListed) {
    ASSERT_NE(FindObjectEntry(kSlice), nullptr);
    EXPECT_EQ(FindObjectEntry(kSlice)->Name(), "Anomaly Slice");
    EXPECT_EQ(FindObjectEntry(kMap)->GetClass(), ObjectMap);
    EXPECT_EQ(FindObjectEntry(kPlume)->GetClass(), ObjectIsosurface);
    std::vector<int32_t> kinds;
    // The kinds are compared in list order, so an operator listed twice, left out or put in
    // another place fails the test.
    for (const auto& op : FindObjectEntry(kSlice)->Operators())
        kinds.push_back(op->Kind());
    EXPECT_EQ(kinds,
              (std::vector<int32_t>{OperatorArrows, OperatorColorFields, OperatorColorLines,
                                    OperatorConnections, OperatorShapes, OperatorStreamLines,
                                    OperatorProjectGeometry, OperatorRefLines, OperatorContours}));
    EXPECT_EQ(FindOperatorEntry(kShapes)->ListName(), "Clrd Shapes");
    // The states the server reported, with the variables named by the data tree.
    EXPECT_EQ(FindOperatorEntry(kArrows)->SetFlag(), 1);
    EXPECT_EQ(FindOperatorEntry(kArrows)->VariableName(), "Wind");
    EXPECT_EQ(FindOperatorEntry(kContours)->VariableName(), "Temperature");
    EXPECT_EQ(FindOperatorEntry(kIsoRender)->VariableName(), "Tracer");
    EXPECT_EQ(FindOperatorEntry(kStreams)->SetFlag(), 0);
    EXPECT_EQ(FindOperatorEntry(kPlotMap)->SetFlag(), 1);
    // The scaled colour block bound to the colouring operators.
    EXPECT_EQ(FindOperatorEntry(kContours)->ColorBlockId(), 1);
    ASSERT_NE(FindScaleColorControl(1), nullptr);
    EXPECT_TRUE(FindOperatorEntry(kFields)->UsesScaledColours());
    // The data tree's selection (the sample's first data set) lists the slice.
    EXPECT_EQ(ObjectWindow()->ClassList()->count(), 1);
    EXPECT_EQ(ObjectWindow()->ObjectList()->item(0)->text().toStdString(), "Anomaly Slice");
    EXPECT_EQ(SelectedObjectId(), kSlice);
    // The first row of the panel must hold the very entry that the id lookup returns, not a second
    // one for the same operator.
    EXPECT_EQ(OperatorPanel()->RowEntry(0), FindOperatorEntry(kArrows));
    EXPECT_EQ(DebugLog().find("Could not tell operator"), std::string::npos) << DebugLog();
}

TEST_F(ServerReplay, TheContourDialogShowsTheServersRecordAndSendsItBack) {
    auto* dialog = Answered<ContourOptionDialog>(kContours);
    ASSERT_NE(dialog, nullptr);
    const ContourOptionsReply answer = RecordedAnswer<ContourOptionsReply>(kContours);
    EXPECT_EQ(Text(dialog, "MaxValueTextBox"), FormatValue(answer.maximum, 3));
    // The leading four spaces are part of the text shown in the high and low entries; the interval
    // entry has none.
    EXPECT_EQ(Text(dialog, "HighContEditLine"), std::string("    ") + FormatValue(284, 3));
    EXPECT_EQ(Text(dialog, "LowContEditLine"), std::string("    ") + FormatValue(274, 3));
    EXPECT_EQ(Text(dialog, "IntervalEditLine"), FormatValue(2, 3));
    EXPECT_EQ(Text(dialog, "LineWidthTextBox"), "Line Width = 2");
    EXPECT_EQ(dialog->findChild<gui::ScrollBar*>("LabelSizeScrollbar")->value(), 220);
    Picture(dialog, "ContourOptionDialog");
    // Nothing was typed, so Apply must give back the recorded record. The entries hold formatted
    // text, so this also shows that the numbers survive being written out and read again.
    EXPECT_EQ(Applied<ContourOptions>(dialog), answer.options);
    Picture(ObjectWindow(), "OperatorsDialog");
}

TEST_F(ServerReplay, TheOtherDialogsShowTheServersRecordsAndSendThemBack) {
    // Arrows: the reply's options follow its six range words.
    auto* arrows = Answered<ArrowsOptionDialog>(kArrows);
    Picture(arrows, "ArrowsOptionDialog");
    const ArrowOptionsReply arrowAnswer = RecordedAnswer<ArrowOptionsReply>(kArrows);
    EXPECT_EQ(Text(arrows, "XMaxTextBox"), FormatArrowNumber(arrowAnswer.maximum[0]));
    EXPECT_EQ(Text(arrows, "ZOffsetEditLine"), "60.000000");
    // The spare word goes back as 1.
    ArrowOptions arrowRecord = arrowAnswer.options;
    arrowRecord.spare = 1;
    EXPECT_EQ(Applied<ArrowOptions>(arrows), arrowRecord);

    auto* fields = Answered<ColFieldOptionDialog>(kFields);
    Picture(fields, "ColFieldOptionDialog");
    // The upper entry is empty while the lower one shows 273.5, yet the record sent below must
    // equal the recorded one, so an empty entry must not alter it.
    EXPECT_EQ(Text(fields, "UpValueEditLine"), "");
    EXPECT_EQ(Text(fields, "LowValueEditLine"), FormatValue(273.5f, 3));
    EXPECT_EQ(Applied<ColorFieldOptions>(fields),
              RecordedAnswer<ColorFieldOptionsReply>(kFields).options);

    auto* lines = Answered<ColLineOptionDialog>(kLines);
    Picture(lines, "ColLineOptionDialog");
    EXPECT_EQ(Applied<ColorLineOptions>(lines),
              RecordedAnswer<ColorLineOptionsReply>(kLines).options);

    auto* connections = Answered<ConnectionOptionDialog>(kConnections);
    Picture(connections, "ConnectionOptionDialog");
    // The recorded answer is read directly as the options record here: unlike the kinds around it,
    // this one has no separate reply type with more fields.
    EXPECT_EQ(Applied<ConnectionOptions>(connections),
              RecordedAnswer<ConnectionOptions>(kConnections));

    auto* shapes = Answered<ColShapeOptionDialog>(kShapes);
    Picture(shapes, "ColShapeOptionDialog");
    EXPECT_EQ(Applied<ShapeOptions>(shapes), RecordedAnswer<ShapeOptionsReply>(kShapes).options);

    // Streamlines: width and density come from the reply, the multipliers stay as stored.
    auto* streams = Answered<StreamOptionDialog>(kStreams);
    Picture(streams, "StreamOptionDialog");
    EXPECT_EQ(Text(streams, "XMaxTextBox"), "");
    EXPECT_EQ(Text(streams, "DensityTextBox"), "Line Density = 0.500");
    // The passed-through word keeps the dialog's own value (the server marks it unset).
    StreamOptions streamRecord = RecordedAnswer<StreamOptionsReply>(kStreams).options;
    // Checks the recorded value before it is overwritten, so that a new recording with another
    // value here is noticed and not hidden by the next line.
    EXPECT_EQ(streamRecord.reserved, -1);
    streamRecord.reserved = 0;
    EXPECT_EQ(Applied<StreamOptions>(streams), streamRecord);

    // Reference lines: the server's X and Y axes, each sent back with the global line width.
    auto* references = Answered<RefLineOptionDialog>(kReferences);
    Picture(references, "RefLineOptionDialog");
    EXPECT_EQ(Text(references, "XUnitsTextBox"), "Meters");
    EXPECT_FALSE(references->findChild<gui::EditLine*>("ZHighEditLine")->isEnabled());
    const ReferenceLineOptions sentReferences = Applied<ReferenceLineOptions>(references);
    const ReferenceLineOptions recordedReferences =
        RecordedAnswer<ReferenceLineOptionsReply>(kReferences).options;
    // The blocks are not compared whole because the line width sent is the dialog's own 0,
    // whatever was recorded. The three contour numbers must match the recording, and the width is
    // checked apart from them.
    for (size_t a = 0; a < 2; ++a) {
        const ContourOptions& sent = sentReferences.axes[a];
        const ContourOptions& recorded = recordedReferences.axes[a];
        EXPECT_EQ((std::array<float, 3>{sent.top, sent.bottom, sent.interval}),
                  (std::array<float, 3>{recorded.top, recorded.bottom, recorded.interval}))
            << a;
        EXPECT_EQ(sent.lineWidth, 0);
    }
    EXPECT_EQ(sentReferences.axes[2].lineWidth, kUnsetInt);

    // The drape-map sequence lists the sample's map; Apply sends it back unselected.
    auto* drape = Answered<DrapeMapOptionDialog>(kDrape);
    Picture(drape, "DrapeMapOptionDialog");
    ASSERT_EQ(drape->Maps().size(), 1u);
    EXPECT_EQ(drape->Maps()[0].name, "Coast.map");
    EXPECT_EQ(drape->Maps()[0].id, kMap);
    drape->Apply();
    const auto parts = Sent<SetOptionsCmd>();
    // With one map listed, Apply sends three commands, and the map's own part is the middle one,
    // parts[1].
    ASSERT_EQ(parts.size(), 3u);
    const DrapeMapPart mapPart = ReadOptions<DrapeMapPart>(parts[1].words);
    EXPECT_EQ(mapPart.part, DrapeMapPart::kMap);
    EXPECT_EQ(mapPart.mapId, kMap);
    EXPECT_EQ(mapPart.selected, 0);

    auto* map = Answered<MapOptionsDialog>(kPlotMap);
    Picture(map, "MapOptionsDialog");
    EXPECT_EQ(map->Upper(), 5500.0f);
    EXPECT_EQ(map->Lower(), -5.0f);
    EXPECT_EQ(Applied<MapOptions>(map), RecordedAnswer<MapOptionsReply>(kPlotMap).options);

    auto* iso = Answered<IsoOptionDialog>(kIsoRender);
    Picture(iso, "IsoOptionDialog");
    EXPECT_EQ(Text(iso, "ValueEditLine"), FormatValue(30, 4));
    // The isosurface uses colour block 2, while the slice's contours are bound to block 1, so a
    // dialog that took the wrong block would show here.
    EXPECT_EQ(iso->ColorBlockId(), 2);
    const IsoRenderOptionsReply isoAnswer = RecordedAnswer<IsoRenderOptionsReply>(kIsoRender);
    // Just the settings are copied from the answer; the other fields keep their defaults, which is
    // what Apply is expected to send for them.
    IsoRenderOptions isoRecord;
    isoRecord.settings = isoAnswer.settings;
    EXPECT_EQ(Applied<IsoRenderOptions>(iso), isoRecord);
}

TEST_F(ServerReplay, TheListsRowsAndDialogsSendTheCommandsTheCodecReads) {
    // One user action or server message and the commands it must cause, in order. The cases run
    // one after another on the same windows, so a later case may rely on what an earlier one
    // selected or made.
    struct Case {
        std::function<void()> act;
        std::vector<std::string> expected; // per command sent, the fields as JSON
    };
    // These entries belong to the slice, which the ObjectRemoved case takes away. Cases that use
    // the pointers must therefore stand before that one.
    OperatorEntry_c* streams = FindOperatorEntry(kStreams);
    OperatorEntry_c* arrows = FindOperatorEntry(kArrows);
    OperatorEntry_c* contours = FindOperatorEntry(kContours);
    OperatorEntry_c* tags = nullptr;
    // Chosen before the loop, whose first clear drops whatever this selection sends.
    DT_CurScalarList()->SelectById(3); // Temperature
    const std::string slice = R"("object_class": 4, "object_id": 16)";
    const std::vector<Case> cases = {
        {[&] { streams->Set(); },
         {R"({"words": [4, 16, -1]})", // 41 carries its three words as a list
          "{" + slice + R"(, "operator_id": 23})",
          "{" + slice + R"(, "operator_id": 23, "state": 1})"}},
        {[&] { contours->Clear(); }, {"{" + slice + R"(, "operator_id": 26, "state": 0})"}},
        {[&] { contours->Set(); },
         {R"({"words": [4, 16, -1]})", "{" + slice + R"(, "operator_id": 26})",
          "{" + slice + R"(, "operator_id": 26, "state": 1})"}},
        {[&] { arrows->Add(); },
         {R"({"sub_kind": 0, "object_class": 4, "object_id": 16, "operator_kind": 0, "operator_id": -1})"}},
        {[&] {
             // Operator 90 is announced here as the server would do it, so there is something to
             // remove. Remove first switches it off with state 0 and then sends the same command
             // as Add, but with sub_kind 1 and the real id in place of -1.
             OperatorAdded(ObjectSlice, kSlice, 0, 90, "Arrows");
             FindOperatorEntry(90)->Remove();
         },
         {"{" + slice + R"(, "operator_id": 90, "state": 0})",
          R"({"sub_kind": 1, "object_class": 4, "object_id": 16, "operator_kind": 0, "operator_id": 90})"}},
        {[&] {
             // Setting this operator sends two commands, where streamlines and contours send
             // three: the one that names just the operator, between the other two, is absent.
             OperatorAdded(ObjectSlice, kSlice, 20, 91, "Tags");
             tags = FindOperatorEntry(91);
             tags->Set();
         },
         {R"({"words": [4, 16, -1]})", "{" + slice + R"(, "operator_id": 91, "state": 1})"}},
        {[&] { ObjectWindow()->ObjectList()->setCurrentRow(0); },
         {}}, // already selected: nothing new
        {[&] { ObjectRemoved(ObjectSlice, kSlice, -1); },
         {R"({"object_class": 4, "object_id": 16})"}},
        {[&] {
             // Class 1 and data set 11 must be selected before the type list is filled, since the
             // list is made for that data. Row 1 is then the isosurfaces, and choosing it first
             // clears the selection (object -1, clear 1) and then selects the plume, object 32.
             DT_CurClassList()->SelectById(1);
             DT_CurDataSetList()->SelectById(11); // the plume: slices and isosurfaces
             ObjectWindowFillTypeList();
             ObjectWindow()->ClassList()->setCurrentRow(1);
         },
         {R"({"key": -1, "object_id": -1, "clear": 1})",
          R"({"key": 0, "object_id": 32, "clear": 0})"}},
        {[&] {
             // Pressing OK sends just the question whether the name is free. The object is not
             // asked for until the answer comes, in the next case.
             ObjectWindow()->SelectedClass()->Create();
             GetNameDialog()->OkPressed();
         },
         {R"({"name": "Isosurface 1", "request_word": 0})"}},
        {[&] {
             // The answer that the name is unique completes the creation begun in the case before.
             // The command carries class 1 and data set 11, still selected from two cases back.
             NameCheckReplyMsg reply;
             reply.name = "Isosurface 1";
             reply.unique = 1;
             DispatchBackMsg(reply.ToFrame());
         },
         {R"({"name": "Isosurface 1", "object_class": 0, "data_class_id": 1, "data_set_id": 11})"}},
    };
    // Each command sent, with the fields the codec must read from it.
    std::vector<std::pair<front_end_test::SentCommand, std::string>> sentCases;
    for (size_t i = 0; i < cases.size(); ++i) {
        commands.clear();
        cases[i].act();
        // The dialogs' close notices and the data tree's notices of what it selects (class 13,
        // scalar 14, data set 15, vector 75) are not part of these cases.
        const std::set<int32_t> left = {CurrentDataClassCmd::kType, SelectScalarCmd::kType,
                                        SelectDataSetCmd::kType, SelectVectorCmd::kType,
                                        DialogClosedCmd::kType};
        std::vector<front_end_test::SentCommand> sent;
        for (const auto& command : commands)
            if (!left.count(command.type()))
                sent.push_back(command);
        // This has to stop the test, because the loop below pairs commands and expectations by
        // index and would read past the shorter list.
        ASSERT_EQ(sent.size(), cases[i].expected.size()) << "case " << i;
        for (size_t k = 0; k < sent.size(); ++k)
            sentCases.emplace_back(sent[k], cases[i].expected[k]);
    }
    // The commands of all the cases are gathered first, so the codec check is called once for the
    // whole list.
    std::vector<front_end_test::CodecCase> rows;
    for (const auto& [command, expected] : sentCases)
        rows.push_back({command.type(), command.frame.payload, command.size, expected});
    front_end_test::ExpectCodecReads(rows, scratch.file("frames.txt"));
    // The removal case must have taken the slice out of the front end's own list, besides sending
    // its command.
    EXPECT_EQ(FindObjectEntry(kSlice), nullptr);
}

} // namespace
