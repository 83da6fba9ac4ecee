// Every command quor3D sends is packed at the link's offsets: each frame is
// decoded by the link's independent Python codec and compared field by field.

#include "front_end_fakes.h"

#include "core/messages.h"
#include "core/program_globals.h"
#include "core/server_link.h"

#include "testing/gui_application.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <QListWidget>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Writes two lower-case digits per byte with no separators, so the text is twice as long as size.
// The bytes are unsigned so that the shift gives an index from 0 to 15 even for values above 127.
// A size of 0 gives an empty string.
std::string Hex(const unsigned char* bytes, int32_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int32_t i = 0; i < size; ++i) {
        // The high half comes first: for 0x4a the shift gives 4 and the mask below gives 10, which
        // is written as "4a".
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// One row: the expected type, a call with its arguments already fixed, and the fields to read
// back. SndMsg takes a different argument list for each type, and wrapping the call lets a single
// loop run all of them.
struct Case {
    int type;
    std::function<void()> send;
    // Fields that a row leaves out are simply not stated by it: the row for command 6 names one
    // field of a 72-byte block.
    std::string expected; // JSON: field name -> value, as the codec names them
};

std::string Repeat(char c, size_t n) {
    return std::string(n, c);
}

// Fills the blocks and builds the rows; nothing is sent until the test runs each send. The test
// matches frames to rows by position, so types with two rows (25, 26, 65, 69) need no special
// handling.
std::vector<Case> Cases() {
    static const std::string longText = Repeat('t', 300);
    // These blocks are static because the send functions capture nothing and hand out pointers
    // into them after Cases() has returned. The empty braces zero them, so bytes not written below
    // are expected to decode as zeros or as the end of a text.
    static std::array<unsigned char, 72> bounds{};
    static std::array<unsigned char, 400> scale{};
    static std::array<unsigned char, 3072> colours{};
    static std::array<unsigned char, 128> icon{};
    static std::array<unsigned char, 56> slice{};
    static std::array<unsigned char, 732> options{};
    static std::array<unsigned char, 256> tool{};
    // Recognisable contents: the first word of each record.
    const int32_t boundsDraw = 1;
    // Copies the bytes of the number in the machine's own order, without treating a byte array as
    // an array of integers.
    std::memcpy(bounds.data(), &boundsDraw, 4);
    const float firstScale = 2.5f;
    const int32_t firstSet = 1;
    std::memcpy(scale.data(), &firstScale, 4);
    // An entry is a 4-byte float followed by a 4-byte integer, so the integer of entry 0 starts at
    // byte 4. At 8 bytes each, the 400 bytes hold 50 entries, the number the expected table lists.
    std::memcpy(scale.data() + 4, &firstSet, 4);
    const int16_t firstColour[6] = {0, 0, 10, 20, 30, 0};
    // Six 16-bit values take 12 bytes, and 3072 / 12 gives the 256 records expected for command
    // 26.
    std::memcpy(colours.data(), firstColour, sizeof firstColour);
    const int32_t sliceKind = 4;
    std::memcpy(slice.data(), &sliceKind, 4);
    const int32_t optionWord = 77;
    // Sets the first of 183 words (732 / 4); the others stay zero.
    std::memcpy(options.data(), &optionWord, 4);
    // 8 bytes are the seven letters and the closing zero; the icon text below is counted the same
    // way, five letters and one.
    std::memcpy(tool.data(), "pointer", 8);
    std::memcpy(icon.data(), "image", 6);
    const std::string cut255 = Repeat('t', 255);

    // The C++ type of each argument is part of what is tested: some words are passed as short,
    // fractions as double although they are written to float members elsewhere, and texts as
    // literals, as std::string or, for command 14, as a null pointer that must be read as an empty
    // name.
    return {
        {1, [] { SndMsg(1, static_cast<short>(2)); }, R"({"state": 2})"},
        {2, [] { SndMsg(2); }, R"({})"},
        {3, [] { SndMsg(3, 0.25); }, R"({"interval": 0.25})"},
        {4, [] { SndMsg(4, static_cast<short>(1), 7, 100, 200, 12, longText); },
         R"({"sub_kind": 1, "id": 7, "x": 100, "y": 200, "size": 12, "text": ")" + cut255 +
             R"("})"},
        {5, [] { SndMsg(5, static_cast<short>(0), static_cast<short>(1), static_cast<short>(2)); },
         R"({"x": 0, "y": 1, "z": 2})"},
        {6,
         [] {
             SndMsg(6, 42, MsgBlock{bounds.data(), 72});
         },
         R"({"data_set_id": 42, "options": {"draw_bounds": 1}})"},
        {7, [] { SndMsg(7, 1, 177, 162, 923, 807, 5); },
         R"({"kind": 1, "x": 177, "y": 162, "width": 923, "height": 807, "parent": 5})"},
        {8, [] { SndMsg(8, static_cast<short>(-3)); }, R"({"value": -3})"},
        {9, [] { SndMsg(9, 11, 1, 2, 3, 4); },
         R"({"operator_id": 11, "x0": 1, "y0": 2, "x1": 3, "y1": 4})"},
        {10, [] { SndMsg(10, 7, 3, 9); }, R"({"sub_kind": 7, "block_id": 3, "operator_id": 9})"},
        {11, [] { SndMsg(11, "Temperature"); }, R"({"name": "Temperature"})"},
        {12,
         [] {
             SndMsg(12, longText, MsgBlock{scale.data(), 400});
         },
         R"({"name": ")" + Repeat('t', 63) + R"(", "table": [[2.5, 1])" +
             [] {
                 std::string rest;
                 // Entry 0 is already in the text, so 49 more pairs complete the 50.
                 for (int i = 1; i < 50; ++i)
                     rest += ", [0.0, 0]";
                 return rest;
             }() +
             "]}"},
        {13, [] { SndMsg(13, 5); }, R"({"class_id": 5})"},
        {14, [] { SndMsg(14, static_cast<const char*>(nullptr)); }, R"({"name": ""})"},
        {15, [] { SndMsg(15, 8); }, R"({"data_set_id": 8})"},
        {16, [] { SndMsg(16); }, R"({})"},
        {17, [] { SndMsg(17, "/root/bin/derived", "derived", longText, 1, 2, 3); },
         R"({"program_path": "/root/bin/derived", "program_name": "derived", "output_path": ")" +
             Repeat('t', 256) + R"(", "file_id": 1, "class_id": 2, "data_set_id": 3})"},
        {18, [] { SndMsg(18, 2); }, R"({"window_id": 2})"},
        {19, [] { SndMsg(19, 9); }, R"({"index": 9})"},
        {20, [] { SndMsg(20); }, R"({})"},
        {21, [] { SndMsg(21); }, R"({})"},
        {22, [] { SndMsg(22, 4, "/data/Sample.tlx", 17); },
         R"({"kind": 4, "path": "/data/Sample.tlx", "file_id": 17})"},
        {23, [] { SndMsg(23, 4, 17); }, R"({"kind": 4, "file_id": 17})"},
        {24, [] { SndMsg(24, 7, longText, 0); },
         R"({"kind": 7, "path": ")" + Repeat('t', 256) + R"(", "file_id": 0})"},
        {25, [] { SndMsg(25, 4); }, R"({"kind": 4})"},
        {25, [] { SndMsg(25, 5, 86399.5); }, R"({"kind": 5, "time": 86399.5})"},
        {26,
         [] {
             // No argument says whether a table is present. It follows from the block: this one
             // gives present 1, while the empty MsgBlock in the next row gives present 0. The
             // block is also passed first, ahead of the range and the block id.
             SndMsg(26, MsgBlock{colours.data(), 3072}, 19, 32, -1);
         },
         R"({"present": 1, "first": 19, "last": 32, "block_id": -1, "records": [[0, 0, 10, 20, 30, 0])" +
             [] {
                 std::string rest;
                 for (int i = 1; i < 256; ++i)
                     rest += ", [0, 0, 0, 0, 0, 0]";
                 return rest;
             }() +
             "]}"},
        {26, [] { SndMsg(26, MsgBlock{}, 0, 0, 4); }, R"({"present": 0, "block_id": 4})"},
        {28, [] { SndMsg(28, 1.0, 2.0, 3.0, 6); }, R"({"point": [1.0, 2.0, 3.0], "icon_id": 6})"},
        {29,
         [] {
             // The block stands between the name and the four words in the call. Its image field
             // is expected as text that ends at the first zero byte.
             SndMsg(29, "icon", MsgBlock{icon.data(), 128}, 1, 2, 3, 4);
         },
         R"({"name": "icon", "image": "image", "words": [1, 2, 3, 4]})"},
        {30, [] { SndMsg(30, -1.0, 0.5, 2.0, 8); }, R"({"point": [-1.0, 0.5, 2.0], "icon_id": 8})"},
        {31, [] { SndMsg(31, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0); },
         R"({"start": [1.0, 2.0, 3.0], "end": [4.0, 5.0, 6.0]})"},
        {32, [] { SndMsg(32, 6.0, 5.0, 4.0, 3.0, 2.0, 1.0); },
         R"({"start": [6.0, 5.0, 4.0], "end": [3.0, 2.0, 1.0]})"},
        {33, [] { SndMsg(33, 4); }, R"({"index": 4})"},
        {34, [] { SndMsg(34); }, R"({})"},
        {35, [] { SndMsg(35, static_cast<short>(1)); }, R"({"flag": 1})"},
        {36, [] { SndMsg(36, 3); }, R"({"width": 3})"},
        {37, [] { SndMsg(37, 1); }, R"({"on": 1})"},
        {38, [] { SndMsg(38, 1, 2); }, R"({"first": 1, "second": 2})"},
        {39, [] { SndMsg(39); }, R"({})"},
        {40,
         [] {
             SndMsg(40, "Slice 1", 4, 2, 3, MsgBlock{slice.data(), 56});
         },
         R"({"name": "Slice 1", "object_class": 4, "data_class_id": 2, "data_set_id": 3, "request": {"request_kind": 4}})"},
        {41, [] { SndMsg(41, 1, 2, 3); }, R"({"words": [1, 2, 3]})"},
        {42, [] { SndMsg(42, 4, 12, 3, 99); },
         R"({"object_class": 4, "object_id": 12, "operator_id": 3, "request_number": 99})"},
        {43,
         [] {
             SndMsg(43, 4, 12, 3, MsgBlock{options.data(), 732});
         },
         R"({"object_class": 4, "object_id": 12, "operator_id": 3, "words": [77)" +
             [] {
                 std::string rest;
                 // Adds 182 zeros after the 77 to make up the 183 words of the block.
                 for (int i = 1; i < 183; ++i)
                     rest += ", 0";
                 return rest;
             }() +
             "]}"},
        {44, [] { SndMsg(44, 2, "Macro A"); }, R"({"sub_kind": 2, "name": "Macro A"})"},
        {45, [] { SndMsg(45, "Isosurface 1", 6); },
         R"({"name": "Isosurface 1", "request_word": 6})"},
        {46, [] { SndMsg(46, 4, 12, 3); },
         R"({"object_class": 4, "object_id": 12, "operator_id": 3})"},
        {47, [] { SndMsg(47, 1, 12, 0); }, R"({"key": 1, "object_id": 12, "clear": 0})"},
        {48, [] { SndMsg(48, 4, 12, 3, 1); },
         R"({"object_class": 4, "object_id": 12, "operator_id": 3, "state": 1})"},
        {49, [] { SndMsg(49, 4, 12); }, R"({"object_class": 4, "object_id": 12})"},
        {50, [] { SndMsg(50, 4, 12, 5); },
         R"({"object_class": 4, "object_id": 12, "operator_id": 5})"},
        {51, [] { SndMsg(51, 0, 4, 12, 7, -1); },
         R"({"sub_kind": 0, "object_class": 4, "object_id": 12, "operator_kind": 7, "operator_id": -1})"},
        {52,
         [] { SndMsg(52, 67108864, 1, 10.0, -10.0, 5.0, -5.0, 2.0, -2.0, 1e30, -1e30, 0, 0x88); },
         R"({"memory_maximum": 67108864, "coordinate_kind": 1, "ranges": [10.0, -10.0, 5.0, -5.0, 2.0, -2.0], "clip_top": 1e30, "clip_bottom": -1e30, "reserved": 0, "debug_flags": 136})"},
        {53, [] { SndMsg(53); }, R"({})"},
        {54, [] { SndMsg(54); }, R"({})"},
        {55, [] { SndMsg(55, 1, "picture.gif"); }, R"({"kind": 1, "file_name": "picture.gif"})"},
        // Passed as a, b; b travels first.
        {56, [] { SndMsg(56, 11, 22); }, R"({"first": 11, "second": 22})"},
        {57, [] { SndMsg(57); }, R"({})"},
        {58, [] { SndMsg(58); }, R"({})"},
        {59, [] { SndMsg(59, 3, 4); }, R"({"first": 3, "second": 4})"},
        {60, [] { SndMsg(60, 1.5, 'y', 0); }, R"({"value": 1.5, "axis": "y", "object_kind": 0})"},
        {61, [] { SndMsg(61, 30.0, 'z'); }, R"({"angle": 30.0, "axis": "z"})"},
        {62, [] { SndMsg(62, 1); }, R"({"scaling": 1})"},
        {63, [] { SndMsg(63, 1.0, 2.0, 3.0); }, R"({"values": [1.0, 2.0, 3.0]})"},
        {64, [] { SndMsg(64, 3.0, 2.0, 1.0); }, R"({"values": [3.0, 2.0, 1.0]})"},
        // Passed as digits, query flag; the flag travels first.
        {65, [] { SndMsg(65, 6, 0); }, R"({"digits": 6, "query": 0})"},
        {65, [] { SndMsg(65, 0, 1); }, R"({"digits": 0, "query": 1})"},
        {66, [] { SndMsg(66); }, R"({})"},
        {67, [] { SndMsg(67, 1, 2, 3, 4, 5, 6, 7, 8); },
         R"({"frame_index": 1, "object_id": 2, "element": 3, "pressure_id": 4, "temperature_id": 5, "moisture_id": 6, "height_id": 7, "wind_id": 8})"},
        {68, [] { SndMsg(68, 0, "EST-5"); }, R"({"mode": 0, "zone": "EST-5"})"},
        {69,
         [] {
             // The cursor name is passed as a 256-byte block and not as a text. The next row
             // passes an empty block, which must read as an empty name.
             SndMsg(69, "Center Tool", 3, MsgBlock{tool.data(), 256});
         },
         R"({"name": "Center Tool", "kind": 3, "cursor_name": "pointer"})"},
        {69, [] { SndMsg(69, "Probe Tool", 4, MsgBlock{}); },
         R"({"name": "Probe Tool", "kind": 4, "cursor_name": ""})"},
        {70, [] { SndMsg(70, 5); }, R"({"tool_id": 5})"},
        {71, [] { SndMsg(71, 6); }, R"({"tool_id": 6})"},
        // Flag and value pairs: the values go first in the payload.
        {72,
         [] {
             // The call alternates flag and value while the frame groups them: 1, 0.5, 0, 1.5, 1,
             // 2.5 becomes values 0.5, 1.5, 2.5 and flags 1, 0, 1. The value 1.5 is kept although
             // its flag is 0.
             SndMsg(72, static_cast<short>(1), 0.5, static_cast<short>(0), 1.5,
                    static_cast<short>(1), 2.5, 0);
         },
         R"({"values": [0.5, 1.5, 2.5], "flags": [1, 0, 1], "object_kind": 0})"},
        {73,
         [] {
             SndMsg(73, static_cast<short>(1), -0.5, static_cast<short>(1), 0.25,
                    static_cast<short>(0), 4.0);
         },
         R"({"translation": [-0.5, 0.25, 4.0], "flags": [1, 1, 0]})"},
        {74, [] { SndMsg(74, 0); }, R"({"on": 0})"},
        {75, [] { SndMsg(75, "Wind"); }, R"({"name": "Wind"})"},
        {76, [] { SndMsg(76, 2.0); }, R"({"stretch": 2.0})"},
        {77, [] { SndMsg(77, 12); }, R"({"handle": 12})"},
    };
}

// Sends each row and checks its frame's type, then writes all the frames to one table and lets a
// single Python run decode and compare them.
TEST(SndMsg, PacksEveryCommandAsTheLinkCodecReadsIt) {
    testing_support::GuiApplication();
    quor_test::ScratchDir scratch;
    const std::vector<Case> cases = Cases();
    CommandWatch watch;
    std::vector<int> covered(78, 0);
    for (const Case& c : cases) {
        const size_t before = watch.commands.size();
        c.send();
        // Must stop the test on failure: the table below takes frame i for row i, and back() needs
        // at least one frame.
        ASSERT_EQ(watch.commands.size(), before + 1) << "command " << c.type << " was not packed";
        EXPECT_EQ(watch.commands.back().frame.type, c.type);
        covered[c.type] = 1;
    }
    for (int type = 1; type <= 77; ++type) {
        // 27 is the one number in the range without a row; the next test expects it to be refused
        // as unknown.
        if (type != 27) {
            EXPECT_TRUE(covered[type]) << "command " << type << " has no case";
        }
    }

    const std::string table = scratch.file("frames.txt");
    {
        // The stream lives in a block of its own so that it is closed, and its contents written
        // out, before the Python script opens the file.
        std::ofstream out(table);
        for (size_t i = 0; i < cases.size(); ++i) {
            const WatchedCommand& p = watch.commands[i];
            // One line per frame with four tab-separated columns: type, size, payload in
            // hexadecimal, expected JSON. The expected text must therefore contain no tab or line
            // break of its own.
            out << p.frame.type << '\t' << p.size << '\t' << Hex(p.frame.payload, p.size) << '\t'
                << cases[i].expected << '\n';
        }
    }
    // The two macros must be string literals, because they are joined to the neighbouring literals
    // before any + is applied. -B keeps Python from writing bytecode files, and 2>&1 brings its
    // error output into the result shown on failure.
    const quor_test::CommandResult result = quor_test::runCommand(
        "PYTHONPATH=" QUOR_PEER_DIR " " + quor_test::python() +
        " -B " QUOR_SOURCE_DIR "/src/frontend/core/tests/check_command_frames.py " + table +
        " 2>&1");
    EXPECT_EQ(result.status, 0) << result.output;
    // The exit status alone would not show that the script read the whole table, so its summary
    // must also name as many cases as there are rows.
    EXPECT_NE(result.output.find(std::to_string(cases.size()) + " cases, 0 problems"),
              std::string::npos)
        << result.output;
}

// A refused call leaves no frame and shows one message line, so five calls must give five lines in
// the order of the calls.
TEST(SndMsg, UnknownTypesAndArgumentsThatDoNotFitSendNothing) {
    testing_support::GuiApplication();
    CommandWatch watch;
    MessageLines lines;
    // The three unknown types are a gap inside the range, one past its end and zero. This one
    // carries an argument, yet it is reported as an unknown type and not as bad arguments.
    SndMsg(27, 1);
    SndMsg(78);
    SndMsg(0);
    SndMsg(19, "a text where an index belongs");
    // Too few arguments: command 7 takes six values after its type. The report has the same
    // wording as for the argument of the wrong kind above.
    SndMsg(7, 1, 2, 3);
    EXPECT_TRUE(watch.commands.empty());
    const std::vector<std::string> shown = lines.Lines();
    // Stops here on a wrong count, because the lines below index entries 0 to 4.
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0], ProgramName + ": SndMsg: Unknown message type 27");
    EXPECT_EQ(shown[1], ProgramName + ": SndMsg: Unknown message type 78");
    EXPECT_EQ(shown[2], ProgramName + ": SndMsg: Unknown message type 0");
    EXPECT_EQ(shown[3], ProgramName + ": SndMsg: Bad arguments for message type 19");
    EXPECT_EQ(shown[4], ProgramName + ": SndMsg: Bad arguments for message type 7");
}

TEST(SndMsg, FrameStepCarriesItsTimeOnlyForSubTypeFive) {
    testing_support::GuiApplication();
    CommandWatch watch;
    SndMsg(25, 0);
    SndMsg(25, 5, 100, 200); // the time as the two words that hold it
    SndMsg(25, 2, 3.0);      // a time with another sub-type does not fit
    // Two frames from three calls shows that the last was refused; it also makes the indices 0 and
    // 1 below valid.
    ASSERT_EQ(watch.commands.size(), 2u);
    EXPECT_EQ(watch.commands[0].frame.Int32At(0), 0);
    // Sub-type 0 was sent without a time, and the first word of the time's place must then be
    // zero.
    EXPECT_EQ(watch.commands[0].frame.Int32At(8), 0);
    EXPECT_EQ(watch.commands[1].frame.Int32At(8), 100);
    // The time starts at byte 8, so its two words lie at 8 and 12. The second ends at byte 16,
    // which is the size checked next.
    EXPECT_EQ(watch.commands[1].frame.Int32At(12), 200);
    EXPECT_EQ(watch.commands[1].size, 16);
}

} // namespace
