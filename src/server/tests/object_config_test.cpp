/*
 * Checks how data-set descriptions and object blocks are written to and read from record files.
 * Each test writes its records through MakeFile, consumes the block start with NextBlockStart and
 * then calls the loader, which expects to begin just after that start and leaves the file just
 * after the block's end. The tests cover the round trip, records that are reordered, unknown or
 * malformed, a refused value, and the hand-over of object blocks to the loader registered for
 * their class.
 */
#include "server/object_config.h"

#include "server/config_blocks.h"

#include "server_fixture.h"

#include "link/object_classes.h"
#include "link/record_file.h"
#include "link/scene_format.h"
#include "record_writes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace scene_tags;

namespace {

using server_test::ServerTest;

using record_test::TestRecordFile;

// Writes records through a callback, then opens the file for reading.
template <class Write> void MakeFile(TestRecordFile& file, const std::string& path, Write write) {
    {
        // The writer has its own scope and is closed before the file is opened for reading. A
        // failed ASSERT here leaves this function alone; the calling test carries on.
        TestRecordFile out;
        ASSERT_EQ(out.OpenWrite(path.c_str()), 1);
        write(out);
        ASSERT_EQ(out.Close(), 1);
    }
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
}

using record_test::Int;
using record_test::Text;

// Reads the next record, which must be a block start, and returns its data.
std::vector<int> NextBlockStart(RecordFile_c& file) {
    int tag = 0, type = 0, length = 0;
    const void* data = nullptr;
    file.ReadRecord(&tag, &type, &length, &data);
    EXPECT_EQ(tag, RecordBlockStart);
    // A block start carries three 16-bit numbers: the block's type, its subtype (the class, for an
    // object block) and its counter.
    int16_t values[3] = {};
    RecordTake(type, length, data, RecordInt16, values, 3);
    return {values[0], values[1], values[2]};
}

std::vector<std::string> Names(const SchemeInfo_c& info) {
    std::vector<std::string> names;
    for (int i = 0; i < info.variableNames.Count(); ++i)
        names.emplace_back(static_cast<const char*>(info.variableNames[i]));
    return names;
}

class ObjectConfig : public ServerTest {
protected:
    // The table of object kinds outlives a test, so it is emptied here lest a loader of one test
    // be called in the next.
    void TearDown() override {
        SetObjectKinds({});
        ServerTest::TearDown();
    }
    std::string Path() const { return scratch_.file("objects.cfg"); }
};

TEST_F(ObjectConfig, ADescriptionReadsBackWhatWasSaved) {
    SchemeInfo_c saved;
    saved.dataSetName = "Surface grid";
    saved.dataClassName = "Ocean";
    saved.kind = DataSetKind::Gridded;
    saved.characteristic = 3;
    saved.variableNames.Append("temperature");
    saved.variableNames.Append("salinity");

    TestRecordFile file;
    MakeFile(file, Path(), [&](RecordFile_c& out) { saved.SaveConfig(out); });
    // The counter is 1 because this is the first block of the file.
    EXPECT_EQ(NextBlockStart(file), (std::vector<int>{kDataSetInfoBlock, 0, 1}));
    SchemeInfo_c read;
    // LoadConfig returns the tag that stopped it: the block's end here, the end of data when the
    // file runs out or is refused.
    EXPECT_EQ(read.LoadConfig(file), RecordBlockEnd);
    EXPECT_STREQ(read.dataSetName, "Surface grid");
    EXPECT_STREQ(read.dataClassName, "Ocean");
    EXPECT_EQ(read.kind, DataSetKind::Gridded);
    EXPECT_EQ(read.characteristic, 3);
    EXPECT_EQ(Names(read), (std::vector<std::string>{"temperature", "salinity"}));
}

// Pins the file format itself: which records a description has, their order and the lengths of its
// texts.
TEST_F(ObjectConfig, TheDescriptionBlockHasTheRecordsInTheirOrder) {
    SchemeInfo_c saved;
    saved.dataSetName = "S";
    TestRecordFile file;
    MakeFile(file, Path(), [&](RecordFile_c& out) { saved.SaveConfig(out); });
    NextBlockStart(file);
    std::vector<int> tags;
    for (;;) {
        int tag = 0, type = 0, length = 0;
        const void* data = nullptr;
        file.ReadRecord(&tag, &type, &length, &data);
        tags.push_back(tag);
        // The end of data also stops the loop, so a block without its end fails the comparison
        // below instead of looping forever.
        if (tag == RecordBlockEnd || tag == RecordEndOfData)
            break;
        if (tag == data_set_info::DataSetName) {
            EXPECT_EQ(length, 2); // the text with its terminator
        }
        if (tag == data_set_info::DataClassName) {
            EXPECT_EQ(length, 1); // an empty name is its terminator
        }
    }
    // Without switched-on operators there are no variable names.
    EXPECT_EQ(tags, (std::vector<int>{13, 12, 14, 15, RecordBlockEnd}));
}

TEST_F(ObjectConfig, RecordsInAnotherOrderWithStrangersReadTheSame) {
    TestRecordFile file;
    MakeFile(file, Path(), [](RecordFile_c& out) {
        // Compared with the order SaveConfig uses, the records are shuffled, the two variable
        // names are apart and an unknown tag lies between them. The names must still come out in
        // file order.
        const int counter = out.WriteBlockStart(kDataSetInfoBlock, 0);
        Int(out, data_set_info::Characteristic, 2);
        Text(out, data_set_info::VariableName, "u");
        Text(out, record_test::kUnheldTag, "a stranger");
        Int(out, data_set_info::Kind, 4);
        Text(out, data_set_info::DataClassName, "Class");
        Text(out, data_set_info::VariableName, "v");
        Text(out, data_set_info::DataSetName, "Mesh");
        out.WriteBlockEnd(kDataSetInfoBlock, 0, counter);
        Int(out, data_set_info::Kind, 7); // after the block: not read
    });
    NextBlockStart(file);
    SchemeInfo_c read;
    EXPECT_EQ(read.LoadConfig(file), RecordBlockEnd);
    EXPECT_STREQ(read.dataSetName, "Mesh");
    EXPECT_STREQ(read.dataClassName, "Class");
    EXPECT_EQ(read.kind, DataSetKind::TIN);
    EXPECT_EQ(read.characteristic, 2);
    EXPECT_EQ(Names(read), (std::vector<std::string>{"u", "v"}));
}

TEST_F(ObjectConfig, AKindOfNoDataSetRefusesTheFileNamingTheObject) {
    TestRecordFile file;
    MakeFile(file, Path(), [](RecordFile_c& out) {
        // The bad kind comes before the name, so the empty name checked below shows that loading
        // stopped at the refused record and did not go on to the block's end.
        const int counter = out.WriteBlockStart(kDataSetInfoBlock, 0);
        Int(out, data_set_info::Kind, 7);
        Text(out, data_set_info::DataSetName, "Mesh");
        out.WriteBlockEnd(kDataSetInfoBlock, 0, counter);
    });
    NextBlockStart(file);
    SchemeInfo_c read;
    // The second argument is the object's name, which the refusal text quotes.
    EXPECT_EQ(read.LoadConfig(file, "Iso"), RecordEndOfData);
    EXPECT_EQ(read.kind, kNoDataSetKind);
    EXPECT_STREQ(read.dataSetName, "");
    EXPECT_EQ(file.Refusal(), "the field kind of the data-set description of object 'Iso' is 7, "
                              "where it takes a whole number from 0 to 4.");
}

TEST_F(ObjectConfig, RecordsOfAnotherTypeOrTooShortAreNotTaken) {
    TestRecordFile file;
    MakeFile(file, Path(), [](RecordFile_c& out) {
        const int counter = out.WriteBlockStart(kDataSetInfoBlock, 0);
        const int16_t shortKind = 3;
        // Each of the next four records has a known tag but the wrong type or length. They must
        // leave their fields at the defaults without ending the load, unlike a well-formed number
        // that is out of range.
        out.WriteRecord(data_set_info::Kind, RecordInt16, 2, &shortKind);        // int16, not int32
        out.WriteRecord(data_set_info::Characteristic, RecordInt32, 0, nullptr); // no data at all
        Int(out, data_set_info::DataSetName, 12345); // a number for a text
        out.WriteRecord(data_set_info::VariableName, RecordInt32, 4,
                        "abc"); // a text of the wrong type
        // Of these 400 characters 255 are kept, which with the terminator makes a field of 256
        // bytes.
        const std::string longName(400, 'x');
        Text(out, data_set_info::DataClassName, longName);
        out.WriteBlockEnd(kDataSetInfoBlock, 0, counter);
    });
    NextBlockStart(file);
    SchemeInfo_c read;
    EXPECT_EQ(read.LoadConfig(file), RecordBlockEnd);
    EXPECT_EQ(read.kind, kNoDataSetKind);
    EXPECT_EQ(read.characteristic, -1);
    EXPECT_STREQ(read.dataSetName, "");
    EXPECT_EQ(read.variableNames.Count(), 0);
    // A long text is cut to its field, terminator included.
    EXPECT_EQ(std::string(static_cast<const char*>(read.dataClassName)), std::string(255, 'x'));
}

// LoadConfig appends to the variable names it already holds and does not clear them, so a
// description that is to be read afresh needs a new SchemeInfo_c.
TEST_F(ObjectConfig, LoadingTwiceDoublesTheNamesAndTheEndOfDataEndsQuietly) {
    SchemeInfo_c saved;
    saved.kind = DataSetKind::Gridded;
    saved.characteristic = 2;
    saved.variableNames.Append("w");
    TestRecordFile file;
    MakeFile(file, Path(), [&](RecordFile_c& out) {
        saved.SaveConfig(out);
        saved.SaveConfig(out);
        Text(out, data_set_info::VariableName, "unterminated"); // the data end inside a description
    });
    SchemeInfo_c read;
    NextBlockStart(file);
    read.LoadConfig(file);
    // The first load consumed its own block end, so the next record is the start of the second
    // description.
    NextBlockStart(file);
    read.LoadConfig(file);
    EXPECT_EQ(Names(read), (std::vector<std::string>{"w", "w"}));
    // No block start precedes the last text. The load takes the name, then meets the end of data
    // and reports it, keeping what it has read.
    EXPECT_EQ(read.LoadConfig(file), RecordEndOfData);
    EXPECT_EQ(Names(read), (std::vector<std::string>{"w", "w", "unterminated"}));
}

// The reader hands every object block to the loader of its class; a class
// the server does not know is skipped to its own block end and the file
// counts as having had a block it could not use.
struct LoaderCall {
    int32_t objectClass;
    int counter;
    // True when the loader was handed a data file that is not null.
    bool dataFile;
    std::string name;
};
// A loader is a plain function without an object of its own, so its calls are collected here; a
// test that uses it clears the list first.
std::vector<LoaderCall> loaderCalls;

// Reads up to the end of its own block, as the caller expects the file to stand at the next block
// afterwards. It does not follow nested blocks: the end of an inner one would stop it early.
void RecordingLoader(RecordFile_c& file, int32_t objectClass, int counter, DataFile* dataFile) {
    LoaderCall call{objectClass, counter, dataFile != nullptr, ""};
    int tag = 0, type = 0, length = 0;
    const void* data = nullptr;
    for (file.ReadRecord(&tag, &type, &length, &data);
         tag != RecordBlockEnd && tag != RecordEndOfData;
         file.ReadRecord(&tag, &type, &length, &data)) {
        char text[256];
        // 40 is the tag written as slice::Name. A name that cannot be copied as text leaves the
        // call's name empty.
        if (tag == 40 && RecordCopyText(type, length, data, text, sizeof text))
            call.name = text;
    }
    loaderCalls.push_back(call);
}

TEST_F(ObjectConfig, ObjectBlocksGoToTheLoaderOfTheirClassAndStrangeOnesAreSkipped) {
    loaderCalls.clear();
    // Class 4 is ObjectSlice, as the recorded calls confirm below.
    static constexpr ObjectKind kSlices[] = {{4, RecordingLoader}};
    SetObjectKinds(kSlices);
    TestRecordFile file;
    MakeFile(file, Path(), [](RecordFile_c& out) {
        int counter = out.WriteBlockStart(kDataObjectBlock, 7);
        Text(out, slice::Name, "odd");
        // The nested block shows that skipping an unknown class goes by the block's own end, not
        // by the first end met. It also takes a counter: the odd block is 1, this one 2 and so
        // Slice A 3.
        const int inner = out.WriteBlockStart(kOperatorBlock, OperatorContours);
        Text(out, slice::Name, "inside");
        out.WriteBlockEnd(kOperatorBlock, OperatorContours, inner);
        out.WriteBlockEnd(kDataObjectBlock, 7, counter);
        counter = out.WriteBlockStart(kDataObjectBlock, ObjectSlice);
        Text(out, slice::Name, "Slice A");
        out.WriteBlockEnd(kDataObjectBlock, ObjectSlice, counter);
        counter = out.WriteBlockStart(kDataObjectBlock, ObjectMap); // a class without a loader
        Text(out, slice::Name, "Map");
        out.WriteBlockEnd(kDataObjectBlock, ObjectMap, counter);
        counter = out.WriteBlockStart(kDataObjectBlock, ObjectSlice);
        Text(out, slice::Name, "Slice B");
        out.WriteBlockEnd(kDataObjectBlock, ObjectSlice, counter);
    });
    // Four outer blocks were written. Each call must leave the file exactly at the next one, or
    // the following NextBlockStart fails.
    for (int expected = 0; expected < 4; ++expected) {
        const std::vector<int> start = NextBlockStart(file);
        ASSERT_EQ(start[0], kDataObjectBlock);
        LoadObjectConfig(file, start[1], start[2], nullptr);
    }
    // The block of class 7 and the map, which has no loader, add no call.
    ASSERT_EQ(loaderCalls.size(), 2u);
    EXPECT_EQ(loaderCalls[0].name, "Slice A");
    EXPECT_EQ(loaderCalls[0].objectClass, ObjectSlice);
    EXPECT_EQ(loaderCalls[0].counter, 3);
    EXPECT_FALSE(loaderCalls[0].dataFile);
    EXPECT_EQ(loaderCalls[1].name, "Slice B");
    // Blocks that could not be used set the unknown-code mark but are no error, so the rest of the
    // file is still read.
    EXPECT_TRUE(file.UnknownCode());
    EXPECT_FALSE(file.ErrorFlag());
    EXPECT_NE(Log().find("Object of unrecognised type 7 found in 'objects.cfg'; ignored"),
              std::string::npos);
    int tag = 0, type = 0, length = 0;
    const void* data = nullptr;
    file.ReadRecord(&tag, &type, &length, &data);
    EXPECT_EQ(tag, RecordEndOfData);
}

} // namespace
