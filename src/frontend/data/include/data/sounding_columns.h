#pragma once

// The columns of one sounding as the server sends them (back-message 37), converted to the
// diagram's units: pressure in mb, temperature and dew point in degrees C, height and wind as
// sent. Potential temperature and the humidity kinds become temperature and dew point once the
// closing message arrives.

#include "link/back_messages.h"

#include <array>
#include <cstdint>
#include <vector>

struct SoundingUnits {
    int pressureUnit = 0;    // 1 mb, 2 Pa
    int temperatureKind = 0; // 1 temperature, 2 potential temperature
    int temperatureUnit = 0; // 3 C, 4 K, 5 F
    int moistureKind = 0; // 3 relative humidity, 4 dew point, 5 specific humidity, 6 mixing ratio
    int moistureUnit = 0; // 3 C, 4 K, 5 F, 6 percent, 7 fraction, 8 g/kg, 9 kg/kg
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
