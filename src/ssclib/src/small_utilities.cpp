#include "ssclib/small_utilities.h"

#include <cctype>
#include <chrono>
#include <thread>

int SleepMicroseconds(unsigned long microseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(microseconds / 1000));
    return 0;
}

// Gives 0 when the first n characters match, else -1 without saying which text sorts first. A null
// text, or one that ends before n characters, counts as different; n of 0 or less gives 0 without
// reading either.
int CompareNoCaseN(const char* a, const char* b, int n) {
    for (int i = 0; i < n; ++i) {
        if (a == nullptr || b == nullptr || a[i] == '\0' || b[i] == '\0')
            return -1;
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return -1;
    }
    return 0;
}
