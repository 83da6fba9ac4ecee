/*
 * Splits a text such as "EST-5" into a name of up to three characters and an offset of whole hours
 * in seconds, here "EST" and -18000; null or empty text gives an empty name and 0.
 */
#include "link/time_zone.h"

#include <climits>
#include <cstdlib>
#include <cstring>

void ParseTimeZone(const char* text, char* zonename, int* offset) {
    int seconds = 0;
    if (zonename != nullptr)
        zonename[0] = '\0';
    if (text != nullptr && text[0] != '\0') {
        const size_t nameLength = strnlen(text, 3);
        if (zonename != nullptr) {
            // With its terminator the name takes up to four bytes of zonename.
            std::memcpy(zonename, text, nameLength);
            zonename[nameLength] = '\0';
        }
        // Hours beyond what the offset in seconds can hold are held at its limit.
        const long hours = std::strtol(text + nameLength, nullptr, 10);
        if (hours > INT_MAX / 3600)
            seconds = INT_MAX / 3600 * 3600;
        else if (hours < INT_MIN / 3600)
            seconds = INT_MIN / 3600 * 3600;
        else
            seconds = static_cast<int>(hours) * 3600;
    }
    if (offset != nullptr)
        *offset = seconds;
}
