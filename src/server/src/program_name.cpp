#include "server/program_name.h"

#include <climits>
#include <cstdio>

namespace {

// A program is named by its file's name.
char recordedName[NAME_MAX + 1];
bool nameRecorded = false;

} // namespace

void SetServerProgramName(const char* name) {
    nameRecorded = name != nullptr;
    std::snprintf(recordedName, sizeof recordedName, "%s", name ? name : "");
}

const char* ServerProgramName() {
    return nameRecorded ? recordedName : nullptr;
}
