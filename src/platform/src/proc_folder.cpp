#include "proc_folder.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/magic.h>
#include <string>
#include <sys/statfs.h>
#include <unistd.h>

namespace platform {

namespace {

// The descriptor of the checked /proc, -1 where it is not the kernel's, kUnchecked before the
// first look; read by signal handlers too.
constexpr int kUnchecked = -2;
std::atomic<int> procFolder{kUnchecked};
static_assert(std::atomic<int>::is_always_lock_free);

// Opens /proc and keeps it only where the descriptor opened is the kernel's process file system.
int OpenCheckedProc() {
    const int fd = ::open("/proc", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct statfs system {};
    if (::fstatfs(fd, &system) == 0 && system.f_type == PROC_SUPER_MAGIC)
        return fd;
    ::close(fd);
    return -1;
}

// The name of the descriptor's link in /proc, relative to /proc.
std::string LinkOf(int fd) {
    return "self/fd/" + std::to_string(fd);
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

std::string DescriptorPath(int fd) {
    return ProcFolder() >= 0 ? "/proc/" + LinkOf(fd) : "";
}

int ReopenDescriptor(int fd, int flags) {
    const int proc = ProcFolder();
    if (proc < 0) {
        errno = ENOENT;
        return -1;
    }
    return ::openat(proc, LinkOf(fd).c_str(), flags | O_CLOEXEC);
}

std::string KernelNameOf(int fd) {
    const int proc = ProcFolder();
    char where[PATH_MAX];
    const ssize_t length =
        proc >= 0 ? ::readlinkat(proc, LinkOf(fd).c_str(), where, sizeof where - 1) : -1;
    if (length <= 0 || where[0] != '/')
        return "";
    return std::string(where, static_cast<size_t>(length));
}

} // namespace platform
