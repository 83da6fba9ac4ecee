// The tools' ids: one counter for the whole run, whichever window makes the tool.
#include "core/tool_ids.h"

#include <gtest/gtest.h>

namespace {

TEST(ToolIds, EachCallGivesTheNextNumber) {
    const int32_t first = NextToolId();
    EXPECT_EQ(NextToolId(), first + 1);
}

} // namespace
