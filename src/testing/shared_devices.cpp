/*
 * Takes snapshots of a device node, puts the difference between two of them in words, and sets a
 * node back to an earlier one. A caller takes DeviceStateOf before and after some work, compares
 * the two with DeviceChange and hands the earlier one to RestoreDevice, which reads the node
 * afresh to see what needs setting back. Environment variables choose the nodes to watch, the log
 * for changes and the folder in which a scratch node is made.
 */
#include "testing/shared_devices.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace quor_test {

namespace {

// Keeps the permission, set-id and sticky bits and drops the file type, so a character device's
// mode prints as "0666".
std::string Octal(mode_t mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string KindOf(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFCHR:
        return "a character device";
    case S_IFBLK:
        return "a block device";
    case S_IFREG:
        return "a regular file";
    case S_IFDIR:
        return "a folder";
    case S_IFIFO:
        return "a FIFO";
    case S_IFSOCK:
        return "a socket";
    default:
        return "a file of another kind";
    }
}

// The extended attributes of `path` that this process may read.
std::map<std::string, std::string> AttributesOf(const std::string& path) {
    std::map<std::string, std::string> found;
    std::vector<char> names(1024);
    ssize_t length = 0;
    // The size needed is not known beforehand, so a buffer that is too small grows fourfold, from
    // 1024 up to 1048576 bytes. Any other error ends the loop at once with a length of -1, and the
    // result is then empty.
    while ((length = ::listxattr(path.c_str(), names.data(), names.size())) < 0 &&
           errno == ERANGE && names.size() < (1u << 20))
        names.resize(names.size() * 4);
    // The names lie one after another, each ended by a zero byte: in "user.a", zero, "user.b",
    // zero, the second begins at 6 + 1 = 7.
    for (ssize_t at = 0; at < length;) {
        const std::string name = names.data() + at;
        at += static_cast<ssize_t>(name.size()) + 1;
        std::vector<char> value(256);
        ssize_t size = 0;
        while ((size = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size())) < 0 &&
               errno == ERANGE && value.size() < (1u << 20))
            value.resize(value.size() * 4);
        // An attribute that cannot be read is left out, while one with an empty value is kept. The
        // size is passed on because a value may hold zero bytes.
        if (size >= 0)
            found[name] = std::string(value.data(), static_cast<size_t>(size));
    }
    return found;
}

} // namespace

DeviceState DeviceStateOf(const std::string& path) {
    DeviceState state;
    state.path = path;
    struct stat info {};
    // Any failure of stat counts as not found, not only a missing node; the other fields then keep
    // their defaults.
    if (::stat(path.c_str(), &info) != 0)
        return state;
    state.found = true;
    state.mode = info.st_mode;
    state.owner = info.st_uid;
    state.group = info.st_gid;
    // The device that the node stands for, not the one its file system lies on (st_dev).
    state.device = info.st_rdev;
    state.attributes = AttributesOf(path);
    return state;
}

std::string DeviceChange(const DeviceState& before, const DeviceState& after) {
    std::vector<std::string> changes;
    if (before.found != after.found)
        changes.push_back(after.found ? "it came to be" : "it is gone");
    // A state that was not found holds only defaults, so comparing its fields would report changes
    // that never happened.
    if (before.found && after.found) {
        // Type and permissions are compared apart: a character device of mode 0666 replaced by a
        // regular file of mode 0644 gives two entries.
        if ((before.mode & S_IFMT) != (after.mode & S_IFMT))
            changes.push_back("it changed from " + KindOf(before.mode) + " to " +
                              KindOf(after.mode));
        if ((before.mode & 07777) != (after.mode & 07777))
            changes.push_back("its mode changed from " + Octal(before.mode) + " to " +
                              Octal(after.mode));
        if (before.owner != after.owner)
            changes.push_back("its owner changed from " + std::to_string(before.owner) + " to " +
                              std::to_string(after.owner));
        if (before.group != after.group)
            changes.push_back("its group changed from " + std::to_string(before.group) + " to " +
                              std::to_string(after.group));
        if (before.device != after.device)
            changes.push_back(
                "its device number changed from " + std::to_string(major(before.device)) + "," +
                std::to_string(minor(before.device)) + " to " +
                std::to_string(major(after.device)) + "," + std::to_string(minor(after.device)));
        for (const auto& [name, value] : after.attributes) {
            const auto was = before.attributes.find(name);
            if (was == before.attributes.end())
                changes.push_back("it got the attribute " + name);
            else if (was->second != value)
                changes.push_back("its attribute " + name + " changed");
        }
        // The loop above walks the later names and cannot meet one that has gone, so the earlier
        // names need a pass of their own.
        for (const auto& [name, value] : before.attributes)
            if (after.attributes.count(name) == 0)
                changes.push_back("it lost the attribute " + name);
    }
    std::string words;
    for (const std::string& change : changes)
        words += (words.empty() ? "" : ", ") + change;
    return words;
}

std::string RestoreDevice(const DeviceState& before) {
    // A node that was not there before is left as it is, even if one has appeared since.
    if (!before.found)
        return "";
    const DeviceState now = DeviceStateOf(before.path);
    if (!now.found)
        return before.path + " is gone";
    std::string failed;
    // Each failed step adds its words with the system's reason, and the steps after it still run.
    const auto fail = [&](const std::string& what) {
        failed += (failed.empty() ? "" : "; ") + what + " (" + std::strerror(errno) + ")";
    };
    // The owner first: a change of owner may take bits of the mode.
    if ((now.owner != before.owner || now.group != before.group) &&
        ::chown(before.path.c_str(), before.owner, before.group) != 0)
        fail("its owner and group could not be set back");
    for (const auto& [name, value] : now.attributes)
        if (before.attributes.count(name) == 0 &&
            ::removexattr(before.path.c_str(), name.c_str()) != 0)
            fail("the attribute " + name + " could not be removed");
    // With flags of 0 setxattr creates an attribute or replaces its value, so lost and changed
    // ones take the same path.
    for (const auto& [name, value] : before.attributes) {
        const auto is = now.attributes.find(name);
        if ((is == now.attributes.end() || is->second != value) &&
            ::setxattr(before.path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0)
            fail("the attribute " + name + " could not be set back");
    }
    // An ACL set back sets the mode's bits too: the mode goes last.
    if ((DeviceStateOf(before.path).mode & 07777) != (before.mode & 07777) &&
        ::chmod(before.path.c_str(), before.mode & 07777) != 0)
        fail("its mode could not be set back");
    return failed;
}

std::vector<std::string> WatchedDevices() {
    const char* given = std::getenv("QUOR_TEST_DEVICES");
    // Only an unset variable gives the usual three; one set to an empty text gives no devices.
    if (given == nullptr)
        return {"/dev/null", "/dev/zero", "/dev/full"};
    std::vector<std::string> paths;
    std::string text = given;
    // Empty parts are skipped: "/a::/b" gives "/a" from 0 to 2, nothing at 3, and "/b" from 4 to
    // 6. Then `at` becomes 7, past the size, and the loop ends.
    for (size_t at = 0; at <= text.size();) {
        const size_t end = std::min(text.find(':', at), text.size());
        if (end > at)
            paths.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return paths;
}

void NoteDeviceChange(const std::string& line) {
    const char* log = std::getenv("QUOR_TEST_DEVICE_LOG");
    if (log == nullptr || *log == '\0')
        return;
    // A log that cannot be opened is passed over in silence, so that noting a change does not
    // itself fail a test.
    const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    // One write to a file opened to append: lines of tests that run side by side do not mix.
    [[maybe_unused]] const ssize_t wrote = ::write(fd, text.data(), text.size());
    ::close(fd);
}

// Each early return leaves path_ empty, which is how Made tells that there is no node.
ScratchNullDevice::ScratchNullDevice() {
    if (::geteuid() != 0)
        return;
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        (std::filesystem::path(base != nullptr && *base != '\0' ? base : "/tmp") / "qd-XXXXXX")
            .string();
    // mkdtemp writes the name it chose over the X's, so the pattern holds the folder's real path
    // only after the call.
    if (::mkdtemp(pattern.data()) == nullptr)
        return;
    // Recorded before the node is made, so that the destructor removes the folder even if mknod or
    // chmod fails.
    folder_ = pattern;
    const std::string node = folder_ + "/null";
    // Made with the mode of the machine's own, whatever the umask.
    if (::mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0 ||
        ::chmod(node.c_str(), 0666) != 0)
        return;
    path_ = node;
}

ScratchNullDevice::~ScratchNullDevice() {
    if (folder_.empty())
        return;
    // With an error code given, a failed removal is not thrown out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

} // namespace quor_test
