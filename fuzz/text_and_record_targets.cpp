// Text data files through the ASCII readers, record files through the record
// reader, and the link's shared block through the server's side of the ring.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_targets.h"
#include "link/record_file.h"
#include "link/shm_link.h"
#include "private_scratch.h"
#include "run_names.h"
#include "ssclib/debug_log.h"
#include "tolix/ascii_reader.h"

namespace fs = std::filesystem;

namespace {

// One scratch file per process, rewritten for each input.
const std::string& ScratchFile() {
    // The folder is made on the first call; later calls return the same path.
    static const std::string path =
        quor_fuzz::MakeScratchFolder("quor-fuzz-input-") + "/input";
    return path;
}

void WriteScratch(const uint8_t* data, size_t size) {
    // The stream is a temporary that is destroyed, and so flushed and closed, at the end of this
    // statement, before a reader opens the file. Truncating removes the tail of a longer earlier
    // input.
    std::ofstream(ScratchFile(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The header of configuration files: a 32-byte magic text and a 10-byte
// version text, each NUL-padded.
class ConfigRecords : public RecordFile_c {
public:
    void WriteHeader() override {
        char header[42] = {};
        // The array starts zeroed and snprintf ends its text within the size given, so both fields
        // are NUL-padded.
        std::snprintf(header, 32, "%s", "{Quor_Config}");
        std::snprintf(header + 32, 10, "%s", "{1.1}");
        if (!WriteRaw(header, sizeof header))
            GiveUpStream();
    }
    int CheckHeader() override {
        // The comparisons below may look at 42 bytes from the cursor, so a shorter file is refused
        // first.
        if (Remaining() < 42)
            return 0;
        const char* at = reinterpret_cast<const char*>(Cursor());
        // strncmp stops at the first NUL, so bytes after the text's end within the field do not
        // matter.
        if (std::strncmp(at, "{Quor_Config}", 32) != 0)
            return 0;
        if (std::strncmp(at + 32, "{1.1}", 10) == 0)
            SetVersion(2);
        else if (std::strncmp(at + 32, "{1.0}", 10) == 0)
            SetVersion(1);
        else
            return 0;
        // The cursor moves only once magic and version are both accepted; a refused header leaves
        // it in place.
        Advance(42);
        return 1;
    }
    int Includes(const char*) override { return 1; }
    void NoteNewObject(int) override {}
    void NoteUsedObject(int) override {}
    void NoteNewOperator(int) override {}
};

} // namespace

namespace quor_fuzz {

int AsciiFile(const uint8_t* data, size_t size) {
    WriteScratch(data, size);
    AsciiFile_c file("fuzz", ScratchFile().c_str());
    if (file.Open() != 0)
        return 0;
    // At most 64 lines are counted, which bounds the work per input. The loop includes the count
    // itself: for 3 lines it asks for 0 to 3.
    const int32_t lines = std::min<int32_t>(file.CountLinesinFile(), 64);
    char text[AsciiFile_c::MaxValueLength + 1];
    for (int32_t line = 0; line <= lines; ++line) {
        file.GoToLine(line);
        const int32_t columns = file.CountColumnsinLine(32);
        // A line without columns is still asked for column 0, and a line with 20 is asked for 0 to
        // 7.
        for (int32_t column = 0; column < std::max<int32_t>(columns, 1) && column < 8; ++column) {
            float f;
            double d;
            int32_t l;
            int16_t s;
            file.GetFloat(line, column, &f);
            file.GetDouble(line, column, &d);
            file.GetLong(line, column, &l);
            file.GetShort(line, column, &s);
            file.GetString(line, column, text);
        }
    }
    // Blocks of values, sized for the rows and columns asked for.
    for (int type = 1; type <= 6; ++type) {
        // Rows 0 to 3 by columns 0 to 2 make 12 values, as do rows 0 to 2 by columns 0 to 3, so
        // one size serves both calls.
        std::vector<double> block(4 * 3);
        file.GetHyperSlab(0, 3, 0, 2, type, block.data());
        file.GetHyperSlab2(0, 2, 0, 3, type, block.data());
    }
    file.GoToLine(0);
    file.SetColSep(2);
    file.CountLinesInColumn(1, 0, lines);
    file.GoToValue(3, 0);
    file.ReadValue(2, text);
    file.GrabToEndOfLine(sizeof text, text);
    file.ScanToString("1", 0);
    file.ScanToChar(',', 0);
    file.BackUpWord(2);
    file.BackUpToWord("0");
    // Sixteen is the largest count requested below. Each bulk read first returns to byte 0, so
    // where it starts does not depend on what the previous one consumed.
    std::vector<float> every(16);
    file.GoToByte(0);
    file.ReadEverySoOftenAscii(16, 2, 5, every.data());
    const int32_t picks[4] = {0, 2, 5, 9};
    const int32_t lengths[4] = {1, 2, 3, 4};
    file.GoToByte(0);
    file.ReadThisBunchAscii(4, picks, 5, every.data());
    file.GoToByte(0);
    file.ReadNoSpaceBunchAscii(4, picks, lengths, 5, every.data());
    file.GoToByte(0);
    file.Read(16, 4, every.data());
    file.SkipLines(-3);
    file.SkipToEnd();
    return 0;
}

int RecordFile(const uint8_t* data, size_t size) {
    WriteScratch(data, size);
    ConfigRecords file;
    if (file.OpenRead(ScratchFile().c_str()) != 1)
        return 0;
    int tag, type, length;
    const void* record;
    size_t mark = RecordFile_c::NoPosition;
    // The cap bounds the loop even when the input's records and block skips would keep it going
    // longer.
    for (int n = 0; n < 4096; ++n) {
        if (file.ReadRecord(&tag, &type, &length, &record) == RecordEndOfData)
            break;
        int16_t shorts[3];
        int32_t ints[4];
        char text[64];
        RecordTake(type, length, record, RecordInt16, shorts, 3);
        RecordTake(type, length, record, RecordInt32, ints, 4);
        RecordCopyText(type, length, record, text, sizeof text);
        // The repeated RecordTake guards the reads of shorts, which are filled only if it
        // succeeds. A first value of 3 skips to the block's end; 4 or -3 does not, since -3 % 2 is
        // -1.
        if (tag == RecordBlockStart && RecordTake(type, length, record, RecordInt16, shorts, 3) &&
            shorts[0] % 2 == 1)
            file.SkipToBlockEnd(shorts[0], shorts[1], shorts[2]);
        if (n == 2)
            mark = file.ReadPosition();
    }
    // The mark is set after the third record and any skip it caused, so going back reads again
    // from there. Inputs with fewer than three records have no mark.
    if (mark != RecordFile_c::NoPosition) {
        file.SetReadPosition(mark);
        file.ReadRecord(&tag, &type, &length, &record);
    }
    return 0;
}

int Ring(const uint8_t* data, size_t size) {
    // The server's side over a block of its own: no front end has made one
    // under this process's name.
    static ShmComm_c* server = [] {
        // The suffix goes into the environment before the link object is made and opened. The
        // initialiser runs once, so all inputs share one block.
        const std::string suffix = OwnLinkSuffix("fuzz");
        setenv("QUOR_LINK_SUFFIX", suffix.c_str(), 1);
        ssDebugWriteTo("/dev/null");
        auto* comm = new ShmComm_c();
        comm->Open(2);
        return comm;
    }();
    // The headers, then the server's read ring from its start, then its
    // write ring.
    unsigned char* block = server->Base();
    // An input of 20 bytes replaces only the first 20 header bytes and leaves nothing for the
    // rings.
    const size_t headers = std::min<size_t>(size, 32);
    std::memcpy(block, data, headers);
    // This index runs on through both loops, so the write ring gets bytes only after the read ring
    // is full. The end offsets are inclusive.
    size_t from = headers;
    for (size_t at = kShmRingBStart; from < size && at <= kShmRingBEnd;)
        block[at++] = data[from++];
    for (size_t at = kShmRingAStart; from < size && at <= kShmRingAEnd;)
        block[at++] = data[from++];
    std::vector<unsigned char> buffer(kShmMaxRecord);
    // The headers come from the input, so the number of rounds is capped. Odd rounds pass 64
    // instead of the full record size.
    for (int n = 0; n < 16 && server->Pending(); ++n)
        server->Get(buffer.data(), n % 2 == 0 ? kShmMaxRecord : 64);
    server->FreeSpace();
    // The length comes from the first byte after the headers: 0 gives 1 and 255 gives 3316. Inputs
    // without that byte use 40.
    const int32_t record = size > 32 ? 1 + data[32] * 13 : 40;
    for (int n = 0; n < 3; ++n)
        server->Put(buffer.data(), record);
    server->FreeSpace();
    return 0;
}

} // namespace quor_fuzz
