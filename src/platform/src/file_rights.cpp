#include "file_rights.h"

#include "file_system_kinds.h"
#include "proc_folder.h"
#include "tolerated_errors.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <endian.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <memory>
#include <string>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Frees an ACL of libacl's when it goes.
class Acl {
public:
    explicit Acl(acl_t acl) : acl_(acl) {}
    ~Acl() {
        if (acl_)
            acl_free(acl_);
    }
    Acl(const Acl&) = delete;
    Acl& operator=(const Acl&) = delete;
    acl_t get() const { return acl_; }

private:
    acl_t acl_;
};

// Whether `info` is that of a regular file; where not, errno tells so (EINVAL). The rights, owner,
// attributes and length a save gives are a regular file's own: a descriptor that leads to a device
// or a pipe (a device that another program's descriptor led to, say) is never given them, as they
// would change the device for every user of the machine.
bool Regular(const struct stat& info) {
    if (S_ISREG(info.st_mode))
        return true;
    errno = EINVAL;
    return false;
}

// Whether the file open as `fd` is a regular file, as `Regular` tells.
bool RegularFile(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && Regular(info);
}

// Whether the file's file system is of a kind that keeps no Unix modes of its own, so that it
// refuses to set one whoever asks: FAT and exFAT, NTFS and SMB shares. (A user-space file system
// may have modes or not: what a new file shows there tells.)
bool FileSystemWithoutModes(int fd) {
    struct statfs system {};
    return ::fstatfs(fd, &system) == 0 && KeepsNoModes(system);
}

// Sets the mode of the new file, whose status was `made` before any right was given; false where
// it cannot. A refusal leaves the mode out only where the file system has no modes: where it is
// of a kind without them, or where the new file, made with mode 0600, shows bits of others or of
// execution, modes it did not take. A file system with modes that refuses one is not one without.
bool SetMode(int fd, mode_t mode, const struct stat& made) {
    if (!RegularFile(fd))
        return false;
    if (::fchmod(fd, mode) == 0)
        return true;
    if (errno != EPERM && !NotOffered(errno))
        return false;
    const int refusal = errno;
    const bool withoutModes = FileSystemWithoutModes(fd) || (made.st_mode & 0177) != 0;
    errno = refusal;
    return withoutModes;
}

// Whether the ACL says more than the mode does (named users or groups, a mask).
bool Extended(acl_t acl) {
    return acl && acl_entries(acl) > 3;
}

// The attribute that holds a file's capabilities.
constexpr const char* kCapability = "security.capability";

// Whether an attribute goes to the new file with the others: every one a user may keep but the
// file's capabilities, which wait until the file is in its place.
int KeptAtOnce(const char* name, struct error_context* context) {
    return std::strcmp(name, kCapability) != 0 && attr_copy_check_permissions(name, context);
}

// Copies every extended attribute of `from` that a user may keep, but the ACLs (set on their
// own) and the capabilities, to `to`. False when one could not be read or set.
bool CopyAttributes(int from, int to) {
    return attr_copy_fd(nullptr, from, nullptr, to, KeptAtOnce, nullptr) == 0;
}

// Calls `visit(tag, permissions)` for each entry of the ACL in turn, until it answers false;
// false when an entry cannot be read or the visit stopped. The permissions are the entry's own:
// what the visit takes from them, the entry loses.
template <typename Visit> bool ForEachEntry(acl_t acl, Visit visit) {
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1;
         which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        acl_permset_t permissions;
        if (acl_get_tag_type(entry, &tag) != 0 || acl_get_permset(entry, &permissions) != 0 ||
            !visit(tag, permissions))
            return false;
    }
    return true;
}

// Takes execute away from the owner, group class and others, as a file made with mode 0666 has
// its folder's default ACL masked; named entries keep theirs, which the mask bounds.
bool MaskForNewFile(acl_t acl) {
    bool hasMask = false;
    if (!ForEachEntry(acl, [&](acl_tag_t tag, acl_permset_t) {
            hasMask = hasMask || tag == ACL_MASK;
            return true;
        }))
        return false;
    return ForEachEntry(acl, [&](acl_tag_t tag, acl_permset_t permissions) {
        const bool masked = tag == ACL_USER_OBJ || tag == ACL_OTHER || tag == ACL_MASK ||
                            (tag == ACL_GROUP_OBJ && !hasMask);
        return !masked || acl_delete_perm(permissions, ACL_EXECUTE) == 0;
    });
}

// Takes every right from every entry of the ACL but its owner's, the mask's too.
bool ClosedToOthers(acl_t acl) {
    return ForEachEntry(acl, [](acl_tag_t tag, acl_permset_t permissions) {
        return tag == ACL_USER_OBJ || acl_clear_perms(permissions) == 0;
    });
}

// Whether the capability `right` is in this process's effective set.
bool MayUse(unsigned right) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct rights[_LINUX_CAPABILITY_U32S_3] = {};
    return ::syscall(SYS_capget, &header, rights) == 0 &&
           (rights[right / 32].effective & (1u << (right % 32))) != 0;
}

// Takes the right to write from every entry of the ACL but its owner's.
bool WithoutOthersWriting(acl_t acl) {
    return ForEachEntry(acl, [](acl_tag_t tag, acl_permset_t permissions) {
        return tag == ACL_USER_OBJ || acl_delete_perm(permissions, ACL_WRITE) == 0;
    });
}

// Whether an entry of the ACL but its owner's lets write, as its mask bounds it.
bool OthersWriteIn(acl_t acl) {
    bool maskWrites = true;
    bool groupClassWrites = false;
    bool otherWrites = false;
    const bool read = ForEachEntry(acl, [&](acl_tag_t tag, acl_permset_t permissions) {
        const bool writes = acl_get_perm(permissions, ACL_WRITE) == 1;
        if (tag == ACL_MASK)
            maskWrites = writes;
        else if (tag == ACL_OTHER)
            otherWrites = writes;
        else if (tag != ACL_USER_OBJ)
            groupClassWrites = groupClassWrites || writes;
        return true;
    });
    return !read || otherWrites || (groupClassWrites && maskWrites);
}

// An ACL from the value of a system.posix_acl_* attribute as the kernel stores it: a version
// word, then per entry a tag, permissions and a user's or group's id.
acl_t AclFromAttribute(const char* value, size_t size) {
    constexpr uint32_t kVersion = 2;
    constexpr size_t kHeader = 4;
    constexpr size_t kEntry = 8;
    uint32_t version = 0;
    if (size < kHeader || (size - kHeader) % kEntry != 0 ||
        (std::memcpy(&version, value, sizeof version), le32toh(version) != kVersion)) {
        errno = EINVAL;
        return nullptr;
    }
    const size_t count = (size - kHeader) / kEntry;
    acl_t acl = acl_init(static_cast<int>(count));
    for (size_t k = 0; acl && k < count; ++k) {
        const char* entry = value + kHeader + k * kEntry;
        uint16_t tag = 0;
        uint16_t permissions = 0;
        uint32_t id = 0;
        std::memcpy(&tag, entry, sizeof tag);
        std::memcpy(&permissions, entry + 2, sizeof permissions);
        std::memcpy(&id, entry + 4, sizeof id);
        tag = le16toh(tag);
        permissions = le16toh(permissions);
        id = le32toh(id);
        acl_entry_t made;
        acl_permset_t set;
        const bool named = tag == ACL_USER || tag == ACL_GROUP;
        if (acl_create_entry(&acl, &made) != 0 || acl_set_tag_type(made, tag) != 0 ||
            (named && acl_set_qualifier(made, &id) != 0) || acl_get_permset(made, &set) != 0 ||
            acl_clear_perms(set) != 0 ||
            acl_add_perm(set, permissions & (ACL_READ | ACL_WRITE | ACL_EXECUTE)) != 0 ||
            acl_set_permset(made, set) != 0) {
            const int reason = errno;
            acl_free(acl);
            errno = reason;
            return nullptr;
        }
    }
    return acl;
}

// The umask as the process started, read while it had one thread: setting it and setting it back
// later would change it for a moment under every other thread.
const mode_t startingUmask = [] {
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}();

// The umask as it is now, where the kernel's /proc tells it; else as the process started. A /proc
// that is not the kernel's (an ordinary folder of a chroot's, which others may write into) is not
// read, nor a status file that is not the kernel's (a file bound over it), nor another process's
// (the kernel's status of another, bound over it): it would say whatever its maker chose.
mode_t CurrentUmask() {
    const int opened = OpenProcEntry("self/status", O_RDONLY);
    std::FILE* status = opened >= 0 ? ::fdopen(opened, "r") : nullptr;
    if (!status) {
        if (opened >= 0)
            ::close(opened);
        return startingUmask;
    }
    bool told = false;
    mode_t mask = startingUmask;
    // The process's number in /proc's PID namespace, and in each namespace from there down to its
    // own (where the kernel tells them), the last of which is the one it knows itself by.
    long number = 0;
    long ownNumber = 0;
    // Each line whole, however long (a "Groups:" line grows with the groups).
    char* line = nullptr;
    size_t capacity = 0;
    while (::getline(&line, &capacity, status) > 0) {
        unsigned value = 0;
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = static_cast<mode_t>(value);
            told = true;
        } else if (std::sscanf(line, "Tgid: %ld", &number) != 1 &&
                   std::strncmp(line, "NSpid:", 6) == 0) {
            const char* last = std::strrchr(line, '\t');
            ownNumber = last != nullptr ? std::atol(last + 1) : -1;
        }
    }
    std::free(line);
    std::fclose(status);
    const bool own = (ownNumber != 0 ? ownNumber : number) == static_cast<long>(::getpid());
    return told && own ? mask : startingUmask;
}

// The folder's default ACL, read through its descriptor (a path descriptor will do). Null with
// errno ENODATA where it has none, ENOTSUP where its file system keeps no ACLs.
acl_t DefaultAcl(int folder) {
    constexpr const char* kDefaultAcl = "system.posix_acl_default";
    std::vector<char> value(4096);
    // Read through a descriptor open for reading; a folder this user may pass but not list is
    // read through the kernel's link to the descriptor, where /proc is the kernel's (else its
    // default ACL cannot be told).
    ssize_t size = -1;
    const int readable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int tries = 0; tries < 4; ++tries) {
        const std::string linked = readable >= 0 ? "" : DescriptorPath(folder);
        if (readable < 0 && linked.empty()) {
            errno = EACCES;
            break;
        }
        size = readable >= 0 ? ::fgetxattr(readable, kDefaultAcl, value.data(), value.size())
                             : ::getxattr(linked.c_str(), kDefaultAcl, value.data(), value.size());
        if (size >= 0 || errno != ERANGE)
            break;
        value.resize(value.size() * 4);
    }
    const int reason = errno;
    if (readable >= 0)
        ::close(readable);
    if (size < 0) {
        errno = reason;
        return nullptr;
    }
    return AclFromAttribute(value.data(), static_cast<size_t>(size));
}

} // namespace

mode_t NewFileMode() {
    return 0666 & ~CurrentUmask();
}

RightsGiven ReadyOldFileRights(int fd, int old, OldFileRights& rights) {
    rights = OldFileRights{};
    if (::fstat(old, &rights.old) != 0 || ::fstat(fd, &rights.made) != 0 || !Regular(rights.made))
        return RightsGiven::Failed;
    const struct stat& oldInfo = rights.old;
    const mode_t mode = oldInfo.st_mode & 07777;
    rights.capability = CapabilityOf(old);
    // Capabilities this process may not set are kept only by writing the old file in place.
    if (!rights.capability.empty() && !MaySetCapabilities())
        return RightsGiven::OnlyInPlace;
    rights.empowering = (mode & (S_ISUID | S_ISGID)) != 0 || !rights.capability.empty();
    // Another owner could write into the new file from the moment it is theirs, before its set-ID
    // bits or capabilities are given; capabilities given first would go with the change of owner.
    if (rights.empowering && oldInfo.st_uid != ::geteuid())
        return RightsGiven::OnlyInPlace;
    // Another owner is given only as the file takes the place, as it lets that owner at the file:
    // whether it can be is told by this process's rights, to change a file's owner and then the
    // ACL and mode of a file not its own.
    if (oldInfo.st_uid != rights.made.st_uid &&
        (!MayUse(CAP_CHOWN) || (oldInfo.st_uid != ::geteuid() && !MayUse(CAP_FOWNER))))
        return RightsGiven::OnlyInPlace;
    // The group at once, while the new file is its writer's alone (mode 0600): a group that may
    // not be given is known before anything takes a place, and taking it clears what the file may
    // not keep.
    if (oldInfo.st_gid != rights.made.st_gid &&
        ::fchown(fd, static_cast<uid_t>(-1), oldInfo.st_gid) != 0)
        return RightsGiven::OnlyInPlace;
    // The attributes while the new file is still its user's to change.
    if (!CopyAttributes(old, fd))
        return RightsGiven::OnlyInPlace;
    const acl_t read = acl_get_fd(old);
    if (!read && !NotOffered(errno))
        return RightsGiven::OnlyInPlace;
    rights.acl = std::shared_ptr<void>(read, [](void* held) {
        if (held)
            acl_free(held);
    });
    // The ACL and the mode are tried closed: the ACL's entries without a right but the owner's,
    // the mode the file has. A file system that refuses either refuses now.
    if (Extended(read)) {
        const Acl closed(acl_dup(read));
        if (!closed.get() || !ClosedToOthers(closed.get()))
            return RightsGiven::Failed;
        if (acl_set_fd(fd, closed.get()) != 0)
            return RightsGiven::OnlyInPlace;
        // Tried, it goes again: a file that never takes the place names nobody in its ACL.
        ::fremovexattr(fd, "system.posix_acl_access");
    }
    if (!SetMode(fd, S_IRUSR | S_IWUSR, rights.made))
        return RightsGiven::OnlyInPlace;
    return RightsGiven::Given;
}

RightsGiven GiveOldFileRights(int fd, const OldFileRights& rights, HeldBackRights& later) {
    later = HeldBackRights{};
    later.capability = rights.capability;
    const struct stat& oldInfo = rights.old;
    const mode_t mode = oldInfo.st_mode & 07777;
    const bool empowering = rights.empowering;
    struct stat now {};
    if (::fstat(fd, &now) != 0 || !Regular(now))
        return RightsGiven::Failed;
    // The owner first: the ACL and the mode follow, which a change of owner may clear.
    if ((now.st_uid != oldInfo.st_uid || now.st_gid != oldInfo.st_gid) &&
        ::fchown(fd, oldInfo.st_uid, oldInfo.st_gid) != 0)
        return RightsGiven::OnlyInPlace;
    // The whole access ACL before the mode, which sets what the ACL cannot (set-id and sticky
    // bits) and otherwise agrees with it: an ACL's mask is the mode's group part. A minimal one,
    // of the mode's three entries, is set too: it removes the ACL the new file took from its
    // folder's default, whose named entries the mode's group part would otherwise switch on.
    // Where set-ID bits or capabilities wait, nobody but the writer may write until they are
    // given: the ACL and the mode go without others' write rights until then.
    const auto oldAcl = static_cast<acl_t>(rights.acl.get());
    const Acl withheldAcl(empowering && oldAcl ? acl_dup(oldAcl) : nullptr);
    if (withheldAcl.get() && !WithoutOthersWriting(withheldAcl.get()))
        return RightsGiven::Failed;
    const acl_t given = withheldAcl.get() ? withheldAcl.get() : oldAcl;
    if (given && acl_set_fd(fd, given) != 0 && (Extended(given) || !NotOffered(errno)))
        return RightsGiven::OnlyInPlace;
    const mode_t withheld =
        empowering ? mode & ~static_cast<mode_t>(S_ISUID | S_ISGID | S_IWGRP | S_IWOTH) : mode;
    if (!SetMode(fd, withheld, rights.made))
        return RightsGiven::OnlyInPlace;
    // What waits: the capabilities; the whole mode where the file system took the mode given (one
    // without modes keeps none of its own); and the whole ACL wherever one was given without
    // others' write rights, also where the mode had none to withhold (a write right of a named
    // entry under a mask that takes it away is the ACL's all the same).
    struct stat taken {};
    if (withheld != mode && ::fstat(fd, &taken) == 0 && (taken.st_mode & 07777) == withheld)
        later.mode = mode;
    if (withheldAcl.get() && Extended(oldAcl))
        later.acl = rights.acl;
    return RightsGiven::Given;
}

bool GiveHeldBackRights(int fd, const HeldBackRights& later) {
    // The capabilities while nobody else may write yet; then others' rights to write come with
    // the set-ID bits (the mode), and with the ACL's named entries, in one step each. A write by
    // another user from then on takes the set-ID bits and capabilities away.
    if (!RegularFile(fd))
        return false;
    if (!later.capability.empty() && !SetCapability(fd, later.capability))
        return false;
    if (later.mode != 0 && ::fchmod(fd, later.mode) != 0)
        return false;
    return !later.acl || acl_set_fd(fd, static_cast<acl_t>(later.acl.get())) == 0;
}

bool TakeEmpoweringRightsBack(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !Regular(info))
        return false;
    // The capabilities first: the mode's change would not take them.
    if (::fremovexattr(fd, kCapability) != 0 && errno != ENODATA && !NotOffered(errno))
        return false;
    const mode_t mode = info.st_mode & 07777;
    return (mode & (S_ISUID | S_ISGID)) == 0 ||
           ::fchmod(fd, mode & static_cast<mode_t>(~(S_ISUID | S_ISGID))) == 0;
}

std::vector<char> CapabilityOf(int fd) {
    std::vector<char> value(64);
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, kCapability, value.data(), value.size());
        if (size >= 0) {
            value.resize(static_cast<size_t>(size));
            return value;
        }
        if (errno != ERANGE || value.size() > 4096)
            return {};
        value.resize(value.size() * 4);
    }
}

bool MaySetCapabilities() {
    return MayUse(CAP_SETFCAP);
}

bool OthersMayWrite(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid())
        return true;
    const Acl acl(acl_get_fd(fd));
    if (Extended(acl.get()))
        return OthersWriteIn(acl.get());
    return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool SetCapability(int fd, const std::vector<char>& capability) {
    return RegularFile(fd) &&
           ::fsetxattr(fd, kCapability, capability.data(), capability.size(), 0) == 0;
}

RightsGiven GiveNewFileRights(int fd, int folder) {
    struct stat made {};
    if (::fstat(fd, &made) != 0 || !Regular(made))
        return RightsGiven::Failed;
    const Acl inherited(DefaultAcl(folder));
    if (!inherited.get() && errno != ENODATA && !NotOffered(errno)) {
        // Whether the folder gives new files more than the umask allows cannot be told: the file
        // stays its user's alone.
        return RightsGiven::Given;
    }
    if (inherited.get() && acl_entries(inherited.get()) > 0) {
        // The umask plays no part where the folder has a default ACL.
        if (!MaskForNewFile(inherited.get()) || acl_set_fd(fd, inherited.get()) != 0)
            return RightsGiven::Failed;
        return RightsGiven::Given;
    }
    // A mode refused where the file system has modes is refused for the save too.
    return SetMode(fd, NewFileMode(), made) ? RightsGiven::Given : RightsGiven::Failed;
}

} // namespace platform
