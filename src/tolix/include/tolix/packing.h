#pragma once

// Packers: a float variable stored as byte or short codes.  The values from
// the low value upward map linearly onto the codes (value = code * scale +
// offset); the highest codes stand for missing data.

#include <cstdint>

class TXVar_c;

// The packer of a variable without byte or short packing: packs nothing.
class TXBasePacking_c {
public:
    TXBasePacking_c(TXVar_c* variable, float offset, float scale);
    virtual ~TXBasePacking_c();
    TXBasePacking_c(const TXBasePacking_c&) = delete;
    TXBasePacking_c& operator=(const TXBasePacking_c&) = delete;

    virtual int SquishOneVal(float value, void* code);
    virtual int UnSquishOneVal(const void* code, float* value);
    virtual int Squish(int32_t n, const void* values, void* codes);
    virtual int UnSquish(int32_t n, const void* codes, float* values);
    virtual int HasScaleOffset() { return 0; }
    virtual float GetHighValue();
    virtual float GetLowValue();

protected:
    TXVar_c* variable = nullptr;
    float offset = 0.0f;
    float scale = 1.0f;
};

// Byte codes 0 to 253 carry values; 255 is written for missing data, and 254
// and 255 read back as missing.
class TXBytePacking_c : public TXBasePacking_c {
public:
    using TXBasePacking_c::TXBasePacking_c;
    int SquishOneVal(float value, void* code) override;
    int UnSquishOneVal(const void* code, float* value) override;
    int Squish(int32_t n, const void* values, void* codes) override;
    int UnSquish(int32_t n, const void* codes, float* values) override;
    int HasScaleOffset() override { return 1; }
    float GetHighValue() override;
    float GetLowValue() override { return offset; }
};

// Unsigned short codes 0 to 65533 carry values; 65535 is written for missing
// data, and 65534 and 65535 read back as missing.
class TXShortPacking_c : public TXBasePacking_c {
public:
    using TXBasePacking_c::TXBasePacking_c;
    int SquishOneVal(float value, void* code) override;
    int UnSquishOneVal(const void* code, float* value) override;
    int Squish(int32_t n, const void* values, void* codes) override;
    int UnSquish(int32_t n, const void* codes, float* values) override;
    int HasScaleOffset() override { return 1; }
    float GetHighValue() override;
    float GetLowValue() override { return offset; }
};
