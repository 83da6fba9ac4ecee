/*
 * Runs one table of typed texts through both number readers, so that each text shows where the two
 * differ, then checks the test for blank text.
 */
#include "controls/typed_numbers.h"

#include <gtest/gtest.h>

#include <optional>

TEST(TypedNumbers, AcceptsWholeNumbersAndRefusesEverythingElse) {
    struct Case {
        const char* text;
        // An empty optional means that the reader must refuse the text.
        std::optional<double> number;
        std::optional<int32_t> whole;
    };
    // The whole-number reader is the stricter one: 1e3 is the number 1000 but no whole number, and
    // 2147483648 is one more than int32_t holds. 1e999 is too large for a double and must be
    // refused, not read as infinity.
    const Case cases[] = {
        {"12.5", 12.5, std::nullopt},
        {"  -3  ", -3.0, -3},
        {"+7", 7.0, 7},
        {"1e3", 1000.0, std::nullopt},
        {".5", 0.5, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"   ", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"5abc", std::nullopt, std::nullopt},
        {"1 2", std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"1e999", std::nullopt, std::nullopt},
        {"2147483647", 2147483647.0, 2147483647},
        {"2147483648", 2147483648.0, std::nullopt},
        {"-", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadTypedNumber(c.text), c.number) << "'" << c.text << "'";
        EXPECT_EQ(ReadTypedWholeNumber(c.text), c.whole) << "'" << c.text << "'";
    }
    EXPECT_TRUE(IsBlankText(" \t "));
    EXPECT_FALSE(IsBlankText(" 0 "));
}
