/*
 * Checks how edit texts and raw reply blocks turn into values. ReadNumber takes the decimal number
 * a text starts with and falls back to zero, while ReadWholeNumber gives no value when anything
 * follows the number. OptionReply reads typed records out of a block of bytes, with zeros for what
 * lies beyond the reply's length.
 */
#include "core/option_words.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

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
    // A number beyond the range of a float comes back as infinity, so callers cannot count on a
    // finite result.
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

TEST(OptionWords, ARepliesRecordsAreReadWithinTheBlock) {
    std::vector<unsigned char> bytes(OptionReply::kBytes + 16, 'a');
    // Bytes past the block are not taken; a text that fills its field ends at the field.
    const OptionReply full(bytes.data(), static_cast<int32_t>(bytes.size()));
    // The text field starts at byte 8, so the 12-byte reply below leaves 12 - 8 = 4 letters of it.
    EXPECT_EQ(full.Read<ColorFieldOptionsReply>().variable, std::string(64, 'a'));
    // A short reply reads as zero after its end.
    EXPECT_EQ(OptionReply(bytes.data(), 12).Read<ColorFieldOptionsReply>().variable, "aaaa");

    const int32_t seven = 7;
    // The count lies at bytes 8 to 11: a reply cut at 12 bytes still holds it, while mapId lies
    // further on and reads as zero.
    std::memcpy(bytes.data() + 8, &seven, 4);
    const OptionReply reply(bytes.data(), static_cast<int32_t>(bytes.size()));
    const DrapeMapPart part = reply.Read<DrapeMapPart>();
    EXPECT_EQ(part.count, 7);
    EXPECT_EQ(part.mapId, 0x61616161);
    const DrapeMapPart shortPart = OptionReply(bytes.data(), 12).Read<DrapeMapPart>();
    EXPECT_EQ(shortPart.lineWidth, 0x61616161);
    EXPECT_EQ(shortPart.count, 7);
    EXPECT_EQ(shortPart.mapId, 0);
    EXPECT_EQ(FieldText(shortPart.name), "");
    // Nothing at all reads as zero.
    EXPECT_EQ(OptionReply(nullptr, 40).Read<DrapeMapPart>().part, 0);
}

} // namespace
