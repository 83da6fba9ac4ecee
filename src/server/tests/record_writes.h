#pragma once

// A record file for the tests, and records written by hand into it, as a configuration's blocks
// hold them.

#include "link/record_file.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace record_test {

// A tag that no block of a scene holds: a loader passes over its record, and a walk over the
// records after a block finds it where the block ended.
inline constexpr int kUnheldTag = 99;

// A record file with a small header of its own ("{Test_Records}", NUL-padded to 16 bytes), standing
// for a configuration file; it keeps every object and operator.
class TestRecordFile : public RecordFile_c {
public:
    void WriteHeader() override {
        char header[16] = "{Test_Records}";
        if (!WriteRaw(header, sizeof header))
            GiveUpStream();
    }
    int CheckHeader() override {
        if (Remaining() < 16 ||
            std::strncmp(reinterpret_cast<const char*>(Cursor()), "{Test_Records}", 16) != 0)
            return 0;
        SetVersion(2);
        Advance(16);
        return 1;
    }
    int Includes(const char*) override { return 1; }
    void NoteNewObject(int) override {}
    void NoteUsedObject(int) override {}
    void NoteNewOperator(int) override {}
};

// A text record, its terminator included.
inline void Text(RecordFile_c& file, int tag, const std::string& text) {
    file.WriteRecord(tag, RecordBytes, static_cast<int>(text.size()) + 1, text.c_str());
}

// A 32-bit integer record.
inline void Int(RecordFile_c& file, int tag, int32_t value) {
    file.WriteRecord(tag, RecordInt32, 4, &value);
}

} // namespace record_test
