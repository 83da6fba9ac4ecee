/*
 * Collects sounding columns one message at a time, brings their values to common units, and
 * derives temperature and moisture when the closing message arrives. Accept must come before
 * Receive, which otherwise ignores what it is given. Unit changes happen on receipt, but potential
 * temperature and the humidity kinds wait for the close, because their formulas need pressure, and
 * relative humidity needs temperature too.
 */
#include "data/sounding_columns.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

// Opens the intake without clearing: columns already held stay as they are.
void SoundingColumns::Accept(const SoundingUnits& units) {
    units_ = units;
    accepting_ = true;
}

bool SoundingColumns::Has(int kind) const {
    // The range test comes first, so that no index is formed from an unknown kind.
    return kind >= kPressure && kind <= kWindY && present_[Index(kind)];
}

void SoundingColumns::Clear() {
    for (int i = 0; i < 6; ++i) {
        columns_[i].clear();
        present_[i] = false;
        derived_[i] = false;
    }
}

// Never more levels than the message holds: the level count is cut to its values.
static_assert(std::tuple_size_v<decltype(SoundingColumnMsg::values)> ==
              SoundingColumns::kMaxLevels);

SoundingColumns::Result SoundingColumns::Receive(const SoundingColumnMsg& column) {
    return Receive(column.phase, column.quantity, column.count, column.values.data());
}

SoundingColumns::Result SoundingColumns::Receive(int32_t sequence, int32_t kind, int32_t n,
                                                 const float* values) {
    if (!accepting_)
        return Result::Ignored;
    // The clamp keeps the copy inside the message's value array and turns a negative count into an
    // empty column.
    n = std::clamp(n, 0, kMaxLevels);
    // A message that fails this test stores nothing, yet it can still close the sounding below.
    if (kind >= kPressure && kind <= kWindY && (values || n == 0)) {
        std::vector<float> column(values, values + n);
        switch (kind) {
        case kPressure: {
            if (units_.pressureUnit == PressureUnit::Pascal)
                for (float& p : column)
                    p *= 0.01f;
            float previous = FLT_MAX;
            for (float p : column) {
                // Pressure must fall strictly from level to level, so 1000, 850, 850 is refused at
                // the third value. The negated test also catches NaN. A refusal shuts the intake
                // until the next Accept.
                if (!(p < previous)) {
                    columns_[Index(kPressure)].clear();
                    present_[Index(kPressure)] = false;
                    accepting_ = false;
                    return Result::PressureRefused;
                }
                previous = p;
            }
            break;
        }
        case kTemperature:
            for (float& t : column)
                t = units_.temperatureUnit == SoundingUnit::Kelvin       ? t - 273.2f
                    : units_.temperatureUnit == SoundingUnit::Fahrenheit ? (t - 32) * 0.5555556f
                                                                         : t;
            break;
        case kMoisture:
            // The scaled units end as fractions, which the formulas at the close expect: 8 grams
            // per kilogram becomes 0.008 and 45 percent becomes 0.45.
            for (float& m : column)
                switch (units_.moistureUnit) {
                case SoundingUnit::Kelvin:
                    m -= 273.2f;
                    break;
                case SoundingUnit::Fahrenheit:
                    m = (m - 32) * 0.5555556f;
                    break;
                case SoundingUnit::GramsPerKilogram:
                    m *= 0.001f;
                    break;
                case SoundingUnit::Percent:
                    m *= 0.01f;
                    break;
                default:
                    break;
                }
            break;
        default:
            break;
        }
        columns_[Index(kind)] = std::move(column);
        present_[Index(kind)] = true;
        // A fresh column holds unconverted values again, so the next close has to convert it.
        derived_[Index(kind)] = false;
    }
    if (sequence != kSoundingEnd)
        return Result::Stored;
    if (Has(kPressure))
        ConvertColumns();
    for (bool present : present_)
        if (!present)
            return Result::Stored;
    return Result::Complete;
}

void SoundingColumns::ConvertColumns() {
    const std::vector<float>& P = columns_[Index(kPressure)];
    std::vector<float>& T = columns_[Index(kTemperature)];
    std::vector<float>& M = columns_[Index(kMoisture)];
    // Each column is converted once: a second closing message leaves converted values alone.
    if (units_.temperatureKind == TemperatureKind::PotentialTemperature &&
        present_[Index(kTemperature)] && !derived_[Index(kTemperature)]) {
        const size_t n = std::min(P.size(), T.size());
        // Potential temperature 26.8 at pressure 500: 0.5 to the power 0.286 is about 0.820, times
        // 300 is about 246.1, so about -27.1 is stored.
        for (size_t i = 0; i < n; ++i)
            T[i] = std::pow(0.001f * P[i], 0.286f) * (T[i] + 273.2f) - 273.2f;
        derived_[Index(kTemperature)] = true;
    }
    const MoistureKind kind = units_.moistureKind;
    if ((kind == MoistureKind::RelativeHumidity || kind == MoistureKind::SpecificHumidity ||
         kind == MoistureKind::MixingRatio) &&
        present_[Index(kMoisture)] && !derived_[Index(kMoisture)]) {
        size_t n = std::min(P.size(), M.size());
        // Relative humidity reads T, which must already be actual temperature, so the block above
        // has to run first.
        if (kind == MoistureKind::RelativeHumidity)
            n = std::min(n, T.size());
        for (size_t i = 0; i < n; ++i) {
            const float stored = M[i];
            // Zero or negative moisture has no usable logarithm, so such a level gets -170
            // directly.
            if (stored < 1e-20f) {
                M[i] = -170;
                continue;
            }
            float w = stored;
            if (kind == MoistureKind::MixingRatio)
                w = stored / (stored + 1);
            else if (kind == MoistureKind::RelativeHumidity)
                w = stored * (3.8f / P[i]) * std::exp(17.3f * T[i] / (T[i] + 237.3f));
            // Undoes the exponential used for relative humidity, where pressure cancels out.
            // Humidity 0.5 at T 20 gives L about 0.65 and a result near 9.3; humidity 1 gives back
            // T.
            const float L = std::log(w * P[i] * 0.2631578f);
            M[i] = (4726.36f - 35.9f * L) / (17.3f - L) - 273.2f;
        }
        derived_[Index(kMoisture)] = true;
    }
}
