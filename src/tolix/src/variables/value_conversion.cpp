// Sizes of netCDF value types and the conversion of text into their values.
#include "variables/value_conversion.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "tolix/data_file_readers.h"

namespace {

// The decimal whole number at the start of text as atol reads it (leading
// white space, a sign, digits), held within the range of T.
template <class T> T wholeNumber(const char* text) {
    const long long value = std::strtoll(text, nullptr, 10);
    if (value < std::numeric_limits<T>::min())
        return std::numeric_limits<T>::min();
    if (value > std::numeric_limits<T>::max())
        return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

// The decimal real number at the start of text; beyond the range of float
// it becomes an infinity rather than an undefined conversion.
float singleNumber(const char* text) {
    const double value = std::strtod(text, nullptr);
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX)
        return value > 0 ? std::numeric_limits<float>::infinity()
                         : -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

void storeNumber(const char* text, int type, void* destination) {
    switch (type) {
    case 1: {
        const signed char v = wholeNumber<signed char>(text);
        std::memcpy(destination, &v, sizeof v);
        break;
    }
    case 3: {
        const int16_t v = wholeNumber<int16_t>(text);
        std::memcpy(destination, &v, sizeof v);
        break;
    }
    case 4: {
        const int32_t v = wholeNumber<int32_t>(text);
        std::memcpy(destination, &v, sizeof v);
        break;
    }
    case 5: {
        const float v = singleNumber(text);
        std::memcpy(destination, &v, sizeof v);
        break;
    }
    case 6: {
        const double v = std::strtod(text, nullptr);
        std::memcpy(destination, &v, sizeof v);
        break;
    }
    }
}

} // namespace

int GetVarTypeSize(int type) {
    switch (type) {
    case 1:
    case 2:
        return 1;
    case 3:
        return 2;
    case 4:
    case 5:
        return 4;
    default:
        return 8;
    }
}

bool IsKnownValueType(int type) {
    return type >= 1 && type <= 6;
}

void ConvertStringToType(const char* text, int type, void* destination) {
    if (!IsKnownValueType(type)) {
        std::printf("Type not recognized\n");
        return;
    }
    if (destination == nullptr)
        return;
    if (text == nullptr)
        text = "";
    if (type == 2)
        std::memcpy(destination, text, std::strlen(text) + 1);
    else
        storeNumber(text, type, destination);
}

bool StoreValueInSlot(const char* text, int type, void* slot) {
    if (!IsKnownValueType(type) || slot == nullptr)
        return false;
    if (text == nullptr)
        text = "";
    if (type == 2) {
        if (std::strlen(text) > 1)
            return false;
        *static_cast<char*>(slot) = text[0];
        return true;
    }
    storeNumber(text, type, slot);
    return true;
}
