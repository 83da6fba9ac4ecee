// Hyperslabs into one-frame write buffers.
#include "tolix/index_mappers.h"

#include "tolix/variable.h"

// Copies a block of consecutive values into a variable's write buffer, turning each
// multi-dimensional index into one flat position. The Stuff methods only fix the number of
// dimensions, from 0 to 4, and leave the work to StuffSlab, whose index array has room for four.
// Ends in to are exclusive, and the last dimension varies fastest. A position outside the buffer
// stops the walk with -1, but values stored before it remain.
int TXIndex_c::StuffSlab(int dimensions, const int32_t* from, const int32_t* to,
                         const int32_t* lengths, const void* values) {
    if (variable == nullptr || values == nullptr)
        return -1;
    if (dimensions > 0 && (from == nullptr || to == nullptr || lengths == nullptr))
        return -1;
    // This test must precede the walk, which stores a value before it compares an index with its
    // end.
    for (int d = 0; d < dimensions; ++d)
        if (to[d] <= from[d])
            return 1; // an empty hyperslab stores nothing
    const int32_t bufferSize = variable->GetBufferSize();
    const int valueSize = variable->GetSizeOfData();
    const unsigned char* source = static_cast<const unsigned char*>(values);

    // Row-major walk over the hyperslab: index[d] runs from from[d] to to[d].
    int32_t index[4] = {0, 0, 0, 0};
    for (int d = 0; d < dimensions; ++d)
        index[d] = from[d];
    for (;;) {
        // With lengths {3, 4, 5} and index {1, 2, 3} the position is (1 * 4 + 2) * 5 + 3 = 33. The
        // first length is never used.
        int64_t position = dimensions > 0 ? index[0] : 0;
        for (int d = 1; d < dimensions; ++d)
            position = position * lengths[d] + index[d];
        if (position < 0 || position >= bufferSize)
            return -1;
        variable->Set(static_cast<int32_t>(position), source);
        source += valueSize;

        int d = dimensions - 1;
        // Works like an odometer: an index that reaches its end restarts and carries into the one
        // before it. When the first overflows, d becomes -1 and the walk is done. With zero
        // dimensions d starts at -1, so exactly one value is stored.
        while (d >= 0 && ++index[d] >= to[d]) {
            index[d] = from[d];
            --d;
        }
        if (d < 0)
            return 1;
    }
}

int TXIndex0_c::Stuff(const int32_t*, const int32_t*, const int32_t*, const void* values) {
    return StuffSlab(0, nullptr, nullptr, nullptr, values);
}
int TXIndex1_c::Stuff(const int32_t* from, const int32_t* to, const int32_t* lengths,
                      const void* values) {
    return StuffSlab(1, from, to, lengths, values);
}
int TXIndex2_c::Stuff(const int32_t* from, const int32_t* to, const int32_t* lengths,
                      const void* values) {
    return StuffSlab(2, from, to, lengths, values);
}
int TXIndex3_c::Stuff(const int32_t* from, const int32_t* to, const int32_t* lengths,
                      const void* values) {
    return StuffSlab(3, from, to, lengths, values);
}
int TXIndex4_c::Stuff(const int32_t* from, const int32_t* to, const int32_t* lengths,
                      const void* values) {
    return StuffSlab(4, from, to, lengths, values);
}
