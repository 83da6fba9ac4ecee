#include "server/program_name.h"

#include <cstdio>

namespace {

char recordedName[256];
bool nameRecorded = false;

} // namespace

void SetServerProgramName(const char* name) {
    nameRecorded = name != nullptr;
    std::snprintf(recordedName, sizeof recordedName, "%s", name ? name : "");
}

const char* ServerProgramName() {
    return nameRecorded ? recordedName : nullptr;
}
