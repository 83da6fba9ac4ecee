// Short self-check of the data library: prints its release and format
// version, and converts a time to its time-base text and back.
#include <cstdio>
#include <string>

#include "tolix/tolix.h"

int main() {
    std::printf("TOLIX %s, data file format %d\n", TOLIX_VERSION, TOLIX_FILE_FORMAT_VERSION);

    const double seconds = 86400.5;
    const std::string text = GetNCTimeUU("hours", seconds);
    const double back = GetTimeNC(text.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr);
    std::printf("%.1f s since 1970 is \"%s\", which reads back as %.1f s\n", seconds, text.c_str(),
                back);
    return back == seconds ? 0 : 1;
}
