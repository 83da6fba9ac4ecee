#pragma once

// Reusable scratch memory for packing and unpacking values: a scheme owns five
// Buffer_c, and UseBuffer_c lends one for the length of one operation.

#include <cstdint>

class TXScheme;

class Buffer_c {
public:
    Buffer_c() = default;
    ~Buffer_c() { DeAllocate(); }
    Buffer_c(const Buffer_c&) = delete;
    Buffer_c& operator=(const Buffer_c&) = delete;

    // The block, enlarged first to (n / 8 + 1) * 8 bytes when smaller than n;
    // null when that fails.
    void* Allocate(int32_t n);
    void DeAllocate();

    void Use() { inUse = 1; }
    void Done() { inUse = 0; }
    short IsUsed() const { return inUse; }
    int32_t Size() const { return size; }

private:
    char* data = nullptr;
    int32_t size = 0;
    short inUse = 0;
};

class UseBuffer_c {
public:
    explicit UseBuffer_c(TXScheme* scheme);
    ~UseBuffer_c() { CloseDown(); }
    UseBuffer_c(const UseBuffer_c&) = delete;
    UseBuffer_c& operator=(const UseBuffer_c&) = delete;

    // One of the scheme's free buffers, else a temporary one; null when none
    // can be made (the error is on the scheme's stack).
    Buffer_c* GetBuf();
    // Gives the buffer back; a temporary one is freed.
    void CloseDown();
    void Init();

private:
    Buffer_c* buffer = nullptr;
    TXScheme* scheme = nullptr;
    int temporaryNumber = 0;
};
