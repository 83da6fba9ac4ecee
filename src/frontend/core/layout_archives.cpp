/*
 * Holds the paths of the two layout archives. Both getters answer null until SetResourceFiles has
 * run, and a later call may invalidate pointers handed out before.
 */
#include "core/layout_archives.h"

namespace {

std::string mainArchivePath;
std::string popupsArchivePath;
bool resourceFilesSet = false;

} // namespace

const char* GetMainRscFile() {
    return resourceFilesSet ? mainArchivePath.c_str() : nullptr;
}

const char* GetPopupsRscFile() {
    return resourceFilesSet ? popupsArchivePath.c_str() : nullptr;
}

void SetResourceFiles(const std::string& mainArchive, const std::string& popupsArchive) {
    mainArchivePath = mainArchive;
    popupsArchivePath = popupsArchive;
    resourceFilesSet = true;
}
