#include "platform/large_pages.h"
#include "platform/processor_cores.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(LargePages, AdviceLeavesBlocksAsTheyAre) {
    // Blocks of every kind of size and alignment keep their contents and
    // stay usable, whether advised onto large pages or made present ahead;
    // blocks too small for a large page or for a whole page are left alone.
    for (size_t bytes :
         {size_t{0}, size_t{100}, size_t{4096}, size_t{3} << 20, (size_t{9} << 20) + 123}) {
        std::vector<uint8_t> block(bytes + 1);
        for (size_t k = 0; k < block.size(); ++k)
            block[k] = static_cast<uint8_t>(k * 7);
        platform::AdviseLargePages(block.data() + 1, bytes);
        platform::PrefaultPages(block.data() + 1, bytes);
        for (size_t k = 0; k < block.size(); ++k)
            ASSERT_EQ(block[k], static_cast<uint8_t>(k * 7)) << bytes << " " << k;
        for (size_t k = 0; k < block.size(); k += 4096)
            block[k] = 1;
    }
    platform::AdviseLargePages(nullptr, size_t{8} << 20);
    platform::PrefaultPages(nullptr, size_t{8} << 20);
}

TEST(ProcessorCores, UsableCoresAreThoseOfTheMachineAtMost) {
    const int cores = platform::UsableCores();
    EXPECT_GE(cores, 1);
    const unsigned machine = std::thread::hardware_concurrency();
    if (machine > 0) {
        EXPECT_LE(cores, static_cast<int>(machine));
    }
}

} // namespace
