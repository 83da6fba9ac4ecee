/*
 * Ends the program with abort after writing the message to stderr.
 */
#include "ssclib/ss_list.h"

#include <cstdio>
#include <cstdlib>

void ssListAbort(const char* message) {
    std::fputs(message, stderr);
    std::abort();
}
