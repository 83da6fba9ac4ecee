#pragma once

#include <memory>

// Formats a double with a chosen number of significant digits: fixed notation
// while that stays readable, exponential notation for very small and very
// large values.  Each text an object returns overwrites the previous one.
class SignificantDigits_c {
public:
    SignificantDigits_c();
    // Copies get a text buffer of their own.
    SignificantDigits_c(const SignificantDigits_c& other);
    SignificantDigits_c& operator=(const SignificantDigits_c& other);
    ~SignificantDigits_c() = default;

    SignificantDigits_c& operator=(double value) {
        value_ = value;
        return *this;
    }
    // Counts above MostDigits are held to it: a double shows no more, and each extra digit only
    // costs formatting time.
    void Significance(int digits) { significance_ = digits < MostDigits ? digits : MostDigits; }
    operator int() const { return significance_; }
    // Non-zero: positive numbers get a blank where a minus sign would stand.
    void ForceSpace(int flag) { forceSpace_ = flag; }

    // The value formatted into the object's text buffer.
    operator char const*();

    // 10 to the n and 0.1 to the n by repeated multiplication; 1.0 for n <= 0.
    static double BigPower(int n);
    static double SmallPower(int n);

    static constexpr int TextSize = 256;
    // The significant digits a double holds (max_digits10).
    static constexpr int MostDigits = 17;

private:
    int significance_ = 4;
    double value_ = 0;
    int forceSpace_ = 0;
    std::unique_ptr<char[]> text_;
    // Keeps the layout of the class the library exports: programs linked with it allocate it.
    [[maybe_unused]] int reserved_ = 0;
};
