/*
 * Turns a file's mode into the text that refuses it as a data file: txPlaceRefusal looks the path
 * up and hands every mode but a regular one to txKindRefusal.
 */
#include "data_set/file_kind.h"

#include <sys/stat.h>

#include <cerrno>

const char* txKindRefusal(mode_t mode) {
    if (S_ISFIFO(mode))
        return "is a FIFO, not a data file";
    if (S_ISDIR(mode))
        return "is a directory, not a data file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "is a device, not a data file";
    if (S_ISSOCK(mode))
        return "is a socket, not a data file";
    return "is not a regular file";
}

const char* const txLinkLoopRefusal = "is a loop of symbolic links, not a data file";

std::string txPlaceRefusal(const std::string& native) {
    struct stat status;
    if (::stat(native.c_str(), &status) == 0)
        return S_ISREG(status.st_mode) ? std::string() : std::string(txKindRefusal(status.st_mode));
    // stat follows links, so a loop shows only as ELOOP; other failures give the same empty string
    // as a regular file.
    return errno == ELOOP ? std::string(txLinkLoopRefusal) : std::string();
}
