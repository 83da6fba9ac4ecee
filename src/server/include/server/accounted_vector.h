#pragma once

// Vectors whose storage comes from the server's accounted allocator, for the
// work storage of computations that must count towards the memory limits
// whatever the program's global allocation operators are.

#include "server/memory_manager.h"

#include <cstddef>
#include <vector>

template <class T> struct MLVectorAllocator {
    using value_type = T;
    MLVectorAllocator() = default;
    template <class U> MLVectorAllocator(const MLVectorAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(MLmalloc(n * sizeof(T), __FILE__, __LINE__)); }
    void deallocate(T* block, size_t) { MLfree(block); }
    bool operator==(const MLVectorAllocator&) const { return true; }
};

template <class T> using MLVector = std::vector<T, MLVectorAllocator<T>>;
