#include "proc_folder.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/magic.h>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace platform {

namespace {

// The descriptor of the checked /proc, -1 where it is not the kernel's, kUnchecked before the
// first look; read by signal handlers too.
constexpr int kUnchecked = -2;
std::atomic<int> procFolder{kUnchecked};
static_assert(std::atomic<int>::is_always_lock_free);

// Keeps a descriptor just opened only where it is of the kernel's process file system; -1, with
// errno set, where it is not (or was not opened). Only calls that a signal handler may make.
int KeptIfProc(int fd) {
    if (fd < 0)
        return -1;
    struct statfs system {};
    if (::fstatfs(fd, &system) == 0 && system.f_type == PROC_SUPER_MAGIC)
        return fd;
    ::close(fd);
    errno = ENOENT;
    return -1;
}

// Opens /proc and keeps it only where the descriptor opened is the kernel's process file system.
int OpenCheckedProc() {
    return KeptIfProc(::open("/proc", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// The name of the descriptor's link in the folder of this process's descriptors.
std::string LinkOf(int fd) {
    return std::to_string(fd);
}

// Opens `name` of the /proc open as `proc` with `flags`, and keeps it only where what was opened
// is of the kernel's process file system too; -1, with errno set, elsewhere. Only calls that a
// signal handler may make.
int OpenEntryIn(int proc, const char* name, int flags) {
    if (proc < 0) {
        errno = ENOENT;
        return -1;
    }
    // Not waiting: a FIFO bound over the entry would hold the open until someone wrote into it.
    return KeptIfProc(::openat(proc, name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

// The folder of this process's own descriptors (self/fd), checked; -1 where it is not the
// kernel's.
int DescriptorFolder() {
    return OpenProcEntry("self/fd", O_PATH | O_DIRECTORY);
}

} // namespace

int ProcFolder() {
    int checked = procFolder.load();
    if (checked != kUnchecked)
        return checked;
    const int opened = OpenCheckedProc();
    // Two threads may look at once: the first one's descriptor is kept.
    if (!procFolder.compare_exchange_strong(checked, opened)) {
        if (opened >= 0)
            ::close(opened);
        return checked;
    }
    return opened;
}

int ProcFolderIfChecked() {
    const int checked = procFolder.load();
    return checked == kUnchecked ? -1 : checked;
}

int OpenProcEntry(const char* name, int flags) {
    return OpenEntryIn(ProcFolder(), name, flags);
}

int OpenProcEntryIfChecked(const char* name, int flags) {
    return OpenEntryIn(ProcFolderIfChecked(), name, flags);
}

std::string DescriptorPath(int fd) {
    // The path is followed anew by whoever opens it: it is handed out only where the folder it
    // names is the kernel's list of this process's descriptors, and its link reaches what the
    // descriptor holds.
    const std::string folderPath = "/proc/self/fd";
    const int checked = DescriptorFolder();
    const int named = ::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat listed {};
    struct stat held {};
    struct stat reached {};
    struct stat opened {};
    // The folder the path names is the one checked, and the link in it leads to the file held.
    const bool sound =
        checked >= 0 && named >= 0 && ::fstat(checked, &listed) == 0 &&
        ::fstat(named, &opened) == 0 && opened.st_dev == listed.st_dev &&
        opened.st_ino == listed.st_ino && ::fstat(fd, &held) == 0 &&
        ::fstatat(named, LinkOf(fd).c_str(), &reached, 0) == 0 && reached.st_dev == held.st_dev &&
        reached.st_ino == held.st_ino;
    if (checked >= 0)
        ::close(checked);
    if (named >= 0)
        ::close(named);
    return sound ? folderPath + "/" + LinkOf(fd) : "";
}

int ReopenDescriptor(int fd, int flags) {
    const int folder = DescriptorFolder();
    if (folder < 0)
        return -1;
    const int reopened = ::openat(folder, LinkOf(fd).c_str(), flags | O_CLOEXEC);
    const int reason = errno;
    ::close(folder);
    // Only the very file the descriptor holds.
    struct stat held {};
    struct stat now {};
    if (reopened >= 0 && (::fstat(fd, &held) != 0 || ::fstat(reopened, &now) != 0 ||
                          held.st_dev != now.st_dev || held.st_ino != now.st_ino)) {
        ::close(reopened);
        errno = ENOENT;
        return -1;
    }
    errno = reason;
    return reopened;
}

std::string KernelNameOf(int fd) {
    const int folder = DescriptorFolder();
    char where[PATH_MAX];
    const ssize_t length =
        folder >= 0 ? ::readlinkat(folder, LinkOf(fd).c_str(), where, sizeof where - 1) : -1;
    if (folder >= 0)
        ::close(folder);
    if (length <= 0 || where[0] != '/')
        return "";
    return std::string(where, static_cast<size_t>(length));
}

} // namespace platform
