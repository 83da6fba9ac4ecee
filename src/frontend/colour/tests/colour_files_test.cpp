// The colour-map, reserved-colour and scale files: byte layouts (read back by Python's struct
// module), round trips, old versions, every refusal, saving in a full folder and through a
// symbolic link, and a short round of random damage.
#include "colour_test_messages.h"

#include "colour/colour_files.h"
#include "core/program_globals.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

namespace {

using namespace colour_test;

// A file that cannot be opened gives an empty vector, the same as an empty file, so callers check
// separately that the write succeeded.
std::vector<unsigned char> Bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), {});
}

// Replaces an existing file. Binary mode keeps the bytes exactly as given on every platform.
void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Writes the most significant byte first, as the colour files do. 80 * 256 is 0x5000 and gives 00
// 00 50 00; the unsigned cast makes -4 come out as FF FF FF FC.
std::vector<unsigned char> BigEndian(std::vector<int32_t> words) {
    std::vector<unsigned char> out;
    for (int32_t w : words)
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<unsigned char>(static_cast<uint32_t>(w) >> shift));
    return out;
}

// The header is 64 bytes, padded with zeros after the text. The copy does not check the length, so
// the text must not be longer than that.
std::vector<unsigned char> HeaderBytes(const std::string& text) {
    std::vector<unsigned char> header(64, 0);
    std::copy(text.begin(), text.end(), header.begin());
    return header;
}

std::vector<unsigned char> Concat(std::vector<unsigned char> a,
                                  const std::vector<unsigned char>& b) {
    // The first argument was taken by value, so the caller's bytes are not changed by the append.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Saves and restores the global colour table around each test, so colours set in one cannot reach
// the next.
class ColourFiles : public front_end_test::FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        savedTable = GetColorTable();
    }
    void TearDown() override {
        GetColorTable() = savedTable;
        FrontEndTest::TearDown();
    }
    // Runs Python's struct module over a file and returns what the script prints.
    std::string Python(const std::string& script, const std::string& path) {
        // Reading the layout with another language's decoder catches a mistake that the program's
        // own reader and writer would share and so hide in a round trip.
        const std::string scriptPath = scratch.file("read.py");
        // The unnamed stream closes at the end of the statement, so the script is fully on disk
        // before Python starts.
        std::ofstream(scriptPath) << script;
        const quor_test::CommandResult result =
            quor_test::runCommand(quor_test::python() + " " + scriptPath + " " + path);
        EXPECT_EQ(result.status, 0);
        return result.output;
    }
    ColorTable savedTable{};
};

TEST_F(ColourFiles, AColourMapFileHoldsTheControlsColoursAndHolds) {
    ColorControl_c* control = MakeControl(30, 40, 44);
    // Channels are stored times 256, so 255 appears in the file as 65280 and 1 as 256.
    const int values[5][3] = {{0, 0, 0}, {255, 1, 2}, {10, 20, 30}, {128, 64, 32}, {7, 255, 0}};
    for (int i = 0; i < 5; ++i) {
        control->Entries()[i].red = values[i][0];
        control->Entries()[i].green = values[i][1];
        control->Entries()[i].blue = values[i][2];
    }
    // Of five entries, a hold on index 0 is written with position 0 and one on index 2 with 3 / 5
    // = 0.6.
    control->SetHold(0);
    control->SetHold(2);
    const std::string path = scratch.file("map.clr");
    ASSERT_EQ(control->SaveFile(path), 1);
    EXPECT_FALSE(std::filesystem::exists(path + ".saving"));

    const std::string layout = Python(R"(import struct, sys
data = open(sys.argv[1], 'rb').read()
print(data[:64].rstrip(b'\0').decode(), data[14:64] == bytes(50), len(data))
n, = struct.unpack('>i', data[64:68])
print(n)
for i in range(n):
    r, g, b, hold, pos = struct.unpack('>iiiif', data[68 + 20 * i:88 + 20 * i])
    print(r, g, b, hold, round(pos, 4))
)",
                                      path);
    // The length is 64 header bytes, 4 for the count and 5 records of 20 bytes, 168 in all.
    EXPECT_EQ(layout, "QUOR_COLOR_1.2 True 168\n5\n0 0 0 1 0.0\n65280 256 512 0 0.0\n"
                      "2560 5120 7680 1 0.6\n32768 16384 8192 0 0.0\n1792 65280 0 0 0.0\n");

    // Read into a control of the same size: every colour and hold comes back; written again,
    // the same bytes.
    ColorControl_c* other = MakeControl(31, 100, 104);
    // Both controls have five entries, so nothing is resampled and the colours can be compared one
    // for one. Loading also marks the control as edited.
    ASSERT_EQ(other->LoadFile(path), 1);
    EXPECT_EQ(other->Edited(), 1);
    EXPECT_EQ(Colours(*other), Colours(*control));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(other->Entries()[i].hold, control->Entries()[i].hold) << i;
        EXPECT_EQ(other->Entries()[i].position, control->Entries()[i].position) << i;
    }
    const std::string again = scratch.file("again.clr");
    ASSERT_EQ(other->SaveFile(again), 1);
    // Equal bytes show that the scaling by 256 and the hold positions survive a read and a write
    // without drifting.
    EXPECT_EQ(Bytes(again), Bytes(path));
}

TEST_F(ColourFiles, AShortMapIsSpreadOverALongerControl) {
    const std::string path = scratch.file("three.clr");
    // Three records holding (0, 0, 0), (80, 40, 0) and (160, 80, 255), with every channel times
    // 256.
    WriteBytes(path, Concat(Concat(HeaderBytes("QUOR_COLOR_1.2"), BigEndian({3})),
                            BigEndian({0, 0, 0, 0, 0, 80 * 256, 40 * 256, 0, 0, 0, 160 * 256,
                                       80 * 256, 255 * 256, 0, 0})));
    ColorControl_c* control = MakeControl(32, 40, 48);
    ASSERT_EQ(control->LoadFile(path), 1);
    const std::vector<Rgb> colours = Colours(*control);
    // Spread over nine entries, the three colours land on 0, 4 and 8. Entries 2 and 6 lie halfway
    // between their neighbours, and the blue of 127.5 at entry 6 comes out as 127.
    EXPECT_EQ(colours[0], (Rgb{0, 0, 0}));
    EXPECT_EQ(colours[4], (Rgb{80, 40, 0}));
    EXPECT_EQ(colours[8], (Rgb{160, 80, 255}));
    EXPECT_EQ(colours[2], (Rgb{40, 20, 0}));
    EXPECT_EQ(colours[6], (Rgb{120, 60, 127}));
}

TEST_F(ColourFiles, MalformedColourMapsAreRefusedAndChangeNothing) {
    // The cases follow the order of reading: header first, then the count, then the records. A
    // version must match as a whole, so "1.2X" is refused; the count must be 1 to 256; and "lying"
    // announces three records but brings two.
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* popup;
    } cases[] = {
        {"empty", {}, "Unable to read file '%s'."},
        {"short", {'Q', 'U', 'O', 'R', '_'}, "The file %s is not a quor3D color file"},
        {"other", HeaderBytes("SOMETHING ELSE"), "The file %s is not a quor3D color file"},
        {"old", HeaderBytes("QUOR_COLOR_1.0"), "Unable to read 1.0 color files in NT"},
        {"longer", HeaderBytes("QUOR_COLOR_1.2X"),
         "The file %s is an incompatible format quor3D color file"},
        {"reserved", HeaderBytes("QUOR_COLOR_RESERVED_1.3"),
         "The file %s is an incompatible format quor3D color file"},
        {"no count", HeaderBytes("QUOR_COLOR_1.2"), "Unable to read from file '%s'."},
        {"header only",
         {'Q', 'U', 'O', 'R', '_', 'C', 'O', 'L', 'O', 'R', '_', '1', '.', '2'},
         "Unable to read from file '%s'."},
        {"zero", Concat(HeaderBytes("QUOR_COLOR_1.2"), BigEndian({0})),
         "Unable to read from file '%s'."},
        {"negative", Concat(HeaderBytes("QUOR_COLOR_1.2"), BigEndian({-4})),
         "Unable to read from file '%s'."},
        {"too many", Concat(HeaderBytes("QUOR_COLOR_1.2"), BigEndian({257})),
         "Unable to read from file '%s'."},
        {"huge", Concat(HeaderBytes("QUOR_COLOR_1.2"), BigEndian({0x7fffffff})),
         "Unable to read from file '%s'."},
        {"lying",
         Concat(Concat(HeaderBytes("QUOR_COLOR_1.2"), BigEndian({3})),
                BigEndian({1, 2, 3, 0, 0, 4, 5, 6, 0, 0})),
         "Unable to read from file '%s'."},
    };
    ColorControl_c* control = MakeControl(33, 40, 44);
    // The colours are set without marking the control edited, so the check in the loop can show
    // that a refused load does not set the flag either.
    for (int i = 0; i < 5; ++i)
        control->Entries()[i].red = 10 + i;
    const std::vector<ColorEntry> before = control->Entries();
    for (const auto& c : cases) {
        popups.clear();
        const std::string path = scratch.file(c.name);
        WriteBytes(path, c.bytes);
        EXPECT_EQ(control->LoadFile(path), 0) << c.name;
        // Exactly one pop-up is expected for each file, so a reader that reports a failure and
        // then runs on into a second one is caught.
        ASSERT_EQ(popups.size(), 1u) << c.name;
        EXPECT_EQ(popups[0], front_end_test::Squeezed(Format(c.popup, path.c_str()))) << c.name;
        EXPECT_EQ(control->Entries(), before) << c.name;
        EXPECT_EQ(control->Edited(), 0) << c.name;
    }
    // A file that is not there fails on opening and has its own message, different from that of an
    // empty file.
    EXPECT_EQ(control->LoadFile(scratch.file("missing.clr")), 0);
    EXPECT_EQ(popups.back(),
              Format("Unable to open file '%s'.", scratch.file("missing.clr").c_str()));

    // Bytes after the header's terminating zero do not matter.
    std::vector<unsigned char> header = HeaderBytes("QUOR_COLOR_1.2");
    // The text ends at the zero in byte 14, so byte 40 lies in the padding, which the reader must
    // ignore.
    header[40] = 'x';
    WriteBytes(scratch.file("tail.clr"),
               Concat(Concat(header, BigEndian({1})), BigEndian({256, 512, 768, 0, 0})));
    // The single record 256, 512, 768 becomes (1, 2, 3) after division by 256, and a count of one
    // is enough to fill a control of five entries.
    EXPECT_EQ(control->LoadFile(scratch.file("tail.clr")), 1);
    EXPECT_EQ(Colours(*control)[0], (Rgb{1, 2, 3}));
}

TEST_F(ColourFiles, ReservedColourFilesOfBothVersionsGiveTheSameColours) {
    ReservedColors colours;
    // The three channels follow different patterns, so swapping two channels or shifting by an
    // entry would show up. The largest red is 12 * 19 = 228, within range.
    for (int k = 0; k < kReservedColors; ++k) {
        colours.red[k] = k * 19;
        colours.green[k] = 255 - k;
        colours.blue[k] = (k * 37) % 256;
    }
    const std::string path = scratch.file("reserved.rcl");
    ASSERT_TRUE(WriteReservedColorFile(path, colours));
    const std::string layout = Python(R"(import struct, sys
data = open(sys.argv[1], 'rb').read()
print(data[:64].rstrip(b'\0').decode(), len(data))
print(struct.unpack('>13i', data[64:116])[1], struct.unpack('>13i', data[116:168])[12],
      struct.unpack('>13i', data[168:220])[2])
)",
                                      path);
    // The channels lie one after another, 13 numbers each, making 64 + 3 * 52 = 220 bytes. The
    // samples are red 1 (19 * 256), green 12 (243 * 256) and blue 2 (74 * 256).
    EXPECT_EQ(layout, "QUOR_COLOR_RESERVED_1.3 220\n4864 62208 18944\n");
    ReservedColors read;
    ASSERT_TRUE(ReadReservedColorFile(path, read));
    EXPECT_EQ(read, colours);
    ASSERT_TRUE(WriteReservedColorFile(scratch.file("again.rcl"), read));
    EXPECT_EQ(Bytes(scratch.file("again.rcl")), Bytes(path));

    // Version 1.2: 13 colour records of 12 bytes.
    std::vector<unsigned char> old = HeaderBytes("QUOR_COLOR_RESERVED_1.2");
    // Each old record is four bytes, three 16-bit channels with the high byte first, and two more
    // bytes. The 0xEE filler would spoil the colours if the reader took a channel from the wrong
    // place.
    for (int k = 0; k < kReservedColors; ++k) {
        const int32_t channels[3] = {colours.red[k], colours.green[k], colours.blue[k]};
        for (int b = 0; b < 4; ++b)
            old.push_back(0xEE);
        for (int32_t c : channels) {
            // Red 19 times 256 is 0x1300, so it is written as 13 00.
            old.push_back(static_cast<unsigned char>((c * 256) >> 8));
            old.push_back(static_cast<unsigned char>((c * 256) & 0xff));
        }
        old.push_back(0xEE);
        old.push_back(0xEE);
    }
    WriteBytes(scratch.file("old.rcl"), old);
    ReservedColors oldRead;
    ASSERT_TRUE(ReadReservedColorFile(scratch.file("old.rcl"), oldRead));
    EXPECT_EQ(oldRead, colours);

    // Refusals leave the colours as they were.
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* popup;
    } cases[] = {
        {"map.clr", HeaderBytes("QUOR_COLOR_1.2"),
         "The file %s is not a reserved color format file"},
        {"cut.rcl", Concat(HeaderBytes("QUOR_COLOR_RESERVED_1.3"), BigEndian({1, 2, 3})),
         "Unable to read from file '%s'."},
        {"cut_old.rcl", Concat(HeaderBytes("QUOR_COLOR_RESERVED_1.2"), BigEndian({1})),
         "Unable to read from file '%s'.\n"},
        {"odd.rcl", HeaderBytes("QUOR_COLOR_RESERVED_9.9"),
         "The file %s is an incompatible format quor3D color file"},
        {"junk.rcl", HeaderBytes("junk"), "The file %s is not a quor3D color file"},
    };
    for (const auto& c : cases) {
        popups.clear();
        WriteBytes(scratch.file(c.name), c.bytes);
        // Starts out equal to the good colours, so a reader that stores part of a cut file before
        // refusing it is found out.
        ReservedColors kept = colours;
        EXPECT_FALSE(ReadReservedColorFile(scratch.file(c.name), kept)) << c.name;
        EXPECT_EQ(kept, colours) << c.name;
        ASSERT_EQ(popups.size(), 1u) << c.name;
        EXPECT_EQ(popups[0],
                  front_end_test::Squeezed(Format(c.popup, scratch.file(c.name).c_str())));
    }
}

TEST_F(ColourFiles, ScaleFilesHoldFiftyValuesAndFlags) {
    ScaleTable table;
    // Every third entry is set, so entry 3 holds 4.5 with flag 1 and entry 1 has flag 0, which are
    // the two records the script prints.
    for (int i = 0; i < 50; ++i)
        table[i] = i % 3 == 0 ? ScaleEntry{static_cast<float>(i) * 1.5f, 1}
                              : ScaleEntry{-3.4028235e38f, 0};
    const std::string path = scratch.file("values.scl");
    ASSERT_TRUE(WriteScaleFile(path, table));
    const std::string layout = Python(R"(import struct, sys
data = open(sys.argv[1], 'rb').read()
print(data[:64].rstrip(b'\0').decode(), len(data))
print(struct.unpack('>fi', data[64 + 8 * 3:72 + 8 * 3]), struct.unpack('>fi', data[72:80])[1])
)",
                                      path);
    // Fifty records of a 4-byte value and a 4-byte flag after the 64-byte header make 464 bytes;
    // there is no count in the file.
    EXPECT_EQ(layout, "QUOR_SCALE_1.2 464\n(4.5, 1) 0\n");
    ScaleTable read{};
    ASSERT_TRUE(ReadScaleFile(path, read));
    EXPECT_EQ(read, table);
    ASSERT_TRUE(WriteScaleFile(scratch.file("again.scl"), read));
    EXPECT_EQ(Bytes(scratch.file("again.scl")), Bytes(path));

    // Fewer whole records than 50: those read count, the rest are unset.
    std::vector<unsigned char> bytes = Bytes(path);
    // Leaves four whole records and five bytes of a fifth, which must not count as read.
    bytes.resize(64 + 8 * 4 + 5);
    WriteBytes(scratch.file("part.scl"), bytes);
    ScaleTable partial = table;
    // Set beforehand so that the check below proves the reader clears entries beyond the file's
    // end instead of leaving the caller's old ones.
    partial[10] = {99.0f, 1};
    ASSERT_TRUE(ReadScaleFile(scratch.file("part.scl"), partial));
    EXPECT_EQ(partial[3], table[3]);
    EXPECT_EQ(partial[10].set, 0);

    popups.clear();
    WriteBytes(scratch.file("old.scl"), HeaderBytes("QUOR_SCALE_1.0"));
    EXPECT_FALSE(ReadScaleFile(scratch.file("old.scl"), partial));
    EXPECT_EQ(popups.back(), "Scale file format 1.0 is not supported");
    // A header with no whole record behind it is a failure, although a file with just a few
    // records is accepted.
    WriteBytes(scratch.file("none.scl"), HeaderBytes("QUOR_SCALE_1.2"));
    EXPECT_FALSE(ReadScaleFile(scratch.file("none.scl"), partial));
    EXPECT_EQ(popups.back(),
              Format("Unable to read from file '%s'.", scratch.file("none.scl").c_str()));
    WriteBytes(scratch.file("map.scl"), HeaderBytes("QUOR_COLOR_1.2"));
    EXPECT_FALSE(ReadScaleFile(scratch.file("map.scl"), partial));
    EXPECT_EQ(popups.back(),
              front_end_test::Squeezed(Format("The file %s \nis not a quor3D color file",
                                              scratch.file("map.scl").c_str())));
}

// Every reader tells a refused header in the pop-up and in the message log in its own words; the
// colour-map and scale readers name the program first.
TEST_F(ColourFiles, RefusedHeadersAreToldInEachReadersWords) {
    const std::string program = ProgramName + ": ";
    using Reader = std::function<bool(const std::string&)>;
    // The three wrappers give the readers one signature and read into a local that is thrown away,
    // since only the messages matter here.
    const Reader map = [](const std::string& path) {
        std::vector<ColorEntry> entries;
        return ReadColorMapFile(path, entries);
    };
    const Reader reserved = [](const std::string& path) {
        ReservedColors colours;
        return ReadReservedColorFile(path, colours);
    };
    const Reader scale = [](const std::string& path) {
        ScaleTable table{};
        return ReadScaleFile(path, table);
    };
    const std::string notColour = "The file %s \nis not a quor3D color file";
    const std::string otherColour = "The file %s\nis an incompatible format quor3D color file";
    const struct {
        const char* name;
        // A reference to one of the readers above, which therefore have to live as long as this
        // table.
        const Reader& read;
        const char* header;
        std::string popup;
        std::string logged;
    } cases[] = {
        {"junk.clr", map, "junk", notColour,
         program + "The file %s \n\tis not a quor3D color file\n"},
        {"odd.clr", map, "QUOR_COLOR_9.9", otherColour,
         program +
             "LoadColorsOkCallback: The file %s\n\tis an incompatible format quor3D color file\n"},
        {"junk.rcl", reserved, "junk", notColour,
         "LoadColorsOkCallback: The file %s \n\tis not a quor3D color file\n"},
        {"odd.rcl", reserved, "QUOR_COLOR_RESERVED_9.9", otherColour,
         "LoadColorsOkCallback: The file %s\n\tis an incompatible format quor3D color file\n"},
        {"colours.scl", scale, "QUOR_COLOR_1.2", notColour,
         program + "LoadColorsOkCallback: The file %s \n\tis not a quor3D color file\n"},
        {"odd.scl", scale, "QUOR_SCALE_9.9",
         "The file %s\nis an incompatible format quor3D scale file",
         program +
             "LoadColorsOkCallback: The file %s\n\tis an incompatible format quor3D scale file\n"},
    };
    for (const auto& c : cases) {
        popups.clear();
        const std::string path = scratch.file(c.name);
        WriteBytes(path, HeaderBytes(c.header));
        EXPECT_FALSE(c.read(path)) << c.name;
        EXPECT_EQ(popups, std::vector<std::string>{front_end_test::Squeezed(
                              Format(c.popup.c_str(), path.c_str()))})
            << c.name;
        // The log is not emptied between cases. Each file name is used once and is part of the
        // expected line, so a line from an earlier case cannot satisfy a later one.
        const std::vector<unsigned char> logBytes = Bytes(scratch.file("DEBUG.OUT"));
        const std::string log(logBytes.begin(), logBytes.end());
        // Starting the match at "): " ties the text to the start of the message, so a reader that
        // wrongly put the program name first, or left it out, would fail.
        const std::string line = "): " + Format(c.logged.c_str(), path.c_str());
        EXPECT_NE(log.find(line), std::string::npos) << c.name << " logs\n" << line;
    }
}

// The three writers, each saving a fixed content of its kind over `path`; the pop-up a failed
// write shows.
struct ColourWriter {
    const char* name;
    // Saving with another shade changes the content but not the length, so two saves can be told
    // apart by their bytes alone.
    std::function<bool(const std::string& path, int shade)> save;
    const char* writeFailed;
};

// The first writer keeps the control pointer and changes its entries on each save, so the control
// must outlive the returned list.
std::vector<ColourWriter> ColourWriters(ColorControl_c* control) {
    return {
        {"map.clr",
         [control](const std::string& path, int shade) {
             for (ColorEntry& entry : control->Entries())
                 entry.red = shade;
             // SaveFile returns a number where the other two writers return a bool; comparing with
             // 1 gives all three the same result type.
             return control->SaveFile(path) == 1;
         },
         "Unable to write to '%s'."},
        {"reserved.rcl",
         [](const std::string& path, int shade) {
             ReservedColors colours;
             colours.red.fill(shade);
             return WriteReservedColorFile(path, colours);
         },
         "Unable to write to '%s'."},
        {"values.scl",
         [](const std::string& path, int shade) {
             ScaleTable table{};
             table[0] = {static_cast<float>(shade), 1};
             return WriteScaleFile(path, table);
         },
         "Unable to write to '%s'."},
    };
}

// The names in a folder, sorted.
std::vector<std::string> Entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator promises no order, so the names are sorted before they are compared
    // with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(ColourFiles, ASaveInAFullFolderLeavesTheOldFileWholeAndTellsTheUser) {
    quor_test::SmallFileSystem small;
    // Mounting depends on the machine's rights and tools, so the test is skipped rather than
    // failed where it cannot be done.
    if (!small.Mounted())
        GTEST_SKIP() << "no small file system can be mounted here";
    // The full 256 entries make the largest map file, 64 + 4 + 256 * 20 = 5188 bytes.
    ColorControl_c* control = MakeControl(34, 0, 255);
    for (const ColourWriter& writer : ColourWriters(control)) {
        SCOPED_TRACE(writer.name);
        const std::string path = small.file(writer.name);
        // The first save needs free room and gives the old file; the folder is filled only
        // afterwards, so it is the second save that fails.
        ASSERT_TRUE(writer.save(path, 10));
        const std::vector<unsigned char> before = Bytes(path);
        small.Fill();
        popups.clear();
        EXPECT_FALSE(writer.save(path, 20));
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0], Format(writer.writeFailed, path.c_str()));
        // The old bytes must still be there after the failure, which rules out a writer that
        // empties or overwrites the file in place before it knows that the new content fits.
        EXPECT_EQ(Bytes(path), before);
        // Nothing but the old file and the filler: no temporary file is left.
        EXPECT_EQ(Entries(small.path()), (std::vector<std::string>{"filler", writer.name}));
        // Without this the next writer's first save would fail for lack of room.
        small.MakeWritable();
        std::filesystem::remove(path);
    }

    // In a read-only folder the file cannot even be begun.
    small.MakeReadOnly();
    popups.clear();
    // Failing to begin the file has its own pop-up, different from the one for a write that breaks
    // off partway.
    EXPECT_EQ(control->SaveFile(small.file("map.clr")), 0);
    EXPECT_EQ(popups, (std::vector<std::string>{Format("Unable to write colormap file '%s'.",
                                                       small.file("map.clr").c_str())}));
    small.MakeWritable();

    // A control without a range writes nothing.
    BlockMessage(1, 35, 1);
    EXPECT_EQ(FindColorControl(35)->SaveFile(scratch.file("none.clr")), 0);
    EXPECT_FALSE(std::filesystem::exists(scratch.file("none.clr")));
}

TEST_F(ColourFiles, ASaveThroughASymbolicLinkReplacesItsTargetAndKeepsTheMode) {
    ColorControl_c* control = MakeControl(38, 0, 15);
    for (const ColourWriter& writer : ColourWriters(control)) {
        SCOPED_TRACE(writer.name);
        const std::string kept = std::string("kept_") + writer.name;
        // Each writer gets a folder of its own, so the listing at the end of the loop can show
        // that nothing was left beside the target.
        std::filesystem::create_directory(scratch.path() / kept);
        const std::string target = scratch.file(kept + "/" + writer.name);
        ASSERT_TRUE(writer.save(target, 10));
        const std::vector<unsigned char> before = Bytes(target);
        // Owner-only access is narrower than what a new file usually gets, so a save that swaps in
        // a fresh file without copying the mode would be noticed.
        ASSERT_EQ(chmod(target.c_str(), 0600), 0);
        const std::string link = scratch.file(writer.name);
        // The link's path is relative and is resolved from the link's own folder, not from the
        // working directory.
        std::filesystem::create_symlink(kept + "/" + writer.name, link);
        // A file of the name a careless writer would take for its temporary stays as it is.
        WriteBytes(link + ".saving", {'m', 'i', 'n', 'e'});

        ASSERT_TRUE(writer.save(link, 20));
        // A writer that renamed its new file over the given path would turn the link into a plain
        // file and leave the target old.
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_NE(Bytes(target), before);
        EXPECT_EQ(Bytes(link), Bytes(target));
        // The mask leaves just the read, write and execute bits for the comparison with 0600.
        EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        EXPECT_EQ(Bytes(link + ".saving"), (std::vector<unsigned char>{'m', 'i', 'n', 'e'}));
        EXPECT_EQ(Entries(scratch.path() / kept), (std::vector<std::string>{writer.name}));
    }
    // What went through the link reads back.
    ScaleTable table{};
    // This path is the link made in the loop, last saved with shade 20, so the value read must be
    // 20.
    ASSERT_TRUE(ReadScaleFile(scratch.file("values.scl"), table));
    EXPECT_EQ(table[0].value, 20.0f);
}

TEST_F(ColourFiles, DamagedFilesNeverUpsetTheReaders) {
    ColorControl_c* control = MakeControl(36, 40, 60);
    // The good map has 13 entries and the control that loads it has 21, so successful loads also
    // pass through resampling.
    ColorControl_c* source = MakeControl(37, 40, 52);
    for (int i = 0; i < source->Count(); ++i)
        source->Entries()[i] = {i, 2 * i, 3 * i, i % 4 == 0, static_cast<float>(i) / 13.0f};
    ASSERT_EQ(source->SaveFile(scratch.file("good.clr")), 1);
    ReservedColors reserved;
    ASSERT_TRUE(WriteReservedColorFile(scratch.file("good.rcl"), reserved));
    ScaleTable scale{};
    ASSERT_TRUE(WriteScaleFile(scratch.file("good.scl"), scale));
    const std::vector<unsigned char> originals[3] = {Bytes(scratch.file("good.clr")),
                                                     Bytes(scratch.file("good.rcl")),
                                                     Bytes(scratch.file("good.scl"))};
    // A fixed seed gives the same damage on every run, so a failing round number can be
    // reproduced.
    std::mt19937 random(20240611);
    const std::string path = scratch.file("damaged");
    for (int round = 0; round < 300; ++round) {
        // The three kinds of file take turns, 100 rounds each, and all three readers below get
        // every damaged file, so each also meets the formats of the other two.
        std::vector<unsigned char> bytes = originals[round % 3];
        switch (random() % 4) {
        case 0: // flip bytes
            // The mask is 1 to 255, never 0, so each step really changes the byte it hits.
            for (int k = 0; k < 4; ++k)
                bytes[random() % bytes.size()] ^= static_cast<unsigned char>(1 + random() % 255);
            break;
        case 1: // cut
            // The new length is 0 to one less than the old, so at least one byte goes and the file
            // may end up empty.
            bytes.resize(random() % bytes.size());
            break;
        case 2: // a wild count or header byte
            // Bytes 64 to 67 are the count in a colour map and the first stored number in the
            // other two. All three originals are longer than that, so the index stays within the
            // bytes.
            bytes[64 + random() % 4] = static_cast<unsigned char>(random());
            break;
        default: // append noise
            for (int k = 0; k < 40; ++k)
                bytes.push_back(static_cast<unsigned char>(random()));
        }
        WriteBytes(path, bytes);
        // Copied afresh each round, because a load that succeeds leaves new entries for the next
        // round to start from.
        const std::vector<ColorEntry> before = control->Entries();
        if (control->LoadFile(path) == 0) {
            EXPECT_EQ(control->Entries(), before) << round;
        } else {
            // Damaged channel numbers may still be accepted, but what reaches the control has to
            // lie within 0-255.
            for (const ColorEntry& e : control->Entries()) {
                EXPECT_GE(e.red, 0);
                EXPECT_LE(e.red, 255);
            }
        }
        // The other two readers may accept or refuse the file; it is enough that they return.
        ReservedColors colours;
        ReadReservedColorFile(path, colours);
        ScaleTable table{};
        ReadScaleFile(path, table);
    }
}

} // namespace
