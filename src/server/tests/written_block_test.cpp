// Blocks for memory a walk writes throughout: small and large ones hold
// every byte asked for, large ones start on a large-page boundary, all are
// accounted while they live, and a released block is the owner's to free.

#include "server/memory_manager.h"
#include "server/written_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace {

constexpr uintptr_t kLargePage = uintptr_t{2} << 20;

TEST(WrittenBlock, HoldsEveryByteAndIsAccountedWhileItLives) {
    struct Case {
        size_t bytes, large;
        bool aligned;
    };
    const Case cases[] = {
        {0, WrittenBlock::kLargeWork, false},
        {100, WrittenBlock::kLargeWork, false},
        {(size_t{128} << 10) - 1, WrittenBlock::kLargeWork, false},
        {size_t{128} << 10, WrittenBlock::kLargeWork, true},
        {(size_t{3} << 20) + 12345, WrittenBlock::kLargeWork, true},
        {size_t{900} << 10, WrittenBlock::kLargeResult, false},
        {size_t{4} << 20, WrittenBlock::kLargeResult, true},
    };
    for (const Case& c : cases) {
        const int64_t before = MLGetAllocated();
        {
            WrittenBlock block(c.bytes, c.large);
            ASSERT_NE(block.data(), nullptr) << c.bytes;
            EXPECT_GE(MLGetAllocated() - before, static_cast<int64_t>(c.bytes)) << c.bytes;
            if (c.aligned) {
                EXPECT_EQ(reinterpret_cast<uintptr_t>(block.data()) % kLargePage, 0u) << c.bytes;
            }
            for (size_t k = 0; k < c.bytes; ++k)
                block.data()[k] = static_cast<char>(k * 7);
            for (size_t k = 0; k < c.bytes; ++k)
                ASSERT_EQ(block.data()[k], static_cast<char>(k * 7)) << c.bytes << " " << k;
            // A moved block keeps its memory; the emptied one frees nothing.
            WrittenBlock moved(std::move(block));
            EXPECT_EQ(block.data(), nullptr);
            if (c.bytes > 0) {
                EXPECT_EQ(moved.data()[c.bytes - 1], static_cast<char>((c.bytes - 1) * 7));
            }
        }
        EXPECT_EQ(MLGetAllocated(), before) << c.bytes;
    }
}

TEST(WrittenBlock, ReleasedBlockIsFreedByItsOwner) {
    const int64_t before = MLGetAllocated();
    void* raw = nullptr;
    {
        WrittenBlock block(size_t{3} << 20, WrittenBlock::kLargeResult);
        block.data()[0] = 1;
        raw = block.release();
        EXPECT_EQ(block.data(), nullptr);
    }
    ASSERT_NE(raw, nullptr);
    EXPECT_GT(MLGetAllocated(), before);
    MLfree(raw);
    EXPECT_EQ(MLGetAllocated(), before);
}

} // namespace
