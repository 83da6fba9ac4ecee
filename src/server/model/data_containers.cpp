/*
 * Sizes, allocates and frees the raw memory blocks of the containers, and raises their errors.
 */
#include "server/data_containers.h"

#include "server/memory_manager.h"
#include "server/server_errors.h"

#include <climits>
#include <cstdint>

// Errors of the containers name this source, as readers of the log know it.
namespace {
constexpr const char* kSource = "dcontain";
}

void DataContainBadOrder(int ordering, int line) {
    throw ErrDContain_BadOrder(kSource, line, ordering);
}

namespace data_containers_detail {

size_t BlockBytes(int64_t count, size_t elementSize, int line) {
    if (count <= 0)
        return 0;
    // Dividing the limit keeps the check itself from overflowing, as the product could: with
    // 8-byte elements, a count above PTRDIFF_MAX / 8 throws. The element size must not be 0.
    if (static_cast<uint64_t>(count) > static_cast<uint64_t>(PTRDIFF_MAX) / elementSize)
        throw ErrML_Alloc(kSource, line, INT_MAX);
    return static_cast<size_t>(count) * elementSize;
}

void* AllocateBlock(size_t bytes, int line) {
    return bytes == 0 ? nullptr : MLmalloc(bytes, kSource, line);
}

void FreeBlock(void* block) {
    MLfree(block);
}

} // namespace data_containers_detail
