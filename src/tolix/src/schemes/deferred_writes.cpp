// Writes queued while a scheme's definitions are open.
#include "tolix/deferred_writes.h"

#include <cstring>
#include <new>

#include "tolix/scheme.h"

// Takes over the block of values, but merely points at the scheme, which must outlive any call to
// Write. The bounds lie in from/to pairs, x then y then z, so bounds[2] and bounds[3] are the y
// range that Write passes on.
TXWrite_c::TXWrite_c(int file, int variable, int32_t writeFrame, int32_t fromX, int32_t toX,
                     int32_t fromY, int32_t toY, int32_t fromZ, int32_t toZ, int from4, int to4,
                     std::unique_ptr<unsigned char[]> block, TXScheme* owner)
    : fileID(file), varID(variable),
      frame(writeFrame), bounds{fromX, toX, fromY, toY, fromZ, toZ}, depth{from4, to4},
      values(std::move(block)), scheme(owner) {}

TXWrite_c::~TXWrite_c() {
    fileID = varID = frame = -1;
    for (int32_t& bound : bounds)
        bound = -1;
    depth[0] = depth[1] = -1;
    scheme = nullptr;
    pending = 0;
}

// pending is cleared before the attempt, so it is 0 afterwards even when TXWriteVar fails or there
// is no scheme.
int TXWrite_c::Write() {
    pending = 0;
    if (scheme == nullptr)
        return -1;
    return scheme->TXWriteVar(fileID, varID, frame, bounds[0], bounds[1], bounds[2], bounds[3],
                              bounds[4], bounds[5], depth[0], depth[1], values.get());
}

// Entries still queued are dropped here without being written; WriteAll has to run first if they
// are wanted.
TXSchemeDefinition_c::~TXSchemeDefinition_c() {
    writes.clear();
    scheme = nullptr;
}

int TXSchemeDefinition_c::AddWriteVar(int file, int varId, int32_t frame, int32_t fromX,
                                      int32_t toX, int32_t fromY, int32_t toY, int32_t fromZ,
                                      int32_t toZ, int from4, int to4, const void* values,
                                      size_t bytes) {
    // The queue keeps its own copy: the caller's block stays the caller's.
    std::unique_ptr<unsigned char[]> copy(new (std::nothrow) unsigned char[bytes + 1]);
    std::unique_ptr<TXWrite_c> write;
    if (copy) {
        if (values != nullptr && bytes > 0)
            std::memcpy(copy.get(), values, bytes);
        write.reset(new (std::nothrow) TXWrite_c(file, varId, frame, fromX, toX, fromY, toY, fromZ,
                                                 toZ, from4, to4, std::move(copy), scheme));
    }
    // Covers both allocations: without the copy no entry was attempted, so write is null in either
    // case.
    if (!write) {
        if (scheme != nullptr)
            scheme->ErrorHandler("Alloc Failed", "scheme1", __LINE__, TXGeneralError);
        return -1;
    }
    try {
        writes.push_back(std::move(write));
    } catch (const std::bad_alloc&) {
        if (scheme != nullptr)
            scheme->ErrorHandler("Alloc Failed", "scheme1", __LINE__, TXGeneralError);
        return -1;
    }
    return 1;
}

// Writes in the order of queuing and stops at the first failure, leaving later entries untried.
// Entries stay in the queue afterwards, and those whose IsData is not 1 are passed over.
int TXSchemeDefinition_c::WriteAll() {
    for (auto& write : writes)
        if (write->IsData() == 1 && write->Write() == -1)
            return -1;
    return 1;
}
