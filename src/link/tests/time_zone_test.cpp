/*
 * Runs ParseTimeZone over a table of zone texts, then once without a name buffer, checking the
 * name and the offset in seconds.
 */
#include "link/time_zone.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(ParseTimeZone, NameAndHoursInSeconds) {
    struct Case {
        const char* text;
        const char* name;
        int offset;
    };
    // Hours too large are expected to stop at the last whole hour an int holds in seconds:
    // 2147483647 / 3600 * 3600 = 2147482800.
    const Case cases[] = {
        {"EST5", "EST", 18000},
        {"EST 5", "EST", 18000},
        {"CET-1", "CET", -3600},
        {"GMT+12", "GMT", 43200},
        {"GMT", "GMT", 0},
        {"UTCabc", "UTC", 0},
        {"PS", "PS", 0},
        {"", "", 0},
        {nullptr, "", 0},
        {"XXX99999999999", "XXX", INT_MAX / 3600 * 3600},
        {"XXX-99999999999", "XXX", INT_MIN / 3600 * 3600},
    };
    for (const Case& c : cases) {
        // No terminator here and a nonzero offset below, so the parser must write both itself,
        // even for null text.
        char name[4] = {'j', 'u', 'n', 'k'};
        int offset = 77;
        ParseTimeZone(c.text, name, &offset);
        EXPECT_STREQ(name, c.name) << (c.text ? c.text : "(none)");
        EXPECT_EQ(offset, c.offset) << (c.text ? c.text : "(none)");
    }
    int offset = 1;
    ParseTimeZone("MST7", nullptr, &offset);
    EXPECT_EQ(offset, 25200);
}

} // namespace
