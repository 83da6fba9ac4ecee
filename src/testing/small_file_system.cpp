#include "testing/test_support.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <linux/capability.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace quor_test {

namespace {

bool WriteProcFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// Puts this process, for a user who is not root, into a user and a mount namespace of its own:
// the user keeps its ids (mapped onto themselves), and of the rights the new namespace gives it
// keeps only that of mounting, so that file modes bind it as before and what it mounts is seen
// by this process and its children alone. The kernel allows it only while the process has a
// single thread. Tried once; false where it cannot be done.
bool EnteredOwnMountNamespace() {
    static const bool entered = [] {
        const uid_t user = ::geteuid();
        const gid_t group = ::getegid();
        if (user == 0 || ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        if (!WriteProcFile("/proc/self/setgroups", "deny") ||
            !WriteProcFile("/proc/self/uid_map",
                           std::to_string(user) + " " + std::to_string(user) + " 1") ||
            !WriteProcFile("/proc/self/gid_map",
                           std::to_string(group) + " " + std::to_string(group) + " 1"))
            return false;
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct rights[_LINUX_CAPABILITY_U32S_3] = {};
        const unsigned mount = 1u << (CAP_SYS_ADMIN % 32);
        rights[CAP_SYS_ADMIN / 32].effective = mount;
        rights[CAP_SYS_ADMIN / 32].permitted = mount;
        return ::syscall(SYS_capset, &header, rights) == 0;
    }();
    return entered;
}

// Entered as the program starts, before anything runs a thread: linked only into the programs
// whose tests mount a small file system.
[[maybe_unused]] const bool enteredAtStart = EnteredOwnMountNamespace();

} // namespace

SmallFileSystem::SmallFileSystem(size_t bytes, FileSystemKind kind) {
    if (kind == FileSystemKind::Fat) {
        // FAT through its user-space driver, which every kernel can mount (it needs no FAT driver
        // of the kernel's): a file system without modes of its own.
        const std::string image = "'" + image_.file("image") + "'";
        mounted_ = ::geteuid() == 0 &&
                   runCommand("truncate -s " + std::to_string(bytes) + " " + image +
                              " && mkfs.vfat " + image + " >/dev/null 2>&1 && fusefat -o rw+ " +
                              image + " '" + folder_.path().string() + "' >/dev/null 2>&1")
                           .status == 0;
        return;
    }
    if (kind == FileSystemKind::RefusesModes || kind == FileSystemKind::ExchangesNoNames) {
        // Files another user makes there are that user's (bindfs run by root makes them so).
        const char* options = kind == FileSystemKind::RefusesModes ? "--chmod-deny " : "";
        mounted_ = ::geteuid() == 0 && ::access("/dev/fuse", R_OK | W_OK) == 0 &&
                   runCommand("bindfs " + std::string(options) + "'" + image_.path().string() +
                              "' '" + folder_.path().string() + "' 2>&1")
                           .status == 0;
        return;
    }
    if (kind != FileSystemKind::Memory) {
        // An image of the size asked, made and mounted by the system's own tools; the loop
        // device goes with the mount.
        if (::geteuid() != 0)
            return;
        const std::string image = "'" + image_.file("image") + "'";
        const char* make = "";
        switch (kind) {
        case FileSystemKind::Ext2:
            make = "mkfs.ext2 -F -q ";
            break;
        case FileSystemKind::Ext4:
            make = "mkfs.ext4 -F -q -m 0 -b 4096 ";
            break;
        case FileSystemKind::Ext4SmallBlocks:
            make = "mkfs.ext4 -F -q -m 0 -b 1024 ";
            break;
        case FileSystemKind::Btrfs:
            make = "mkfs.btrfs -q -f ";
            break;
        case FileSystemKind::Xfs:
            make = "mkfs.xfs -q -f ";
            break;
        case FileSystemKind::Memory:
        case FileSystemKind::Fat:
        case FileSystemKind::RefusesModes:
        case FileSystemKind::ExchangesNoNames:
            break;
        }
        mounted_ = runCommand("truncate -s " + std::to_string(bytes) + " " + image + " && " +
                              std::string(make) + image + " >/dev/null 2>&1 && mount -o loop " +
                              image + " '" + folder_.path().string() + "' 2>&1")
                       .status == 0;
        return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    mounted_ = ::mount("tmpfs", folder_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_ && errno == EPERM && EnteredOwnMountNamespace())
        mounted_ = ::mount("tmpfs", folder_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem() {
    if (mounted_)
        ::umount2(folder_.path().c_str(), MNT_DETACH);
}

void SmallFileSystem::Fill() {
    // The bulk is reserved at once, which costs no writing on a large image; the rest is written.
    struct statvfs room {};
    if (::statvfs(folder_.path().c_str(), &room) == 0 && room.f_bavail > 0) {
        const int fd = ::open(file("filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::fallocate(fd, 0, 0, static_cast<off_t>(room.f_bavail * room.f_frsize));
            ::close(fd);
        }
    }
    std::ofstream filler(file("filler"), std::ios::binary | std::ios::app);
    const std::vector<char> block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) &&
           filler.flush()) {
    }
    // The last block may have gone in part: write single bytes into what is left of the page.
    filler.clear();
    while (filler.put('f') && filler.flush()) {
    }
}

void SmallFileSystem::LeaveRoom(size_t bytes) {
    struct statvfs room {};
    if (::statvfs(folder_.path().c_str(), &room) != 0)
        return;
    const size_t free = room.f_bavail * room.f_frsize;
    if (free <= bytes)
        return;
    const int fd = ::open(file("filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    struct stat filler {};
    if (::fstat(fd, &filler) == 0)
        ::fallocate(fd, 0, filler.st_size, static_cast<off_t>(free - bytes));
    ::close(fd);
}

void SmallFileSystem::MakeReadOnly() {
    ::mount(nullptr, folder_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr);
}

void SmallFileSystem::MakeWritable() {
    ::mount(nullptr, folder_.path().c_str(), nullptr, MS_REMOUNT, nullptr);
    std::error_code ignored;
    std::filesystem::remove(file("filler"), ignored);
}

std::span<const UnwritableFolder> UnwritableFolders() {
    static constexpr UnwritableFolder folders[] = {
        {"full", [](SmallFileSystem& fs) { fs.Fill(); }, "No space left on device"},
        {"read-only", [](SmallFileSystem& fs) { fs.MakeReadOnly(); }, "Read-only file system"},
    };
    return folders;
}

} // namespace quor_test
