// Number texts with a chosen number of significant digits.
#include "ssclib/significant_digits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

SignificantDigits_c::SignificantDigits_c() : text_(new char[TextSize]) {
    text_[0] = '\0';
}

// The copy gets a buffer of its own, so a text pointer handed out by one object is never
// overwritten by the other.
SignificantDigits_c::SignificantDigits_c(const SignificantDigits_c& other)
    : significance_(other.significance_), value_(other.value_), forceSpace_(other.forceSpace_),
      text_(new char[TextSize]) {
    text_[0] = '\0';
    if (other.text_)
        std::memcpy(text_.get(), other.text_.get(), TextSize);
}

SignificantDigits_c& SignificantDigits_c::operator=(const SignificantDigits_c& other) {
    if (this != &other) {
        significance_ = other.significance_;
        value_ = other.value_;
        forceSpace_ = other.forceSpace_;
        if (!text_)
            text_.reset(new char[TextSize]);
        if (other.text_)
            std::memcpy(text_.get(), other.text_.get(), TextSize);
        else
            text_[0] = '\0';
    }
    return *this;
}

// The returned text stays in this object's buffer: the next conversion overwrites it and the
// destructor frees it, so callers that keep the text must copy it.
SignificantDigits_c::operator char const*() {
    if (!text_)
        text_.reset(new char[TextSize]);
    const int s = significance_;
    const double v = value_;
    const double magnitude = std::fabs(v);

    if (std::isinf(v)) {
        std::snprintf(text_.get(), TextSize, "inf");
    } else if (v == 0 || (magnitude >= 0.001 && magnitude < BigPower(s))) {
        int decimals;
        if (v == 0) {
            decimals = s - 1;
        } else {
            // The cast cuts toward zero, so below 0.1 the exponent comes out one short and s - t
            // makes up for it. With s = 3, 123.4 gives t = 2 and no decimals, "123"; 0.05 gives t
            // = -1 and four decimals, "0.0500".
            const int t = static_cast<int>(std::log10(magnitude));
            decimals = magnitude < 0.1 ? s - t : s - t - 1;
        }
        // A negative precision would make printf fall back to six decimals.
        decimals = std::max(decimals, 0);
        std::snprintf(text_.get(), TextSize, forceSpace_ ? "% .*f" : "%.*f", decimals, v);
    } else {
        // Magnitudes below 0.001 or of at least 10^s land here: with s = 3, 1234 becomes
        // "1.23E+03". NaN comes here too, as its comparisons all fail.
        std::snprintf(text_.get(), TextSize, forceSpace_ ? "% .*E" : "%.*E", std::max(s - 1, 0), v);
    }
    return text_.get();
}

double SignificantDigits_c::BigPower(int n) {
    double result = 1.0;
    // Once infinite the product stays infinite.
    for (int i = 0; i < n && !std::isinf(result); ++i)
        result *= 10.0;
    return result;
}

double SignificantDigits_c::SmallPower(int n) {
    double result = 1.0;
    // Once zero the product stays zero.
    for (int i = 0; i < n && result != 0; ++i)
        result *= 0.1;
    return result;
}
