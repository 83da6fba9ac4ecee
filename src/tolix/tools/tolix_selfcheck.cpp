// Short self-check of the data library: prints its release and format version.
#include <cstdio>

#include "tolix/tolix.h"

int main() {
    std::printf("TOLIX %s, data file format %d\n", TOLIX_VERSION, TOLIX_FILE_FORMAT_VERSION);
    return 0;
}
