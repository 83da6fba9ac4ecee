#include "core/option_words.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(OptionWords, EditTextsReadAsDecimalNumbers) {
    const struct {
        const char* text;
        float value;
    } cases[] = {
        {"", 0.0f},    {"   ", 0.0f},  {"abc", 0.0f},    {"  12.5", 12.5f},     {"12.5abc", 12.5f},
        {"-3", -3.0f}, {"+4", 4.0f},   {"1e3", 1000.0f}, {"1e3x", 1000.0f},     {" .25 ", 0.25f},
        {"--1", 0.0f}, {"0x10", 0.0f}, {"1,5", 1.0f},    {"-0.0001", -0.0001f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(ReadNumber(c.text), c.value) << '"' << c.text << '"';
    EXPECT_TRUE(std::isinf(ReadNumber("1e99")));
}

TEST(OptionWords, AWholeNumberHasNothingAfterIt) {
    EXPECT_EQ(ReadWholeNumber("  5"), 5.0f);
    EXPECT_EQ(ReadWholeNumber("-2.5e1"), -25.0f);
    EXPECT_FALSE(ReadWholeNumber("5 "));
    EXPECT_FALSE(ReadWholeNumber("5x"));
    EXPECT_FALSE(ReadWholeNumber(""));
    EXPECT_FALSE(ReadWholeNumber("x5"));
}

TEST(OptionWords, ARepliesWordsAndTextsAreReadWithinTheBlock) {
    std::vector<unsigned char> bytes(OptionReply::kBytes, 'a');
    int32_t seven = 7;
    std::memcpy(bytes.data() + 8, &seven, 4);
    const OptionReply reply(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(reply.Int(2), 7);
    // A field that runs past the block ends at the block.
    EXPECT_EQ(reply.Text(OptionReply::kBytes - 3, 257), "aaa");
    EXPECT_EQ(reply.Text(OptionReply::kBytes, 10), "");
    EXPECT_EQ(reply.Int(OptionReply::kWords), 0);
    EXPECT_EQ(reply.Int(-1), 0);

    // A short reply reads as zero after its end.
    const OptionReply shortReply(bytes.data(), 12);
    EXPECT_NE(shortReply.Int(2), 0);
    EXPECT_EQ(shortReply.Int(3), 0);
    EXPECT_EQ(shortReply.Text(12, 20), "");
}

} // namespace
