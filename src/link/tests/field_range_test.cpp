/*
 * Checks the range rules that records carry for their fields, first through whole records and then
 * on single ranges. The record tests pass a record through Refused, which turns the first fault
 * into text such as "lineWidth = 101" and gives an empty text when nothing is refused. The later
 * tests need no record: they judge single values against ranges built on the spot and compare the
 * words that describe such ranges. The tests share only constants and helpers, so their order does
 * not matter.
 */
#include "link/field_range.h"
#include "link/message_records.h"
#include "link/operator_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <tuple>

namespace {

// NaN compares false with both ends of a range, so a check that only asks whether a value is below
// the low end or above the high end would let it through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The field a record's ranges refuse first, with its value; "" when they take every field.
template <class Record> std::string Refused(const Record& record) {
    const std::optional<record_layout::FieldFault> fault = record_layout::FirstOutOfRange(record);
    return fault ? fault->field + " = " + fault->value : "";
}

// The fields refused of a record made as its readers start it, then changed.
template <class Record>
std::function<std::string()> Changed(std::function<void(Record&)> change, Record start = {}) {
    // Both captures are copies and each call changes a new copy of start, so no call sees the
    // changes of another. Callers name Record themselves because it cannot be deduced from a
    // lambda.
    return [change, start] {
        Record record = start;
        change(record);
        return Refused(record);
    };
}

TEST(FieldRange, RecordsNameTheFirstFieldOutsideItsRange) {
    struct Case {
        const char* what;
        std::function<std::string()> refused;
        const char* expected;
    };
    // The expected text holds the whole path to the field, with indexes and inner records, as in
    // "axes[2].labelPlaceSize". Only the first fault is reported, so a row's start must be in
    // range itself or its own fault could hide the one under test. The arrow length of 3.4e38
    // still fits a float, so refusing it takes an upper bound and not just a test for infinity.
    const Case cases[] = {
        {"a contour level that is no number",
         Changed<ContourOptions>([](ContourOptions& o) { o.levels[3] = kNaN; }), "levels[3] = nan"},
        {"a contour line width not set",
         Changed<ContourOptions>([](ContourOptions& o) { o.lineWidth = kUnsetInt; }), ""},
        {"a contour line width of 0 or less keeps the width in force",
         Changed<ContourOptions>([](ContourOptions& o) { o.lineWidth = INT32_MIN; }), ""},
        {"a contour line width wider than the widest",
         Changed<ContourOptions>([](ContourOptions& o) { o.lineWidth = 101; }), "lineWidth = 101"},
        {"contour levels not set",
         Changed<ContourOptions>([](ContourOptions& o) { o.top = o.bottom = kUnsetFloat; }), ""},
        {"an axis of the reference lines inside their record",
         Changed<ReferenceLineOptions>(
             [](ReferenceLineOptions& o) { o.axes[2].labelPlaceSize = -1.0f; }),
         "axes[2].labelPlaceSize = -1"},
        {"an arrow offset that is infinite",
         Changed<ArrowOptions>([](ArrowOptions& o) { o.offset[1] = kInfinity; }),
         "offset[1] = inf"},
        {"an arrow length that overflows the geometry",
         Changed<ArrowOptions>([](ArrowOptions& o) { o.lengthScale = 3.4e38f; }),
         "lengthScale = 3.4e+38"},
        {"an iso value not set",
         Changed<IsoRenderOptions>([](IsoRenderOptions& o) { o.settings.isoValue = kUnsetFloat; }),
         ""},
        {"an iso value of minus infinity",
         Changed<IsoRenderOptions>([](IsoRenderOptions& o) { o.settings.isoValue = -kInfinity; }),
         "settings.isoValue = -inf"},
        {"a surface transparency past the last level in the isosurface's answer",
         Changed<IsoRenderOptionsReply>(
             [](IsoRenderOptionsReply& o) { o.settings.transparency = 17; }),
         "settings.transparency = 17"},
        {"a lower cut not set",
         Changed<ColorFieldOptions>([](ColorFieldOptions& o) { o.lower = -kUnsetFloat; }), ""},
        {"a transparency past the last level",
         Changed<ColorFieldOptions>([](ColorFieldOptions& o) { o.transparency = 17; }),
         "transparency = 17"},
        {"a colour part above 255", Changed<ColorRecord>([](ColorRecord& c) { c.green = 256; }),
         "green = 256"},
        {"the colour record's carried fields take anything",
         Changed<ColorRecord>([](ColorRecord& c) { c.unused0 = -5; }), ""},
        {"a label edge of the bounds box",
         Changed<BoundsOptionRecord>([](BoundsOptionRecord& b) { b.labelEdge[0] = -1; },
                                     DefaultBoundsOptions()),
         "labelEdge[0] = -1"},
        {"a map's names are texts, never refused",
         Changed<DrapeMapPart>([](DrapeMapPart& p) { p.name.fill('\xff'); }), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.refused(), c.expected) << c.what;
}

// What the server writes of an operator it made must read back: every option record's own
// defaults are in range.
TEST(FieldRange, EveryOptionRecordTakesItsOwnDefaults) {
    std::apply(
        [](auto... record) {
            // The pack is expanded into an array so that each record gets its own expectation; a
            // failure shows the field and value but not which record they came from.
            const std::string refused[] = {Refused(record)...};
            for (const std::string& field : refused)
                EXPECT_EQ(field, "");
        },
        OperatorOptionRecords{});
    EXPECT_EQ(Refused(DefaultBoundsOptions()), "");
}

TEST(FieldRange, AHeldRangeTakesALargerValueAtItsEndAndNeverANaN) {
    const field_range::Range digits = field_range::Between(1, 17).HeldAtHigh();
    EXPECT_EQ(field_range::Judge(digits, 17), field_range::Verdict::Taken);
    EXPECT_EQ(field_range::Judge(digits, INT32_MAX), field_range::Verdict::Held);
    // Holding works at the high end only: 0 lies below 1 and is refused, while INT32_MAX is
    // accepted as Held.
    EXPECT_EQ(field_range::Judge(digits, 0), field_range::Verdict::Refused);
    const field_range::Range interval = field_range::Between(0, 60).HeldAtHigh();
    // Infinity is above 60 too, yet it is not held there: a value must be finite before holding
    // applies.
    EXPECT_EQ(field_range::Judge(interval, kInfinity), field_range::Verdict::Refused);
    EXPECT_EQ(field_range::Judge(interval, kNaN), field_range::Verdict::Refused);
    // Above leaves out its low end, so exactly 0 is refused.
    EXPECT_EQ(field_range::Judge(field_range::Above(0, 1), 0.0), field_range::Verdict::Refused);
    EXPECT_EQ(field_range::Judge(field_range::Any(), std::numeric_limits<double>::infinity()),
              field_range::Verdict::Refused);
}

TEST(FieldRange, TheWordsSayWhatAFieldTakes) {
    EXPECT_EQ(field_range::Describe<int>(field_range::Between(1, 17).HeldAtHigh()),
              "a whole number from 1 to 17 (more is taken as 17)");
    EXPECT_EQ(field_range::Describe<float>(field_range::Above(0, 1e6)),
              "a number above 0 up to 1e+06");
    EXPECT_EQ(field_range::Describe<float>(field_range::Any()), "a finite number");
    // The unset value lies far above 100, so OrUnset has to admit it apart from the bounds, and
    // the words name it separately.
    EXPECT_EQ(field_range::Describe<int>(field_range::AtMost(100).OrUnset()),
              "a whole number up to 100, or the value not set (2147483647)");
}

} // namespace
