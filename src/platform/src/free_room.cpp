#include "free_room.h"

#include "proc_folder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <linux/capability.h>
#include <linux/magic.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Whether this process lives in the first user namespace, whose ids and rights are the ones that
// a file system compares with its own.
bool InFirstUserNamespace() {
    // The inode number the kernel gives the first user namespace.
    constexpr ino_t kFirstNamespace = 0xEFFFFFFDU;
    struct stat info {};
    const int namespaces = OpenProcEntry("self/ns", O_PATH | O_DIRECTORY);
    const bool first = namespaces >= 0 && ::fstatat(namespaces, "user", &info, 0) == 0 &&
                       info.st_ino == kFirstNamespace;
    if (namespaces >= 0)
        ::close(namespaces);
    return first;
}

bool MayUseResourceLimits() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct rights[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, rights) != 0)
        return false;
    return ((rights[CAP_SYS_RESOURCE / 32].effective >> (CAP_SYS_RESOURCE % 32)) & 1u) != 0;
}

bool InGroup(gid_t group) {
    if (::getegid() == group)
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int listed = ::getgroups(count, groups.data());
    return listed > 0 &&
           std::find(groups.begin(), groups.begin() + listed, group) != groups.begin() + listed;
}

// The whole of a file of the kernel's /proc (`name` relative to it); empty where /proc is not the
// kernel's or the file cannot be read.
std::string ProcText(const char* name) {
    const int fd = OpenProcEntry(name, O_RDONLY);
    std::string text;
    if (fd < 0)
        return text;
    char block[4096];
    for (ssize_t got; (got = ::read(fd, block, sizeof block)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        text.append(block, static_cast<size_t>(got));
    }
    ::close(fd);
    return text;
}

// The type and the options of the mounted file system on `device`, as /proc/self/mountinfo
// shows them; empty where it is not found.
struct Mount {
    std::string type;
    std::string options;
};

Mount MountOf(dev_t device) {
    const std::string numbers = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    std::istringstream mounts(ProcText("self/mountinfo"));
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, found;
        fields >> id >> parent >> found;
        const size_t separator = line.find(" - ");
        if (found != numbers || separator == std::string::npos)
            continue;
        std::istringstream rest(line.substr(separator + 3));
        Mount mount;
        std::string source;
        rest >> mount.type >> source >> mount.options;
        return mount;
    }
    return {};
}

// The number given to `name=` among options separated by commas, else `absent`.
unsigned long OptionNumber(const std::string& options, const std::string& name,
                           unsigned long absent) {
    std::istringstream list(options);
    for (std::string option; std::getline(list, option, ',');)
        if (option.rfind(name + "=", 0) == 0)
            return std::strtoul(option.c_str() + name.size() + 1, nullptr, 10);
    return absent;
}

// The blocks that the ext4 driver keeps free for its own records on `device`, which no user may
// fill (it tells them in clusters, taken here as blocks: clusters of several blocks are rare);
// none under the ext2 driver, and -1 where it cannot be told.
long long DriverReserve(dev_t device, const std::string& type) {
    const std::string numbers = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    char link[PATH_MAX];
    const ssize_t length = ::readlink(("/sys/dev/block/" + numbers).c_str(), link, sizeof link - 1);
    if (length <= 0)
        return -1;
    const std::string path(link, static_cast<size_t>(length));
    const std::string name = path.substr(path.find_last_of('/') + 1);
    std::ifstream reserve("/sys/fs/ext4/" + name + "/reserved_clusters");
    if (!reserve)
        return type == "ext2" ? 0 : -1;
    long long clusters = -1;
    reserve >> clusters;
    return reserve ? clusters : -1;
}

// The blocks that this process may fill on the ext2, ext3 or ext4 file system of the file, counting
// the part kept for its administrator: the kernel lets the reserve be used by the user and the
// group the file system names (root and no group unless mounted otherwise), and by a process with
// CAP_SYS_RESOURCE; ids and rights count only in the first user namespace. 0 where the reserve
// is not this process's, or its size cannot be told.
uintmax_t BlocksWithReserve(int fd, const struct statvfs& room) {
    struct stat file {};
    if (::fstat(fd, &file) != 0 || !InFirstUserNamespace())
        return 0;
    const Mount mount = MountOf(file.st_dev);
    if (mount.type != "ext2" && mount.type != "ext3" && mount.type != "ext4")
        return 0;
    const auto reserveUser = static_cast<uid_t>(OptionNumber(mount.options, "resuid", 0));
    const auto reserveGroup = static_cast<gid_t>(OptionNumber(mount.options, "resgid", 0));
    if (!MayUseResourceLimits() && ::geteuid() != reserveUser &&
        (reserveGroup == 0 || !InGroup(reserveGroup)))
        return 0;
    const long long driver = DriverReserve(file.st_dev, mount.type);
    if (driver < 0 || static_cast<uintmax_t>(driver) > room.f_bfree)
        return 0;
    return room.f_bfree - static_cast<uintmax_t>(driver);
}

} // namespace

uintmax_t FreeRoom(int fd, const struct statfs& system) {
    struct statvfs room {};
    if (::fstatvfs(fd, &room) != 0)
        return 0;
    uintmax_t blocks = room.f_bavail;
    if (static_cast<long>(system.f_type) == static_cast<long>(EXT4_SUPER_MAGIC))
        blocks = std::max(blocks, BlocksWithReserve(fd, room));
    return blocks * room.f_frsize;
}

bool HasRoom(int fd, const struct statfs& system, uintmax_t needed) {
    if (needed == 0 || needed <= FreeRoom(fd, system))
        return true;
    return ::syncfs(fd) == 0 && needed <= FreeRoom(fd, system);
}

} // namespace platform
