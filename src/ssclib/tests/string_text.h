#pragma once

#include "ssclib/ss_string.h"

#include <string>

namespace ssclib_test {

// The string's text for comparisons and messages; "<null>" for a string without one.
inline std::string TextOf(const ssString& s) {
    const char* text = s;
    return text ? text : "<null>";
}

} // namespace ssclib_test
