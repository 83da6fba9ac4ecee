// Scratch buffers and their loans.
#include "tolix/buffers.h"

#include <netcdf.h>

#include <cstdio>
#include <new>

#include "tolix/scheme.h"

namespace {

// Temporary buffers are numbered across the process; the count only grows.
int temporaryBuffersMade = 0;

} // namespace

// A buffer that is large enough is handed back with its contents. Otherwise the old block is freed
// before the new one is made, so nothing is carried over and earlier pointers die.
void* Buffer_c::Allocate(int32_t n) {
    if (data != nullptr && size >= n)
        return data;
    DeAllocate();
    if (n < 0)
        n = 0;
    // Rounds up to a multiple of 8 past n: 0 gives 8, 16 gives 24 and 17 gives 24.
    const int64_t bytes = (static_cast<int64_t>(n) / 8 + 1) * 8;
    data = new (std::nothrow) char[static_cast<size_t>(bytes)];
    if (data == nullptr)
        return nullptr;
    size = static_cast<int32_t>(bytes);
    return data;
}

void Buffer_c::DeAllocate() {
    delete[] data;
    data = nullptr;
    size = 0;
}

UseBuffer_c::UseBuffer_c(TXScheme* owner) : scheme(owner) {}

// The first call takes a buffer and marks it used; later calls return the same one until
// CloseDown.
Buffer_c* UseBuffer_c::GetBuf() {
    if (buffer != nullptr)
        return buffer;
    if (scheme != nullptr)
        buffer = scheme->GetBuffer();
    if (buffer == nullptr) {
        buffer = new (std::nothrow) Buffer_c;
        if (buffer == nullptr) {
            if (scheme != nullptr)
                scheme->err.AddErr("Unable to create buffer, fatal error", "mdim", 39,
                                   TXGeneralError, ncerr);
            return nullptr;
        }
        // Numbers start at 1, so 0 can mean that the buffer belongs to the scheme and must not be
        // deleted.
        temporaryNumber = ++temporaryBuffersMade;
        std::fprintf(stderr, "Allocating New Buffer %d!!\n", temporaryNumber);
    }
    buffer->Use();
    return buffer;
}

void UseBuffer_c::CloseDown() {
    if (buffer == nullptr)
        return;
    buffer->Done();
    if (temporaryNumber != 0) {
        delete buffer;
        std::fprintf(stderr, "Deleting Buffer %d\n", temporaryNumber);
    }
    buffer = nullptr;
    temporaryNumber = 0;
}

// Drops the pointers without Done or delete, so a buffer still held must go through CloseDown
// first.
void UseBuffer_c::Init() {
    buffer = nullptr;
    scheme = nullptr;
    temporaryNumber = 0;
}
