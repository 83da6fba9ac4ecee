#pragma once

// Reading the records of a configuration block. A record that is not the one
// expected is put back, so that skipping to the block's end afterwards finds
// the end even when the unexpected record was the end itself.

#include "link/record_file.h"

#include <cstddef>

namespace colour_records {

// The next record when it has the tag, type and exact length asked for;
// otherwise false with the reader back before it.
inline bool Expect(RecordFile_c& file, int wantTag, int wantType, int wantLength, const void** data,
                   int* length = nullptr) {
    const size_t before = file.ReadPosition();
    int tag = 0, type = 0, size = 0;
    file.ReadRecord(&tag, &type, &size, data);
    if (tag == wantTag && type == wantType && (wantLength < 0 || size == wantLength)) {
        if (length != nullptr)
            *length = size;
        return true;
    }
    if (before != RecordFile_c::NoPosition)
        file.SetReadPosition(before);
    return false;
}

// An int32 record of the tag holding count values.
inline bool ReadInts(RecordFile_c& file, int wantTag, int* values, int count) {
    const void* data = nullptr;
    return Expect(file, wantTag, RecordInt32, 4 * count, &data) &&
           RecordTake(RecordInt32, 4 * count, data, RecordInt32, values, count) == 1;
}

} // namespace colour_records
