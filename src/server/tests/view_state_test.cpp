// The view state: clip planes around the scene, the view-state block of
// configuration and macro files, transform files and the frame calendar.
#include "scene_fixture.h"

#include "recording_sink.h"

#include "server/config_file.h"
#include "server/model_sync.h"
#include "server/scene.h"
#include "server/server_state.h"
#include "server/view_settings.h"

#include "link/back_messages.h"
#include "link/record_file.h"
#include "link/scene_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

using namespace scene_tags;

namespace {

using server_test::FileBytes;
using server_test::layer;
using server_test::OutputEvent;
using server_test::RecordingSink;
using server_test::SceneTest;
using server_test::WriteBytes;

// Fixture for the view state tests. It adds only a reader of the recorded drawing calls; the
// scene, the drawing recorder `drawing_`, the scratch folder `scratch_` and the queue behind
// BackMessages() come from SceneTest.
class ViewState : public SceneTest {
protected:
    // Gives the newest recorded SetProjection call as text, arguments included. With no such call
    // it gives an empty text, so that a test fails on its comparison instead of calling back() on
    // an empty vector.
    std::string LastProjection() const {
        const auto calls = drawing_.CallsOf("SetProjection");
        return calls.empty() ? "" : calls.back();
    }
};

// The margin is a quarter of the scene's depth but at least 140, and the near plane is held at
// 1.01 or more. In the last case the boxes span 300 to 1000, so the margin is 700 / 4 = 175 and
// the planes fall at 125 and 1175. The scene wholly behind the viewer gets 7000 with no margin
// added, unlike the empty scene.
TEST_F(ViewState, ClipPlanesFollowTheScenesDepthWithAMargin) {
    struct Case {
        // Each box gives the maximum before the minimum on every axis. Depths before the eye are
        // negative, so -500, -510 is a box that starts 500 away and ends 510 away.
        const char* what;
        std::vector<SceneBox> boxes;
        const char* projection;
    };
    // Boxes are in eye space here: the model matrix leaves points as they are.
    const Case cases[] = {
        // Taken as 1.01 to 7000 deep, with a quarter of that beyond.
        {"empty scene", {}, "SetProjection(1.01,8749.75)"},
        // 10 deep: the margin is still 140 each side.
        {"shallow scene", {{10, -10, 10, -10, -500, -510}}, "SetProjection(360,650)"},
        // 2000 deep: a margin of 500 each side.
        {"deep scene", {{1, 0, 1, 0, -1000, -3000}}, "SetProjection(500,3500)"},
        // Reaching behind the viewer: the near plane stays at 1.01.
        {"scene around the eye", {{1, 0, 1, 0, 100, -1000}}, "SetProjection(1.01,1275)"},
        // Wholly behind the viewer: the default depth.
        {"scene behind the eye", {{1, 0, 1, 0, 900, 500}}, "SetProjection(1.01,7000)"},
        // Two boxes: the range spans both.
        {"two boxes",
         {{1, 0, 1, 0, -300, -400}, {1, 0, 1, 0, -600, -1000}},
         "SetProjection(125,1175)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Static because the lambda below captures nothing, and because the installed source can
        // still be called after this pass of the loop has ended.
        static std::vector<SceneBox> current;
        current = c.boxes;
        // Only the second source, the one for the data sets' boxes, is set. The cube's source
        // stays empty, so the projection depends on the boxes of the case alone.
        InstallSceneBoxSources({{}, [](std::vector<SceneBox>& boxes) { boxes = current; }});
        UpdateClipPlanes();
        EXPECT_EQ(LastProjection(), c.projection);
    }
}

// The stretch of 2 takes the data set from -1000..-1100 to -2000..-2200, while the cube stays at
// -1000..-1900. The joint range is then -1000 to -2200. Were the cube stretched too, its far side
// would give -3800; were the data set not, the far end would be the cube's -1900.
TEST_F(ViewState, TheCubeCountsUnstretchedAndDataSetsStretchedAndAFailedQueryIsLeftOut) {
    InstallSceneBoxSources({[](SceneBox& cube) {
                                cube = {450, -450, 450, -450, -1000, -1900};
                                return true;
                            },
                            [](std::vector<SceneBox>& boxes) {
                                boxes.push_back({1, 0, 1, 0, -1000, -1100});
                            }});
    ViewSettings::Current().verticalStretch = 2.0f;
    float low[3], high[3];
    // The result counts the boxes that went into the range: the cube and one data set. The x limit
    // of -450 checked below can only come from the cube, the data set lying between 0 and 1.
    EXPECT_EQ(DepthRange(low, high), 2);
    EXPECT_FLOAT_EQ(high[2], -1000.0f);
    EXPECT_FLOAT_EQ(low[2], -2200.0f); // the data set's -1100 stretched
    EXPECT_FLOAT_EQ(low[0], -450.0f);

    // The cube's query throws and there is no source for data sets, so DepthRange has to swallow
    // the error and count nothing. The written return type is needed: a lambda whose body only
    // throws would otherwise return void.
    InstallSceneBoxSources(
        {[](SceneBox&) -> bool { throw ssError("quorWIN", __FILE__, __LINE__, 10, 1, "no cube"); },
         {}});
    EXPECT_EQ(DepthRange(low, high), 0);
    // With nothing counted the two ends are equal, which leaves a range without depth instead of
    // values from the call before.
    EXPECT_EQ(low[2], high[2]);
}

// ---- The view-state block ------------------------------------------------------------------

// Writes a file of one view-state block as the server's own writer does.
std::string WriteViewStateFile(const std::string& path) {
    // The checks are EXPECT and not ASSERT because ASSERT returns from the function without a
    // value, which a function returning a string does not allow. The path is handed back so that
    // the call can stand inside another one.
    ConfigFile_c file;
    EXPECT_EQ(file.OpenWrite(path.c_str()), 1);
    WriteViewState(file);
    EXPECT_EQ(file.Close(), 1);
    return path;
}

// Fills the settings that the block stores with values that are easy to tell apart. The two
// switches of a pair get opposite values, so that exchanged halves of a stored word would show. A
// test that needs the saved zone, colours or model sync relies on this running before the file is
// written.
void SetDistinctView() {
    ViewSettings& settings = ViewSettings::Current();
    settings.animationInterval = 0.5f;
    settings.animationState = kAnimateForward;
    settings.displaySwitches[kSwitchBoundsBoxes] = 0;
    settings.displaySwitches[kSwitchBoundsBoxes + 1] = 1;
    settings.displaySwitches[kSwitchInvert] = 1;
    settings.displaySwitches[kSwitchInvert + 1] = 0;
    settings.translation = {1.5f, -2.25f, 300.0f};
    settings.rotation = {10.0f, 20.0f, 355.0f};
    settings.verticalStretch = 3.0f;
    ServerNumberFormat().Significance(6);
    SetTimeZone(0, "EST-5");
    // This exchanges the colours rather than setting them, so one call from the unreversed state
    // gives reversedColors 1 and a second call would undo it.
    SwapDrawColors();
    SetModelSync(1);
    layer.lineWidth = 3;
    // The elements run from -1.0 to 6.5 in steps of a half. No two are equal, so a transposed or
    // shifted matrix is noticed, and a float holds each of them exactly.
    for (size_t i = 0; i < 16; ++i)
        layer.matrix[i] = static_cast<float>(i) * 0.5f - 1.0f;
}

TEST_F(ViewState, ABlockWrittenAndReadBackRestoresEverySettingAndTellsTheFrontEnd) {
    // The time and the scaling belong to services outside the view settings, reached through
    // installed functions. The statics stand in for their owners, so that the captureless lambdas
    // can read and change them.
    static double timeLine = 3600.0;
    static int scaling = 0;
    InstallSceneServices({{},
                          [] { return timeLine; },
                          [](double t) { timeLine = t; },
                          [] { return scaling; },
                          [](int on) { scaling = on; }});
    // The save takes the time 3600 and the scaling 0 along with the view, so both must hold those
    // values before the file is written.
    SetDistinctView();
    const std::string path = WriteViewStateFile(scratch_.file("view.cfg"));
    const auto saved = layer;

    // From here the live state is moved away from the saved one: digits 4 for 6, model sync 0 for
    // 1, time 0 for 3600, scaling 1 for 0. A value that matches later has therefore come out of
    // the file.
    scene_->Clear();
    ServerNumberFormat().Significance(4);
    SetModelSync(0);
    layer = server_test::LayerState();
    timeLine = 0.0;
    scaling = 1;
    // Empties the queue of messages, so that the exact list compared below holds only what the
    // reading sends.
    BackMessages();

    ConfigFile_c file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    int tag, type, length;
    const void* data;
    // ReadViewState begins after the block's start record, so the caller has to take that record
    // first. It reads up to the block's end and returns the kind of record it stopped at.
    ASSERT_EQ(file.ReadRecord(&tag, &type, &length, &data), RecordBlockStart);
    EXPECT_EQ(ReadViewState(file), RecordBlockEnd);

    const ViewSettings& view = ViewSettings::Current();
    EXPECT_EQ(view.animationInterval, 0.5f);
    EXPECT_EQ(view.animationState, kAnimateForward);
    EXPECT_EQ(view.displaySwitches[kSwitchBoundsBoxes], 0);
    EXPECT_EQ(view.displaySwitches[kSwitchBoundsBoxes + 1], 1);
    EXPECT_EQ(view.displaySwitches[kSwitchInvert], 1);
    EXPECT_EQ(view.translation, (std::array<float, 3>{1.5f, -2.25f, 300.0f}));
    EXPECT_EQ(view.rotation, (std::array<float, 3>{10.0f, 20.0f, 355.0f}));
    EXPECT_EQ(view.verticalStretch, 3.0f);
    EXPECT_EQ(static_cast<int>(ServerNumberFormat()), 6);
    EXPECT_EQ(view.timeZone, "EST-5");
    // The flag comes back together with its effect: reading it as 1 has also exchanged the
    // colours, which puts the foreground at 0.
    EXPECT_EQ(view.reversedColors, 1);
    EXPECT_EQ(view.foreground, 0);
    EXPECT_EQ(GetModelSync(), 1);
    EXPECT_EQ(layer.lineWidth, 3);
    EXPECT_EQ(layer.matrix, saved.matrix);
    EXPECT_EQ(timeLine, 3600.0);
    EXPECT_EQ(scaling, 0);

    const std::vector<MsgFrame_c> sent = BackMessages();
    std::vector<int32_t> settings;
    for (const SettingMsg& setting : Of<SettingMsg>(sent))
        settings.push_back(setting.settingId);
    // The order is that of the records in the file. Next to the stored tags, 2, 7, 8, 9 and 10 are
    // absent: those records bring no SettingMsg, and the zone and the view are told by message
    // types of their own, checked below.
    EXPECT_EQ(settings, (std::vector<int32_t>{0, 13, 1, 3, 17, 4, 5, 6, 11, 12}));
    // The positions used below follow the list of ids above: 0 is the speed, 2 is id 1, 4 is id 17
    // and 9 is id 12. The speed is told as the inverse of the stored interval, 1 / 0.5 = 2.
    const auto values = Of<SettingMsg>(sent);
    EXPECT_EQ(values[0].floatValue, 2.0f); // frames per second
    EXPECT_EQ(values[2].intValue, 0);      // the bounds switch, the word's low half
    EXPECT_EQ(values[4].intValue, 1);      // the invert switch
    EXPECT_EQ(values[9].floatValue, 3.0f);
    ASSERT_EQ(Of<TimeZoneMsg>(sent).size(), 1u);
    EXPECT_EQ(Of<TimeZoneMsg>(sent)[0].zone, "EST-5");
    // The block holds both a view record and a matrix record, yet the front end is told once. The
    // turns it hears are the stored ones, not angles worked out from the matrix.
    ASSERT_EQ(Of<ViewStateMsg>(sent).size(), 1u);
    EXPECT_EQ(Of<ViewStateMsg>(sent)[0].rotation, (std::array<float, 3>{10.0f, 20.0f, 355.0f}));
}

// 17 significant digits are enough to tell any two doubles apart, so a larger count from a file is
// lowered to 17 instead of being refused.
TEST_F(ViewState, SignificantDigitsReadAreHeldToWhatADoubleShows) {
    const std::string path = scratch_.file("digits.cfg");
    {
        ConfigFile_c file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        // The counter returned here ties the end of the block to its start and has to be passed on
        // to WriteBlockEnd.
        const int counter = file.WriteBlockStart(kViewStateBlock, 0);
        const int32_t digits = 1000000000;
        file.WriteRecord(view_state::SignificantDigits, RecordInt32, 4, &digits);
        file.WriteBlockEnd(kViewStateBlock, 0, counter);
        ASSERT_EQ(file.Close(), 1);
    }
    ConfigFile_c file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    int tag, type, length;
    const void* data;
    ASSERT_EQ(file.ReadRecord(&tag, &type, &length, &data), RecordBlockStart);
    EXPECT_EQ(ReadViewState(file), RecordBlockEnd);
    EXPECT_EQ(static_cast<int>(ServerNumberFormat()), 17);
    const auto settings = Of<SettingMsg>(BackMessages());
    // One record in the block brings one message. It carries the value after the limit, so the
    // front end cannot show 1000000000 while the server works with 17.
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(settings[0].settingId, kSettingSignificantDigits);
    EXPECT_EQ(settings[0].intValue, 17) << "the front end hears the digits in force";
    // Puts the digits back by hand, so that the 17 does not remain in the number format when this
    // test ends.
    ServerNumberFormat().Significance(4);
}

TEST_F(ViewState, TheBlockStoresItsRecordsInOrderAndTheSwitchWordsAsTheyLieInMemory) {
    SetDistinctView();
    const std::vector<unsigned char> bytes = FileBytes(WriteViewStateFile(scratch_.file("v.cfg")));
    // Walk the records after the header and the block start.
    std::vector<int> tags;
    // The first record of the block lies after a 42 byte file header and the 12 byte start record,
    // at offset 54.
    size_t at = 42 + 12;
    std::vector<unsigned char> boundsWord;
    // A record is a head of 6 bytes, with tag, type and length as 16-bit numbers, high byte first,
    // and then its data. The condition asks for a whole head, so leftover bytes at the end stop
    // the walk instead of being read past.
    while (at + 6 <= bytes.size()) {
        // The cast makes the tag signed, so a tag with its top bit set comes out negative and
        // compares equal to a negative constant.
        const int tag = static_cast<int16_t>(bytes[at] << 8 | bytes[at + 1]);
        const size_t length = static_cast<size_t>(bytes[at + 4] << 8 | bytes[at + 5]);
        // Tag 1 is the word of the bounds switches. SetDistinctView leaves 0 in the first and 1 in
        // the second, which makes the word 0x00010000 and its bytes in the file 0, 1, 0, 0.
        if (tag == 1)
            boundsWord.assign(bytes.begin() + static_cast<long>(at + 6),
                              bytes.begin() + static_cast<long>(at + 6 + length));
        tags.push_back(tag);
        at += 6 + length;
    }
    // The walk must end exactly at the file's end. A record with a wrong length would leave it
    // short or carry it beyond.
    EXPECT_EQ(at, bytes.size());
    EXPECT_EQ(tags,
              (std::vector<int>{0, 13, 1, 2, 3, 17, 4, 5, 6, 7, 8, 9, 10, 11, 12, RecordBlockEnd}));
    // Switch 4 is the word's low half, switch 5 its high half.
    EXPECT_EQ(boundsWord, (std::vector<unsigned char>{0, 1, 0, 0}));
}

TEST_F(ViewState, WithoutAZoneTheZoneRecordsAreLeftOutAndReadingLeavesTheZoneAlone) {
    const std::string path = WriteViewStateFile(scratch_.file("v.cfg"));
    // The zone is set only after the file was written, so the file holds no zone records. If
    // reading treated their absence as an empty zone, PST-8 would be lost.
    SetTimeZone(1, "PST-8");
    ConfigFile_c file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    ReadSceneBlocks(file, ConfigFileKind);
    EXPECT_EQ(ViewSettings::Current().timeZoneMode, 1);
    EXPECT_EQ(ViewSettings::Current().timeZone, "PST-8");
    EXPECT_TRUE(Of<TimeZoneMsg>(BackMessages()).empty());
}

TEST_F(ViewState, AReversedFlagEqualToTheCurrentOneSwapsNothing) {
    // One exchange before saving makes the stored flag 1 and leaves the live colours reversed as
    // well. A reader that exchanged them for each flag of 1, without comparing first, would turn
    // them back and give foreground 10 and background 0.
    SwapDrawColors();
    const std::string path = WriteViewStateFile(scratch_.file("v.cfg"));
    ConfigFile_c file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    ReadSceneBlocks(file, ConfigFileKind);
    EXPECT_EQ(ViewSettings::Current().reversedColors, 1);
    EXPECT_EQ(ViewSettings::Current().foreground, 0);
    EXPECT_EQ(ViewSettings::Current().background, 10);
}

// A view-state block built record by record.
class BlockWriter : public ConfigFile_c {
public:
    // Opens the file and starts the block, so that each later Raw lands inside it. The counter is
    // kept for End, which must be called once, after the last record, before the file is read.
    explicit BlockWriter(const std::string& path) {
        OpenWrite(path.c_str());
        counter_ = WriteBlockStart(kViewStateBlock, 0);
    }
    // Writes one record without the checks and conversions of WriteRecord, which allows lengths
    // and types that do not fit the tag. The caller supplies the data high byte first. The length
    // has 16 bits in the head, so at most 65535 bytes can be described. Tag 9, type 3 and 12 bytes
    // of data give the head 0 9 0 3 0 12.
    void Raw(int tag, int type, const std::vector<unsigned char>& bytes) {
        // Bytes go as they are: type 5 is never converted.
        const unsigned char head[6] = {static_cast<unsigned char>(tag >> 8),
                                       static_cast<unsigned char>(tag),
                                       static_cast<unsigned char>(type >> 8),
                                       static_cast<unsigned char>(type),
                                       static_cast<unsigned char>(bytes.size() >> 8),
                                       static_cast<unsigned char>(bytes.size())};
        WriteRaw(head, 6);
        WriteRaw(bytes.data(), bytes.size());
    }
    // Closes the block with the counter from its start and then the file, in that order, since the
    // end record is still part of the file.
    void End() {
        WriteBlockEnd(kViewStateBlock, 0, counter_);
        Close();
    }

private:
    int counter_ = 0;
};

// Gives the bytes of the floats as the files hold them. Shifting the bits from 24 down to 0 puts
// the high byte first on any host: 1.0 is 0x3F800000 and becomes 3F 80 00 00.
std::vector<unsigned char> BigEndianFloats(std::initializer_list<float> values) {
    std::vector<unsigned char> bytes;
    for (float value : values) {
        uint32_t bits;
        // Copies the bits of the float. A cast to an integer would convert the number, and reading
        // it through a pointer of another type is undefined.
        std::memcpy(&bits, &value, 4);
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<unsigned char>(bits >> shift));
    }
    return bytes;
}

TEST_F(ViewState, ShortOrMistypedRecordsAreSkippedWithAReportAndTheRestApplies) {
    const std::string path = scratch_.file("damaged.cfg");
    {
        BlockWriter writer(path);
        // The view needs 24 bytes and the matrix 64: these are cut short.
        writer.Raw(9, RecordFloat, BigEndianFloats({7, 8, 9}));
        // Only 4 of the 16 elements are there. None of them may be applied, since a partly
        // overwritten matrix would fit neither the old view nor the new one.
        writer.Raw(10, RecordFloat, BigEndianFloats({1, 2, 3, 4}));
        // A whole stretch, then a line width of the wrong type.
        writer.Raw(12, RecordFloat, BigEndianFloats({4.0f}));
        // The number 9 is readable, but as a 16-bit record where another type is wanted, so the
        // line width must stay at 1.
        writer.Raw(4, RecordInt16, {0, 9});
        // A zone text without its terminating zero ends at the record's end.
        writer.Raw(7, RecordInt32, {0, 0, 0, 0});
        writer.Raw(8, RecordBytes, {'C', 'E', 'T', '+', '1'});
        // No record of the block has the tag 99. It is passed over without a message and leaves
        // its mark only in UnknownCode().
        writer.Raw(99, RecordInt32, {0, 0, 0, 1});
        writer.End();
    }
    // Created after the file is written, so that the events it collects come from the reading
    // alone.
    RecordingSink sink;
    const auto matrixBefore = layer.matrix;
    ConfigFile_c file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    ReadSceneBlocks(file, ConfigFileKind);

    EXPECT_EQ(ViewSettings::Current().translation, (std::array<float, 3>{}));
    EXPECT_EQ(layer.matrix, matrixBefore);
    EXPECT_EQ(ViewSettings::Current().verticalStretch, 4.0f);
    EXPECT_EQ(layer.lineWidth, 1);
    EXPECT_EQ(ViewSettings::Current().timeZone, "CET+1");
    EXPECT_TRUE(file.UnknownCode());
    const std::string path_ = file.Path();
    // The reports come in file order, one for each damaged record, and name the type and length
    // that were found. The records between them are applied, as the stretch of 4 and the zone
    // show.
    EXPECT_EQ(sink.events,
              (std::vector<OutputEvent>{
                  {OutputEvent::Message, 0,
                   "quorWIN: Damaged record 9 (type 3, 12 bytes) in the view state of '" + path_ +
                       "'; skipped\n"},
                  {OutputEvent::Message, 0,
                   "quorWIN: Damaged record 10 (type 3, 16 bytes) in the view state of '" + path_ +
                       "'; skipped\n"},
                  {OutputEvent::Message, 0,
                   "quorWIN: Damaged record 4 (type 1, 2 bytes) in the view state of '" + path_ +
                       "'; skipped\n"},
              }));
}

// The speed is told as 1 / interval. An interval of 0 is let through, and the division gives
// floating-point infinity, not an error.
TEST_F(ViewState, AZeroAnimationIntervalIsToldAsEndlessFramesPerSecond) {
    ViewSettings::Current().animationInterval = 0.0f;
    const std::string path = WriteViewStateFile(scratch_.file("v.cfg"));
    ConfigFile_c file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    ReadSceneBlocks(file, ConfigFileKind);
    const auto settings = Of<SettingMsg>(BackMessages());
    ASSERT_FALSE(settings.empty());
    EXPECT_EQ(settings[0].settingId, kSettingAnimationSpeed);
    EXPECT_EQ(settings[0].floatValue, std::numeric_limits<float>::infinity());
}

// ---- Transform files -----------------------------------------------------------------------

TEST_F(ViewState, ATransformFileIs88BigEndianFloatsInTheirOrderAndRestoresTheViewExactly) {
    // 0.1 and the fractions in the matrix have no exact binary form. They return equal only
    // because the file keeps the bits of the floats and not a decimal text.
    ViewSettings::Current().translation = {1.0f, -2.0f, 0.1f};
    ViewSettings::Current().rotation = {90.0f, 180.5f, 359.75f};
    for (size_t i = 0; i < 16; ++i)
        layer.matrix[i] = 1.0f / static_cast<float>(i + 3);
    const std::string path = scratch_.file("view.tfm");
    WriteTransformFile(path.c_str());
    const std::vector<unsigned char> bytes = FileBytes(path);
    // 3 values of translation, 3 of rotation and 16 of the matrix make 22 floats of 4 bytes, with
    // no header.
    ASSERT_EQ(bytes.size(), 88u);
    // The first two floats are the x and y translation: 1.0 is 3F800000 and -2.0 is C0000000.
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 8),
              (std::vector<unsigned char>{0x3F, 0x80, 0, 0, 0xC0, 0, 0, 0}));
    // Byte 12 begins the fourth float, the first turn: 90.0 is 42B40000.
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 12, bytes.begin() + 16),
              (std::vector<unsigned char>{0x42, 0xB4, 0, 0}));
    const auto matrixWritten = layer.matrix;

    // Clears the view and the matrix, so that the values compared after the reading must have come
    // from the file.
    ViewSettings::Current().translation = {};
    ViewSettings::Current().rotation = {};
    layer.matrix = {};
    BackMessages();
    ReadTransformFile(path.c_str());
    EXPECT_EQ(ViewSettings::Current().translation, (std::array<float, 3>{1.0f, -2.0f, 0.1f}));
    EXPECT_EQ(ViewSettings::Current().rotation, (std::array<float, 3>{90.0f, 180.5f, 359.75f}));
    EXPECT_EQ(layer.matrix, matrixWritten);
    const auto views = Of<ViewStateMsg>(BackMessages());
    ASSERT_EQ(views.size(), 1u);
    // The depth in the units of the front end's slider: through the height transform.
    EXPECT_EQ(views[0].translation, (std::array<float, 3>{1.0f, -2.0f, 0.05f}));

    // Written again, byte for byte the same.
    const std::string again = scratch_.file("again.tfm");
    WriteTransformFile(again.c_str());
    EXPECT_EQ(FileBytes(again), bytes);
}

TEST_F(ViewState, TransformFilesThatCannotBeReadOrWrittenAreReportedAndChangeNothing) {
    const std::string shortFile = scratch_.file("short.tfm");
    // One byte less than a whole file. The bytes would form usable numbers, about 3.0 each, so
    // only a check of the length before anything is applied keeps the view as it is.
    WriteBytes(shortFile, std::vector<unsigned char>(87, 0x40));
    const std::string missing = scratch_.file("missing.tfm");
    // The folder does not exist, so the file cannot even be created; the check below makes sure
    // that nothing appears at that path.
    const std::string unwritable = scratch_.file("no-folder/out.tfm");
    ViewSettings::Current().translation = {5, 6, 7};
    RecordingSink sink;
    ReadTransformFile(shortFile.c_str());
    ReadTransformFile(missing.c_str());
    WriteTransformFile(unwritable.c_str());
    EXPECT_EQ(ViewSettings::Current().translation, (std::array<float, 3>{5, 6, 7}));
    EXPECT_TRUE(Of<ViewStateMsg>(BackMessages()).empty());
    EXPECT_FALSE(std::filesystem::exists(unwritable));
    // Each failure gives two outputs in this order: a message with the cause, then a pop-up that
    // names only the file. A file that is too short has no system error, so its cause is a text of
    // the server's own.
    EXPECT_EQ(sink.events,
              (std::vector<OutputEvent>{
                  {OutputEvent::Message, 0,
                   "quorWIN: Unable to open transform file " + shortFile +
                       " - the file holds fewer than 88 bytes\n"},
                  {OutputEvent::Popup, 0, "Unable to read transform file '" + shortFile + "'."},
                  {OutputEvent::Message, 0,
                   "quorWIN: Unable to open transform file " + missing +
                       " - No such file or directory\n"},
                  {OutputEvent::Popup, 0, "Unable to read transform file '" + missing + "'."},
                  {OutputEvent::Message, 0,
                   "quorWIN: Uable to open transform file " + unwritable +
                       " - No such file or directory\n"},
                  {OutputEvent::Popup, 0, "Unable to write transform file '" + unwritable + "'."},
              }));
}

// /dev/full is a Linux device that can be opened but refuses every write for want of space. The
// failure therefore comes after the opening, and the message speaks of writing. Systems without
// the device skip the test.
TEST_F(ViewState, AFullDiskWhileWritingATransformFileIsReported) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    RecordingSink sink;
    WriteTransformFile("/dev/full");
    ASSERT_EQ(sink.events.size(), 2u);
    EXPECT_EQ(sink.events[0].text,
              "quorWIN: Unable to write transform file /dev/full - No space left on device\n");
    EXPECT_EQ(sink.events[1].text, "Unable to write transform file '/dev/full'.");
}

TEST_F(ViewState, ViewsThatAreNoNumbersAreRefusedFromTransformFilesAndViewRecords) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        int at; // which of the 22 values
        float value;
    };
    // The positions follow the file's layout: 0 to 2 translation, 3 to 5 rotation, from 6 on the
    // matrix. 6 + 14 is the matrix element that holds the scene's depth.
    const Case cases[] = {{"translation", 2, inf},
                          {"rotation", 3, nan},
                          {"rotation", 5, -inf},
                          {"matrix", 6 + 14, nan},
                          {"matrix", 6 + 0, inf}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.at));
        // Steps of 5 set the elements 0, 5, 10 and 15, the diagonal. The file is then valid but
        // for the one value placed next, which alone can cause the refusal.
        std::vector<float> values(22, 0.0f);
        for (int i = 0; i < 16; i += 5)
            values[static_cast<size_t>(6 + i)] = 1.0f;
        values[static_cast<size_t>(c.at)] = c.value;
        std::vector<unsigned char> bytes;
        for (float value : values) {
            const auto big = BigEndianFloats({value});
            bytes.insert(bytes.end(), big.begin(), big.end());
        }
        const std::string path = scratch_.file("bad.tfm");
        WriteBytes(path, bytes);
        // Each case starts from known values that differ from those in the file. A reader that
        // applied the translation before it came to a bad matrix element would be caught here.
        ViewSettings::Current().translation = {5, 6, 7};
        ViewSettings::Current().rotation = {1, 2, 3};
        layer.matrix = {};
        const auto matrixBefore = layer.matrix;
        BackMessages();
        RecordingSink sink;
        ReadTransformFile(path.c_str());
        EXPECT_EQ(ViewSettings::Current().translation, (std::array<float, 3>{5, 6, 7}));
        EXPECT_EQ(ViewSettings::Current().rotation, (std::array<float, 3>{1, 2, 3}));
        EXPECT_EQ(layer.matrix, matrixBefore);
        EXPECT_TRUE(Of<ViewStateMsg>(BackMessages()).empty());
        EXPECT_EQ(sink.events,
                  (std::vector<OutputEvent>{
                      {OutputEvent::Message, 0,
                       "quorWIN: Unable to open transform file " + path +
                           " - the file holds values that are no finite numbers\n"},
                      {OutputEvent::Popup, 0, "Unable to read transform file '" + path + "'."},
                  }));
    }

    // The view-state block: such a view record refuses the file, naming its field, and nothing
    // after it (the matrix) is read.
    const std::string path = scratch_.file("bad-view.cfg");
    {
        BlockWriter writer(path);
        // The record has its full length and the right type, so it is not skipped as damaged. The
        // fourth value is no number, and that stops the whole reading, unlike a short record,
        // after which the rest still applies.
        writer.Raw(9, RecordFloat, BigEndianFloats({1, 2, 3, nan, 0, 0}));
        // This matrix has an infinite element of its own. The refusal names view[3] and not the
        // matrix, which shows that reading stopped at the earlier record.
        writer.Raw(10, RecordFloat,
                   BigEndianFloats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, inf, 1}));
        writer.End();
    }
    ViewSettings::Current().translation = {5, 6, 7};
    ViewSettings::Current().rotation = {1, 2, 3};
    const auto matrixBefore = layer.matrix;
    BackMessages();
    RecordingSink sink;
    ConfigFile_c file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    ReadSceneBlocks(file, ConfigFileKind);
    EXPECT_EQ(ViewSettings::Current().translation, (std::array<float, 3>{5, 6, 7}));
    EXPECT_EQ(ViewSettings::Current().rotation, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(layer.matrix, matrixBefore);
    EXPECT_TRUE(Of<ViewStateMsg>(BackMessages()).empty());
    // The field is counted across the record, so view[3] is the first turn, after the three values
    // of translation. The text is kept in the file object and nothing goes to the output here.
    EXPECT_EQ(file.Refusal(), "the field view[3] of the view state block is nan, where it takes a "
                              "number from -1e+06 to 1e+06.");
    // The reader of the file tells it.
    EXPECT_TRUE(sink.events.empty());
}

// A model matrix of the drawing layer: turned by z degrees about z, then tilted by x degrees
// about x, with the scene's origin at (tx, ty, tz) before the eye (the viewing distance left out).
std::array<float, 16> TurnedMatrix(double x, double z, float tx, float ty, float tz) {
    // The mathematical functions take radians, so the degrees are converted first: -50 becomes
    // about -0.873.
    const double a = x * M_PI / 180.0, c = z * M_PI / 180.0;
    // Column-major Rx(a) * Rz(c).
    std::array<float, 16> m{};
    // Element column * 4 + row. Elements not set here, such as m[8], stay zero from the
    // initialiser, as this product needs. With both angles at 0 the result is the identity with
    // the origin in m[12] to m[14].
    m[0] = static_cast<float>(std::cos(c));
    m[1] = static_cast<float>(std::cos(a) * std::sin(c));
    m[2] = static_cast<float>(std::sin(a) * std::sin(c));
    m[4] = static_cast<float>(-std::sin(c));
    m[5] = static_cast<float>(std::cos(a) * std::cos(c));
    m[6] = static_cast<float>(std::sin(a) * std::cos(c));
    m[9] = static_cast<float>(-std::sin(a));
    m[10] = static_cast<float>(std::cos(a));
    m[12] = tx;
    m[13] = ty;
    m[14] = tz;
    m[15] = 1.0f;
    return m;
}

TEST_F(ViewState, AMatrixStoredWithoutItsViewStillReachesTheFrontEndsDialsAndSliders) {
    // A scene file that keeps the matrix alone: the front end hears the turns and the place it
    // stands for, so that its dials and sliders start from this view.
    const std::array<float, 16> matrix = TurnedMatrix(-50, 25, 0, 65, -3000);
    const std::string path = scratch_.file("matrix-only.cfg");
    {
        // The block gets only the matrix record, tag 10, and no view record. The view checked
        // below must then be worked out from the matrix.
        BlockWriter writer(path);
        writer.Raw(
            10, RecordFloat,
            BigEndianFloats({matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5],
                             matrix[6], matrix[7], matrix[8], matrix[9], matrix[10], matrix[11],
                             matrix[12], matrix[13], matrix[14], matrix[15]}));
        writer.End();
    }
    BackMessages();
    ConfigFile_c file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    ReadSceneBlocks(file, ConfigFileKind);
    EXPECT_EQ(layer.matrix, matrix);
    const ViewSettings& view = ViewSettings::Current();
    EXPECT_EQ(view.translation, (std::array<float, 3>{0, 65, -3000}));
    // The tilt of -50 comes back as 360 - 50 = 310. The turns pass through sines, cosines and back
    // in floats, hence the tolerance, while the translation is copied from the matrix and compares
    // exactly.
    EXPECT_NEAR(view.rotation[0], 310.0f, 1e-3f);
    EXPECT_NEAR(view.rotation[1], 0.0f, 1e-3f);
    EXPECT_NEAR(view.rotation[2], 25.0f, 1e-3f);
    const auto views = Of<ViewStateMsg>(BackMessages());
    ASSERT_EQ(views.size(), 1u);
    // The front end gets the depth in the units of its slider, half the server's here: -3000 is
    // sent as -1500. The server's own setting keeps -3000.
    EXPECT_EQ(views[0].translation, (std::array<float, 3>{0, 65, -1500}));
    EXPECT_EQ(views[0].rotation, view.rotation);

    // Turns about all three axes come back as turns in [0, 360).
    const struct {
        std::array<float, 16> matrix;
        std::array<float, 3> rotation;
    } cases[] = {{TurnedMatrix(0, 0, 0, 0, 0), {0, 0, 0}},
                 {TurnedMatrix(90, -90, 0, 0, 0), {90, 0, 270}},
                 {TurnedMatrix(-179, 179, 0, 0, 0), {181, 0, 179}}};
    for (const auto& c : cases) {
        std::array<float, 3> translation{}, rotation{};
        // Called directly, with no file and no messages. A matrix fits more than one set of turns:
        // the last case could also be read as 1, 180 and 359 degrees. The expected values fix the
        // choice that leaves the y turn at 0.
        ViewFromModelMatrix(c.matrix.data(), translation, rotation);
        for (size_t axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(rotation[axis], c.rotation[axis], 1e-3f) << axis;
    }
}

// Where a point of the cube lands in the window after the home view's translation: x and y
// from -1 to 1 across the window, as the drawing layer's perspective of 20 degrees upwards shows
// it with the view centre 1000 before the eye.
std::array<double, 2> OnScreen(const float point[3], const float move[3], int width, int height) {
    // The view centre lies 1000 before the eye, so the depth is shifted by that much. The point
    // must end up with a negative depth, since the division below is by its distance from the eye.
    const double eye[3] = {point[0] + move[0], point[1] + move[1], point[2] + move[2] - 1000.0};
    // Half of the 20 degrees lies above the centre line. At a distance of 1000 the upper edge is
    // 1000 * tan(10) = 176.3 units up; a window of 640 by 480 reaches 4/3 as far sideways, about
    // 235.1.
    const double up = std::tan(10.0 * M_PI / 180.0);
    const double aspect = static_cast<double>(width) / height;
    return {eye[0] / -eye[2] / (up * aspect), eye[1] / -eye[2] / up};
}

// Needs no fixture: HomeViewFit works on the box and the window size it is given. The results are
// checked by projecting the box again with OnScreen, not against stored numbers, so another fit
// that meets the same limits also passes.
TEST(HomeView, TheHomeViewShowsTheBoxWholeCentredAndLargeAndTurnsAboutItsCentre) {
    struct Case {
        const char* what;
        SceneBox box;
        int width, height;
    };
    const Case cases[] = {
        {"the sample's ground, stretched", {450, -450, 335, -335, 160, -160}, 923, 807},
        {"the sample in a picture", {450, -450, 335, -335, 160, -160}, 640, 480},
        {"a whole cube", {450, -450, 450, -450, 450, -450}, 923, 807},
        {"a box away from the centre", {400, 0, -100, -300, 80, 40}, 640, 480},
        {"the front end's smallest window", {450, -450, 335, -335, 10, -10}, 396, 336},
        {"no window yet", {450, -450, 335, -335, 10, -10}, 0, 0},
        {"a flat map", {450, -450, 450, -450, 0, 0}, 923, 807},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float move[3];
        float pivot = 0.0f;
        ASSERT_TRUE(HomeViewFit(c.box, c.width, c.height, move, pivot));
        // Without a window there is no shape to fit to, so the result is judged against one of 4
        // by 3. This also keeps OnScreen from dividing by a height of zero.
        const int width = c.width > 0 ? c.width : 4;
        const int height = c.height > 0 ? c.height : 3;
        double reach[2] = {0.0, 0.0};
        // The bits of the number choose the maximum or minimum of x, y and z: corner 5 is xmax,
        // ymin, zmax. All eight are needed, because perspective spreads the nearer corners farther
        // than the distant ones.
        for (int corner = 0; corner < 8; ++corner) {
            const float point[3] = {(corner & 1) ? c.box.xmax : c.box.xmin,
                                    (corner & 2) ? c.box.ymax : c.box.ymin,
                                    (corner & 4) ? c.box.zmax : c.box.zmin};
            const auto at = OnScreen(point, move, width, height);
            for (size_t axis = 0; axis < 2; ++axis) {
                // The window's edge is at 1, so at least a twentieth of each half stays free
                // around the box.
                EXPECT_LE(std::fabs(at[axis]), 0.95) << "corner " << corner;
                reach[axis] = std::max(reach[axis], std::fabs(at[axis]));
            }
        }
        // It fills the window one way or the other, not a corner of it.
        EXPECT_GT(std::max(reach[0], reach[1]), 0.6);
        // Centred: the box's centre at the middle of the window, and turns pivot at its depth.
        const float centre[3] = {(c.box.xmax + c.box.xmin) / 2, (c.box.ymax + c.box.ymin) / 2,
                                 (c.box.zmax + c.box.zmin) / 2};
        const auto middle = OnScreen(centre, move, width, height);
        EXPECT_NEAR(middle[0], 0.0, 1e-6);
        EXPECT_NEAR(middle[1], 0.0, 1e-6);
        // Both sides are depths before the eye. The pivot must equal the centre's depth after the
        // move, or turning the scene would swing the box out of the middle.
        EXPECT_NEAR(pivot - 1000.0f, centre[2] + move[2] - 1000.0f, 1e-3f);
    }
    float move[3];
    float pivot = 0.0f;
    // Each maximum is below its minimum, as in a box that nothing has been added to. There is
    // nothing to fit, and the function says so by returning false.
    EXPECT_FALSE(HomeViewFit({-FLT_MAX, FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX, FLT_MAX}, 640, 480,
                             move, pivot));
}

// An older transform file stays as it was when the new one cannot be written whole, in a full
// folder and in a read-only one; through a symbolic link the file it points at is replaced.
TEST_F(ViewState, ATransformFileReplacesTheOlderOneOnlyWhenWhole) {
    ViewSettings::Current().translation = {1.0f, 2.0f, 3.0f};
    // `spoil` makes the folder unable to take the new file, and `message` is a format whose %s
    // receives the path, known only once the small file system exists.
    struct Case {
        const char* name;
        void (*spoil)(quor_test::SmallFileSystem&);
        const char* message;
    };
    const Case cases[] = {
        {"full", [](quor_test::SmallFileSystem& fs) { fs.Fill(); },
         "quorWIN: Unable to write transform file %s - No space left on device\n"},
        {"read-only", [](quor_test::SmallFileSystem& fs) { fs.MakeReadOnly(); },
         "quorWIN: Uable to open transform file %s - Read-only file system\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quor_test::SmallFileSystem small;
        // Mounting may not be permitted on the machine. The skip leaves the whole test, so the
        // part with the symbolic link does not run either.
        if (!small.Mounted())
            GTEST_SKIP() << "a small file system cannot be mounted here";
        const std::string path = small.file("view.tfm");
        // The older file is valid in length, and its bytes of 0x41 differ from the 3F 80 that a
        // new file would begin with. It has to be written before the folder is spoiled.
        const std::vector<unsigned char> older(88, 0x41);
        WriteBytes(path, older);
        c.spoil(small);
        RecordingSink sink;
        WriteTransformFile(path.c_str());
        EXPECT_EQ(FileBytes(path), older);
        // A writer that prepares the new content under another name must remove it after a
        // failure. Besides the transform file only `filler` may be in the folder.
        for (const auto& entry : std::filesystem::directory_iterator(small.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "view.tfm" || name == "filler") << "left behind: " << name;
        }
        char message[600];
        std::snprintf(message, sizeof message, c.message, path.c_str());
        EXPECT_EQ(sink.events,
                  (std::vector<OutputEvent>{
                      {OutputEvent::Message, 0, message},
                      {OutputEvent::Popup, 0, "Unable to write transform file '" + path + "'."}}));
        // Takes back what the case did to the file system before `small` goes out of scope at the
        // end of this pass.
        small.MakeWritable();
    }

    std::filesystem::create_directory(scratch_.path() / "views");
    const std::string real = scratch_.file("views/home.tfm");
    WriteBytes(real, std::vector<unsigned char>(88, 0x41));
    const std::string link = scratch_.file("home.tfm");
    // The target is relative and is resolved from the folder that holds the link, so it leads to
    // the file in views. Replacing a file by renaming onto the link's own path would put a plain
    // file in place of the link, which the next checks exclude.
    std::filesystem::create_symlink("views/home.tfm", link);
    WriteTransformFile(link.c_str());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    const std::vector<unsigned char> written = FileBytes(real);
    // The size is checked before the first four bytes are taken, since a shorter file would put
    // the iterators out of range. Those bytes are the translation of 1.0 set at the start of the
    // test.
    ASSERT_EQ(written.size(), 88u);
    EXPECT_EQ(std::vector<unsigned char>(written.begin(), written.begin() + 4),
              (std::vector<unsigned char>{0x3F, 0x80, 0, 0}));
}

// ---- The frame calendar --------------------------------------------------------------------

TEST(FrameCalendar, TheZoneIsTheMachinesWithItsSummerTimeOrTheZoneTexts) {
    // Lives to the end of the test, since the machine zone set through it decides the cases of
    // mode 1.
    quor_test::ScopedTimeZone zone;
    quor_test::ScopedTimeZone::use("America/New_York");
    // The zone settings are the scene's: the test's own scene takes them.
    Scene scene;
    struct Case {
        const char* what;
        int32_t mode;
        const char* text;
        double time;
        int32_t hour;
        int32_t day;
        int32_t offset;
    };
    // 2021-01-15 12:00 GMT and 2021-07-15 12:00 GMT.
    const double winter = 1610712000.0, summer = 1626350400.0;
    // Mode 1 takes the machine's zone, with its summer time: 12:00 GMT is 7:00 in January and 8:00
    // in July. Mode 0 takes the text, whose number is the hours ahead of GMT, so CET+1 is +3600
    // seconds; the TZ variable of POSIX uses the opposite sign. With -13 hours, noon becomes 23:00
    // of the day before. A null text in mode 0 means GMT.
    const Case cases[] = {
        {"machine zone in winter", 1, "", winter, 7, 15, -5 * 3600},
        {"machine zone in summer", 1, "", summer, 8, 15, -4 * 3600},
        {"zone text, no summer time", 0, "CET+1", summer, 13, 15, 3600},
        {"zone text far west", 0, "XXX-13", winter, 23, 14, -13 * 3600},
        {"no zone at all", 0, nullptr, winter, 12, 15, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetTimeZone(c.mode, c.text);
        FrameCalendarRecord record;
        CalendarAt(c.time, record);
        EXPECT_EQ(record.hour, c.hour);
        EXPECT_EQ(record.day, c.day);
        EXPECT_EQ(record.zoneOffset, c.offset);
    }
}

} // namespace
