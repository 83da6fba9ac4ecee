#pragma once

#include <cstdint>

// Linear congruential random-number generators chosen from a fixed table of
// 34 parameter sets.  All arithmetic is 32-bit unsigned.
class RandomClass {
public:
    // One generator: state = (multiplier * state + increment) mod modulus.
    class RandValsClass {
    public:
        void Set(uint32_t multiplier, uint32_t increment, uint32_t modulus) {
            multiplier_ = multiplier;
            increment_ = increment;
            modulus_ = modulus;
        }
        uint32_t Multiplier() const { return multiplier_; }
        uint32_t Increment() const { return increment_; }
        uint32_t Modulus() const { return modulus_; }

    private:
        uint32_t multiplier_ = 0;
        uint32_t increment_ = 0;
        uint32_t modulus_ = 0;
    };

    static constexpr int TableSize = 34;

    // Seed 12, which picks generator row 12.
    RandomClass();
    // The seed is the first state and picks generator row seed mod 34.
    explicit RandomClass(uint32_t seed);
    RandomClass(const RandomClass&) = default;
    RandomClass& operator=(const RandomClass&) = default;
    virtual ~RandomClass() = default;

    void Seed(uint32_t seed) { InitVals(seed); }

    // The next value.
    virtual operator uint32_t() { return NewVal(); }

protected:
    uint32_t NewVal();

private:
    void InitRandArray();
    void InitVals(uint32_t seed);

    RandValsClass table_[TableSize];
    RandValsClass generator_;
    uint32_t state_ = 0;
};

// A generator whose values lie in low .. high.
class RandRangeIntClass : public RandomClass {
public:
    // Seed 12, range 0 to 100.
    RandRangeIntClass();
    explicit RandRangeIntClass(uint32_t seed);
    // Seed 12.
    RandRangeIntClass(uint32_t low, uint32_t high);
    RandRangeIntClass(uint32_t low, uint32_t high, uint32_t seed);
    RandRangeIntClass(const RandRangeIntClass&) = default;
    RandRangeIntClass& operator=(const RandRangeIntClass&) = default;

    // The count high - low + 1 wraps to 0 for the full 32-bit range.
    void Range(uint32_t low, uint32_t high) {
        low_ = low;
        high_ = high;
        count_ = high - low + 1;
    }

    // The next value: low + state mod count, or low + state when count is 0.
    operator uint32_t() override;

private:
    uint32_t high_ = 100;
    uint32_t low_ = 0;
    uint32_t count_ = 101;
};
