/*
 * Tests the record file from both sides: what the writer puts on disk and what the reader makes of
 * whole, cut, damaged or refused files. A small subclass supplies a 42-byte header; behind it each
 * record has a head of tag, type and length, 16 bits each, and then its data. Version 2 files are
 * big-endian and version 1 files little-endian, but the reader delivers values in the machine's
 * order. Most tests write a file with the writer or build its bytes by hand, read it back and
 * compare the records. The later ones make opening or writing fail and check that the target file,
 * the status text and the error output tell the same story.
 */
#include "link/record_file.h"

#include "testing/file_bytes.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// A record file kind for the tests: "{Test_Records}" and a version text, each
// NUL-padded to 32 and 10 bytes.
class TestRecordFile : public RecordFile_c {
public:
    // The array starts at zero and each text is written at a fixed place, so the rest of both
    // fields is NUL padding. A header that cannot be written ends the stream, since records
    // without one could not be read back.
    void WriteHeader() override {
        char header[42] = {};
        std::snprintf(header, 32, "%s", "{Test_Records}");
        std::snprintf(header + 32, 10, "%s", "{1.1}");
        if (!WriteRaw(header, sizeof header))
            GiveUpStream();
    }
    // The length is checked before the texts, because the comparisons may look at up to 42 bytes
    // from the cursor. "{1.1}" sets version 2 and "{1.0}" version 1, and this choice selects the
    // byte order of the records. The cursor moves only once both texts are accepted; a result of 0
    // makes OpenRead fail.
    int CheckHeader() override {
        if (Remaining() < 42)
            return 0;
        const char* at = reinterpret_cast<const char*>(Cursor());
        if (strncmp(at, "{Test_Records}", 32) != 0)
            return 0;
        if (strncmp(at + 32, "{1.1}", 10) == 0)
            SetVersion(2);
        else if (strncmp(at + 32, "{1.0}", 10) == 0)
            SetVersion(1);
        else
            return 0;
        Advance(42);
        return 1;
    }
    int Includes(const char*) override { return 1; }
    void NoteNewObject(int) override {}
    void NoteUsedObject(int) override {}
    void NoteNewOperator(int) override {}
};

// Makes the same 42 bytes as WriteHeader without using the writer, so that tests can build files
// of either version or damage them. The 14 bytes copied are the name without its NUL, which the
// zero filling provides.
std::string header(const char* version) {
    std::string h(42, '\0');
    std::memcpy(h.data(), "{Test_Records}", 14);
    std::memcpy(h.data() + 32, version, std::strlen(version));
    return h;
}

// A record as a test knows it: tag, type and the data bytes in the machine's order.
struct Record {
    int tag;
    int type;
    std::string data;
};

// Values go in as they lie in memory, which is the order in which WriteRecord takes data and
// ReadRecord delivers it.
template <typename T> std::string bytesOf(std::initializer_list<T> values) {
    std::string out;
    for (T v : values)
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    return out;
}

// Copies each record's data out, so the result does not depend on the reader's pointers after the
// next read or after the file is gone. It starts where the cursor is, not at the first record.
std::vector<Record> readAll(RecordFile_c& file) {
    std::vector<Record> records;
    int tag, type, length;
    const void* data;
    while (file.ReadRecord(&tag, &type, &length, &data) != RecordEndOfData)
        records.push_back({tag, type, std::string(static_cast<const char*>(data), length)});
    return records;
}

// A file of blocks and every kind of record, as savers write them.
struct SampleFile {
    std::vector<Record> records;
    std::vector<std::string> lines; // what the independent reader prints

    // Chosen to show slips in sign, size and byte order: the limits of int16 and int32, -FLT_MAX,
    // a negative tag and a record of no data. Blocks are nested, and their three values are kind,
    // id and counter. The floats are printed with 9 digits and the doubles with 17, enough to tell
    // any two values apart.
    SampleFile() {
        char text[64];
        lines.push_back("header {Test_Records} {1.1}");
        add(RecordBlockStart, RecordInt16, bytesOf<int16_t>({3, 0, 1}), "3 0 1");
        add(100, RecordInt16, bytesOf<int16_t>({-1, SHRT_MIN, SHRT_MAX}), "-1 -32768 32767");
        add(101, RecordInt32, bytesOf<int32_t>({INT32_MIN, 0, 123456789}),
            "-2147483648 0 123456789");
        add(RecordBlockStart, RecordInt16, bytesOf<int16_t>({14, 2, 2}), "14 2 2");
        std::snprintf(text, sizeof text, "%.9g %.9g %.9g", 1.5, -FLT_MAX,
                      static_cast<double>(1e-30f));
        add(102, RecordFloat, bytesOf<float>({1.5f, -FLT_MAX, 1e-30f}), text);
        add(RecordBlockEnd, RecordInt16, bytesOf<int16_t>({14, 2, 2}), "14 2 2");
        std::snprintf(text, sizeof text, "%.17g %.17g", 1.0, 0.1);
        add(103, RecordDouble, bytesOf<double>({1.0, 0.1}), text);
        // The length of 16 takes in the NUL behind the 15 characters, which is the final 00 of the
        // expected hex text.
        add(104, RecordBytes, std::string("C:\\data\\run.tlx", 16),
            "433a5c646174615c72756e2e746c7800");
        add(105, RecordBytes, "", "");
        add(-7, RecordInt32, bytesOf<int32_t>({-7}), "-7");
        add(RecordBlockEnd, RecordInt16, bytesOf<int16_t>({3, 0, 1}), "3 0 1");
    }

    // Builds the printed form as tag, type, byte count and values, for example "100 1 6: -1 -32768
    // 32767". This comes before the push, because moving the data away would lose its size.
    void add(int tag, int type, std::string data, const std::string& values) {
        lines.push_back(std::to_string(tag) + " " + std::to_string(type) + " " +
                        std::to_string(data.size()) + ": " + values);
        records.push_back({tag, type, std::move(data)});
    }

    void write(RecordFile_c& file) const {
        for (const Record& r : records)
            file.WriteRecord(r.tag, r.type, static_cast<int>(r.data.size()), r.data.data());
    }
};

// Unequal counts end the comparison at once, since the loop indexes both lists. That ends only
// this helper; the calling test goes on.
void expectSameRecords(const std::vector<Record>& got, const std::vector<Record>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(got[k].tag, want[k].tag) << "record " << k;
        EXPECT_EQ(got[k].type, want[k].type) << "record " << k;
        EXPECT_EQ(got[k].data, want[k].data) << "record " << k;
    }
}

TEST(RecordFile, IndependentReaderAgreesAndResavingGivesTheSameBytes) {
    quor_test::ScratchDir dir;
    const SampleFile sample;
    const std::string path = dir.file("scene.cfg");
    {
        TestRecordFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        sample.write(file);
        EXPECT_EQ(file.Close(), 1);
        EXPECT_FALSE(file.ErrorFlag());
        EXPECT_STREQ(file.StatusText(), "No Errors.");
    }

    // A separate Python program reads the file, so an error made alike in the C++ writer and
    // reader does not go unnoticed.
    const quor_test::CommandResult result = quor_test::runCommand(
        quor_test::python() + " " QUOR_SOURCE_DIR "/src/link/tests/record_check.py " + path);
    ASSERT_EQ(result.status, 0) << result.output;
    std::string expected;
    for (const std::string& line : sample.lines)
        expected += line + "\n";
    EXPECT_EQ(result.output, expected);

    const std::string copy = dir.file("copy.cfg");
    {
        // The copy is fed with the reader's own pointers and lengths, without a detour over the
        // sample. Both files go out of scope at the end of this block, which closes the copy and
        // puts it in place before its bytes are read.
        TestRecordFile in;
        ASSERT_EQ(in.OpenRead(path.c_str()), 1);
        EXPECT_EQ(in.Version(), 2);
        TestRecordFile out;
        ASSERT_EQ(out.OpenWrite(copy.c_str()), 1);
        std::vector<Record> loaded;
        int tag, type, length;
        const void* data;
        while (in.ReadRecord(&tag, &type, &length, &data) != RecordEndOfData) {
            loaded.push_back({tag, type, std::string(static_cast<const char*>(data), length)});
            out.WriteRecord(tag, type, length, data);
        }
        expectSameRecords(loaded, sample.records);
    }
    EXPECT_EQ(readFile(copy), readFile(path));
}

TEST(RecordFile, BigEndianLayoutAndBlockCounters) {
    quor_test::ScratchDir dir;
    // Two files are written with the same content, and only the second is examined: a counter
    // shared between files would give its first block 2 or more.
    for (const char* name : {"first.cfg", "second.cfg"}) {
        TestRecordFile file;
        ASSERT_EQ(file.OpenWrite(dir.file(name).c_str()), 1);
        // Every file counts its blocks from 1.
        EXPECT_EQ(file.WriteBlockStart(4, 2), 1);
        const double one = 1.0;
        file.WriteRecord(7, RecordDouble, 8, &one);
        file.WriteBlockEnd(4, 2, 1);
        EXPECT_EQ(file.WriteBlockStart(13, 0), 2);
    }
    const std::string bytes = readFile(dir.file("second.cfg"));
    // 42 for the header, 6 + 6 for each of the three block records and 6 + 8 for the double, 92 in
    // all.
    ASSERT_EQ(bytes.size(), 42u + 12 + 14 + 12 + 12);
    // In order: the block start's tag, type 1 for int16, a length of 6, then kind 4, id 2 and
    // counter 1. The length is passed to the string because a literal with NULs in it would
    // otherwise end at the first one.
    EXPECT_EQ(bytes.substr(42, 12),
              std::string("\x7E\xD3\x00\x01\x00\x06\x00\x04\x00\x02\x00\x01", 12));
    // Tag 7, type 4, length 8, and then 1.0 with its highest byte 3F first: the eight bytes are
    // reversed as one element.
    EXPECT_EQ(bytes.substr(54, 14),
              std::string("\x00\x07\x00\x04\x00\x08\x3F\xF0\x00\x00\x00\x00\x00\x00", 14));
    EXPECT_EQ(bytes.substr(68, 12),
              std::string("\x7E\xD4\x00\x01\x00\x06\x00\x04\x00\x02\x00\x01", 12));
    // The second block start of the same file: kind 13, id 0 and counter 2. Its block is left
    // open, which does not keep the file from being written when it is destroyed.
    EXPECT_EQ(bytes.substr(80, 12),
              std::string("\x7E\xD3\x00\x01\x00\x06\x00\x0D\x00\x00\x00\x02", 12));
}

TEST(RecordFile, VersionOneFilesAreReadInLittleEndianOrder) {
    quor_test::ScratchDir dir;
    const SampleFile sample;
    std::string bytes = header("{1.0}");
    // Heads and data are appended as the machine holds them. On a little-endian machine that is
    // the order of a version 1 file, so the reader has to deliver them without swapping.
    for (const Record& r : sample.records) {
        bytes += bytesOf<int16_t>({static_cast<int16_t>(r.tag), static_cast<int16_t>(r.type)});
        bytes += bytesOf<uint16_t>({static_cast<uint16_t>(r.data.size())});
        bytes += r.data;
    }
    const std::string oldPath = dir.file("old.cfg");
    writeFile(oldPath, bytes);

    TestRecordFile in;
    ASSERT_EQ(in.OpenRead(oldPath.c_str()), 1);
    EXPECT_EQ(in.Version(), 1);
    expectSameRecords(readAll(in), sample.records);
}

std::string sampleBytes() {
    std::string bytes = header("{1.1}");
    // tag 1, type 2, length 4, int32 5
    bytes += std::string("\x00\x01\x00\x02\x00\x04\x00\x00\x00\x05", 10);
    return bytes;
}

TEST(RecordFile, EndOfDataCases) {
    struct Case {
        const char* name;
        std::string bytes;
        int delivered; // records before the end of data
    };
    // A record counts only if its head and its announced length fit in what is left. One case
    // announces 1000 bytes (03 E8) and holds 3, so only the record before it is delivered. A
    // record of no data needs its six head bytes and nothing behind them; with five of them it is
    // cut.
    const Case cases[] = {
        {"header only", header("{1.1}"), 0},
        {"record ends at the end of the file", sampleBytes(), 1},
        // The writer writes a record of no data like any other, so one that
        // ends the file is read back.
        {"zero-length record as the last bytes",
         sampleBytes() + std::string("\x00\x02\x00\x05\x00\x00", 6), 2},
        {"zero-length record alone after the header",
         header("{1.1}") + std::string("\x00\x02\x00\x05\x00\x00", 6), 1},
        {"zero-length record cut in its length field",
         sampleBytes() + std::string("\x00\x02\x00\x05\x00", 5), 1},
        {"zero-length record before another",
         header("{1.1}") + std::string("\x00\x02\x00\x05\x00\x00", 6) + sampleBytes().substr(42),
         2},
        {"record longer than its file",
         sampleBytes() + std::string("\x00\x03\x00\x05\x03\xE8"
                                     "abc",
                                     9),
         1},
        {"length field cut off", sampleBytes() + std::string("\x00\x03\x00\x05\x03", 5), 1},
        {"one byte after the last record", sampleBytes() + std::string("\x00", 1), 1},
    };
    quor_test::ScratchDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file("case.cfg");
        writeFile(path, c.bytes);
        TestRecordFile file;
        ASSERT_EQ(file.OpenRead(path.c_str()), 1) << c.name;
        EXPECT_EQ(static_cast<int>(readAll(file).size()), c.delivered) << c.name;
        // Once exhausted, reading stays at the end.
        int tag, type, length;
        const void* data;
        // At the end the outputs are set too: the tag repeats the result and the data pointer is
        // null. The error flag stays down even for a cut record, so a loader that must know of a
        // cut has to ask FindDataEnd.
        EXPECT_EQ(file.ReadRecord(&tag, &type, &length, &data), RecordEndOfData) << c.name;
        EXPECT_EQ(tag, RecordEndOfData);
        EXPECT_EQ(data, nullptr);
        EXPECT_FALSE(file.ErrorFlag()) << c.name;
    }
}

TEST(RecordFile, LastRecordWithoutDataIsReadBack) {
    quor_test::ScratchDir dir;
    const std::string path = dir.file("empty-last.cfg");
    const std::vector<Record> written = {
        {RecordBlockStart, RecordInt16, bytesOf<int16_t>({4, 0, 1})},
        {200, RecordBytes, ""},
        {201, RecordInt32, ""},
    };
    // The two versions come about differently: the writer makes the 1.1 file, while the 1.0 file
    // is built from bytes. There C8 00 is tag 200 and C9 00 is tag 201, each with a length of 0.
    for (const char* version : {"{1.1}", "{1.0}"}) {
        SCOPED_TRACE(version);
        if (std::string(version) == "{1.1}") {
            TestRecordFile file;
            ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
            for (const Record& r : written)
                ASSERT_EQ(
                    file.WriteRecord(r.tag, r.type, static_cast<int>(r.data.size()), r.data.data()),
                    1);
        } else {
            // The same records in the writing machine's order.
            writeFile(path, header("{1.0}") + std::string("\xD3\x7E\x01\x00\x06\x00", 6) +
                                bytesOf<int16_t>({4, 0, 1}) +
                                std::string("\xC8\x00\x05\x00\x00\x00"
                                            "\xC9\x00\x02\x00\x00\x00",
                                            12));
        }
        TestRecordFile in;
        ASSERT_EQ(in.OpenRead(path.c_str()), 1);
        expectSameRecords(readAll(in), written);
    }
}

TEST(RecordFile, TruncatedFilesGiveTheRecordsTheyHoldAndNoMore) {
    quor_test::ScratchDir dir;
    const SampleFile sample;
    const std::string path = dir.file("full.cfg");
    {
        TestRecordFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        sample.write(file);
    }
    const std::string bytes = readFile(path);
    // The end offset of each record in the full file.
    std::vector<size_t> ends;
    // Each record adds its head of 6 and its data to the running offset. The first one, a block
    // start with 6 bytes of data, ends at 42 + 12 = 54.
    size_t at = 42;
    for (const Record& r : sample.records)
        ends.push_back(at += 6 + r.data.size());

    const std::string cutPath = dir.file("cut.cfg");
    // Tries every shorter length, down to the empty file. Below 42 bytes the header is not whole
    // and opening fails; from 42 on it succeeds, even with no record behind the header.
    for (size_t size = 0; size < bytes.size(); ++size) {
        writeFile(cutPath, bytes.substr(0, size));
        testing::internal::CaptureStderr();
        {
            TestRecordFile file;
            const int opened = file.OpenRead(cutPath.c_str());
            EXPECT_EQ(opened, size >= 42 ? 1 : 0) << size;
            size_t whole = 0;
            // Counts the records that end at or before the cut. The first two end at 54 and 66, so
            // a cut at 60 must give one record, and a cut at 66 two.
            while (whole < ends.size() && ends[whole] <= size)
                ++whole;
            std::vector<Record> got = readAll(file);
            std::vector<Record> want(sample.records.begin(),
                                     sample.records.begin() + (opened ? whole : 0));
            expectSameRecords(got, want);
        }
        // Taken after the file is destroyed, so that a message repeated by the destructor would be
        // part of the text and fail the comparison.
        const std::string printed = testing::internal::GetCapturedStderr();
        if (size < 42) {
            // Printed once, as a line of its own, at the failure.
            const std::string text = "File '" + std::filesystem::absolute(cutPath).string() +
                                     "' is not of the correct type\n";
            EXPECT_EQ(printed, text) << size;
        }
    }
}

// Cut at every length, the sample file (one top-level block with a block inside) ends inside a
// block or a record wherever the cut is not at its start or its end; two blocks cut exactly
// between them read as one whole block. In either byte order, and without moving the reader.
TEST(RecordFile, TheEndOfTheDataTellsACutInsideABlockOrARecord) {
    quor_test::ScratchDir dir;
    const SampleFile sample;
    for (const char* version : {"{1.1}", "{1.0}"}) {
        SCOPED_TRACE(version);
        const std::string full = dir.file("full.cfg");
        {
            TestRecordFile file;
            ASSERT_EQ(file.OpenWrite(full.c_str()), 1);
            sample.write(file);
            // A second top-level block without records, 24 bytes of start and end. It gives the
            // cuts a place between two whole blocks, where the file must not count as cut.
            const int counter = file.WriteBlockStart(8, 0);
            file.WriteBlockEnd(8, 0, counter);
        }
        std::string bytes = readFile(full);
        if (std::string(version) == "{1.0}") {
            // The same records in the little-endian order of a version-1 file.
            bytes = header(version);
            for (const Record& r : sample.records) {
                const int16_t head[3] = {static_cast<int16_t>(r.tag), static_cast<int16_t>(r.type),
                                         static_cast<int16_t>(r.data.size())};
                bytes.append(reinterpret_cast<const char*>(head), sizeof head).append(r.data);
            }
            for (int tag : {RecordBlockStart, RecordBlockEnd})
                bytes += bytesOf<int16_t>({static_cast<int16_t>(tag), RecordInt16, 6, 8, 0, 12});
        }
        // Where each record of the first block begins; the second block follows it.
        std::vector<size_t> starts;
        size_t at = 42;
        // The exchange stores the record's start and moves the offset past the record in one step,
        // so that when the loop ends the offset is where the second block begins.
        for (const Record& r : sample.records)
            starts.push_back(std::exchange(at, at + 6 + r.data.size()));
        const size_t between = at;
        ASSERT_EQ(bytes.size(), between + 24);

        const std::string cutPath = dir.file("cut.cfg");
        for (size_t size = 42; size <= bytes.size(); ++size) {
            SCOPED_TRACE(size);
            writeFile(cutPath, bytes.substr(0, size));
            TestRecordFile file;
            ASSERT_EQ(file.OpenRead(cutPath.c_str()), 1);
            const RecordFile_c::DataEnd end = file.FindDataEnd();
            EXPECT_EQ(end.fileSize, size);
            // Three lengths leave nothing open: the header alone, the first block alone, and both
            // blocks.
            const bool whole = size == 42 || size == between || size == bytes.size();
            EXPECT_EQ(end.CutShort(), !whole);
            // The outermost block open at the cut is the first block, or the second, once its
            // start is whole.
            size_t open = RecordFile_c::NoPosition;
            // A block counts as open only once its 12-byte start record is whole. With a cut at 50
            // no block is open and the record at 42 is broken; at 60 the block at 42 is open and
            // the record at 54 broken; at 54 the block is open and no record is broken.
            if (size >= 42 + 12 && size < between)
                open = 42;
            else if (size >= between + 12 && size < bytes.size())
                open = between;
            EXPECT_EQ(end.openBlock, open);
            // A cut that is not at a record's end breaks the record it falls in.
            size_t broken = RecordFile_c::NoPosition;
            if (size > between && size < between + 12)
                broken = between;
            else if (size > between + 12 && size < bytes.size())
                broken = between + 12;
            // A cut exactly at a record's start or end breaks nothing, hence both comparisons are
            // strict. The last record of the first block has no successor in the list, so its end
            // is the start of the second block.
            for (size_t k = 0; k < starts.size(); ++k)
                if (size > starts[k] && size < (k + 1 < starts.size() ? starts[k + 1] : between))
                    broken = starts[k];
            EXPECT_EQ(end.brokenRecord, broken);
            // The reader is where it was.
            EXPECT_EQ(file.ReadPosition(), size > 42 ? 42u : RecordFile_c::NoPosition);
        }
    }
}

// The walk ends, as the loaders' does, at a block end with no block open: what follows it is
// never read, so it cannot make the file cut.
TEST(RecordFile, TheEndOfTheDataStopsAtABlockEndAtTheTopLevel) {
    quor_test::ScratchDir dir;
    const std::string path = dir.file("ended.cfg");
    std::string bytes = header("{1.1}");
    // Packs each value as two bytes with the high one first, the order of a version 2 file. Only
    // the low 16 bits of a value are kept.
    const auto bigEndian = [](std::initializer_list<int> values) {
        std::string out;
        for (int v : values)
            out += {static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v & 0xFF)};
        return out;
    };
    // The first record is a block end with nothing open. The two after it would each make the file
    // count as cut if the walk reached them: a block that is never closed, and a record that
    // announces 400 bytes and has none.
    bytes += bigEndian({RecordBlockEnd, RecordInt16, 6, 3, 0, 1});
    bytes += bigEndian({RecordBlockStart, RecordInt16, 6, 3, 0, 2});
    bytes += bigEndian({100, RecordInt32, 400});
    writeFile(path, bytes);
    TestRecordFile file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    EXPECT_FALSE(file.FindDataEnd().CutShort());
}

TEST(RecordFile, GarbageAfterTheHeaderIsReadWithinTheFile) {
    // Random bytes, biased towards block records and small lengths so that
    // the loaders' paths are taken often; the buffer holds exactly the file,
    // so any read past its end is caught.
    quor_test::ScratchDir dir;
    const std::string path = dir.file("garbage.cfg");
    // The fixed seed gives the same 300 files on each run, so a failing round, whose number is
    // printed, can be repeated.
    std::mt19937 random(99);
    for (int round = 0; round < 300; ++round) {
        std::string bytes = header(round % 2 ? "{1.1}" : "{1.0}");
        const int size = static_cast<int>(random() % 200);
        for (int k = 0; k < size; ++k) {
            const unsigned r = random() % 8;
            bytes += static_cast<char>(r == 0 ? 0x7E : r < 4 ? 0 : random() % 16);
        }
        writeFile(path, bytes);
        TestRecordFile file;
        ASSERT_EQ(file.OpenRead(path.c_str()), 1);
        size_t total = 42;
        int tag, type, length;
        const void* data;
        while (file.ReadRecord(&tag, &type, &length, &data) != RecordEndOfData) {
            // Adds up the head and the announced length of each record delivered. The sum may
            // reach the size of the file but not pass it, whatever length the random bytes
            // announce. Bytes passed over by SkipToBlockEnd are not added, which can only make the
            // sum smaller.
            total += 6 + static_cast<size_t>(length);
            ASSERT_LE(total, bytes.size()) << round;
            if (tag == RecordBlockStart && random() % 2)
                file.SkipToBlockEnd(1, 2, 3);
        }
    }
}

TEST(RecordFile, SkipToBlockEndFindsTheMatchingEnd) {
    quor_test::ScratchDir dir;
    const std::string path = dir.file("blocks.cfg");
    {
        TestRecordFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        // Both blocks have kind 4 and id 1, so only the counter tells the inner end from the outer
        // one. Stopping at the first end of the right kind and id would leave the reader inside
        // the outer block.
        const int outer = file.WriteBlockStart(4, 1);
        const int inner = file.WriteBlockStart(4, 1);
        const int32_t value = 11;
        file.WriteRecord(200, RecordInt32, 4, &value);
        file.WriteBlockEnd(4, 1, inner);
        // An end record with the right kind and id but of another type.
        const int32_t lookalike[3] = {4, 1, outer};
        file.WriteRecord(RecordBlockEnd, RecordInt32, 12, lookalike);
        file.WriteBlockEnd(4, 1, outer);
        file.WriteRecord(201, RecordInt32, 4, &value);
    }
    TestRecordFile file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    int tag, type, length;
    const void* data;
    ASSERT_EQ(file.ReadRecord(&tag, &type, &length, &data), RecordBlockStart);
    int16_t start[3];
    // Takes the three values out of the start record just read; they are what the matching end has
    // to repeat. The skip starts behind that record.
    ASSERT_EQ(RecordTake(type, length, data, RecordInt16, start, 3), 1);
    file.SkipToBlockEnd(start[0], start[1], start[2]);
    // Record 201 comes right after the outer end, so reading it shows that the skip passed the
    // inner end and the lookalike and took the matching end itself.
    EXPECT_EQ(file.ReadRecord(&tag, &type, &length, &data), 201);

    // Without a matching end the rest of the data is passed over.
    TestRecordFile again;
    ASSERT_EQ(again.OpenRead(path.c_str()), 1);
    // The counter 99 occurs in no block, so the search runs to the end and leaves the reader
    // there. A loader that passes wrong values loses the rest of the file and gets no second try.
    again.SkipToBlockEnd(4, 1, 99);
    EXPECT_EQ(again.ReadRecord(&tag, &type, &length, &data), RecordEndOfData);
}

TEST(RecordFile, ReadPositionCanBeSetBack) {
    quor_test::ScratchDir dir;
    const std::string path = dir.file("position.cfg");
    // Two records of 10 bytes behind the header, so the data end at 62.
    writeFile(path, sampleBytes() + sampleBytes().substr(42));
    TestRecordFile file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    const size_t start = file.ReadPosition();
    EXPECT_EQ(start, 42u);
    int tag, type, length;
    const void* data;
    file.ReadRecord(&tag, &type, &length, &data);
    file.ReadRecord(&tag, &type, &length, &data);
    // Once the data are used up there is no position to report. A caller that means to come back
    // must ask for the position before reading on, as start does here.
    EXPECT_EQ(file.ReadPosition(), RecordFile_c::NoPosition);
    file.SetReadPosition(start);
    EXPECT_EQ(readAll(file).size(), 2u);
    // A position beyond the file is not an error; the next read just meets the end of the data.
    file.SetReadPosition(10000);
    EXPECT_EQ(file.ReadRecord(&tag, &type, &length, &data), RecordEndOfData);
}

// A refusal differs from the end of the data in that setting the cursor back does not undo it. It
// lasts until the file is opened again.
TEST(RecordFile, ARefusedFileReadsNoMoreWhereverItsCursorIsSet) {
    quor_test::ScratchDir dir;
    const std::string path = dir.file("refused.cfg");
    writeFile(path, sampleBytes());
    TestRecordFile file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    const size_t start = file.ReadPosition();
    int tag, type, length;
    const void* data;
    ASSERT_NE(file.ReadRecord(&tag, &type, &length, &data), RecordEndOfData);
    EXPECT_TRUE(file.Refusal().empty());
    file.Refuse("the field x of the test block is nan, where it takes a finite number.");
    // The first reason stays. Later ones are often mere results of the first, and the user should
    // be told the cause.
    file.Refuse("a later reason");
    EXPECT_EQ(file.Refusal(),
              "the field x of the test block is nan, where it takes a finite number.");
    // A loader that sets the cursor back, or skips to a block's end, reads nothing more.
    file.SetReadPosition(start);
    EXPECT_EQ(file.ReadRecord(&tag, &type, &length, &data), RecordEndOfData);
    file.SkipToBlockEnd(3, 0, 1);
    EXPECT_EQ(file.ReadPosition(), RecordFile_c::NoPosition);
    // The next opening reads the file afresh.
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    EXPECT_TRUE(file.Refusal().empty());
    EXPECT_NE(file.ReadRecord(&tag, &type, &length, &data), RecordEndOfData);
}

// What a loader's walk over one block met: the tags delivered, and what ended it.
struct Walk {
    std::vector<int> tags;
    // Zero until a walk has ended, the same value that BlockRecords reports for a walk that was
    // left early.
    int end = 0;
};

// Walks the block whose start was just read as a loader does: a nested block is passed over
// through SkipToBlockEnd, any other record (a code it does not know among them) only noted.
Walk walkBlock(RecordFile_c& file) {
    // Records are read from the file as the loop advances, so the skip inside the loop moves the
    // same cursor and the next turn starts behind the nested block. Of a nested block only the
    // start's tag is noted. If that start record does not hold three int16 values it is not
    // skipped, and its contents are then walked like the outer block's own records.
    Walk walk;
    BlockRecords records(file);
    for (const auto& [tag, type, length, data] : records) {
        walk.tags.push_back(tag);
        int16_t start[3];
        if (tag == RecordBlockStart && RecordTake(type, length, data, RecordInt16, start, 3))
            file.SkipToBlockEnd(start[0], start[1], start[2]);
    }
    // Asked after the loop, because what ended the walk is known only then: the block's own end or
    // the end of the data.
    walk.end = records.End();
    return walk;
}

// Reads the next record, which is to be a block start.
void readBlockStart(RecordFile_c& file) {
    // BlockRecords expects the start to be read already, so this has to come before each walk. On
    // a mismatch the assertion leaves only this helper.
    int tag, type, length;
    const void* data;
    ASSERT_EQ(file.ReadRecord(&tag, &type, &length, &data), RecordBlockStart);
}

TEST(RecordFile, ABlocksRecordsAreWalkedToItsEnd) {
    quor_test::ScratchDir dir;
    const std::string path = dir.file("walks.cfg");
    const int32_t value = 7;
    {
        TestRecordFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        // A block with no records.
        int counter = file.WriteBlockStart(9, 0);
        file.WriteBlockEnd(9, 0, counter);
        // A block with a code no loader knows and a nested block among its records.
        counter = file.WriteBlockStart(4, 1);
        file.WriteRecord(100, RecordInt32, 4, &value);
        file.WriteRecord(7777, RecordBytes, 3, "ab");
        const int inner = file.WriteBlockStart(6, 0);
        file.WriteRecord(600, RecordInt32, 4, &value);
        file.WriteBlockEnd(6, 0, inner);
        file.WriteRecord(101, RecordInt32, 4, &value);
        file.WriteBlockEnd(4, 1, counter);
        file.WriteRecord(200, RecordInt32, 4, &value);
    }
    TestRecordFile file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    readBlockStart(file);
    Walk walk = walkBlock(file);
    EXPECT_TRUE(walk.tags.empty());
    EXPECT_EQ(walk.end, RecordBlockEnd);

    readBlockStart(file);
    walk = walkBlock(file);
    // The nested block shows up only as its start tag; record 600 inside it is missing because the
    // walk skipped to its end. The unknown code 7777 is delivered like any other.
    EXPECT_EQ(walk.tags, (std::vector<int>{100, 7777, RecordBlockStart, 101}));
    EXPECT_EQ(walk.end, RecordBlockEnd);
    // The walk took the block's end and nothing after it.
    int tag, type, length;
    const void* data;
    EXPECT_EQ(file.ReadRecord(&tag, &type, &length, &data), 200);

    // A loader that leaves the walk early ends it where it left.
    file.SetReadPosition(42);
    // The two reads pass the start and the end of the empty first block, so that the next record
    // is the start of the second block.
    file.ReadRecord(&tag, &type, &length, &data);
    file.ReadRecord(&tag, &type, &length, &data);
    readBlockStart(file);
    BlockRecords left(file);
    for (const auto& record : left) {
        EXPECT_EQ(record.tag, 100);
        break;
    }
    // With the break neither the block's end nor the end of the data was met. The next read gives
    // 7777, the record right after 100, so the walk does not read ahead of what it has delivered.
    EXPECT_EQ(left.End(), 0);
    EXPECT_EQ(file.ReadRecord(&tag, &type, &length, &data), 7777);
}

// A block the data end in delivers the records it holds and ends as the data do, so that the
// file's reader tells it was cut short; a refused file ends the walk at once.
TEST(RecordFile, AWalkOverABlockCutShortOrRefusedEndsAtTheEndOfTheData) {
    quor_test::ScratchDir dir;
    const std::string path = dir.file("whole.cfg");
    const int32_t value = 7;
    {
        TestRecordFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        const int counter = file.WriteBlockStart(4, 1);
        file.WriteRecord(100, RecordInt32, 4, &value);
        file.WriteRecord(101, RecordInt32, 4, &value);
        file.WriteBlockEnd(4, 1, counter);
    }
    const std::string bytes = readFile(path);
    const std::string cutPath = dir.file("cut.cfg");
    // Cut after the first record, inside the second one, and before the block's end.
    const size_t afterFirst = 42 + 12 + 10;
    for (const size_t size : {afterFirst, afterFirst + 7, afterFirst + 10}) {
        SCOPED_TRACE(size);
        writeFile(cutPath, bytes.substr(0, size));
        TestRecordFile file;
        ASSERT_EQ(file.OpenRead(cutPath.c_str()), 1);
        readBlockStart(file);
        const Walk walk = walkBlock(file);
        EXPECT_EQ(walk.tags,
                  size == afterFirst + 10 ? (std::vector<int>{100, 101}) : std::vector<int>{100});
        EXPECT_EQ(walk.end, RecordEndOfData);
        // The walk has used up the data, so the cursor goes back to the first record before the
        // file is asked where it ends.
        file.SetReadPosition(42);
        EXPECT_TRUE(file.FindDataEnd().CutShort());
    }

    TestRecordFile file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    readBlockStart(file);
    BlockRecords records(file);
    std::vector<int> tags;
    // The file is refused while record 100 is being handled. Record 101 is whole and still ahead,
    // but it must not be delivered any more.
    for (const auto& record : records) {
        tags.push_back(record.tag);
        file.Refuse("the field x of the test block is nan, where it takes a finite number.");
    }
    EXPECT_EQ(tags, std::vector<int>{100});
    EXPECT_EQ(records.End(), RecordEndOfData);
}

TEST(RecordFile, OpenFailuresLeaveAnEmptyUsableFile) {
    quor_test::ScratchDir dir;
    const std::string missing = dir.file("missing.cfg");
    testing::internal::CaptureStderr();
    {
        // After a failed opening the object can still be used: reading gives the end of the data
        // at once, and the folder and file name are kept for messages.
        TestRecordFile file;
        EXPECT_EQ(file.OpenRead(missing.c_str()), 0);
        EXPECT_TRUE(file.ErrorFlag());
        EXPECT_EQ(std::string(file.StatusText()),
                  "Unable to open file " + missing + ". Reason: No such file or directory");
        int tag, type, length;
        const void* data;
        EXPECT_EQ(file.ReadRecord(&tag, &type, &length, &data), RecordEndOfData);
        EXPECT_EQ(std::string(file.Directory()), dir.path().string());
        EXPECT_EQ(std::string(file.FileName()), "missing.cfg");
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("No such file"), std::string::npos);

    const std::string noFolder = dir.file("none/new.cfg");
    testing::internal::CaptureStderr();
    {
        // The target's folder does not exist and is not created. Writes to the unopened file are
        // harmless and tell so by -1 for a block and 0 for a record, and the reason from the
        // opening is still there after the close.
        TestRecordFile file;
        EXPECT_EQ(file.OpenWrite(noFolder.c_str()), 0);
        EXPECT_EQ(file.WriteBlockStart(1, 0), -1);
        EXPECT_EQ(file.WriteRecord(1, RecordInt16, 0, nullptr), 0);
        // Nothing was written: the close says so.
        EXPECT_EQ(file.Close(), 0);
        EXPECT_EQ(file.WriteFailure(), "No such file or directory");
        EXPECT_EQ(std::string(file.StatusText()),
                  "Unable to open file " + noFolder + ". Reason: No such file or directory");
    }
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(std::filesystem::exists(noFolder));

    testing::internal::CaptureStderr();
    {
        TestRecordFile file;
        // Opening a folder for reading can succeed in the system's own calls, so it needs a check
        // of its own here.
        EXPECT_EQ(file.OpenRead(dir.path().string().c_str()), 0);
        EXPECT_TRUE(file.ErrorFlag());
    }
    testing::internal::GetCapturedStderr();
}

TEST(RecordFile, AFailureIsToldOnceAndNothingElseIs) {
    quor_test::ScratchDir dir;
    const std::string missing = dir.file("missing.cfg");
    testing::internal::CaptureStderr();
    {
        TestRecordFile file;
        EXPECT_EQ(file.OpenRead(missing.c_str()), 0);
    }
    // The whole output is compared and not searched, so a second copy of the message or a line
    // from the destructor would fail.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to open file " + missing + ". Reason: No such file or directory\n");

    // A loader that marks a record it could not use tells why itself: the
    // file says nothing when it goes, and never that all went well.
    const std::string good = dir.file("good.cfg");
    {
        TestRecordFile file;
        ASSERT_EQ(file.OpenWrite(good.c_str()), 1);
        file.WriteRecord(1, RecordInt32, 4, "\0\0\0\1");
        ASSERT_EQ(file.Close(), 1);
    }
    testing::internal::CaptureStderr();
    {
        TestRecordFile file;
        ASSERT_EQ(file.OpenRead(good.c_str()), 1);
        // The flag is raised without a text. The destructor must print nothing then, because the
        // loader that raised it reports the reason.
        file.SetErrorFlag();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(RecordFile, FullDiskIsReported) {
    testing::internal::CaptureStderr();
    {
        // Small enough to stay in the stream's buffer until the close.
        TestRecordFile file;
        // On Linux this device opens normally and refuses each write for lack of space, so the
        // failure comes after the opening has succeeded.
        ASSERT_EQ(file.OpenWrite("/dev/full"), 1);
        file.WriteBlockStart(1, 0);
        EXPECT_EQ(file.Close(), 0);
        EXPECT_STREQ(file.StatusText(),
                     "Could not write to file /dev/full. Reason: No space left on device");
    }
    {
        TestRecordFile file;
        ASSERT_EQ(file.OpenWrite("/dev/full"), 1);
        // The length fits the 16-bit field, which ends at 65535. Ten such records are far more
        // than a usual stream buffer, so a write has to fail before the close; the loop stops at
        // the first that does.
        std::vector<char> text(60000, 'x');
        int failedAt = -1;
        for (int k = 0; k < 10 && failedAt < 0; ++k)
            if (!file.WriteRecord(1, RecordBytes, static_cast<int>(text.size()), text.data()))
                failedAt = k;
        EXPECT_GE(failedAt, 0);
        EXPECT_TRUE(file.ErrorFlag());
        // The stream is given up: later writes do nothing.
        EXPECT_EQ(file.WriteBlockStart(1, 0), -1);
    }
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("No space left on device"), std::string::npos);
}

// The names in a folder other than the ones given: a writer leaves nothing behind.
std::vector<std::string> strayEntries(const std::filesystem::path& folder,
                                      const std::vector<std::string>& known) {
    // Compares file names only. A writer's temporary file would turn up in the result, whatever
    // its name, without the test having to know how it is named.
    std::vector<std::string> stray;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end())
            stray.push_back(name);
    }
    return stray;
}

// A save over an older file in a full or a read-only folder: the older file stays whole, the
// partial one goes, and the file says why.
TEST(RecordFile, AFailedSaveLeavesTheOlderFileWhole) {
    // One row for each way to spoil the file system. The full one still lets the file be opened
    // and fails later, while the read-only one fails at the opening; the wanted status texts
    // differ accordingly, with %s standing for the path.
    struct Case {
        const char* name;
        void (*spoil)(quor_test::SmallFileSystem&);
        int opened;
        const char* reason;
        const char* status;
    };
    const Case cases[] = {
        {"full", [](quor_test::SmallFileSystem& fs) { fs.Fill(); }, 1, "No space left on device",
         "Could not write to file %s. Reason: No space left on device"},
        {"read-only", [](quor_test::SmallFileSystem& fs) { fs.MakeReadOnly(); }, 0,
         "Read-only file system", "Unable to open file %s. Reason: Read-only file system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quor_test::SmallFileSystem small;
        if (!small.Mounted())
            GTEST_SKIP() << "a small file system cannot be mounted here";
        const std::string path = small.file("scene.cfg");
        // The older file: larger than a stream's buffer, so a partial write would show.
        std::string older = header("{1.1}");
        // Thirty records with a head of 6 and 1000 bytes (03 E8) each, 30222 bytes with the
        // header. The letter changes from record to record, so a piece written over or moved would
        // be noticed.
        for (int k = 0; k < 30; ++k)
            older += std::string("\x00\x07\x00\x05\x03\xE8", 6) + std::string(1000, 'a' + k % 26);
        writeFile(path, older);
        // Spoiled only after the older file is in place, since neither file system would take it
        // afterwards.
        c.spoil(small);

        testing::internal::CaptureStderr();
        TestRecordFile file;
        EXPECT_EQ(file.OpenWrite(path.c_str()), c.opened);
        const std::string text(1000, 'n');
        // About 40 kB in all, enough to outgrow a usual stream buffer. The results are not looked
        // at: a saver may write on after a failure, and the close must still report it.
        for (int k = 0; k < 40; ++k)
            file.WriteRecord(7, RecordBytes, static_cast<int>(text.size()), text.data());
        EXPECT_EQ(file.Close(), 0);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(file.WriteFailure(), c.reason);
        char status[600];
        std::snprintf(status, sizeof status, c.status, path.c_str());
        EXPECT_STREQ(file.StatusText(), status);
        EXPECT_NE(printed.find(status), std::string::npos) << printed;
        // Compared inside EXPECT_TRUE so that a failure prints the short message and not two texts
        // of 30 kB.
        EXPECT_TRUE(readFile(path) == older) << "the older file was changed";
        EXPECT_EQ(strayEntries(small.path(), {"scene.cfg", "filler"}), std::vector<std::string>{});
        // The read-only state is lifted before the small file system goes out of scope.
        small.MakeWritable();
    }
}

// While a save is under way the target still holds its old content, and only a successful close
// replaces it. A program that ends in the middle of a save thus leaves the last whole file.
TEST(RecordFile, ASaveTakesTheTargetsPlaceOnlyWhenClosed) {
    quor_test::ScratchDir dir;
    const std::string path = dir.file("scene.cfg");
    writeFile(path, "older");
    const SampleFile sample;
    {
        TestRecordFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        sample.write(file);
        EXPECT_EQ(readFile(path), "older");
        ASSERT_EQ(file.Close(), 1);
        EXPECT_EQ(file.WriteFailure(), "");
    }
    TestRecordFile in;
    ASSERT_EQ(in.OpenRead(path.c_str()), 1);
    expectSameRecords(readAll(in), sample.records);
    EXPECT_EQ(strayEntries(dir.path(), {"scene.cfg"}), std::vector<std::string>{});

    // A file destroyed while written is closed, as before; one whose writing an exception cut
    // short, or that was abandoned, leaves the target as it was.
    const std::string closedByEnd = dir.file("closed.cfg");
    {
        TestRecordFile file;
        ASSERT_EQ(file.OpenWrite(closedByEnd.c_str()), 1);
        sample.write(file);
    }
    // The same sample was written to both files, so equal sizes show that the destructor finished
    // the save.
    EXPECT_EQ(readFile(closedByEnd).size(), readFile(path).size());
    try {
        // The file is destroyed while the exception passes, and its destructor must treat this
        // differently from a normal end of scope: a save broken off halfway must not take the
        // place of the good file.
        TestRecordFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        file.WriteBlockStart(3, 0);
        throw std::runtime_error("cut short");
    } catch (const std::runtime_error&) {
    }
    {
        TestRecordFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        file.WriteBlockStart(3, 0);
        // Gives up the save by hand. Later writes fail with -1, and neither the target nor the
        // folder shows a trace of it.
        file.Abandon();
        EXPECT_EQ(file.WriteBlockStart(3, 0), -1);
    }
    // The file still holds the records of the first save, although two more were begun on the same
    // path since.
    TestRecordFile again;
    ASSERT_EQ(again.OpenRead(path.c_str()), 1);
    expectSameRecords(readAll(again), sample.records);
    EXPECT_EQ(strayEntries(dir.path(), {"scene.cfg", "closed.cfg"}), std::vector<std::string>{});
}

TEST(RecordFile, ASaveThroughASymbolicLinkReplacesWhatItPointsAt) {
    quor_test::ScratchDir dir;
    std::filesystem::create_directory(dir.path() / "kept");
    const std::string real = dir.file("kept/scene.cfg");
    writeFile(real, "older");
    const std::string link = dir.file("scene.cfg");
    // The link's target is relative to the folder of the link, so the writer has to resolve it
    // from there and not from the current folder. Replacing the path as given would turn the link
    // into a plain file and leave the real one old.
    std::filesystem::create_symlink("kept/scene.cfg", link);
    {
        TestRecordFile file;
        ASSERT_EQ(file.OpenWrite(link.c_str()), 1);
        file.WriteBlockStart(3, 0);
        ASSERT_EQ(file.Close(), 1);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(real).size(), 42u + 12u);
    EXPECT_EQ(strayEntries(dir.path() / "kept", {"scene.cfg"}), std::vector<std::string>{});
}

TEST(RecordFile, RecordsThatCannotBeStoredAreRefused) {
    quor_test::ScratchDir dir;
    const std::string path = dir.file("refused.cfg");
    const char data[8] = {};
    testing::internal::CaptureStderr();
    {
        TestRecordFile file;
        ASSERT_EQ(file.OpenWrite(path.c_str()), 1);
        // Four reasons to refuse a record: a negative length, one above the 65535 that the length
        // field can hold, an unknown type, and no data where 4 bytes are announced. A null pointer
        // or empty data with a length of 0 is another matter and not tested here.
        EXPECT_EQ(file.WriteRecord(1, RecordBytes, -1, data), 0);
        EXPECT_EQ(file.WriteRecord(2, RecordBytes, 70000, data), 0);
        EXPECT_EQ(file.WriteRecord(3, 9, 4, data), 0);
        EXPECT_EQ(file.WriteRecord(4, RecordInt32, 4, nullptr), 0);
        EXPECT_TRUE(file.ErrorFlag());
        // The file goes on with the records that can be stored.
        EXPECT_EQ(file.WriteRecord(5, RecordInt32, 4, data), 1);
    }
    testing::internal::GetCapturedStderr();
    TestRecordFile in;
    ASSERT_EQ(in.OpenRead(path.c_str()), 1);
    const std::vector<Record> records = readAll(in);
    // The flag raised by the refusals does not stop the save: the file is put in place when
    // destroyed, with the one good record and no trace of the others.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].tag, 5);
}

TEST(RecordFile, RecordsWithPartElementsKeepTheirLength) {
    // A damaged file: an int16 record of 3 bytes.  All 3 bytes are delivered,
    // the whole element reversed and the odd byte as stored.
    quor_test::ScratchDir dir;
    const std::string path = dir.file("odd.cfg");
    writeFile(path, header("{1.1}") + std::string("\x00\x01\x00\x01\x00\x03\x12\x34\x56", 9));
    TestRecordFile file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    const std::vector<Record> records = readAll(file);
    ASSERT_EQ(records.size(), 1u);
    // 12 34 is swapped to 34 12 as one int16, and the 56 behind it has no partner and stays as it
    // is.
    EXPECT_EQ(records[0].data, std::string("\x34\x12\x56", 3));
    int16_t values[2];
    // Two int16 values need 4 bytes and the record has 3, so nothing is taken, not even the one
    // whole value.
    EXPECT_EQ(RecordTake(records[0].type, 3, records[0].data.data(), RecordInt16, values, 2), 0);
}

TEST(RecordFile, LoaderHelpersTakeOnlyWhatARecordHolds) {
    const int32_t ints[2] = {7, 8};
    int32_t out[2] = {-1, -1};
    EXPECT_EQ(RecordTake(RecordInt32, 8, ints, RecordInt32, out, 2), 1);
    EXPECT_EQ(out[1], 8);
    // Reset so that the two refused calls can be seen to leave the output alone: a loader keeps
    // its defaults when a record does not fit.
    out[0] = out[1] = -1;
    EXPECT_EQ(RecordTake(RecordInt32, 4, ints, RecordInt32, out, 2), 0); // too short
    EXPECT_EQ(RecordTake(RecordFloat, 8, ints, RecordInt32, out, 2), 0); // another type
    EXPECT_EQ(out[0], -1);
    // Two doubles need 16 bytes, so 15 are too few. Type 7 is not a known type and is refused,
    // although the wanted type is the same and there are bytes enough.
    EXPECT_TRUE(RecordHolds(RecordDouble, 16, RecordDouble, 2));
    EXPECT_FALSE(RecordHolds(RecordDouble, 15, RecordDouble, 2));
    EXPECT_FALSE(RecordHolds(7, 16, 7, 1));

    struct TextCase {
        const char* name;
        int type;
        std::string data;
        size_t size;
        const char* want;
        int result;
    };
    // At most size - 1 characters are copied and a NUL follows: a size of 4 turns "abcdefgh" into
    // "abc" and still counts as success. A NUL inside the data ends the text early, and data
    // without one get it added. A record of another type gives 0 and the empty text.
    const TextCase cases[] = {
        {"text with its NUL", RecordBytes, std::string("abc\0", 4), 16, "abc", 1},
        {"text without a NUL", RecordBytes, "abcdef", 16, "abcdef", 1},
        {"text longer than the buffer", RecordBytes, std::string("abcdefgh\0", 9), 4, "abc", 1},
        {"NUL inside", RecordBytes, std::string("ab\0cd\0", 6), 16, "ab", 1},
        {"empty record", RecordBytes, "", 16, "", 1},
        {"not a text", RecordInt32, "abcd", 16, "", 0},
    };
    for (const TextCase& c : cases) {
        // The source is a separate allocation of exactly the record's length,
        // so reading past it would be caught.
        std::vector<char> source(c.data.begin(), c.data.end());
        char buf[16];
        // Filled with a letter, so that a missing NUL shows up in the comparison and a write past
        // the given size in the check below.
        std::memset(buf, 'Z', sizeof buf);
        EXPECT_EQ(
            RecordCopyText(c.type, static_cast<int>(source.size()), source.data(), buf, c.size),
            c.result)
            << c.name;
        EXPECT_STREQ(buf, c.want) << c.name;
        // With a size of 16 the byte behind it would lie outside the array, so only the shorter
        // case is checked.
        if (c.size < sizeof buf) {
            EXPECT_EQ(buf[c.size], 'Z') << c.name; // nothing past the size
        }
    }
}

} // namespace
