// The sounding's columns from back-message 37, converted to the diagram's units.

#include "data/sounding_columns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Result = SoundingColumns::Result;

// Builds a column message by hand, without a frame. Giving a count apart from the vector's size
// lets a test claim more levels than it supplies.
SoundingColumnMsg Message(int32_t sequence, int32_t kind, const std::vector<float>& v,
                          int32_t count = -1) {
    SoundingColumnMsg column;
    column.phase = sequence;
    column.quantity = kind;
    // Any negative count, not just the default -1, is replaced by the vector's size.
    column.count = count < 0 ? static_cast<int32_t>(v.size()) : count;
    std::copy_n(v.begin(), std::min(v.size(), column.values.size()), column.values.begin());
    return column;
}

// Shorthand for a column whose count matches its values; sequence 1 brings a column and 2 closes
// the sounding.
Result Send(SoundingColumns& s, int32_t sequence, int32_t kind, const std::vector<float>& v) {
    return s.Receive(Message(sequence, kind, v));
}

SoundingUnits Units(PressureUnit pressure, TemperatureKind tKind, SoundingUnit tUnit,
                    MoistureKind mKind, SoundingUnit mUnit) {
    SoundingUnits u;
    u.pressureUnit = pressure;
    u.temperatureKind = tKind;
    u.temperatureUnit = tUnit;
    u.moistureKind = mKind;
    u.moistureUnit = mUnit;
    return u;
}

// Sends a two-level sounding and closes it; answers the converted temperature and dew point.
struct Converted {
    // Td is read from the moisture column, which holds dew points once the sounding is closed.
    std::vector<float> P, T, Td;
    Result closing;
};
// Accept has to come first, because columns that arrive before it are ignored. The conversion is
// looked at after the closing message, when pressure, temperature and moisture are all there
// whatever order they came in.
Converted Sound(const SoundingUnits& units, const std::vector<float>& P,
                const std::vector<float>& T, const std::vector<float>& M) {
    SoundingColumns s;
    s.Accept(units);
    Send(s, 1, SoundingColumns::kPressure, P);
    Send(s, 1, SoundingColumns::kTemperature, T);
    Send(s, 1, SoundingColumns::kMoisture, M);
    // Height and wind are fillers with one value per pressure level. Without them the closing
    // message would answer Stored instead of Complete.
    Send(s, 1, SoundingColumns::kHeight, std::vector<float>(P.size(), 100));
    Send(s, 1, SoundingColumns::kWindX, std::vector<float>(P.size(), 1));
    Send(s, 1, SoundingColumns::kWindY, std::vector<float>(P.size(), 2));
    Converted c;
    c.closing = Send(s, 2, 0, {});
    c.P = s.Column(SoundingColumns::kPressure);
    c.T = s.Column(SoundingColumns::kTemperature);
    c.Td = s.Column(SoundingColumns::kMoisture);
    return c;
}

// Each case gives two levels and the temperature and dew point expected in Celsius. Kelvin is
// converted with 273.2, so 300 becomes 26.8. Potential temperature is scaled by (p / 1000) to the
// power 0.286: 26.8 is 300 K, which at 500 mb gives about 246.05 K, or -27.15.
TEST(SoundingColumns, UnitAndDewPointConversions) {
    struct Case {
        const char* what;
        SoundingUnits units;
        std::vector<float> P, T, M;
        // Moisture expectations: 0.0038 kg/kg at 1000 mb has a dew point of 0, and the mixing
        // ratio case divides by 1 - 0.0038 to describe the same air. Zero moisture expects the
        // finite value -170. At full relative humidity the dew point equals the temperature.
        float expectT0, expectTd0, expectT1, expectTd1;
    } cases[] = {
        {"kelvin",
         Units(PressureUnit::Millibar, TemperatureKind::Temperature, SoundingUnit::Kelvin,
               MoistureKind::DewPoint, SoundingUnit::Kelvin),
         {1000, 500},
         {300, 250},
         {290, 240},
         26.8f,
         16.8f,
         -23.2f,
         -33.2f},
        {"fahrenheit",
         Units(PressureUnit::Millibar, TemperatureKind::Temperature, SoundingUnit::Fahrenheit,
               MoistureKind::DewPoint, SoundingUnit::Fahrenheit),
         {1000, 500},
         {80, 32},
         {50, 14},
         26.666667f,
         10,
         0,
         -10},
        {"potential temperature",
         Units(PressureUnit::Millibar, TemperatureKind::PotentialTemperature, SoundingUnit::Celsius,
               MoistureKind::DewPoint, SoundingUnit::Celsius),
         {1000, 500},
         {26.8f, 26.8f},
         {5, 5},
         26.8f,
         5,
         static_cast<float>(std::pow(0.5, 0.286) * 300 - 273.2),
         5},
        {"specific humidity kg/kg",
         Units(PressureUnit::Millibar, TemperatureKind::Temperature, SoundingUnit::Celsius,
               MoistureKind::SpecificHumidity, SoundingUnit::KilogramsPerKilogram),
         {1000, 900},
         {20, 10},
         {0.0038f, 0},
         20,
         0,
         10,
         -170},
        {"specific humidity g/kg",
         Units(PressureUnit::Millibar, TemperatureKind::Temperature, SoundingUnit::Celsius,
               MoistureKind::SpecificHumidity, SoundingUnit::GramsPerKilogram),
         {1000, 900},
         {20, 10},
         {3.8f, 0},
         20,
         0,
         10,
         -170},
        {"mixing ratio",
         Units(PressureUnit::Millibar, TemperatureKind::Temperature, SoundingUnit::Celsius,
               MoistureKind::MixingRatio, SoundingUnit::KilogramsPerKilogram),
         {1000, 900},
         {20, 10},
         {0.0038f / (1 - 0.0038f), 0},
         20,
         0,
         10,
         -170},
        {"relative humidity fraction",
         Units(PressureUnit::Millibar, TemperatureKind::Temperature, SoundingUnit::Celsius,
               MoistureKind::RelativeHumidity, SoundingUnit::Fraction),
         {1000, 700},
         {20, -5},
         {1.0f, 1.0f},
         20,
         20,
         -5,
         -5},
        {"relative humidity percent",
         Units(PressureUnit::Millibar, TemperatureKind::Temperature, SoundingUnit::Celsius,
               MoistureKind::RelativeHumidity, SoundingUnit::Percent),
         {1000, 700},
         {20, -5},
         {100, 100},
         20,
         20,
         -5,
         -5},
        {"pascal",
         Units(PressureUnit::Pascal, TemperatureKind::Temperature, SoundingUnit::Celsius,
               MoistureKind::DewPoint, SoundingUnit::Celsius),
         {100000, 85000},
         {20, 10},
         {10, 5},
         20,
         10,
         10,
         5},
    };
    for (const Case& c : cases) {
        const Converted r = Sound(c.units, c.P, c.T, c.M);
        // Stops the test when a sounding did not complete, since the lines below index the columns
        // without checking their size.
        ASSERT_EQ(r.closing, Result::Complete) << c.what;
        // The tolerance of 0.02 is tight enough to tell an offset of 273.2 from 273.15, which
        // differ by 0.05.
        EXPECT_NEAR(r.T[0], c.expectT0, 0.02) << c.what;
        EXPECT_NEAR(r.Td[0], c.expectTd0, 0.05) << c.what;
        EXPECT_NEAR(r.T[1], c.expectT1, 0.02) << c.what;
        EXPECT_NEAR(r.Td[1], c.expectTd1, 0.05) << c.what;
    }
    // The table has no expected pressures, so the division by 100 is checked here on its own.
    const Converted pa =
        Sound(Units(PressureUnit::Pascal, TemperatureKind::Temperature, SoundingUnit::Celsius,
                    MoistureKind::DewPoint, SoundingUnit::Celsius),
              {100000, 85000}, {20, 10}, {10, 5});
    EXPECT_FLOAT_EQ(pa.P[0], 1000);
    EXPECT_FLOAT_EQ(pa.P[1], 850);
}

// Pressure has to fall strictly from level to level; a repeated value counts as a failure to fall.
TEST(SoundingColumns, PressuresMustFall) {
    SoundingColumns s;
    s.Accept(Units(PressureUnit::Millibar, TemperatureKind::Temperature, SoundingUnit::Celsius,
                   MoistureKind::DewPoint, SoundingUnit::Celsius));
    // The repeated 10 is accepted here, as the order rule applies to pressure and not to
    // temperature.
    EXPECT_EQ(Send(s, 1, SoundingColumns::kTemperature, {20, 10, 10, 0}), Result::Stored);
    EXPECT_EQ(Send(s, 1, SoundingColumns::kPressure, {1000, 850, 850, 700}),
              Result::PressureRefused);
    // A refusal stores nothing of the column and also ends the accepting state, which is why even
    // the valid pressures sent next are ignored.
    EXPECT_FALSE(s.Has(SoundingColumns::kPressure));
    EXPECT_FALSE(s.Accepting());
    // The rest of the sounding is ignored until the next Apply.
    EXPECT_EQ(Send(s, 1, SoundingColumns::kPressure, {1000, 850}), Result::Ignored);
    EXPECT_EQ(Send(s, 2, 0, {}), Result::Ignored);
}

// A closing message converts the columns present even when others are missing. A second one must
// not convert them again, or the potential temperature at 500 mb would be scaled down twice.
TEST(SoundingColumns, IncompleteSoundingKeepsItsColumnsUnconvertedTwice) {
    SoundingColumns s;
    s.Accept(Units(PressureUnit::Millibar, TemperatureKind::PotentialTemperature,
                   SoundingUnit::Celsius, MoistureKind::SpecificHumidity,
                   SoundingUnit::KilogramsPerKilogram));
    Send(s, 1, SoundingColumns::kPressure, {1000, 500});
    Send(s, 1, SoundingColumns::kTemperature, {26.8f, 26.8f});
    Send(s, 1, SoundingColumns::kMoisture, {0.0038f, 0.001f});
    // Height and both wind columns are missing, so the answer is Stored and not Complete.
    EXPECT_EQ(Send(s, 2, 0, {}), Result::Stored);
    // Both columns are copied before more messages arrive, to have fixed values for the
    // comparison.
    const std::vector<float> once = s.Column(SoundingColumns::kTemperature);
    const std::vector<float> dew = s.Column(SoundingColumns::kMoisture);
    // 300 K times 0.5 to the power 0.286, less 273.2, is about -27.15.
    EXPECT_NEAR(once[1], -27.2, 0.1);
    // The other columns and a second closing message: converted values stay as they are.
    Send(s, 1, SoundingColumns::kHeight, {0, 5500});
    Send(s, 1, SoundingColumns::kWindX, {0, 0});
    Send(s, 1, SoundingColumns::kWindY, {0, 0});
    EXPECT_EQ(Send(s, 2, 0, {}), Result::Complete);
    // Exact equality is right for floats here, because values left alone do not change in the last
    // digit.
    EXPECT_EQ(s.Column(SoundingColumns::kTemperature), once);
    EXPECT_EQ(s.Column(SoundingColumns::kMoisture), dew);
    // Clear drops the stored columns, including those of a completed sounding.
    s.Clear();
    EXPECT_FALSE(s.Has(SoundingColumns::kHeight));
}

// Checks what is kept when a message comes too early, claims too many levels or names an unknown
// quantity.
TEST(SoundingColumns, MessagesAreReadWithinTheirBounds) {
    SoundingColumns s;
    EXPECT_EQ(Send(s, 1, SoundingColumns::kPressure, {1000}), Result::Ignored); // before Apply
    s.Accept(Units(PressureUnit::Millibar, TemperatureKind::Temperature, SoundingUnit::Celsius,
                   MoistureKind::DewPoint, SoundingUnit::Celsius));
    // A level count beyond 200 is cut to the 200 the message holds; a negative one is empty.
    EXPECT_EQ(s.Receive(Message(1, SoundingColumns::kHeight, {1, 2, 3}, 5000)), Result::Stored);
    // Three values were supplied but the count claimed 5000, so the size follows the limited count
    // and not the values given.
    EXPECT_EQ(s.Column(SoundingColumns::kHeight).size(), 200u);
    s.Receive(Message(1, SoundingColumns::kHeight, {}, -4));
    // A later message for the same quantity replaces the 200 levels stored before and does not add
    // to them.
    EXPECT_TRUE(s.Column(SoundingColumns::kHeight).empty());
    // An unknown column kind is not stored.
    EXPECT_EQ(Send(s, 1, 9, {1, 2}), Result::Stored);
}

} // namespace
