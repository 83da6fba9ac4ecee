#include "file_rights.h"

#include "file_system_kinds.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/acl.h>
#include <sys/statfs.h>
#include <unistd.h>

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

// Whether the file's file system keeps no Unix modes of its own, so that it refuses to set one
// whoever asks: FAT and exFAT, NTFS, SMB shares and user-space file systems.
bool FileSystemWithoutModes(int fd) {
    struct statfs system {};
    return ::fstatfs(fd, &system) == 0 && KeepsNoModes(system);
}

// Sets the mode; a refusal counts only where the file system has modes of its own.
bool SetMode(int fd, mode_t mode) {
    if (::fchmod(fd, mode) == 0)
        return true;
    return (errno == EPERM || errno == ENOTSUP) && FileSystemWithoutModes(fd);
}

// Whether the ACL says more than the mode does (named users or groups, a mask).
bool Extended(acl_t acl) {
    return acl && acl_entries(acl) > 3;
}

// Copies every extended attribute of `from` that a user may keep, but the ACLs (set on their
// own), to `to`. False when one could not be read or set.
bool CopyAttributes(int from, int to) {
    return attr_copy_fd(nullptr, from, nullptr, to, attr_copy_check_permissions, nullptr) == 0;
}

// Takes execute away from the owner, group class and others, as a file made with mode 0666 has
// its folder's default ACL masked; named entries keep theirs, which the mask bounds.
bool MaskForNewFile(acl_t acl) {
    bool hasMask = false;
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1;
         which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        if (acl_get_tag_type(entry, &tag) == 0 && tag == ACL_MASK)
            hasMask = true;
    }
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1;
         which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        acl_permset_t permissions;
        if (acl_get_tag_type(entry, &tag) != 0 || acl_get_permset(entry, &permissions) != 0)
            return false;
        const bool masked = tag == ACL_USER_OBJ || tag == ACL_OTHER || tag == ACL_MASK ||
                            (tag == ACL_GROUP_OBJ && !hasMask);
        if (masked && (acl_delete_perm(permissions, ACL_EXECUTE) != 0 ||
                       acl_set_permset(entry, permissions) != 0))
            return false;
    }
    return true;
}

} // namespace

// The umask is read, not set and set back, which would change it for a moment under every other
// thread; where it cannot be read, the file is its owner's alone.
mode_t NewFileMode() {
    mode_t mask = 077;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned value = 0;
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

RightsGiven GiveOldFileRights(int fd, int old) {
    struct stat oldInfo {};
    struct stat made {};
    if (::fstat(old, &oldInfo) != 0 || ::fstat(fd, &made) != 0)
        return RightsGiven::Failed;
    // Owner and group first: taking them clears what the new owner may not keep.
    if ((made.st_uid != oldInfo.st_uid || made.st_gid != oldInfo.st_gid) &&
        ::fchown(fd, oldInfo.st_uid, oldInfo.st_gid) != 0)
        return RightsGiven::OnlyInPlace;
    // The attributes while the new file is still its user's to change.
    if (!CopyAttributes(old, fd))
        return RightsGiven::OnlyInPlace;
    // The ACL before the mode, which sets what the ACL cannot (set-id and sticky bits) and
    // otherwise agrees with it: an ACL's mask is the mode's group part.
    const Acl acl(acl_get_fd(old));
    if (!acl.get() && errno != ENOTSUP && errno != ENOSYS)
        return RightsGiven::OnlyInPlace;
    if (Extended(acl.get()) && acl_set_fd(fd, acl.get()) != 0)
        return RightsGiven::OnlyInPlace;
    if (!SetMode(fd, oldInfo.st_mode & 07777))
        return RightsGiven::OnlyInPlace;
    return RightsGiven::Given;
}

RightsGiven GiveNewFileRights(int fd, int folder) {
    // The folder's default ACL, read through its descriptor. An empty one means it has none.
    const std::string folderPath = "/proc/self/fd/" + std::to_string(folder);
    const Acl inherited(acl_get_file(folderPath.c_str(), ACL_TYPE_DEFAULT));
    if (!inherited.get() && errno != ENOTSUP && errno != ENOSYS) {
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
    return SetMode(fd, NewFileMode()) ? RightsGiven::Given : RightsGiven::Failed;
}

} // namespace platform
