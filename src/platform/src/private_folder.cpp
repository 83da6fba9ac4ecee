/*
 * Makes temporary folders under a usable TMPDIR or the C library's default, and registers each for
 * removal with its contents. Registration and immediate removal pass the same function and path to
 * the shared cleanup.
 */
#include "platform/private_folder.h"

#include "owned_names.h"
#include "platform/signal_cleanup.h"
#include "temporary_folder.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

int RemoveFolderTree(const char* path) {
    // A symbolic link found at the path is not opened, and rmdir refuses it too, so the link's
    // target keeps its files.
    const int folder = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) {
        EmptyFolder(folder);
        ::close(folder);
    }
    return ::rmdir(path);
}

} // namespace

std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    struct stat info {};
    if (folder && *folder == '/' && ::stat(folder, &info) == 0 && S_ISDIR(info.st_mode))
        return folder;
    return P_tmpdir;
}

std::string MakePrivateTemporaryFolder(const std::string& prefix, std::string* error) {
    std::string base = TemporaryFolder();
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    // Trailing slashes are gone by now: /tmp/ with prefix run- gives /tmp/run-XXXXXX, whose X's
    // mkdtemp replaces in place.
    std::string pattern = (base == "/" ? "" : base) + "/" + prefix + "XXXXXX";
    // Made and handed to the cleanup in one step: no signal leaves the folder behind.
    const SignalsHeld held;
    if (!::mkdtemp(pattern.data())) {
        if (error)
            *error = std::strerror(errno);
        return {};
    }
    RemoveAtExit(RemoveFolderTree, pattern);
    return pattern;
}

void RemoveFolderAtExit(const std::string& path) {
    RemoveAtExit(RemoveFolderTree, path);
}

void RemovePrivateFolder(const std::string& path) {
    RemoveNow(RemoveFolderTree, path);
}

} // namespace platform
