// Every allocation of the graphics server goes through its accounted
// allocator, so that the memory limits see all of it and cached data is
// purged before memory runs out. An allocation the allocator refuses raises
// the server's allocation error.

#include "server/memory_manager.h"

#include "ssclib/ss_error.h"

#include <cstddef>
#include <new>

namespace {

void* Allocate(std::size_t size) {
    return MLmalloc(size ? size : 1, nullptr, -1);
}

void* AllocateOrNull(std::size_t size) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}

void* operator new[](std::size_t size) {
    return Allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateOrNull(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateOrNull(size);
}

void operator delete(void* block) noexcept {
    MLfree(block);
}

void operator delete[](void* block) noexcept {
    MLfree(block);
}

void operator delete(void* block, std::size_t) noexcept {
    MLfree(block);
}

void operator delete[](void* block, std::size_t) noexcept {
    MLfree(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept {
    MLfree(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept {
    MLfree(block);
}
