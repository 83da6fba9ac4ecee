#pragma once

// Records written by hand into a record file, as a configuration's blocks hold them.

#include "link/record_file.h"

#include <cstdint>
#include <string>

namespace record_test {

// A text record, its terminator included.
inline void Text(RecordFile_c& file, int tag, const std::string& text) {
    file.WriteRecord(tag, RecordBytes, static_cast<int>(text.size()) + 1, text.c_str());
}

// A 32-bit integer record.
inline void Int(RecordFile_c& file, int tag, int32_t value) {
    file.WriteRecord(tag, RecordInt32, 4, &value);
}

} // namespace record_test
