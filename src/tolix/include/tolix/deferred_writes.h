#pragma once

// The writes a scheme is asked for while its definitions are open: the files
// are still in netCDF define mode, so each write is kept, with its own copy of
// the values, and carried out in order when the definitions end.

#include <cstdint>
#include <memory>
#include <vector>

class TXScheme;

// One queued write.
class TXWrite_c {
public:
    // Takes over `values`, a block of the library's own.
    TXWrite_c(int file, int varId, int32_t frame, int32_t fromX, int32_t toX, int32_t fromY,
              int32_t toY, int32_t fromZ, int32_t toZ, int from4, int to4,
              std::unique_ptr<unsigned char[]> values, TXScheme* scheme);
    virtual ~TXWrite_c();
    TXWrite_c(const TXWrite_c&) = delete;
    TXWrite_c& operator=(const TXWrite_c&) = delete;

    // Carries the write out through the scheme; its result (-1 without a
    // scheme).  The write is no longer pending afterwards.
    int Write();
    // 1 while the write has not been attempted.
    int IsData() const { return pending; }

private:
    int fileID;
    int varID;
    int32_t frame;
    int32_t bounds[6];
    int depth[2];
    std::unique_ptr<unsigned char[]> values;
    TXScheme* scheme;
    int pending = 1;
};

// The scheme's queue of writes, in the order they were asked for.
class TXSchemeDefinition_c {
public:
    explicit TXSchemeDefinition_c(TXScheme* owner) : scheme(owner) {}
    virtual ~TXSchemeDefinition_c();
    TXSchemeDefinition_c(const TXSchemeDefinition_c&) = delete;
    TXSchemeDefinition_c& operator=(const TXSchemeDefinition_c&) = delete;

    // Queues a write of `bytes` bytes copied from `values`; 1, or -1 with
    // "Alloc Failed" on the scheme's stack.
    int AddWriteVar(int file, int varId, int32_t frame, int32_t fromX, int32_t toX, int32_t fromY,
                    int32_t toY, int32_t fromZ, int32_t toZ, int from4, int to4, const void* values,
                    size_t bytes);
    // Carries out every write in order; -1 at the first failure, else 1.
    int WriteAll();
    void Init() { writes.clear(); }
    int NumWrites() const { return static_cast<int>(writes.size()); }

private:
    std::vector<std::unique_ptr<TXWrite_c>> writes;
    TXScheme* scheme;
};
