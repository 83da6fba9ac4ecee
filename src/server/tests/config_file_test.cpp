// Configuration files: the header, the dispatch of top-level blocks to their
// owners, the order the scene is written in, failures, and files read by an
// independent reader.
#include "scene_fixture.h"

#include "recording_sink.h"

#include "server/config_block_table.h"
#include "server/config_file.h"
#include "server/exit_codes.h"
#include "server/message_output.h"
#include "server/server_state.h"
#include "server/view_settings.h"

#include "link/back_messages.h"
#include "link/record_file.h"
#include "link/scene_format.h"

#include "ssclib/ss_error.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace scene_tags;

namespace {

using server_test::FileBytes;
using server_test::layer;
using server_test::SceneTest;
using server_test::WriteBytes;

// The one record of the blocks these tests write: a tag of their own, which the tests' loaders
// read.
constexpr int kTestRecord = 1;
// A kind that no configuration file holds at its top level.
constexpr int kNoSuchKind = 2;

// A block met by a registered loader: its kind, id and counter, and the
// int32 records it held.
struct Met {
    // The kind is the one the recorder was registered under, because a loader is handed only the
    // id and the counter. A block sent to the wrong owner therefore shows up as a wrong kind.
    int kind, id, counter;
    std::vector<int32_t> values;
    // Member-by-member equality lets a test compare the whole met list, order included, with one
    // expected vector.
    bool operator==(const Met&) const = default;
};
// Shared by the recorders of a test and cleared in SetUp and TearDown. A test that loads several
// files must clear it between loads, or the earlier blocks stay in front.
std::vector<Met> met;

// Loads a block as an owner does: records up to its own block end, int32
// values kept.
ConfigBlockLoader Recorder(int kind) {
    // kind is captured by value because the returned loader is kept in the registry and runs long
    // after Recorder has returned.
    return [kind](RecordFile_c& file, int id, int counter) {
        Met block{kind, id, counter, {}};
        int tag, type, length;
        const void* data;
        // The loader must consume its own block end. Left unread, that record would meet the
        // top-level reader, which takes a block end there as the end of the file, and the blocks
        // behind it would be lost. Running out of data ends the loop too, so a cut block does not
        // hang it.
        while (file.ReadRecord(&tag, &type, &length, &data) != RecordEndOfData) {
            if (tag == RecordBlockEnd)
                break;
            // RecordTake fills value only when the record can be taken as one int32, and its
            // result decides whether value is used. Records of another type or length are dropped
            // without ending the block.
            int32_t value;
            if (RecordTake(type, length, data, RecordInt32, &value, 1))
                block.values.push_back(value);
        }
        // Reached after a block end and after the end of the data alike, so a block cut in the
        // middle is still noted with the values read so far. A block holding 2 and 3 that is cut
        // after the first is noted as {2}.
        met.push_back(block);
    };
}

// Writes one block of its kind, id 7, with the mode as its one record.
ConfigBlockSaver Writer(int kind) {
    return [kind](RecordFile_c& file, int mode) {
        // The file hands out the counter, and the block end has to repeat the same kind, id and
        // counter as the start.
        const int counter = file.WriteBlockStart(kind, 7);
        // Storing the mode lets a test read back from the file which kind of save called the
        // saver.
        const int32_t value = mode;
        file.WriteRecord(kTestRecord, RecordInt32, 4, &value);
        file.WriteBlockEnd(kind, 7, counter);
    };
}

// Builds a configuration file block by block.
class FileBuilder {
public:
    // Opening for writing already puts out the 42-byte header, so the blocks that follow begin at
    // byte 42.
    explicit FileBuilder(const std::string& path) { file_.OpenWrite(path.c_str()); }
    // Each call returns the builder, so a file can be written as one chained expression. A
    // temporary builder dies at the end of that statement, which closes the file before the next
    // statement reads it.
    FileBuilder& Block(int kind, int id, std::vector<int32_t> values = {}) {
        const int counter = file_.WriteBlockStart(kind, id);
        for (int32_t value : values)
            file_.WriteRecord(kTestRecord, RecordInt32, 4, &value);
        file_.WriteBlockEnd(kind, id, counter);
        return *this;
    }
    // Writes a record outside any block when called between Block calls, which is how a stray
    // top-level record is made.
    FileBuilder& Record(int tag, int16_t value) {
        file_.WriteRecord(tag, RecordInt16, 2, &value);
        return *this;
    }
    // A proper block start carries three 16-bit values, kind, id and counter, in 6 bytes. This one
    // leaves out the counter and is 4 bytes long. It also takes no number from the file, so the
    // next real block gets the counter it would have had anyway.
    FileBuilder& BadStart(int16_t kind) {
        const int16_t two[2] = {kind, 0};
        file_.WriteRecord(RecordBlockStart, RecordInt16, 4, two);
        return *this;
    }
    // Needed only when the bytes are wanted within the same statement or while a named builder
    // still lives. The destructor closes again afterwards, so closing twice has to be harmless.
    void Close() { file_.Close(); }
    ~FileBuilder() { file_.Close(); }

private:
    ConfigFile_c file_;
};

// Fixture for the tests below: a scene from SceneTest, an empty met list, and a first scene
// service that notes the values it is called with. Those notes show that a load switches off at
// its beginning and on again at its end, as 0 then 1, even when the load fails.
class ConfigFiles : public SceneTest {
protected:
    void SetUp() override {
        // The base set-up comes first so that the services installed below are the ones in force
        // when the test runs. The other four services are left empty.
        SceneTest::SetUp();
        met.clear();
        switches.clear();
        InstallSceneServices({[](int on) { switches.push_back(on); }, {}, {}, {}, {}});
    }
    void TearDown() override {
        met.clear();
        SceneTest::TearDown();
    }

    // Static because the service lambda captures nothing and so has no fixture object to reach it
    // through. Being shared by the tests, it is cleared in SetUp.
    static inline std::vector<int> switches;
};

TEST_F(ConfigFiles, TheHeaderIs42BytesWithZeroPaddingAndCountersStartAtOneInEachFile) {
    // Two files are written in one run because a counter kept across files would pass in the first
    // and give 3 in the second.
    for (const char* name : {"a.cfg", "b.cfg"}) {
        const std::string path = scratch_.file(name);
        ConfigFile_c file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        EXPECT_EQ(file.WriteBlockStart(kAnnotationBlock, 0), 1);
        EXPECT_EQ(file.WriteBlockStart(kAnnotationBlock, 0), 2);
        ASSERT_EQ(file.Close(), 1);
        const std::vector<unsigned char> bytes = FileBytes(path);
        ASSERT_GE(bytes.size(), 42u);
        // The magic is 13 characters in a 32-byte field and the version 5 characters in the 10
        // bytes after it. Bytes 13 to 31 and 37 to 41 must therefore be zero, and comparing all 42
        // bytes catches stray memory written as padding.
        std::vector<unsigned char> header(42, 0);
        std::memcpy(header.data(), "{Quor_Config}", 13);
        std::memcpy(header.data() + 32, "{1.1}", 5);
        EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 42), header);
    }
}

TEST_F(ConfigFiles, HeadersAreCheckedExactly) {
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        int opens;
        int version;
    };
    // Both copies are clipped to the room left, so a short size cannot write past the vector. With
    // 32 there is no version field at all. With 40 the five characters of the version fit, yet the
    // header is 2 bytes short and must still be refused.
    auto header = [](const char* magic, const char* version, size_t size = 42) {
        std::vector<unsigned char> bytes(size, 0);
        std::memcpy(bytes.data(), magic, std::min(std::strlen(magic), size));
        if (size > 32)
            std::memcpy(bytes.data() + 32, version, std::min(std::strlen(version), size - 32));
        return bytes;
    };
    const Case cases[] = {
        {"version 1.1", header("{Quor_Config}", "{1.1}"), 1, 2},
        {"version 1.0", header("{Quor_Config}", "{1.0}"), 1, 1},
        {"another version", header("{Quor_Config}", "{1.2}"), 0, 0},
        {"a macro file", header("{Quor_Macro}", "{1.1}"), 0, 0},
        {"magic in other case", header("{quor_config}", "{1.1}"), 0, 0},
        {"32 bytes", header("{Quor_Config}", "", 32), 0, 0},
        {"version cut short", header("{Quor_Config}", "{1.1}", 40), 0, 0},
        {"empty", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = scratch_.file("h.cfg");
        WriteBytes(path, c.bytes);
        testing::internal::CaptureStderr();
        {
            // The file lives in its own scope so that anything printed while it is being closed is
            // captured as well.
            ConfigFile_c file;
            EXPECT_EQ(file.OpenRead(path.c_str()), c.opens);
            EXPECT_EQ(file.Version(), c.version);
            int tag, type, length;
            const void* data;
            // Holds in each case: an accepted file has nothing behind its header, and a refused
            // one must answer with the end of the data, so a caller's read loop stops at once.
            EXPECT_EQ(file.ReadRecord(&tag, &type, &length, &data), RecordEndOfData);
        }
        const std::string printed = testing::internal::GetCapturedStderr();
        // A refused header has to print something and an accepted one nothing.
        EXPECT_EQ(printed.empty(), c.opens == 1) << printed;
    }
}

TEST_F(ConfigFiles, BlocksGoToTheirOwnersAndKindsWithoutOneArePassedOver) {
    for (int kind : {kDataFileBlock, kDataObjectBlock, kScaleColorBlock, kBoundsBlock})
        RegisterConfigBlock(kind, Recorder(kind), {});
    // Kind 9 is a valid top-level kind, but now has no loader. That differs from an unrecognized
    // kind: it is logged and passed over, and the reading goes on.
    UnregisterConfigBlock(kParameterScalingBlock);
    const std::string path = scratch_.file("scene.cfg");
    FileBuilder(path)
        .Block(kScaleColorBlock, 1, {5})
        .Block(kDataFileBlock, 4, {6})
        .Record(77, 1)                         // a stray record at the top level
        .BadStart(2)                           // a block start of the wrong length
        .Block(kParameterScalingBlock, 0, {8}) // parameter scaling: no owner here
        .Block(kBoundsBlock, 0, {9})
        .Block(kDataObjectBlock, 2, {10});
    ReadConfigFile(path.c_str());
    // The order is that of the file, not of the registration. The counters run 1, 2, 4, 5: number
    // 3 went to the block without an owner, while the stray record and the bad start took none.
    // The bad start carries kind 2, which in a well-formed start would have stopped the reading.
    EXPECT_EQ(met, (std::vector<Met>{{kScaleColorBlock, 1, 1, {5}},
                                     {kDataFileBlock, 4, 2, {6}},
                                     {kBoundsBlock, 0, 4, {9}},
                                     {kDataObjectBlock, 2, 5, {10}}}));
    EXPECT_EQ(Types(BackMessages()), (std::vector<int32_t>{ConfigurationReadMsg::kType}));
    EXPECT_EQ(switches, (std::vector<int>{0, 1}));
    EXPECT_NE(Log().find("Unknown Code was 9."), std::string::npos);
}

TEST_F(ConfigFiles, AnUnrecognizedKindStopsTheReadingAndWhatCameBeforeStays) {
    RegisterConfigBlock(kDataFileBlock, Recorder(kDataFileBlock), {});
    const std::string path = scratch_.file("bad.cfg");
    FileBuilder(path)
        .Block(kDataFileBlock, 0, {1})
        .Block(kNoSuchKind, 0)
        .Block(kDataFileBlock, 0, {2});
    server_test::RecordingSink sink;
    ReadConfigFile(path.c_str());
    // The third block has an owner and is well formed, yet is not loaded. Once a kind is unknown
    // the reader gives up and does not look for the next block start.
    EXPECT_EQ(met, (std::vector<Met>{{kDataFileBlock, 0, 1, {1}}}));
    const std::string text = "Unrecognized Start Code in '" + path + "'. Unable to continue.\n";
    EXPECT_EQ(sink.events,
              (std::vector<server_test::OutputEvent>{{server_test::OutputEvent::Message, 0, text},
                                                     {server_test::OutputEvent::Popup, 0, text}}));
    // No configuration-read message goes out after this failure, although the switch is still put
    // back on.
    EXPECT_TRUE(BackMessages().empty());
    EXPECT_EQ(switches, (std::vector<int>{0, 1}));
}

TEST_F(ConfigFiles, ABlockEndAtTheTopLevelEndsTheReadingLikeTheEndOfTheData) {
    RegisterConfigBlock(kDataFileBlock, Recorder(kDataFileBlock), {});
    const std::string path = scratch_.file("end.cfg");
    {
        // The scope closes the file before it is read.
        ConfigFile_c file;
        file.OpenWrite(path.c_str());
        // A block end with no start before it. The valid block behind it shows that the reading
        // really stopped here.
        file.WriteBlockEnd(kDataFileBlock, 0, 1);
        const int counter = file.WriteBlockStart(kDataFileBlock, 0);
        file.WriteBlockEnd(kDataFileBlock, 0, counter);
    }
    ReadConfigFile(path.c_str());
    EXPECT_TRUE(met.empty());
    // Unlike an unrecognized kind, this counts as a finished load, so the configuration-read
    // message is sent.
    EXPECT_EQ(Types(BackMessages()), (std::vector<int32_t>{ConfigurationReadMsg::kType}));
}

// A file cut inside a block would show part of its scene as though it were whole. Linked, what
// it holds is loaded and the cut is told, with the file and where it ends; stand-alone nothing
// is loaded and the run ends with the code of a configuration that cannot be read. A file cut
// exactly between two blocks reads as a shorter file.
TEST_F(ConfigFiles, AFileCutInsideABlockIsToldWithWhereItEnds) {
    for (int kind : {kDataFileBlock, kDataObjectBlock, kBoundsBlock})
        RegisterConfigBlock(kind, Recorder(kind), {});
    const std::string whole = scratch_.file("whole.cfg");
    // Blocks of 34, 44 and 34 bytes after the 42-byte header: 42-76, 76-120, 120-154.
    FileBuilder(whole)
        .Block(kDataFileBlock, 0, {1})
        .Block(kDataObjectBlock, 0, {2, 3})
        .Block(kBoundsBlock, 0, {4})
        .Close();
    const std::vector<unsigned char> bytes = FileBytes(whole);
    // A record has a 6-byte head, so a block start or end takes 12 bytes and an int32 record 10.
    // One value gives 12 + 10 + 12 = 34 bytes and two give 44. The cut positions below depend on
    // these sizes, hence the assertion.
    ASSERT_EQ(bytes.size(), 154u);
    const Met a{kDataFileBlock, 0, 1, {1}}, b{kDataObjectBlock, 0, 2, {2, 3}},
        c{kBoundsBlock, 0, 3, {4}};
    // The cuts fall at different places. Byte 60 is after a value's head but before its data, so
    // the block loads empty. Byte 64 is after the value but before the block end, so the block
    // loads like a whole one. Byte 125 is 5 bytes into the third block's start, so that block is
    // not begun at all and the message names a record instead.
    const struct {
        size_t size;
        const char* where; // empty: not cut
        std::vector<Met> linkedLoads;
    } cases[] = {
        {60, "at byte 60, inside a block that begins at byte 42", {{3, 0, 1, {}}}},
        {64, "at byte 64, inside a block that begins at byte 42", {a}},
        {98, "at byte 98, inside a block that begins at byte 76", {a, {4, 0, 2, {2}}}},
        {108, "at byte 108, inside a block that begins at byte 76", {a, b}},
        {125, "at byte 125, inside a record that begins at byte 120", {a, b}},
        {76, "", {a}},
        {120, "", {a, b}},
        {154, "", {a, b, c}},
    };
    const std::string path = scratch_.file("cut.cfg");
    for (const auto& cut : cases) {
        SCOPED_TRACE(cut.size);
        WriteBytes(path, std::vector<unsigned char>(bytes.begin(), bytes.begin() + cut.size));
        // The part of the message common to both modes. Each mode adds its own ending, and an
        // empty string marks a file that must load without complaint.
        const std::string told = *cut.where
                                     ? "The configuration file '" + path +
                                           "' is incomplete: it was cut short " + cut.where + "."
                                     : "";
        // Linked: what the file holds is loaded, then the cut is told.
        met.clear();
        {
            // The sink receives the output for as long as it lives. Its scope ends before the
            // stand-alone pass, whose text is expected on stderr.
            server_test::RecordingSink sink;
            ReadConfigFile(path.c_str());
            EXPECT_EQ(met, cut.linkedLoads);
            if (told.empty()) {
                EXPECT_TRUE(sink.events.empty());
                EXPECT_EQ(Types(BackMessages()),
                          (std::vector<int32_t>{ConfigurationReadMsg::kType}));
            } else {
                EXPECT_EQ(sink.events, (std::vector<server_test::OutputEvent>{
                                           {server_test::OutputEvent::Message, 0, told + "\n"},
                                           {server_test::OutputEvent::Popup, 0,
                                            told + " What it holds up to there is loaded.\n"}}));
                EXPECT_TRUE(BackMessages().empty());
            }
        }
        // Stand-alone: a cut file loads nothing, and the run's exit code says why.
        met.clear();
        // The failure code outlasts a single read, so it is reset before and after the pass.
        // Otherwise the code of one cut file would be seen in the next case, or in a later test.
        SetStandAloneMode(1);
        ResetStandAloneFailure();
        testing::internal::CaptureStderr();
        ReadConfigFile(path.c_str());
        const std::string printed = testing::internal::GetCapturedStderr();
        if (told.empty()) {
            EXPECT_EQ(met, cut.linkedLoads);
            EXPECT_EQ(StandAloneFailure(), 0);
            EXPECT_EQ(printed, "");
        } else {
            // Nothing is loaded even when whole blocks stand before the cut, as with 125 bytes.
            // The cut therefore has to be found before the first block goes to its owner.
            EXPECT_TRUE(met.empty());
            EXPECT_EQ(StandAloneFailure(), kExitConfigUnreadable);
            EXPECT_EQ(printed, told + " Unable to continue.\n");
        }
        SetStandAloneMode(0);
        ResetStandAloneFailure();
        // Takes away the messages of the stand-alone pass, so that the next case counts only its
        // own.
        BackMessages();
    }
}

TEST_F(ConfigFiles, FilesThatCannotBeReadLoadNothingAndStillFinish) {
    const std::string headerOnly = scratch_.file("header.cfg");
    {
        ConfigFile_c file;
        file.OpenWrite(headerOnly.c_str());
    }
    EXPECT_EQ(FileBytes(headerOnly).size(), 42u);
    const std::string notConfig = scratch_.file("text.cfg");
    // One hundred bytes are more than a header needs, so this file is refused for its content and
    // not for its length.
    WriteBytes(notConfig, std::vector<unsigned char>(100, 'x'));
    for (const std::string& path : {headerOnly, notConfig, scratch_.file("missing.cfg")}) {
        SCOPED_TRACE(path);
        switches.clear();
        testing::internal::CaptureStderr();
        ReadConfigFile(path.c_str());
        testing::internal::GetCapturedStderr();
        // A file that cannot be opened still ends with the configuration-read message, just as a
        // file with only a header does. An unrecognized kind or a loader's error, by contrast,
        // sends none.
        EXPECT_EQ(Types(BackMessages()), (std::vector<int32_t>{ConfigurationReadMsg::kType}));
        EXPECT_EQ(switches, (std::vector<int>{0, 1}));
        EXPECT_EQ(AnnoList_c::Count(), 0);
    }
}

TEST_F(ConfigFiles, AVersion10FileIsReadInLittleEndianOrder) {
    // Written by hand as a little-endian machine stored it: a view-state
    // block with 9 significant digits, and an annotation.
    std::vector<unsigned char> bytes(42, 0);
    std::memcpy(bytes.data(), "{Quor_Config}", 13);
    std::memcpy(bytes.data() + 32, "{1.0}", 5);
    // Low byte first, whatever machine runs the test: 300 is 0x012C and is stored as 2C 01.
    auto put16 = [&](int value) {
        bytes.push_back(static_cast<unsigned char>(value & 0xFF));
        bytes.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
    };
    // Low half first, so 300 becomes 2C 01 00 00 and -20 becomes EC FF FF FF. Read in the opposite
    // order, neither would give a plausible position.
    auto put32 = [&](int32_t value) {
        put16(value & 0xFFFF);
        put16((value >> 16) & 0xFFFF);
    };
    // Writes only the head of a record. The caller must then add exactly length bytes, or every
    // later record is read from the wrong place.
    auto record = [&](int tag, int type, int length) {
        put16(tag);
        put16(type);
        put16(length);
    };
    // The comma operator runs left to right, which keeps a head and its data on one line in file
    // order. This start holds kind 1, id 0 and counter 1.
    record(RecordBlockStart, 1, 6), put16(1), put16(0), put16(1);
    record(6, 2, 4), put32(9);
    record(RecordBlockEnd, 1, 6), put16(1), put16(0), put16(1);
    record(RecordBlockStart, 1, 6), put16(8), put16(0), put16(2);
    record(7823, 2, 4), put32(300);
    record(7824, 2, 4), put32(-20);
    // The length of 3 counts the closing zero byte of the text as well as its two letters.
    record(7826, 5, 3), bytes.push_back('o'), bytes.push_back('k'), bytes.push_back(0);
    record(RecordBlockEnd, 1, 6), put16(8), put16(0), put16(2);
    const std::string path = scratch_.file("little.cfg");
    WriteBytes(path, bytes);

    ReadConfigFile(path.c_str());
    EXPECT_EQ(static_cast<int>(ServerNumberFormat()), 9);
    ASSERT_EQ(AnnoList_c::Count(), 1);
    EXPECT_EQ(AnnoList_c::First()->X(), 300);
    EXPECT_EQ(AnnoList_c::First()->Y(), -20);
    EXPECT_STREQ(AnnoList_c::First()->Text(), "ok");
}

TEST_F(ConfigFiles, ALoadersErrorEndsTheReadingWithItsTextAndWhatCameBeforeStays) {
    RegisterConfigBlock(kDataFileBlock, Recorder(kDataFileBlock), {});
    RegisterConfigBlock(kDataObjectBlock,
                        [](RecordFile_c&, int, int) {
                            // The exception leaves the loader in the middle of a block, so the
                            // reader has to catch it and cannot go on from a known place in the
                            // file.
                            throw ssError("quorWIN", __FILE__, __LINE__, 10, 3, "object failed");
                        },
                        {});
    const std::string path = scratch_.file("error.cfg");
    FileBuilder(path)
        .Block(kDataFileBlock, 0, {1})
        .Block(kDataObjectBlock, 0)
        .Block(kDataFileBlock, 0, {2});
    testing::internal::CaptureStderr();
    ReadConfigFile(path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "quorWIN: object failed\n");
    EXPECT_EQ(met, (std::vector<Met>{{kDataFileBlock, 0, 1, {1}}}));
    EXPECT_TRUE(BackMessages().empty());
    // The switch goes back on although an exception ended the load. Without that the scene would
    // stay switched off.
    EXPECT_EQ(switches, (std::vector<int>{0, 1}));
}

TEST_F(ConfigFiles, TheSceneIsWrittenInItsFixedOrderEachOwnerAskedOnce) {
    // The kinds are registered in rising number, which differs from the order expected below, so
    // the order in the file cannot come from the registration.
    for (int kind : {kViewStateBlock, kDataFileBlock, kDataObjectBlock, kAnnotationBlock,
                     kParameterScalingBlock, kScaleColorBlock, kReservedColorsBlock, kBoundsBlock})
        RegisterConfigBlock(kind, {}, Writer(kind));
    const std::string path = scratch_.file("order.cfg");
    WriteConfigFile(path.c_str());
    ConfigFile_c file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    std::vector<int> kinds;
    int tag, type, length;
    const void* data;
    while (file.ReadRecord(&tag, &type, &length, &data) != RecordEndOfData) {
        if (tag == RecordBlockStart) {
            // The data of a block start begins with the kind as a 16-bit value, followed by the id
            // and the counter.
            kinds.push_back(static_cast<const int16_t*>(data)[0]);
        } else if (tag == 1) {
            EXPECT_EQ(*static_cast<const int32_t*>(data), kSaveConfiguration);
        }
    }
    // Comparing the full list also shows that no owner was asked twice, since a second call would
    // have written a second block.
    EXPECT_EQ(kinds, (std::vector<int>{kScaleColorBlock, kDataFileBlock, kBoundsBlock,
                                       kDataObjectBlock, kViewStateBlock, kAnnotationBlock,
                                       kParameterScalingBlock, kReservedColorsBlock}));
}

// What the rows of a test table were asked to do, in order.
std::vector<std::string> asked;
// Notes the call, then reads through the block end so that the next block is met as a start. The
// tag is looked at only after a record was really read, as the first half of the condition fails
// at the end of the data.
void LoadRow(RecordFile_c& file, int id, int counter) {
    asked.push_back("load " + std::to_string(id) + " " + std::to_string(counter));
    int tag, type, length;
    const void* data;
    while (file.ReadRecord(&tag, &type, &length, &data) != RecordEndOfData && tag != RecordBlockEnd)
        continue;
}
// Table savers are given no mode. Which of the two functions runs is what tells them apart, so
// each only notes its name and writes nothing.
void SaveInConfiguration(RecordFile_c&) {
    asked.push_back("configuration");
}
void SaveInMacro(RecordFile_c&) {
    asked.push_back("macro");
}

// The block kinds are numbers that configuration and macro files hold: each
// name keeps its number, in the enumeration of the place where it stands.
static_assert(kViewStateBlock == 1 && kDataFileBlock == 3 && kDataObjectBlock == 4 &&
              kAnnotationBlock == 8 && kParameterScalingBlock == 9 && kScaleColorBlock == 10 &&
              kReservedColorsBlock == 11 && kBoundsBlock == 13);
static_assert(kDataSetDerivedBlock == 14);
static_assert(kDataSetInfoBlock == 5 && kOperatorBlock == 6 && kSlicePlaneBlock == 12);
// The same number as kScaleColorBlock. A kind has a meaning only together with the place where its
// block stands, so the two may share 10.
static_assert(kOperatorColorBlock == 10);

TEST_F(ConfigFiles, OnlyTopLevelKindsStandAtTheTopLevelAndHaveOwners) {
    // Drops the owners the fixture registered, so a loader found below can only come from the
    // registration made in the loop.
    ResetConfigBlocks();
    // Kind: held at the top level of a configuration file, of a macro file.
    struct Case {
        int kind;
        bool configuration, macro;
    };
    const Case cases[] = {
        {0, false, false},  {1, true, true},       {2, false, false},  {3, true, false},
        {4, true, true},    {5, false, false},     {6, false, false},  {7, false, false},
        {8, true, true},    {9, true, true},       {10, true, true},   {11, true, true},
        {12, false, false}, {13, true, false},     {14, false, false}, {15, false, false},
        {-1, false, false}, {32467, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(ConfigFileKind(c.kind), c.configuration);
        EXPECT_EQ(MacroFileKind(c.kind), c.macro);
        // Registration goes by the configuration list alone: 3 and 13 are accepted although macro
        // files do not hold them. A refused kind returns false and leaves no loader behind.
        EXPECT_EQ(RegisterConfigBlock(c.kind, Recorder(c.kind), {}), c.configuration);
        EXPECT_EQ(static_cast<bool>(ConfigBlockLoaderOf(c.kind)), c.configuration);
    }
}

TEST_F(ConfigFiles, ATablesRowsLoadTheirKindAndSaveByTheFileBeingWritten) {
    ResetConfigBlocks();
    asked.clear();
    const ConfigBlockOwner rows[] = {
        {kAnnotationBlock, LoadRow, SaveInConfiguration, nullptr},
        {kDataObjectBlock, nullptr, SaveInConfiguration, SaveInMacro},
        {kDataSetInfoBlock, LoadRow, SaveInConfiguration, SaveInMacro}, // never at the top level
        {kReservedColorsBlock, LoadRow, nullptr, nullptr},
    };
    // One refused row makes the result false, but the other rows are registered all the same, as
    // the load and the saves below show.
    EXPECT_FALSE(RegisterConfigBlocks(rows));
    EXPECT_FALSE(ConfigBlockLoaderOf(kDataSetInfoBlock));
    EXPECT_FALSE(ConfigBlockLoaderOf(kDataObjectBlock));
    // A row with neither save function gives no saver at all, so the kind is skipped in both
    // modes.
    EXPECT_FALSE(ConfigBlockSaverOf(kReservedColorsBlock));

    const std::string path = scratch_.file("rows.cfg");
    {
        ConfigFile_c file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        for (int mode : {kSaveConfiguration, kSaveMacro})
            for (int kind : {kAnnotationBlock, kDataObjectBlock, kReservedColorsBlock})
                SaveConfigBlocks(file, kind, mode);
    }
    // The configuration pass asks the annotation and object rows. The macro pass finds no macro
    // function for annotations and asks the object row alone, which gives three entries for six
    // calls.
    EXPECT_EQ(asked, (std::vector<std::string>{"configuration", "configuration", "macro"}));

    asked.clear();
    FileBuilder(path).Block(kAnnotationBlock, 2, {1}).Block(kReservedColorsBlock, 0);
    ReadConfigFile(path.c_str());
    // Each entry holds the id and then the counter, so the first block has id 2 and counter 1. The
    // object row is not involved, as it has no loader.
    EXPECT_EQ(asked, (std::vector<std::string>{"load 2 1", "load 0 2"}));
}

TEST_F(ConfigFiles, TheServersTableHasOneRowPerKindInTheOrderTheSceneIsWritten) {
    std::vector<int> kinds;
    for (const ConfigBlockOwner& row : ServerConfigBlocks()) {
        SCOPED_TRACE(row.kind);
        EXPECT_TRUE(ConfigFileKind(row.kind));
        EXPECT_NE(row.load, nullptr);
        EXPECT_NE(row.saveConfiguration, nullptr);
        // Macro files hold objects only among what the scene writes.
        EXPECT_EQ(row.saveMacro != nullptr, row.kind == kDataObjectBlock);
        kinds.push_back(row.kind);
    }
    // The table and the write order are kept in two places. Adding a kind means changing both at
    // the same position, and a kind listed twice or left out fails here.
    EXPECT_EQ(kinds, std::vector<int>(std::begin(kConfigWriteOrder), std::end(kConfigWriteOrder)));
    // The fixture handed the table over as start-up does: every kind has its owner.
    for (int kind : kConfigWriteOrder) {
        SCOPED_TRACE(kind);
        EXPECT_TRUE(ConfigBlockLoaderOf(kind));
        EXPECT_TRUE(ConfigBlockSaverOf(kind));
    }
}

TEST_F(ConfigFiles, ASaveWithNothingLoadedHoldsTheHeaderAndTheViewAndALoadOfItChangesNothing) {
    const std::string path = scratch_.file("empty.cfg");
    WriteConfigFile(path.c_str());
    ConfigFile_c file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    std::vector<int> kinds;
    int tag, type, length;
    const void* data;
    while (file.ReadRecord(&tag, &type, &length, &data) != RecordEndOfData) {
        if (tag == RecordBlockStart)
            kinds.push_back(static_cast<const int16_t*>(data)[0]);
    }
    // The other owners are registered and asked too, but with nothing to save they must leave out
    // their blocks instead of writing empty ones.
    EXPECT_EQ(kinds, (std::vector<int>{kViewStateBlock}));
}

TEST_F(ConfigFiles, SaveLoadSaveGivesTheSameBytesAndAnIndependentReaderReadsEveryField) {
    ViewSettings& settings = ViewSettings::Current();
    // The fractions used here, such as 0.25 and -30.5, are exact in binary, so the reader's
    // printed text can be compared letter for letter.
    settings.animationInterval = 0.25f;
    settings.translation = {10.0f, 20.0f, -30.5f};
    settings.rotation = {45.0f, 0.0f, 270.0f};
    settings.verticalStretch = 2.5f;
    SetTimeZone(0, "EST-5");
    layer.lineWidth = 2;
    for (size_t i = 0; i < 16; ++i)
        layer.matrix[i] = static_cast<float>(i);
    // The relative positions expected below agree with offsets from the point 400, 300 in units of
    // 300: x 100 gives (100 - 400) / 300 = -1, and y 450 gives 0.5.
    AnnoList_c::AddItemAt(400, 450, 14, "Forecast {date} {time}");
    AnnoList_c::AddItemAt(100, 150, 8, "second");

    const std::string first = scratch_.file("first.cfg");
    WriteConfigFile(first.c_str());

    // Into an empty scene, and out again.
    scene_->Clear();
    layer = server_test::LayerState();
    ReadConfigFile(first.c_str());
    const std::string second = scratch_.file("second.cfg");
    WriteConfigFile(second.c_str());
    EXPECT_EQ(FileBytes(second), FileBytes(first));

    // Equal files do not prove a right format, because a mistake made alike in writing and reading
    // cancels out. The script reads the bytes without using the server's own code.
    const quor_test::CommandResult read =
        quor_test::runCommand(quor_test::python() + " " + QUOR_SOURCE_DIR +
                              "/src/server/tests/program/config_reader.py " + first);
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.output, "header {Quor_Config} {1.1} padding-zero\n"
                           "block 1 0 1\n"
                           "  animation_interval 0.25\n"
                           "  animation_state 2\n"
                           "  bounds_switch_word 1\n"
                           "  time 0\n"
                           "  object_scaling 1\n"
                           "  label_switch_word 0\n"
                           "  line_width 2\n"
                           "  model_sync 0\n"
                           "  significant_digits 4\n"
                           "  time_zone_mode 0\n"
                           "  time_zone_text \"EST-5\"\n"
                           "  view 10 20 -30.5 45 0 270\n"
                           "  model_matrix 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n"
                           "  reversed_colors 0\n"
                           "  vertical_stretch 2.5\n"
                           "end 1 0 1\n"
                           "block 8 0 2\n"
                           "  x 400\n"
                           "  y 450\n"
                           "  size 14\n"
                           "  text \"Forecast {date} {time}\"\n"
                           "  rel_x 0\n"
                           "  rel_y 0.5\n"
                           "end 8 0 2\n"
                           "block 8 0 3\n"
                           "  x 100\n"
                           "  y 150\n"
                           "  size 8\n"
                           "  text \"second\"\n"
                           "  rel_x -1\n"
                           "  rel_y -0.5\n"
                           "end 8 0 3\n");
}

TEST_F(ConfigFiles, WriteFailuresAreReported) {
    testing::internal::CaptureStderr();
    WriteConfigFile(scratch_.file("no-folder/x.cfg").c_str());
    const std::string unopened = testing::internal::GetCapturedStderr();
    EXPECT_NE(unopened.find("Unable to open file " + scratch_.file("no-folder/x.cfg") +
                            ". Reason: No such file or directory"),
              std::string::npos);
    // Present only on some systems. It can be opened but refuses writes for lack of space, which
    // reaches the failure after a successful opening.
    if (std::filesystem::exists("/dev/full")) {
        testing::internal::CaptureStderr();
        WriteConfigFile("/dev/full");
        EXPECT_NE(testing::internal::GetCapturedStderr().find(
                      "Could not write to file /dev/full. Reason: No space left on device"),
                  std::string::npos);
    }
}

// A save that cannot be written whole leaves the older file as it was and tells the user why,
// in the messages window and a pop-up.
TEST_F(ConfigFiles, AFailedSaveKeepsTheOlderFileAndTellsTheUser) {
    // Enough blocks that the scene outgrows a stream's buffer.
    RegisterConfigBlock(kDataObjectBlock, {}, [](RecordFile_c& file, int) {
        const std::string text(1000, 's');
        // Each block takes 12 + 6 + 1000 + 12 = 1030 bytes, so thirty make 30900. That is why the
        // older file is expected to exceed 30000 bytes.
        for (int k = 0; k < 30; ++k) {
            const int counter = file.WriteBlockStart(kDataObjectBlock, k);
            file.WriteRecord(kTestRecord, RecordBytes, static_cast<int>(text.size()), text.data());
            file.WriteBlockEnd(kDataObjectBlock, k, counter);
        }
    });
    for (const quor_test::UnwritableFolder& c : quor_test::UnwritableFolders()) {
        SCOPED_TRACE(c.name);
        quor_test::SmallFileSystem small;
        if (!small.Mounted())
            GTEST_SKIP() << "a small file system cannot be mounted here";
        const std::string path = small.file("scene.cfg");
        WriteConfigFile(path.c_str());
        const std::vector<unsigned char> older = FileBytes(path);
        ASSERT_GT(older.size(), 30000u);
        // The folder is spoiled only after a good save has been made and read back, so there is an
        // older file to lose.
        c.spoil(small);

        server_test::RecordingSink sink;
        testing::internal::CaptureStderr();
        WriteConfigFile(path.c_str());
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(FileBytes(path) == older) << "the older configuration was changed";
        for (const auto& entry : std::filesystem::directory_iterator(small.path())) {
            const std::string name = entry.path().filename().string();
            // A partly written file under another name would be found here. The name filler is the
            // only other one accepted.
            EXPECT_TRUE(name == "scene.cfg" || name == "filler") << "left behind: " << name;
        }
        const std::string told =
            std::string("Unable to write configuration file. Reason: '") + c.reason + "'\n";
        EXPECT_EQ(sink.events, (std::vector<server_test::OutputEvent>{
                                   {server_test::OutputEvent::Message, 0, told},
                                   {server_test::OutputEvent::Popup, 0, told}}));
        small.MakeWritable();
    }
}

TEST_F(ConfigFiles, ASaveThatAnErrorEndsKeepsTheOlderFileAndSaysWhy) {
    RegisterConfigBlock(kDataObjectBlock, {}, [](RecordFile_c& file, int) {
        // The block is begun and left open before the error, so the save fails with part of its
        // output already produced.
        file.WriteBlockStart(kDataObjectBlock, ObjectIsosurface);
        throw ssError("quorWIN", __FILE__, __LINE__, 10, 3, "object failed");
    });
    const std::string path = scratch_.file("scene.cfg");
    const std::vector<unsigned char> older = {'o', 'l', 'd'};
    WriteBytes(path, older);
    server_test::RecordingSink sink;
    testing::internal::CaptureStderr();
    WriteConfigFile(path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "quorWIN: object failed\n");
    EXPECT_EQ(FileBytes(path), older);
    // The search text ends in a dot, so it matches longer names made from the target's name but
    // not scene.cfg itself.
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.path()))
        EXPECT_EQ(entry.path().filename().string().find("scene.cfg."), std::string::npos)
            << "left behind: " << entry.path();
    // The error's text appears twice: plain on stderr, and quoted as the reason in the message and
    // the pop-up.
    const std::string told =
        "Unable to write configuration file. Reason: 'quorWIN: object failed'\n";
    EXPECT_EQ(sink.events,
              (std::vector<server_test::OutputEvent>{{server_test::OutputEvent::Message, 0, told},
                                                     {server_test::OutputEvent::Popup, 0, told}}));
}

} // namespace
