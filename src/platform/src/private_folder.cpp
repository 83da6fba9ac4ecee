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

// How deep inside the folder removal goes; a private folder holds plain files.
constexpr int kMaxDepth = 16;

// Removes everything inside the open folder. Only system calls, no allocation: this also runs
// from a signal handler.
void EmptyFolder(int folder, int depth) {
    alignas(8) char buffer[4096];
    // Entries removed while the folder is read may hide others: read it again until a pass
    // removes nothing.
    for (bool removed = true; removed;) {
        removed = false;
        if (::lseek(folder, 0, SEEK_SET) != 0)
            return;
        for (;;) {
            const long got = ::syscall(SYS_getdents64, folder, buffer, sizeof buffer);
            if (got <= 0)
                break;
            // Each record: inode (8 bytes), offset (8), record length (2), type (1), name.
            for (long at = 0; at < got;) {
                uint16_t length = 0;
                std::memcpy(&length, buffer + at + 16, sizeof length);
                const char* name = buffer + at + 19;
                at += length;
                if (length == 0)
                    return;
                if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                    continue;
                if (::unlinkat(folder, name, 0) == 0) {
                    removed = true;
                    continue;
                }
                if (errno != EISDIR || depth >= kMaxDepth)
                    continue;
                const int inner =
                    ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (inner >= 0) {
                    EmptyFolder(inner, depth + 1);
                    ::close(inner);
                }
                if (::unlinkat(folder, name, AT_REMOVEDIR) == 0)
                    removed = true;
            }
        }
    }
}

int RemoveFolderTree(const char* path) {
    const int folder = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) {
        EmptyFolder(folder, 0);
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
