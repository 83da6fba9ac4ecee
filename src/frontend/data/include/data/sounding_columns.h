#pragma once

// The columns of one sounding as the server sends them (back-message 37), converted to the
// diagram's units: pressure in mb, temperature and dew point in degrees C, height and wind as
// sent. Potential temperature and the humidity kinds become temperature and dew point once the
// closing message arrives.

#include "link/back_messages.h"

#include <array>
#include <cstdint>
#include <vector>

// What the skew-T dialog's toggles choose for the columns; each is Unset until it applies them.
enum class PressureUnit { Unset = 0, Millibar = 1, Pascal = 2 };
enum class TemperatureKind { Unset = 0, Temperature = 1, PotentialTemperature = 2 };
enum class MoistureKind {
    Unset = 0,
    RelativeHumidity = 3,
    DewPoint = 4,
    SpecificHumidity = 5,
    MixingRatio = 6,
};
// The units of the temperature and of the moisture column, in one numbering.
enum class SoundingUnit {
    Unset = 0,
    Celsius = 3,
    Kelvin = 4,
    Fahrenheit = 5,
    Percent = 6,              // relative humidity
    Fraction = 7,             // relative humidity
    GramsPerKilogram = 8,     // specific humidity, mixing ratio
    KilogramsPerKilogram = 9, // specific humidity, mixing ratio
};

struct SoundingUnits {
    PressureUnit pressureUnit = PressureUnit::Unset;
    TemperatureKind temperatureKind = TemperatureKind::Unset;
    SoundingUnit temperatureUnit = SoundingUnit::Unset; // Celsius, Kelvin or Fahrenheit
    MoistureKind moistureKind = MoistureKind::Unset;
    SoundingUnit moistureUnit = SoundingUnit::Unset;
};

class SoundingColumns {
public:
    enum Kind {
        kPressure = kSoundingPressure,
        kTemperature = kSoundingTemperature,
        kMoisture = kSoundingMoisture,
        kHeight = kSoundingHeight,
        kWindX = kSoundingWindX,
        kWindY = kSoundingWindY,
    };
    static constexpr int kMaxLevels = 200;

    enum class Result {
        Ignored,         // not accepting
        Stored,          // a column kept, the sounding not complete yet
        PressureRefused, // pressures not strictly falling: dropped, acceptance ends
        Complete,        // the closing message with all six columns
    };

    // Apply: the units of the columns to come; columns are accepted from now on.
    void Accept(const SoundingUnits& units);
    bool Accepting() const { return accepting_; }

    // One back-message 37 (sequence, kind, level count, 200 values).
    Result Receive(const SoundingColumnMsg& column);
    Result Receive(int32_t sequence, int32_t kind, int32_t n, const float* values);

    bool Has(int kind) const;
    const std::vector<float>& Column(int kind) const { return columns_[Index(kind)]; }
    // Frees all six columns (after a sounding has been handed on).
    void Clear();

private:
    static int Index(int kind) { return kind - 1; }
    void ConvertColumns();

    SoundingUnits units_;
    bool accepting_ = false;
    std::array<std::vector<float>, 6> columns_;
    std::array<bool, 6> present_{};
    std::array<bool, 6> derived_{}; // already turned into temperature or dew point
};
