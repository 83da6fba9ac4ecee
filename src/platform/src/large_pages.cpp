#include "platform/large_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

namespace {

// Calls advise(begin, length) on the whole units of `unit` bytes (a power of
// two) inside a block, if it holds any. Advice only: a refusal changes
// nothing that the caller relies on.
template <class Advise>
void AdviseWholeUnits(void* block, std::size_t bytes, std::uintptr_t unit, Advise advise) {
    const auto first = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t begin = (first + unit - 1) & ~(unit - 1);
    const std::uintptr_t end = (first + bytes) & ~(unit - 1);
    if (block == nullptr || end <= begin)
        return;
    advise(reinterpret_cast<void*>(begin), end - begin);
}

} // namespace

void AdviseLargePages(void* block, std::size_t bytes) {
    constexpr std::uintptr_t large = std::uintptr_t{2} << 20;
    // A refusal leaves ordinary pages.
    AdviseWholeUnits(block, bytes, large, [](void* begin, std::size_t length) {
        (void)::madvise(begin, length, MADV_HUGEPAGE);
    });
}

void PrefaultPages(void* block, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    static const std::uintptr_t page = [] {
        const long size = ::sysconf(_SC_PAGESIZE);
        return static_cast<std::uintptr_t>(size > 0 ? size : 4096);
    }();
    // Pages already present keep what they hold; a refusal (an older
    // system) leaves the pages to come on first touch.
    AdviseWholeUnits(block, bytes, page, [](void* begin, std::size_t length) {
        (void)::madvise(begin, length, MADV_POPULATE_WRITE);
    });
#else
    (void)block;
    (void)bytes;
#endif
}

} // namespace platform
