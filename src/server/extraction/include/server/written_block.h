#pragma once

// Accounted memory that a walk is about to write throughout (a result, a
// window of working layers, a table of every edge). Every page touched for
// the first time costs a page fault, which is the larger part of an
// extraction in a fresh process: a block of `large` bytes or more is
// therefore placed on a large-page boundary and advised onto large pages (a
// fault per 2 MB instead of per 4 KB; the up to 2 MB before the boundary are
// accounted but never touched), and a smaller one has its pages made present
// in one request. The contents start unset. Throws as MLmalloc does.

#include <cstddef>

class WrittenBlock {
public:
    // Thresholds for `large`: results, which may be kept for long, go onto
    // large pages from 1 MB on; working memory, freed with the walk, from
    // 128 KB on.
    static constexpr size_t kLargeResult = size_t{1} << 20;
    static constexpr size_t kLargeWork = size_t{128} << 10;

    WrittenBlock() = default;
    WrittenBlock(size_t bytes, size_t large);
    ~WrittenBlock();
    WrittenBlock(WrittenBlock&& other) noexcept;
    WrittenBlock& operator=(WrittenBlock&& other) noexcept;
    WrittenBlock(const WrittenBlock&) = delete;
    WrittenBlock& operator=(const WrittenBlock&) = delete;

    char* data() const { return static_cast<char*>(data_); }
    // Hands the block to an owner that frees the answer with MLfree.
    void* release();

private:
    void* raw_ = nullptr;
    void* data_ = nullptr;
};
