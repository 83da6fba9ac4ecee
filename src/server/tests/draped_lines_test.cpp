// The store of draped map lines: lines in fixed blocks of points.

#include "server/draped_lines.h"

#include <gtest/gtest.h>

namespace {

TEST(DrapedLines, ALongLineGoesOnInANewBlockWithoutAGap) {
    DrapedLineStore_c store;
    store.StartLine(19);
    const int total = DrapedLineStore_c::kChunkPoints + 100;
    for (int i = 0; i < total; ++i) {
        const float p[3] = {static_cast<float>(i), 0.0f, 1.0f};
        store.AddPoint(p);
    }
    ASSERT_EQ(store.LineCount(), 2);
    EXPECT_EQ(store.ChunkCount(), 2);
    const DrapedLineStore_c::Line& first = store.LineAt(0);
    const DrapedLineStore_c::Line& second = store.LineAt(1);
    EXPECT_EQ(first.count, DrapedLineStore_c::kChunkPoints);
    EXPECT_EQ(second.colour, 19);
    // The second line starts at the last point of the first.
    EXPECT_EQ(second.count, 101);
    EXPECT_EQ(second.first[0], first.first[3 * (first.count - 1)]);
    EXPECT_EQ(second.first[3 * 100], static_cast<float>(total - 1));
}

TEST(DrapedLines, ANewLineNearTheEndOfABlockTakesAFreshBlock) {
    DrapedLineStore_c store;
    store.StartLine(20);
    for (int i = 0; i < DrapedLineStore_c::kChunkPoints - 10; ++i) {
        const float p[3] = {0, 0, static_cast<float>(i)};
        store.AddPoint(p);
    }
    store.StartLine(21);
    EXPECT_EQ(store.ChunkCount(), 2);
    const float p[3] = {1, 2, 3};
    store.AddPoint(p);
    EXPECT_EQ(store.LineAt(1).count, 1);
    EXPECT_EQ(store.LineAt(1).first[2], 3.0f);
    store.Clear();
    EXPECT_EQ(store.LineCount(), 0);
    EXPECT_EQ(store.ChunkCount(), 0);
    // A point without a line starts one of no colour.
    store.AddPoint(p);
    EXPECT_EQ(store.LineAt(0).colour, -1);
}

} // namespace
