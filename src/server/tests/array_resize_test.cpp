// The stepwise array of accounted memory behind the object selection.
#include "server_fixture.h"

#include "server/array_resize.h"
#include "server/memory_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using server_test::ServerTest;

class ArrayResize : public ServerTest {};

void MarkNew(void* element) {
    *static_cast<int32_t*>(element) = -7;
}

TEST_F(ArrayResize, TheArrayGrowsAndShrinksInStepsAroundTheIndex) {
    struct Step {
        int index;
        int capacity; // afterwards
    };
    // Step 4: made with 4; index 4 grows it to 8; index 13 to 16; index 2
    // leaves 13 beyond, more than a step: shrunk to 3; index 3 grows to 7; index 1
    // leaves 5 beyond: shrunk to 2.
    const Step steps[] = {{0, 4}, {3, 4}, {4, 8}, {13, 16}, {11, 16}, {2, 3}, {3, 7}, {1, 2}};
    int32_t* array = nullptr;
    int capacity = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.index);
        array = static_cast<int32_t*>(
            ResizeArrayFor(array, sizeof(int32_t), 4, &capacity, step.index, MarkNew));
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(capacity, step.capacity);
        EXPECT_GE(MLBlockSize(array), static_cast<size_t>(capacity) * sizeof(int32_t));
        // The element at the index is there to be written.
        array[step.index] = step.index;
    }
    MLfree(array);
}

TEST_F(ArrayResize, OnlyNewElementsAreInitialisedAndKeptOnesSurvive) {
    int capacity = 0;
    auto* array =
        static_cast<int32_t*>(ResizeArrayFor(nullptr, sizeof(int32_t), 2, &capacity, 0, MarkNew));
    EXPECT_EQ(std::vector<int32_t>(array, array + 2), (std::vector<int32_t>{-7, -7}));
    array[0] = 10;
    array[1] = 11;
    array = static_cast<int32_t*>(ResizeArrayFor(array, sizeof(int32_t), 2, &capacity, 2, MarkNew));
    EXPECT_EQ(std::vector<int32_t>(array, array + 4), (std::vector<int32_t>{10, 11, -7, -7}));
    // Without an initialiser new elements are only made room for.
    array = static_cast<int32_t*>(ResizeArrayFor(array, sizeof(int32_t), 2, &capacity, 4, nullptr));
    EXPECT_EQ(capacity, 6);
    EXPECT_EQ(std::vector<int32_t>(array, array + 4), (std::vector<int32_t>{10, 11, -7, -7}));
    MLfree(array);
}

} // namespace
