/*
 * Checks write buffers at two levels: the size one buffer allocates, and the loans a scheme makes
 * out of its buffers. A loan marks its buffer used while it lives and gives it back when it ends,
 * so nested scopes set the order of events. Once a scheme's five own buffers are lent, further
 * loans get temporary ones, which are followed through the numbered messages they print on
 * standard error.
 */
#include "tolix/buffers.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "test_scheme_kind.h"

namespace {

// A whole multiple of eight still grows by eight: 8 gives 16 and 17 gives 24, as (n / 8 + 1) * 8
// would. A request for 10 fits the 16 already held, so the block stays where it is.
TEST(WriteBuffers, AllocateRoundsUpToWholeEightBytes) {
    Buffer_c buffer;
    void* block = buffer.Allocate(8);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(buffer.Size(), 16);
    EXPECT_EQ(buffer.Allocate(10), block);
    EXPECT_EQ(buffer.Size(), 16);
    EXPECT_NE(buffer.Allocate(17), nullptr);
    EXPECT_EQ(buffer.Size(), 24);
    buffer.DeAllocate();
    EXPECT_EQ(buffer.Size(), 0);
}

TEST(WriteBuffers, LendsTheSchemesOwnBuffersFirst) {
    TestSchemeKind scheme;
    Buffer_c* first = scheme.GetBuffer();
    ASSERT_NE(first, nullptr);
    {
        UseBuffer_c loan(&scheme);
        EXPECT_EQ(loan.GetBuf(), first);
        EXPECT_EQ(first->IsUsed(), 1);
        UseBuffer_c second(&scheme);
        EXPECT_NE(second.GetBuf(), first);
    }
    EXPECT_EQ(first->IsUsed(), 0);
    EXPECT_EQ(scheme.GetBuffer(), first);
}

TEST(WriteBuffers, TemporaryBuffersAreNumberedAndGivenBack) {
    TestSchemeKind scheme;
    UseBuffer_c own[5] = {UseBuffer_c(&scheme), UseBuffer_c(&scheme), UseBuffer_c(&scheme),
                          UseBuffer_c(&scheme), UseBuffer_c(&scheme)};
    for (auto& loan : own)
        ASSERT_NE(loan.GetBuf(), nullptr);
    // With all five lent, GetBuffer answers null; it is the loan that makes a temporary buffer.
    EXPECT_EQ(scheme.GetBuffer(), nullptr);

    testing::internal::CaptureStderr();
    {
        UseBuffer_c a(&scheme);
        ASSERT_NE(a.GetBuf(), nullptr);
        {
            UseBuffer_c b(&scheme);
            ASSERT_NE(b.GetBuf(), nullptr);
            {
                UseBuffer_c c(&scheme);
                ASSERT_NE(c.GetBuf(), nullptr);
            }
        }
    }
    const std::string log = testing::internal::GetCapturedStderr();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(log, m,
                                 std::regex("Allocating New Buffer (\\d+)!!\n"
                                            "Allocating New Buffer (\\d+)!!\n"
                                            "Allocating New Buffer (\\d+)!!\n"
                                            "Deleting Buffer (\\d+)\n"
                                            "Deleting Buffer (\\d+)\n"
                                            "Deleting Buffer (\\d+)\n")))
        << log;
    // Only differences are fixed, not the first number: with n = 4 the log must read 4, 5, 6, 6,
    // 5, 4, because the innermost loan ends first.
    const int n = std::stoi(m[1]);
    EXPECT_EQ(std::stoi(m[2]), n + 1);
    EXPECT_EQ(std::stoi(m[3]), n + 2);
    EXPECT_EQ(std::stoi(m[4]), n + 2);
    EXPECT_EQ(std::stoi(m[5]), n + 1);
    EXPECT_EQ(std::stoi(m[6]), n);
    // Gives a loan back ahead of its destructor, which makes a buffer available again.
    own[0].CloseDown();
    EXPECT_NE(scheme.GetBuffer(), nullptr);
}

} // namespace
