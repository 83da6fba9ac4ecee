/*
 * Checks the byte layout of the link's messages, in both directions. Samples of each command and
 * back-message go through one shared round-trip check, which compares their sizes with the codec's
 * size tables. Because a round trip still passes when writer and reader share the same wrong
 * offset, further tests read single words of the encoded frame at fixed offsets. The last tests
 * send texts that just fit, overflow or completely fill their fields, and hand-build frames that
 * lack a terminator.
 */
#include "message_samples.h"

#include "link/back_messages.h"
#include "link/command_messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// Scans from `offset` to the end of the whole payload, not just to the end of the message's own
// part. An offset equal to kMsgPayloadSize leaves nothing to scan and gives true.
bool PayloadIsZeroFrom(const MsgFrame_c& frame, int32_t offset) {
    for (int32_t i = offset; i < kMsgPayloadSize; ++i)
        if (frame.payload[i] != 0)
            return false;
    return true;
}

// Every type has a struct whose sample encodes with its type, its size from
// the table, nothing beyond the payload, and decodes back to itself.
void CheckRoundTrips(const std::vector<MessageSample>& samples, int32_t (*tableSize)(int32_t)) {
    for (const MessageSample& sample : samples) {
        SCOPED_TRACE(sample.name + " (" + std::to_string(sample.type) + ")");
        const MsgFrame_c frame = sample.encode();
        EXPECT_EQ(frame.type, sample.type);
        EXPECT_EQ(frame.reserved, 0);
        // The sample's own size and the codec's table are separate statements of the same number,
        // so a layout changed in one place only shows up here.
        EXPECT_EQ(sample.payloadSize, tableSize(sample.type));
        // Bytes past the message's size must be zero: a field written too far along would still
        // decode correctly, but fails here.
        EXPECT_TRUE(PayloadIsZeroFrom(frame, sample.payloadSize));
        EXPECT_TRUE(sample.decodesToSample(frame));
        if (sample.payloadSize > 0) {
            // A codec that dropped a field would hand back its default value, so a sample left at
            // defaults would round-trip without proving anything. Messages without a payload have
            // no field to set and are exempt.
            EXPECT_FALSE(sample.sampleIsDefault()) << "the sample sets no field";
        }
    }
}

TEST(MessageCodec, EveryCommandRoundTrips) {
    const auto samples = CommandSamples();
    std::set<int32_t> types;
    for (const auto& sample : samples)
        types.insert(sample.type);
    // Commands 2, 16 and 27 have no layout, so samples must cover the other 74 of the 77 numbers.
    // The set folds repeated samples of one type together, which is why the count is 0 or 1.
    for (int32_t type = 1; type <= 77; ++type) {
        const bool hasLayout = type != 2 && type != 16 && type != 27;
        EXPECT_EQ(types.count(type), hasLayout ? 1u : 0u) << "command " << type;
        if (!hasLayout) {
            // The table answers -1 here, not 0, which would mean a message whose payload is empty.
            EXPECT_EQ(CommandPayloadSize(type), -1) << "command " << type;
        }
    }
    CheckRoundTrips(samples, CommandPayloadSize);
}

TEST(MessageCodec, EveryBackMessageRoundTrips) {
    const auto samples = BackMessageSamples();
    std::set<int32_t> types;
    for (const auto& sample : samples)
        types.insert(sample.type);
    for (int32_t type = 1; type <= 47; ++type)
        EXPECT_EQ(types.count(type), 1u) << "back-message " << type;
    CheckRoundTrips(samples, BackMessagePayloadSize);
}

TEST(MessageCodec, PayloadSizesOutsideTheTables) {
    // 0 and 78 lie just outside the command range of 1 to 77.
    for (int32_t type : {0, -1, 78, 1000})
        EXPECT_EQ(CommandPayloadSize(type), -1) << type;
    // 48 is the first number past the back-messages, and 77 is a valid command but no
    // back-message, so a lookup in the wrong table is noticed.
    for (int32_t type : {0, -3, 48, 77})
        EXPECT_EQ(BackMessagePayloadSize(type), -1) << type;
}

// ---- Fields whose place is easy to get wrong ----------------------------------------------

TEST(MessageCodecOffsets, SliceRequestDoublesSitAt288And312And320) {
    CreateObjectCmd command;
    command.name = "Slice-9";
    command.objectClass = 4;
    command.dataClassId = 11;
    command.dataSetId = 12;
    command.request.requestKind = 5;
    command.request.axis = 1;
    command.request.sliceKind = 4;
    // This and the other fractions used here are exact in binary, so the doubles can be compared
    // with == after the trip.
    command.request.position = -250.5;
    command.request.resetPlane = 1;
    command.request.latticeX = 30;
    command.request.latticeY = 40;
    command.request.pitch = 0.5;
    command.request.yaw = -1.25;
    command.request.reservedFirst = 77;
    command.request.reservedLast = -78;
    const MsgFrame_c frame = command.ToFrame();
    EXPECT_EQ(frame.Int32At(256), 4);
    EXPECT_EQ(frame.Int32At(260), 11);
    EXPECT_EQ(frame.Int32At(264), 12);
    EXPECT_EQ(frame.Int32At(268), 0); // not set
    EXPECT_EQ(frame.Int32At(272), 5);
    EXPECT_EQ(frame.Int32At(276), 77); // reserved, passed on
    EXPECT_EQ(frame.Int32At(280), 1);
    EXPECT_EQ(frame.Int32At(284), 4);
    EXPECT_EQ(frame.DoubleAt(288), -250.5);
    EXPECT_EQ(frame.Int32At(296), 1);
    EXPECT_EQ(frame.Int32At(300), 30);
    EXPECT_EQ(frame.Int32At(304), 40);
    // The word at 308 fills the four bytes between latticeY, which ends there, and the double at
    // 312, keeping that double on a multiple of 8.
    EXPECT_EQ(frame.Int32At(308), -78); // reserved, passed on
    EXPECT_EQ(frame.DoubleAt(312), 0.5);
    EXPECT_EQ(frame.DoubleAt(320), -1.25);
    EXPECT_EQ(SliceRequest::Read(frame), command.request);
}

TEST(MessageCodecOffsets, SwappedArgumentsTravelSecondFirst) {
    // Commands 56 and 65 store their second argument in the first word.
    const MsgFrame_c print = PrintCmd{11, 22}.ToFrame();
    // The raw words are checked because a round trip would also pass if writer and reader both
    // forgot the swap.
    EXPECT_EQ(print.Int32At(0), 22);
    EXPECT_EQ(print.Int32At(4), 11);
    const MsgFrame_c digits = SignificantDigitsCmd{7, 1}.ToFrame();
    EXPECT_EQ(digits.Int32At(0), 1);
    EXPECT_EQ(digits.Int32At(4), 7);
    EXPECT_EQ(SignificantDigitsCmd::From(digits).digits, 7);
    EXPECT_EQ(SignificantDigitsCmd::From(digits).query, 1);
}

TEST(MessageCodecOffsets, TextsAndWordsOfTheLongRecords) {
    const MsgFrame_c derived = DerivedRequestCmd{"a", "b", "c", 1, 2, 3}.ToFrame();
    EXPECT_EQ(derived.ByteAt(0), 'a');
    EXPECT_EQ(derived.ByteAt(257), 'b');
    EXPECT_EQ(derived.ByteAt(514), 'c');
    // The texts start at 0, 257 and 514, and the last one's 258 bytes end at 772, where the
    // numbers begin.
    EXPECT_EQ(derived.Int32At(772), 1);
    EXPECT_EQ(derived.Int32At(776), 2);
    EXPECT_EQ(derived.Int32At(780), 3);

    const MsgFrame_c load = LoadFileCmd{4, "/p", 99}.ToFrame();
    EXPECT_EQ(load.ByteAt(4), '/');
    // The path's 257 bytes run from 4 to 260; three unused bytes then bring the id to 264.
    EXPECT_EQ(load.Int32At(264), 99);

    const MsgFrame_c tool = CreateToolCmd{"Skew Tool", 5, "arrow"}.ToFrame();
    EXPECT_EQ(tool.Int32At(128), 0); // not used
    EXPECT_EQ(tool.Int32At(132), 5);
    EXPECT_EQ(tool.ByteAt(136), 'a');

    const MsgFrame_c icon = AddIconCmd{"n", "i", {1, 2, 3, 4}}.ToFrame();
    EXPECT_EQ(icon.ByteAt(65), 'i');
    EXPECT_EQ(icon.Int32At(196), 1);
    // The four numbers follow one another from 196, so the last sits at 196 + 3 * 4 = 208.
    EXPECT_EQ(icon.Int32At(208), 4);

    const MsgFrame_c annotation = AnnotationCmd{3, 5, 6, 7, 8, "t"}.ToFrame();
    EXPECT_EQ(annotation.Int16At(0), 3);
    // The first value is only 16 bits wide, and the two bytes after it stay zero.
    EXPECT_EQ(annotation.Int16At(2), 0);
    EXPECT_EQ(annotation.Int32At(16), 8);
    EXPECT_EQ(annotation.ByteAt(20), 't');

    const MsgFrame_c scalar = NewScalarMsg{"c", "n", "u", 1, 2, 3}.ToFrame();
    EXPECT_EQ(scalar.ByteAt(256), 'n');
    EXPECT_EQ(scalar.ByteAt(320), 'u');
    EXPECT_EQ(scalar.Int32At(384), 1);
    EXPECT_EQ(scalar.Int32At(392), 3);

    const MsgFrame_c bounds = BoundsBoxMsg{1, 2, "b", {}, {1, 2, 3, 4, 5, 6}}.ToFrame();
    EXPECT_EQ(bounds.ByteAt(8), 'b');
    EXPECT_EQ(bounds.FloatAt(340), 1.0f);
    // The sixth float sits at 340 + 5 * 4 = 360.
    EXPECT_EQ(bounds.FloatAt(360), 6.0f);
}

TEST(MessageCodecOffsets, FieldsThatDependOnAKindWord) {
    // Command 25 carries its time only for the kinds that go to a time.
    EXPECT_EQ((FrameStepCmd{5, 12.5}).ToFrame().DoubleAt(8), 12.5);
    EXPECT_EQ((FrameStepCmd{6, 12.5}).ToFrame().DoubleAt(8), 12.5);
    EXPECT_EQ((FrameStepCmd{0, 12.5}).ToFrame().DoubleAt(8), 0.0);
    MsgFrame_c step = FrameStepCmd{5, 99.0}.ToFrame();
    // Only the kind word changes, so 99.0 is still in the frame at 8. The reader must ignore it
    // for kind 2, just as the writer leaves it out for kind 0.
    step.SetInt32(0, 2);
    EXPECT_EQ(FrameStepCmd::From(step).time, 0.0);

    // Back-message 15: ids 0 and 12 carry a float, the others an int.
    EXPECT_EQ(SettingMsg({0, 0, 4.0f}).ToFrame().FloatAt(4), 4.0f);
    EXPECT_EQ(SettingMsg({12, 0, 0.5f}).ToFrame().FloatAt(4), 0.5f);
    // Both values are given, but id 6 sends the int 9 and drops 0.5; the two share the word at 4.
    EXPECT_EQ(SettingMsg({6, 9, 0.5f}).ToFrame().Int32At(4), 9);
    EXPECT_EQ(SettingMsg::From(SettingMsg({13, 2, 0.0f}).ToFrame()).intValue, 2);

    // Back-message 4: sub-kind 6 puts the operator at 20 and the object at 24.
    const MsgFrame_c bound = ColorBlockMsg{6, 3, 0, 0, 0, 44, 55}.ToFrame();
    EXPECT_EQ(bound.Int32At(20), 44);
    EXPECT_EQ(bound.Int32At(24), 55);
    const MsgFrame_c range = ColorBlockMsg{3, 3, 9, 32, 204, 44, 55}.ToFrame();
    // Sub-kind 3 sends 32 and 204 but leaves out the 9, the operator 44 and the object 55, whose
    // words stay zero.
    EXPECT_EQ(range.Int32At(8), 0);
    EXPECT_EQ(range.Int32At(12), 32);
    EXPECT_EQ(range.Int32At(16), 204);
    EXPECT_EQ(range.Int32At(20), 0);
    EXPECT_EQ(range.Int32At(24), 0);

    // Back-message 38: a slider position as int32, a value as float32.
    EXPECT_EQ(SlicerPositionMsg({1, 0, -250, 0.0f}).ToFrame().Int32At(8), -250);
    EXPECT_EQ(SlicerPositionMsg({2, 0, 0, 0.75f}).ToFrame().FloatAt(8), 0.75f);

    // Command 26 and back-message 14 carry records only with the flag 1.
    ColorTableCmd table;
    table.present = 0;
    table.records[0].red = 200;
    table.first = 19;
    EXPECT_EQ(table.ToFrame().Int16At(8), 0);
    // `first` travels even when the flag is 0; only the records, such as the red of 200, are held
    // back.
    EXPECT_EQ(ColorTableCmd::From(table.ToFrame()).first, 19);
    table.present = 1;
    const MsgFrame_c present = table.ToFrame();
    EXPECT_EQ(present.Int16At(4 + 4), 200); // red of record 0
    EXPECT_EQ(ColorTableCmd::From(present).records[0].red, 200);
}

TEST(MessageCodecOffsets, ToolResultLayouts) {
    // One message is reused for all three results, so each Write has to replace what the one
    // before it left behind.
    ToolExecutedMsg message;
    message.toolId = 77;
    ToolSoundingResult sounding{946684800.5, 3, 10, 20, 30, {1.5f, 2.5f, 3.5f}};
    sounding.Write(message);
    MsgFrame_c frame = message.ToFrame();
    EXPECT_EQ(frame.Int32At(0), 77);
    EXPECT_EQ(frame.DoubleAt(8), 946684800.5);
    EXPECT_EQ(frame.Int32At(16), 3);
    EXPECT_EQ(frame.Int32At(20), 10);
    EXPECT_EQ(frame.Int32At(24), 20);
    EXPECT_EQ(frame.Int32At(28), 30);
    EXPECT_EQ(frame.FloatAt(32), 1.5f);
    EXPECT_EQ(frame.FloatAt(36), 2.5f);
    EXPECT_EQ(frame.FloatAt(40), 3.5f);
    EXPECT_EQ(ToolSoundingResult::Read(ToolExecutedMsg::From(frame)), sounding);

    ToolLocationResult location{12.5f, -3.25f, "km", "Degrees Latitude"};
    location.Write(message);
    frame = message.ToFrame();
    EXPECT_EQ(frame.FloatAt(8), 12.5f);
    // The sounding put 3 in this word; zero shows that nothing of it survives in the location
    // result.
    EXPECT_EQ(frame.Int32At(16), 0);
    EXPECT_EQ(msg::ReadText(frame, 20, 256), "km");
    EXPECT_EQ(msg::ReadText(frame, 276, 256), "Degrees Latitude");
    // The second text's field ends at 276 + 256 = 532, and the byte there stays zero.
    EXPECT_EQ(frame.ByteAt(532), 0);
    EXPECT_EQ(ToolLocationResult::Read(message), location);

    ToolPickResult pick{"model.tlx", "grid 3d", 1234, -1};
    pick.Write(message);
    frame = message.ToFrame();
    EXPECT_EQ(msg::ReadText(frame, 8, 256), "model.tlx");
    EXPECT_EQ(msg::ReadText(frame, 264, 256), "grid 3d");
    // Two texts of 256 bytes from 8 on end at 520, where the two numbers follow.
    EXPECT_EQ(frame.Int32At(520), 1234);
    EXPECT_EQ(frame.Int32At(524), -1);
    EXPECT_EQ(ToolPickResult::Read(message), pick);
}

// ---- Texts at the ends of their fields ----------------------------------------------------

TEST(MessageCodecTexts, CommandTextsAreCutAndTerminated) {
    struct Case {
        int32_t length;   // characters sent
        int32_t expected; // characters that arrive
    };
    // A command's text field of n bytes carries at most n - 1 characters.
    for (const Case c : {Case{255, 255}, Case{256, 255}, Case{300, 255}, Case{0, 0}}) {
        const std::string text(c.length, 'q');
        const MsgFrame_c frame = AnnotationCmd{1, 0, 0, 0, 0, text}.ToFrame();
        EXPECT_EQ(frame.ByteAt(20 + 255), 0) << c.length;
        EXPECT_EQ(AnnotationCmd::From(frame).text, std::string(c.expected, 'q')) << c.length;
    }
    const std::string path(400, 'p');
    // The path's field holds 257 bytes, so 256 characters and a terminator fit.
    EXPECT_EQ(LoadFileCmd::From(LoadFileCmd{0, path, 1}.ToFrame()).path.size(), 256u);
    // The output path's field has 258 bytes, but the front end packs at most 256 characters.
    EXPECT_EQ(DerivedRequestCmd::From(DerivedRequestCmd{path, path, path, 0, 0, 0}.ToFrame())
                  .outputPath.size(),
              256u);
}

TEST(MessageCodecTexts, ATextThatFillsItsFieldIsReadWithinTheField) {
    // A sender that fills a field leaves no terminator in it: the reader stops
    // at the field's end, never in the next field.
    MsgFrame_c frame = msg::EmptyFrame(22);
    std::memset(frame.payload + 4, 'x', 257);
    frame.SetInt32(264, 0x41414141); // "AAAA" right after the gap
    // The gap is filled too, so no zero byte stops a reader before the id: a single 'y' in the
    // path would show that it ran on.
    std::memset(frame.payload + 261, 'y', 3);
    const LoadFileCmd load = LoadFileCmd::From(frame);
    EXPECT_EQ(load.path, std::string(257, 'x'));
    EXPECT_EQ(load.fileId, 0x41414141);

    MsgFrame_c zone = msg::EmptyFrame(68);
    std::memset(zone.payload + 4, 'z', 260);
    // 260 bytes are filled but 256 come back, so the reader stops at the field's end although more
    // text follows.
    EXPECT_EQ(TimeZoneCmd::From(zone).zone, std::string(256, 'z'));

    MsgFrame_c status = msg::EmptyFrame(46);
    std::memset(status.payload, 's', 21);
    // The 21st byte lies outside the 20-byte field and is not read, even when it is not zero.
    EXPECT_EQ(StatusTextMsg::From(status).text, std::string(20, 's'));

    MsgFrame_c tools = msg::EmptyFrame(41);
    std::memset(tools.payload, 't', 128);
    // Four more 't' bytes follow the name directly, so a reader that ran past 128 would return a
    // longer name.
    tools.SetInt32(128, 0x74747474);
    EXPECT_EQ(ToolCreatedMsg::From(tools).name, std::string(128, 't'));
}

TEST(MessageCodecTexts, ServerTextsFillTheirFieldsAndKeepTheBytePastThemZero) {
    // Back-messages 17, 30, 40 and 46 end their text field with a zero byte
    // outside it; the server fills the field itself.
    const std::string long1024(1100, 'm');
    const MsgFrame_c popup = PopupMsg{1, long1024}.ToFrame();
    // The text starts at 4, so its 1024th character is at 1027 and the zero byte at 1028; the
    // other 76 characters are dropped.
    EXPECT_EQ(popup.ByteAt(4 + 1023), 'm');
    EXPECT_EQ(popup.ByteAt(1028), 0);
    EXPECT_EQ(PopupMsg::From(popup).text, std::string(1024, 'm'));

    const MsgFrame_c text = MessageTextMsg{std::string(300, 'w')}.ToFrame();
    EXPECT_EQ(text.ByteAt(255), 'w');
    EXPECT_EQ(text.ByteAt(256), 0);

    const MsgFrame_c status = StatusTextMsg{"Rendering a long status line"}.ToFrame();
    EXPECT_EQ(StatusTextMsg::From(status).text, "Rendering a long sta");
    EXPECT_EQ(status.ByteAt(20), 0);

    // Fields that the server cuts keep their last byte zero.
    const MsgFrame_c scaling = ParameterScalingMsg{std::string(300, 'n'), 0, 0, {}}.ToFrame();
    EXPECT_EQ(scaling.ByteAt(255), 0);
    const MsgFrame_c printer = PrinterMsg{std::string(80, 'd'), std::string(80, 'p')}.ToFrame();
    // With the last byte kept zero, 51 and 43 characters mean fields of 52 and 44 bytes.
    EXPECT_EQ(PrinterMsg::From(printer).deviceName, std::string(51, 'd'));
    EXPECT_EQ(PrinterMsg::From(printer).portName, std::string(43, 'p'));
}

} // namespace
