#include "platform/file_replacement.h"

#include "direct_stream.h"
#include "file_rights.h"
#include "file_system_kinds.h"
#include "in_place_copy.h"
#include "owned_names.h"
#include "path_resolution.h"
#include "platform/signal_cleanup.h"
#include "proc_folder.h"
#include "ssclib/regular_file.h"
#include "temporary_folder.h"
#include "tolerated_errors.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// The bytes a temporary file's name adds to the name of the file it is saved for:
// "." + name + "." + six hexadecimal digits + ".saving".
constexpr size_t kTemporaryNameAdded = sizeof "..123456.saving" - 1;

// How long an empty temporary file that no save holds is left alone where a save may be under way:
// the moment between making the file and holding it is short, but a process may be stopped in it.
constexpr time_t kEmptyTemporaryGraceSeconds = 60;

// Holds the file open as `fd`, which lies under a save's temporary name or is about to, against
// the removal of the temporary files of saves that are gone (RemoveTemporaryFilesOfEndedSaves):
// a shared lock, which the kernel lets go of as the file is closed, however the process ends.
// Only on a file system that this machine alone reaches, the only kind such files are removed
// from; a lock that cannot be had at once is done without.
void HoldAgainstRemoval(int fd) {
    struct statfs system {};
    if (fd >= 0 && ::fstatfs(fd, &system) == 0 && ReachedFromThisMachineOnly(system))
        ::flock(fd, LOCK_SH | LOCK_NB);
}

// The start of `name` that fits into a name of the folder with `extra` more bytes, cut where no
// character of several bytes is split.
std::string FittingName(int folder, const std::string& name, size_t extra) {
    long limit = ::fpathconf(folder, _PC_NAME_MAX);
    if (limit <= 0)
        limit = NAME_MAX;
    const size_t room = static_cast<size_t>(limit) > extra ? static_cast<size_t>(limit) - extra : 0;
    if (name.size() <= room)
        return name;
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.substr(0, cut);
}

// The attributes of the file `name` in `folder` (of the folder itself where `name` is empty) that
// statx tells, among `wanted`; 0 where it cannot tell them.
uint64_t AttributesOf(int folder, const std::string& name, uint64_t wanted) {
    struct statx info {};
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name.empty() ? AT_EMPTY_PATH : 0);
    if (::statx(folder, name.c_str(), flags, STATX_TYPE, &info) != 0)
        return 0;
    return info.stx_attributes & info.stx_attributes_mask & wanted;
}

// How a save of a target goes, or why it is refused.
struct StrategyChoice {
    SaveStrategy strategy = SaveStrategy::ReplacedByRename;
    // The error that refuses it (0: none), or the words for a file no writer may change.
    int refusal = 0;
    bool readOnly = false;
};

// The strategy of a save of the target `found`, in the folder open as `folder`: the table of
// file_replacement.h, row by row, but for what only making the temporary file or the commit finds.
StrategyChoice ChooseStrategy(const Resolution& found, int folder) {
    if (found.descriptor >= 0)
        return {SaveStrategy::WrittenDirectly};
    const struct stat& existing = found.file;
    if (found.exists && S_ISDIR(existing.st_mode))
        return {SaveStrategy::WrittenDirectly, EISDIR};
    // Another's file or FIFO in a shared folder, as may be put where a save will land, is not
    // written into: its owner would read what the user saved.
    if (found.exists && StickyFolderKeeps(folder, existing, StickyRule::Opening))
        return {SaveStrategy::WrittenDirectly, EACCES};
    // A device or a pipe keeps nothing that a failure could damage, and renaming a file over it
    // would take it away.
    if (found.exists && !S_ISREG(existing.st_mode))
        return {SaveStrategy::WrittenDirectly};
    if (found.exists) {
        const uint64_t attributes = AttributesOf(
            folder, found.name, STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND | STATX_ATTR_MOUNT_ROOT);
        // Asked as the effective user, as an open would be: root may still write. An immutable or
        // append-only file refuses every writer, root too.
        if ((::faccessat(folder, found.name.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) ||
            (attributes & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0)
            return {SaveStrategy::WrittenInPlace, 0, true};
        // A name of /proc that leads to the file itself is no name to rename over, nor is a file
        // that is a mount point. In a sticky folder only the owner of the file or of the folder
        // may rename over it.
        if (existing.st_nlink > 1 || found.throughLink ||
            StickyFolderKeeps(folder, existing, StickyRule::Renaming) ||
            (attributes & STATX_ATTR_MOUNT_ROOT) != 0)
            return {SaveStrategy::WrittenInPlace};
    }
    // A folder that only takes new names keeps every temporary name made in it: the old file is
    // written in place, a new one made only once its content is whole.
    if (AttributesOf(folder, "", STATX_ATTR_APPEND) != 0)
        return {found.exists ? SaveStrategy::WrittenInPlace : SaveStrategy::MadeAtCommit};
    return {SaveStrategy::ReplacedByRename};
}

// The number of names of the file open as `fd`; 0 where it cannot be told.
nlink_t LinksOf(int fd) {
    struct stat info {};
    return fd >= 0 && ::fstat(fd, &info) == 0 ? info.st_nlink : 0;
}

// Renames `fromName` of the folder `from` to `toName` of the folder `to` where no file stands
// under that name, also on a file system that cannot refuse to replace one (where the name is
// checked first): 0, or the error.
int RenameWithoutReplacing(int from, const std::string& fromName, int to,
                           const std::string& toName) {
    if (::renameat2(from, fromName.c_str(), to, toName.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && !NotOffered(errno))
        return errno;
    struct stat there {};
    if (::fstatat(to, toName.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(from, fromName.c_str(), to, toName.c_str()) == 0 ? 0 : errno;
}

// Whether a name is one that a user-space file system (FUSE) gives a file removed while it is
// open, until it is closed: no name of the file's, and gone once the save lets go of it.
bool HiddenWhileOpen(const std::string& name) {
    return name.starts_with(".fuse_hidden");
}

// The names in the folder open as `folder` (a path descriptor will do) that hold the file `file`;
// none, with `read` false, where the folder cannot be read.
std::vector<std::string> NamesOfFileIn(int folder, const struct stat& file, bool* read = nullptr) {
    std::vector<std::string> names;
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (read)
        *read = entries != nullptr;
    if (!entries) {
        if (listed >= 0)
            ::close(listed);
        return names;
    }
    while (const dirent* entry = ::readdir(entries)) {
        struct stat info {};
        // Each entry's own status: a user-space file system may list other inode numbers.
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0 &&
            !HiddenWhileOpen(entry->d_name) &&
            ::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            info.st_dev == file.st_dev && info.st_ino == file.st_ino)
            names.emplace_back(entry->d_name);
    }
    ::closedir(entries);
    return names;
}

// Where the file open as `fd` (of the status `file`, with names) is now, in words that follow its
// own ("the older file is now pics/keep"): as the kernel names it, where that name still holds it
// (a file renamed keeps the name the kernel follows, one linked before its name was taken does
// not), else by its names in the folder open as `folder`, whose path is `folderPath`; else that it
// has names elsewhere (or, where the folder cannot be read, that it has other names).
std::string WhereFileIs(int fd, const struct stat& file, int folder,
                        const std::string& folderPath) {
    const std::string named = KernelNameOf(fd);
    struct stat there {};
    if (!named.empty() && !HiddenWhileOpen(named.substr(named.rfind('/') + 1)) &&
        ::lstat(named.c_str(), &there) == 0 && there.st_dev == file.st_dev &&
        there.st_ino == file.st_ino)
        return "is now " + named;
    std::string names;
    bool read = false;
    for (const std::string& name : NamesOfFileIn(folder, file, &read))
        names += (names.empty() ? "" : ", ") + InFolder(folderPath, name);
    if (!names.empty())
        return "is now " + names;
    const std::string outside = read ? ", outside " + folderPath : "";
    return file.st_nlink == 1
               ? "has another name now" + outside
               : "has " + std::to_string(file.st_nlink) + " other names now" + outside;
}

// Whether the folder open as `folder` was removed.
bool FolderRemoved(int folder) {
    struct stat info {};
    return ::fstat(folder, &info) == 0 && info.st_nlink == 0;
}

// Whether `later` holds back a right that gives a program more power than its user's: set-ID
// bits or capabilities.
bool Empowering(const HeldBackRights& later) {
    return (later.mode & (S_ISUID | S_ISGID)) != 0 || !later.capability.empty();
}

} // namespace

struct FileReplacement::Ready {
    // Replaced by rename: the old file's rights, read and readied for; and those held back until
    // the new file holds the place.
    OldFileRights rights;
    HeldBackRights later;
    // In place: the copy whose room is made, the file's capabilities before it, and the status of
    // a file made at the commit (removed again, empty, where the save goes no further).
    std::unique_ptr<InPlaceCopy> copy;
    std::vector<char> capability;
    struct stat made {};
};

FileReplacement::FileReplacement(const std::string& target) {
    Open(Resolve(target), target);
}

FileReplacement::FileReplacement(int folder, const std::string& folderPath,
                                 const std::string& name) {
    Open(ResolveIn(folder, folderPath, name), InFolder(folderPath, name));
}

void FileReplacement::Open(const Resolution& found, const std::string& target) {
    if (found.error != 0) {
        resolved_ = target;
        Fail(found.error);
        return;
    }
    folder_.reset(found.folder);
    name_ = found.name;
    folderPath_ = found.folderPath;
    resolved_ = InFolder(found.folderPath, found.name);
    throughLink_ = found.throughLink;
    const StrategyChoice choice = ChooseStrategy(found, folder_.get());
    strategy_ = choice.strategy;
    if (choice.readOnly) {
        error_ = kReadOnly;
        return;
    }
    if (choice.refusal != 0) {
        Fail(choice.refusal);
        return;
    }
    switch (strategy_) {
    case SaveStrategy::WrittenDirectly:
        OpenDirect(found);
        break;
    case SaveStrategy::ReplacedByRename:
        OpenBeside(found);
        break;
    case SaveStrategy::WrittenInPlace:
        OpenGathered(&found.file);
        break;
    case SaveStrategy::MadeAtCommit:
        OpenGathered(nullptr);
        break;
    }
}

void FileReplacement::OpenBeside(const Resolution& found) {
    if (found.exists && !TakeOld(found.file))
        return;
    if (MakeTemporary(folder_.get(), found.folderPath)) {
        OpenStream();
        return;
    }
    const int reason = errno;
    if (found.exists && NotAllowed(reason)) {
        // The folder takes no new file, but the file itself may be written.
        strategy_ = SaveStrategy::WrittenInPlace;
        OpenGathered(&found.file);
        return;
    }
    struct stat still {};
    if (found.exists && reason == ENOENT &&
        ::fstatat(folder_.get(), name_.c_str(), &still, AT_SYMLINK_NOFOLLOW) == 0) {
        // The folder is there and so is the file, yet the folder takes no new name (the kernel's
        // own files, /proc): the kernel denies it, whatever its word for that.
        Fail(EACCES);
        return;
    }
    Fail(reason);
}

Descriptor FileReplacement::OpenChecked(const struct stat& checked) {
    if (StickyFolderKeeps(folder_.get(), checked, StickyRule::Opening)) {
        errno = EACCES; // another's, in a shared folder: not even opened
        return Descriptor();
    }
    // The last name is not followed (but a link of /proc to the file itself): the file opened is
    // the one that was checked, or none. All but a device is opened without waiting, so that a
    // pipe without a reader (or one put in the name meanwhile) fails (ENXIO) rather than waits
    // for one; its writes then wait as usual.
    const bool device = S_ISCHR(checked.st_mode) || S_ISBLK(checked.st_mode);
    Descriptor fd(::openat(folder_.get(), name_.c_str(),
                           O_WRONLY | (throughLink_ ? 0 : O_NOFOLLOW) | O_CLOEXEC |
                               (device ? 0 : O_NONBLOCK)));
    struct stat opened {};
    if (!fd || ::fstat(fd.get(), &opened) != 0)
        return Descriptor();
    if (opened.st_dev != checked.st_dev || opened.st_ino != checked.st_ino) {
        // Another file took the name meanwhile.
        errno = EAGAIN;
        return Descriptor();
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (!device && (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0))
        return Descriptor();
    return fd;
}

bool FileReplacement::TakeOld(const struct stat& found) {
    // The file the save replaces is taken once, now, by the name just resolved and not followed:
    // its rights are read from this descriptor, and the commit gives the new content only to the
    // place this very file holds. One this user may write but not read is written in place.
    hadOld_ = true;
    old_.status = found;
    Descriptor fd(
        ::openat(folder_.get(), name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (fd && ::fstat(fd.get(), &opened) == 0 && opened.st_dev == found.st_dev &&
        opened.st_ino == found.st_ino) {
        old_.file = std::move(fd);
        return true;
    }
    if (!fd && NotAllowed(errno)) {
        old_.unreadable = true;
        return true;
    }
    if (fd || errno == ENOENT || errno == ELOOP)
        FailReplaced();
    else
        Fail(errno);
    return false;
}

bool FileReplacement::NameHoldsOld(int folder, const std::string& name) const {
    struct stat now {};
    return ::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           now.st_dev == old_.status.st_dev && now.st_ino == old_.status.st_ino;
}

void FileReplacement::FailReplaced(const std::string& left) {
    struct stat there {};
    error_ =
        ::fstatat(folder_.get(), name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 || !left.empty()
            ? "Another file took the place of " + resolved_ + " while the save was under way"
            : resolved_ + " was moved or removed while the save was under way";
    if (!left.empty())
        error_ += "; " + left;
    TellWhereOldIs();
}

bool FileReplacement::OldGotOtherNames() const {
    return old_.file && LinksOf(old_.file.get()) > old_.status.st_nlink;
}

std::string FileReplacement::WhatPlaceHolds() const {
    struct stat there {};
    if (::fstatat(folder_.get(), name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0)
        return "no file is left under the name " + resolved_;
    if (temporary_.file && HoldsOwnFile(folder_.get(), name_))
        return resolved_ + " now holds the new content" +
               (ready_ &&
                        (Empowering(ready_->later) || ready_->later.mode != 0 || ready_->later.acl)
                    ? ", but not the rights that wait for its place (set-ID bits, capabilities, "
                      "others' right to write)"
                    : "");
    if (hadOld_ && NameHoldsOld(folder_.get(), name_))
        return resolved_ + " holds the older file";
    return resolved_ + " now holds another file";
}

void FileReplacement::RemoveStrayNames() {
    // Another user who may rename names in the folder moved a file of the save's aside: it goes
    // from every name it has there, and where it still has names elsewhere, where it is is told.
    // No file of the save's stays under a name the save did not choose without the message
    // naming it.
    const int fd = temporary_.file.get();
    const int folder = temporary_.folder.get();
    struct stat made {};
    if (fd < 0 || ::fstat(fd, &made) != 0 || made.st_nlink == 0)
        return;
    // Its own name (told as left where it could not be removed), and the target's where a failed
    // commit left the new content there (told too), are the save's.
    const bool ownName = HoldsOwnFile(folder, temporary_.name);
    const bool inPlace = folder_ && NameHoldsFile(fd);
    struct stat temporaryFolder {};
    struct stat targetFolder {};
    const bool sameFolder = inPlace && ::fstat(folder, &temporaryFolder) == 0 &&
                            ::fstat(folder_.get(), &targetFolder) == 0 &&
                            temporaryFolder.st_dev == targetFolder.st_dev &&
                            temporaryFolder.st_ino == targetFolder.st_ino;
    const nlink_t kept = (ownName ? 1 : 0) + (inPlace ? 1 : 0);
    if (made.st_nlink <= kept)
        return;
    if (!ownName && !inPlace && error_.empty())
        TellTemporaryTaken();
    const std::string what =
        std::string("save's ") + (made.st_size == 0 ? "empty " : "") + "temporary file";
    const auto tell = [&](const std::string& part) {
        error_ += (error_.empty() ? "The " : "; the ") + part;
    };
    for (const std::string& name : NamesOfFileIn(folder, made)) {
        if (name == temporary_.name || (sameFolder && name == name_))
            continue;
        const std::string path = InFolder(temporary_.folderPath, name);
        if (::unlinkat(folder, name.c_str(), 0) == 0)
            tell(what + ", moved to " + path + ", was removed");
        else
            tell(what + " is now " + path + " (it could not be removed: " + std::strerror(errno) +
                 ")");
    }
    if (::fstat(fd, &made) == 0 && made.st_nlink > kept)
        tell(what + " " + WhereFileIs(fd, made, folder, temporary_.folderPath));
}

void FileReplacement::TellWhereOldIs() {
    struct stat now {};
    if (!old_.file || NameHoldsOld(folder_.get(), name_) || ::fstat(old_.file.get(), &now) != 0)
        return;
    // Where the older file went, as the kernel or its folder tells from the file this save holds
    // open; called removed only where it has no name left.
    if (now.st_nlink == 0) {
        error_ += "; the older file was removed";
        return;
    }
    error_ += "; the older file " + WhereFileIs(old_.file.get(), now, folder_.get(), folderPath_);
}

void FileReplacement::OpenDirect(const Resolution& found) {
    if (found.descriptor < 0) {
        Descriptor fd = OpenChecked(found.file);
        if (!fd) {
            Fail(errno);
            return;
        }
        WriteDirectlyTo(std::move(fd));
        return;
    }
    // This process's own descriptor: a copy writes where it writes, at its offset, or at the end
    // of a file opened to append, after what the program printed there so far.
    if (found.descriptor == STDOUT_FILENO)
        std::fflush(stdout);
    else if (found.descriptor == STDERR_FILENO)
        std::fflush(stderr);
    Descriptor fd(::fcntl(found.descriptor, F_DUPFD_CLOEXEC, 0));
    struct stat info {};
    const int flags = fd ? ::fcntl(fd.get(), F_GETFL) : -1;
    if (flags < 0 || ::fstat(fd.get(), &info) != 0)
        Fail(errno);
    else if (S_ISDIR(info.st_mode))
        Fail(EISDIR);
    else if ((flags & O_ACCMODE) == O_RDONLY || (flags & O_PATH) != 0)
        Fail(EBADF);
    else
        WriteDirectlyTo(std::move(fd));
}

void FileReplacement::WriteDirectlyTo(Descriptor fd) {
    // A stream that keeps a broken pipe from ending the process; it closes the descriptor.
    stream_ = OpenDirectStream(fd.get());
    if (!stream_) {
        Fail(errno);
        return;
    }
    fd.release();
    pending_ = true;
}

void FileReplacement::OpenGathered(const struct stat* checked) {
    // Opened now, neither truncated nor made anew, so that a file that cannot be written is
    // refused before anything is gathered; the file, its links, owner and mode stay. A new file
    // is made at the commit.
    if (checked) {
        target_ = OpenChecked(*checked);
        if (!target_) {
            Fail(errno);
            return;
        }
    }
    // Readable by this user alone: it holds the user's file in a folder all may see.
    const std::string folderPath = TemporaryFolder();
    const Descriptor folder(::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder || !MakeTemporary(folder.get(), folderPath)) {
        target_.reset();
        Fail(errno);
        return;
    }
    OpenStream();
}

void FileReplacement::OpenStream() {
    // Through a copy of the descriptor, which the stream closes: the replacement keeps its own.
    Descriptor copy(::fcntl(temporary_.file.get(), F_DUPFD_CLOEXEC, 0));
    stream_ = copy ? ::fdopen(copy.get(), "wb") : nullptr;
    if (!stream_) {
        const int reason = errno;
        Discard();
        Fail(reason);
        return;
    }
    copy.release();
    pending_ = true;
}

bool FileReplacement::MakeTemporary(int folder, const std::string& folderPath) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const std::string stem = "." + FittingName(folder, name_, kTemporaryNameAdded) + ".";
    Descriptor kept(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!kept)
        return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        const std::string name = stem + std::string(suffix, 6) + ".saving";
        const SignalsHeld held;
        Descriptor file(
            ::openat(kept.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        struct stat made {};
        if (file && ::fstat(file.get(), &made) == 0) {
            HoldAgainstRemoval(file.get());
            RemoveFileAtExit(kept.get(), name, made);
            temporary_.folder = std::move(kept);
            temporary_.name = name;
            temporary_.path = InFolder(folderPath, name);
            temporary_.folderPath = folderPath;
            temporary_.file = std::move(file);
            temporary_.maker = ::getpid();
            return true;
        }
        if (file) {
            const int reason = errno;
            ::unlinkat(kept.get(), name.c_str(), 0);
            errno = reason;
            return false;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool FileReplacement::HoldsOwnFile(int folder, const std::string& name) const {
    struct stat made {};
    struct stat named {};
    return ::fstat(temporary_.file.get(), &made) == 0 &&
           ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           named.st_dev == made.st_dev && named.st_ino == made.st_ino;
}

bool FileReplacement::TemporaryNameHoldsOwnFile() {
    // A writer by name may have written into the file under its name, but another file put
    // there (by a user who may rename names in its folder) is none of the save's.
    if (HoldsOwnFile(temporary_.folder.get(), temporary_.name))
        return true;
    if (error_.empty())
        TellTemporaryTaken();
    return false;
}

void FileReplacement::TellTemporaryTaken() {
    // What is known: another file under the name, the folder gone, or the save's own file removed
    // or moved (where to, the discard tells as it removes it).
    struct stat there {};
    struct stat made {};
    if (::fstatat(temporary_.folder.get(), temporary_.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) ==
        0)
        error_ = "Another file took the name of the save's temporary file " + temporary_.path;
    else if (FolderRemoved(temporary_.folder.get()))
        error_ =
            "The folder " + temporary_.folderPath + " was removed while the save was under way";
    else if (::fstat(temporary_.file.get(), &made) == 0 && made.st_nlink == 0)
        error_ = "The save's temporary file " + temporary_.path +
                 " was removed while the save was under way";
    else
        error_ = "The save's temporary file " + temporary_.path +
                 " was moved while the save was under way";
}

FileReplacement::~FileReplacement() {
    Discard();
}

void FileReplacement::Fail(int errorNumber) {
    if (error_.empty())
        error_ = std::strerror(errorNumber);
}

bool FileReplacement::Write(const void* data, size_t size) {
    if (!stream_)
        return false;
    if (size != 0 && std::fwrite(data, 1, size, stream_) != size) {
        Fail(errno ? errno : EIO);
        return false;
    }
    return true;
}

bool FileReplacement::TakeFinishedFile(int folder, const std::string& name) {
    if (!stream_)
        return false;
    // Only a regular file of this user's, of one name, and not through a link in its place.
    const ssRegularFileOpening opening = ssOpenOwnFile(folder, name.c_str(), O_RDONLY);
    Descriptor finished(opening.descriptor);
    struct stat info {};
    if (!finished || ::fstat(finished.get(), &info) != 0) {
        Fail(finished ? errno : opening.error != 0 ? opening.error : EINVAL);
        return false;
    }
    if (strategy_ == SaveStrategy::ReplacedByRename && std::ftell(stream_) == 0) {
        // The finished file takes the temporary name, and from here it is the file this save
        // made: what stands under the name must be it at the commit. Nothing more is written.
        // Out of the caller's folder it is this user's alone until the commit gives it rights.
        // It takes the place of the save's own empty file only: another file put under the name
        // (by a user who may rename names in the folder) is never replaced.
        if (!TemporaryNameHoldsOwnFile()) {
            Discard(); // the save's empty file goes from where it was moved, or is named
            return false;
        }
        if (::fchmod(finished.get(), S_IRUSR | S_IWUSR) != 0) {
            Fail(errno);
            return false;
        }
        // Held as the empty file is, from before it takes the temporary name.
        HoldAgainstRemoval(finished.get());
        // Exchanged and handed to the cleanup in one step. The exchange tells what the finished
        // file took the name of: the save's empty file, which then goes from the caller's folder,
        // or another file put under the name meanwhile, which goes back.
        const SignalsHeld held;
        const int temporaryFolder = temporary_.folder.get();
        const std::string& temporaryName = temporary_.name;
        if (::renameat2(folder, name.c_str(), temporaryFolder, temporaryName.c_str(),
                        RENAME_EXCHANGE) == 0) {
            if (HoldsOwnFile(folder, name)) {
                // The empty file goes from the caller's folder; should that fail, it stays there
                // (a staging folder goes with what it holds).
                ::unlinkat(folder, name.c_str(), 0);
                std::fclose(stream_);
                stream_ = nullptr;
                temporary_.file = std::move(finished);
                ForgetFile(temporaryFolder, temporaryName);
                RemoveFileAtExit(temporaryFolder, temporaryName, info);
                return true;
            }
            error_ = "Another file took the name of the save's temporary file " + temporary_.path;
            if (::renameat2(folder, name.c_str(), temporaryFolder, temporaryName.c_str(),
                            RENAME_EXCHANGE) != 0) {
                // The finished file was taken from the temporary name meanwhile: the other file
                // goes back alone, and where the finished file is now is told.
                const int failed =
                    RenameWithoutReplacing(folder, name, temporaryFolder, temporaryName);
                if (failed != 0)
                    error_ += std::string("; that file could not be put back (") +
                              std::strerror(failed) + ")";
                const std::string where = KernelNameOf(finished.get());
                if (!where.empty())
                    error_ += "; the finished file is now " + where;
            }
            Discard();
            return false;
        }
        // A file system that cannot exchange names has the bytes copied.
        const int reason = errno;
        if (reason != EXDEV && reason != EINVAL && !NotOffered(reason)) {
            // Nothing, or the folder gone, under the temporary name is told as such.
            if (TemporaryNameHoldsOwnFile())
                Fail(reason);
            Discard();
            return false;
        }
    }
    // Written as any content is, where the commit copies it into the file or the finished file
    // lies on another file system.
    char block[65536];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(finished.get(), block, sizeof block, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            Fail(errno);
        if (got <= 0 || !Write(block, static_cast<size_t>(got)))
            return got == 0;
        at += got;
    }
}

bool FileReplacement::Prepare() {
    if (ready_)
        return true;
    if (!pending_ || !error_.empty()) {
        if (error_.empty())
            Fail(EBADF);
        Discard();
        return false;
    }
    const bool closed = CloseStream();
    if (!closed || (strategy_ != SaveStrategy::WrittenDirectly && !TemporaryNameHoldsOwnFile())) {
        Discard();
        return false;
    }
    ready_ = std::make_unique<Ready>();
    switch (strategy_) {
    case SaveStrategy::WrittenDirectly:
        return true;
    case SaveStrategy::ReplacedByRename:
        return PrepareRename();
    case SaveStrategy::WrittenInPlace:
    case SaveStrategy::MadeAtCommit:
        return PrepareInPlace();
    }
    return false;
}

bool FileReplacement::PrepareRename() {
    // A file linked to another name since the save began is written in place, so that every name
    // keeps seeing the one file.
    if (OldGotOtherNames())
        return TurnInPlace();
    // The file synced and readied for its rights is the one this save made, through its own
    // descriptor: never what stands under its name.
    if (::fsync(temporary_.file.get()) != 0) {
        Fail(errno);
        Discard();
        return false;
    }
    // The old file's rights are read from the file the save began with (its attributes through a
    // descriptor open for reading), and the new file readied for them: a file whose rights a new
    // file cannot take is written in place, found before anything takes a place. The new content
    // stays this user's alone until the commit gives them.
    RightsGiven rights = RightsGiven::Given;
    if (old_.file)
        rights = ReadyOldFileRights(temporary_.file.get(), old_.file.get(), ready_->rights);
    else if (hadOld_)
        rights = RightsGiven::OnlyInPlace; // a file this user may write but not read
    if (rights == RightsGiven::OnlyInPlace)
        return TurnInPlace();
    if (rights == RightsGiven::Failed) {
        Fail(errno);
        Discard();
        return false;
    }
    return true;
}

RightsGiven FileReplacement::GiveRights() {
    // Only the file this save made, and only while its own name holds it: one that another user
    // who may rename names in the folder moved away gets no right, and stays this user's alone
    // wherever it went.
    if (!TemporaryNameHoldsOwnFile())
        return RightsGiven::Failed;
    // The old file's rights, but for set-ID bits, capabilities and others' right to write, which
    // wait until the file is in the place; or a new file's.
    const RightsGiven rights =
        hadOld_ ? GiveOldFileRights(temporary_.file.get(), ready_->rights, ready_->later)
                : GiveNewFileRights(temporary_.file.get(), folder_.get());
    if (rights == RightsGiven::Failed)
        Fail(errno);
    return rights;
}

bool FileReplacement::TurnInPlace() {
    // The old file's own bytes are overwritten, with the room made first, so that it keeps its
    // rights and its place.
    strategy_ = SaveStrategy::WrittenInPlace;
    target_ = OpenChecked(old_.status);
    if (!target_) {
        if (errno == EAGAIN)
            FailReplaced();
        else
            Fail(errno);
        Discard();
        return false;
    }
    return PrepareInPlace();
}

bool FileReplacement::PrepareInPlace() {
    if (strategy_ == SaveStrategy::MadeAtCommit && !MakeTarget(ready_->made)) {
        Discard();
        return false;
    }
    // The kernel takes the file's capabilities away as it is written into, a reservation too:
    // where this process may set them and nobody else may write into the file, they are set back
    // once the file is written or given back.
    ready_->capability = CapabilityOf(target_.get());
    ready_->copy = std::make_unique<InPlaceCopy>(temporary_.file.get(), target_.get());
    std::string left;
    const int failure = ready_->copy->MakeRoom(left);
    if (failure == 0)
        return true;
    Fail(failure);
    if (!left.empty())
        error_ += "; " + left;
    Discard();
    return false;
}

bool FileReplacement::Commit() {
    if (!Prepare())
        return false;
    pending_ = false;
    switch (strategy_) {
    case SaveStrategy::WrittenDirectly:
        ready_.reset();
        return true;
    case SaveStrategy::ReplacedByRename:
        return CommitRename();
    case SaveStrategy::WrittenInPlace:
    case SaveStrategy::MadeAtCommit:
        return CommitInPlace();
    }
    return false;
}

bool FileReplacement::CommitInPlace() {
    // The capabilities the writes took are set back before a signal that came meanwhile acts: the
    // copy holds the signals until it is done, and this hold goes on until they are back.
    const SignalsHeld held;
    std::string left;
    int failure = ready_->copy->Overwrite(left);
    ready_->copy.reset();
    SetCapabilityBack(failure, left);
    const int closeError = target_.close();
    if (failure == 0)
        failure = closeError;
    if (failure != 0) {
        Fail(failure);
        if (!left.empty())
            error_ += "; " + left;
    } else {
        ready_->made = {}; // the file made is the save's, whatever its length
    }
    Discard();
    return failure == 0;
}

bool FileReplacement::CommitRename() {
    // The rights that let others at the new content are given at the last step before it takes
    // the place. A right that could not be given after all (a file system that refused it only
    // now) has the old file written in place, which keeps them all.
    const RightsGiven rights = GiveRights();
    if (rights == RightsGiven::OnlyInPlace)
        return TurnInPlace() && CommitInPlace();
    if (rights == RightsGiven::Failed) {
        Discard();
        return false;
    }
    // From the exchange (or the rename) until the last right is given and the older file's name
    // is removed, an interrupt, a termination request, a hang-up or a quit request waits, and
    // then ends the process as it asks: a save it ends leaves the older file whole with its
    // rights, or the new content in the place with every right the older file had, never a file
    // between. Placed and no longer the cleanup's in one step too: a signal never removes what
    // took the target's place, nor finds the old file under the temporary name.
    std::optional<SignalsHeld> held(std::in_place);
    Placement placement = hadOld_ ? ExchangeWithOld() : RenameAsNew();
    // A file that is a mount point, found only now, is written in place, and so is one linked to
    // another name since the commit was readied (its names are counted again from its descriptor
    // once the names are exchanged, which then go back, or before the rename that replaces it).
    // The names are back as they were: the copy holds the signals itself.
    if ((placement.error == EBUSY || (placement.linked && placement.left.empty())) && hadOld_) {
        held.reset();
        return TurnInPlace() && CommitInPlace();
    }
    if (placement.error != 0) {
        // A folder removed meanwhile took both names with it: that is what the user can act on.
        if (FolderRemoved(folder_.get())) {
            error_ = "The folder " + folderPath_ + " was removed while the save was under way";
        } else if (placement.theirs) {
            error_ = "Another file took the name of the save's temporary file " + temporary_.path;
            if (!placement.left.empty())
                error_ += "; " + placement.left;
            TellWhereOldIs();
        } else if (placement.oldRenamed) {
            error_ = "The older file of " + resolved_ +
                     " was moved or linked to another name while the save was under way, and the "
                     "rename replaced the file then in its place (the older file, or another put "
                     "there): " +
                     placement.left;
            TellWhereOldIs();
        } else if (placement.replaced) {
            FailReplaced(placement.left);
        } else if (placement.linked) {
            error_ = "Another name was linked to " + resolved_ + " while the save was under way; " +
                     placement.left;
            TellWhereOldIs();
        } else if (TemporaryNameHoldsOwnFile()) {
            Fail(placement.error);
        }
        Discard();
        return false;
    }
    temporary_ = Temporary{};
    // Set-ID bits and capabilities go only to a file of one name: a name linked to the new file
    // meanwhile would keep them wherever its maker chose, after the next save replaced this one.
    HeldBackRights later = std::move(ready_->later);
    const bool empowering = Empowering(later);
    bool linked = LinksOf(placement.file.get()) != 1 && empowering;
    if (linked) {
        later.mode &= static_cast<mode_t>(~(S_ISUID | S_ISGID));
        later.capability.clear();
    }
    const bool given = GiveHeldBackRights(placement.file.get(), later);
    const int givenError = errno;
    ready_.reset();
    // The place is checked again once the rights are given: another user who may rename names in
    // the folder may have moved the new file out of it, or linked it to another name, meanwhile.
    // Such a file keeps no set-ID bit or capability, and the save fails.
    const bool moved = !NameHoldsFile(placement.file.get());
    linked = linked || (!moved && LinksOf(placement.file.get()) != 1 && empowering);
    std::string takenBack;
    if ((moved || linked) && empowering && !TakeEmpoweringRightsBack(placement.file.get()))
        takenBack = std::string(" (its set-ID bits and capabilities could not be taken back: ") +
                    std::strerror(errno) + ")";
    held.reset();
    // What became of the older file, where it did not simply go, follows every failure told here.
    const std::string oldTold =
        placement.oldNote.empty() || !placement.oldMoved
            ? placement.oldNote
            : "; the older file was moved or linked to another name while the save was under way" +
                  placement.oldNote;
    if (moved) {
        struct stat now {};
        error_ = "The new file of " + resolved_ +
                 " was moved out of its place while the save was under way" +
                 (!empowering || !takenBack.empty()
                      ? takenBack
                      : " (its set-ID bits and capabilities were taken back)");
        if (::fstat(placement.file.get(), &now) == 0)
            error_ += now.st_nlink == 0
                          ? "; the new file was removed"
                          : "; the new file " +
                                WhereFileIs(placement.file.get(), now, folder_.get(), folderPath_);
        error_ += "; " + WhatPlaceHolds() + oldTold;
        SyncFolder();
        return false;
    }
    if (!given || linked) {
        if (linked)
            error_ = "Another name was linked to the new file of " + resolved_ +
                     " while the save was under way" + takenBack;
        else
            Fail(givenError);
        error_ += "; the file holds the new content, but not the old file's set-ID bits or "
                  "capabilities" +
                  oldTold;
        SyncFolder();
        return false;
    }
    if (!placement.oldNote.empty()) {
        if (placement.oldMoved)
            error_ = "The older file of " + resolved_ +
                     " was moved or linked to another name while the save was under way";
        else
            Fail(placement.oldError);
        error_ += "; the file holds the new content" + placement.oldNote;
        SyncFolder();
        return false;
    }
    return SyncFolder();
}

bool FileReplacement::NameHoldsFile(int fd) const {
    struct stat file {};
    struct stat named {};
    return ::fstat(fd, &file) == 0 &&
           ::fstatat(folder_.get(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           named.st_dev == file.st_dev && named.st_ino == file.st_ino;
}

FileReplacement::Placement FileReplacement::ExchangeWithOld() {
    Placement placement;
    const int temporaryFolder = temporary_.folder.get();
    const char* temporaryName = temporary_.name.c_str();
    // The old file takes the temporary name for a moment: held meanwhile, as the new file was.
    struct HeldOld {
        explicit HeldOld(int fd) : fd(fd) { HoldAgainstRemoval(fd); }
        ~HeldOld() {
            if (fd >= 0)
                ::flock(fd, LOCK_UN);
        }
        int fd;
    } heldOld(old_.file.get());
    // The two names are exchanged, so that what the new file replaced is known and can be put
    // back: the old file, then removed from the temporary name as a rename over it would remove
    // it, or another file put in the target's name (or the temporary one) meanwhile.
    if (::renameat2(temporaryFolder, temporaryName, folder_.get(), name_.c_str(),
                    RENAME_EXCHANGE) != 0) {
        placement.error = errno;
        if (placement.error == EINVAL || NotOffered(placement.error))
            return RenameOverOld();
        placement.replaced = !NameHoldsOld(folder_.get(), name_);
        return placement;
    }
    const bool placedOwn = HoldsOwnFile(folder_.get(), name_);
    const bool tookOld = NameHoldsOld(temporaryFolder, temporary_.name);
    // The old file may also have been linked to another name since it was counted.
    const bool linked = placedOwn && tookOld && OldGotOtherNames();
    if (!placedOwn || !tookOld || linked) {
        // Another file went into the place, or came out of it, or the old file is to be written
        // in place: both go back where they were. Where that fails (another user took a file
        // back meanwhile), what the place now holds is told.
        placement.error = EAGAIN;
        placement.theirs = !placedOwn;
        placement.replaced = placedOwn && !tookOld;
        placement.linked = linked;
        if (::renameat2(temporaryFolder, temporaryName, folder_.get(), name_.c_str(),
                        RENAME_EXCHANGE) != 0)
            placement.left = std::string("the names could not be put back (") +
                             std::strerror(errno) + "): " + WhatPlaceHolds();
        return placement;
    }
    ForgetFile(temporaryFolder, temporary_.name);
    RetireOld(placement);
    placement.file = std::move(temporary_.file);
    return placement;
}

void FileReplacement::RetireOld(Placement& placement) {
    // The old file is held by the descriptor the save took it with, wherever its names go: another
    // user who may rename names in the folder may move it aside or link it to another name once
    // it left the place. Its set-ID bits and capabilities go first, through that descriptor, so
    // that no name of it keeps them; then its names in the folder go, each only while it still
    // leads to it. A name that leads to another file is left alone.
    const int old = old_.file.get();
    const int folder = temporary_.folder.get();
    if (old < 0) {
        // Not held open (one the save may not read is written in place): only its name can go.
        if (::unlinkat(folder, temporary_.name.c_str(), 0) != 0) {
            placement.oldError = errno;
            placement.oldNote = "; the older file is left as " + temporary_.path;
        }
        return;
    }
    struct stat now = old_.status;
    ::fstat(old, &now);
    const bool empowering =
        (now.st_mode & (S_ISUID | S_ISGID)) != 0 || !CapabilityOf(old).empty();
    std::string rights;
    if (empowering) {
        if (TakeEmpoweringRightsBack(old)) {
            rights = " (its set-ID bits and capabilities were taken off)";
        } else {
            placement.oldError = errno;
            rights = std::string(", with its set-ID bits and capabilities (they could not be "
                                 "taken off: ") +
                     std::strerror(errno) + ")";
        }
    }
    std::string& note = placement.oldNote;
    const auto fail = [&](int reason) {
        if (placement.oldError == 0)
            placement.oldError = reason;
    };
    // The name the exchange gave it, first.
    nlink_t kept = 0;
    const bool named = NameHoldsOld(folder, temporary_.name);
    if (named) {
        const nlink_t before = LinksOf(old);
        if (::unlinkat(folder, temporary_.name.c_str(), 0) != 0) {
            fail(errno);
            kept = 1;
            note += "; the older file is left as " + temporary_.path + rights;
        } else if (LinksOf(old) >= before) {
            // Another file came under the name between the look and the removal, and went in
            // the older file's stead.
            placement.oldMoved = true;
            note += "; a file put under the save's temporary name " + temporary_.path +
                    " was removed in the older file's stead";
        }
    } else {
        placement.oldMoved = true;
        struct stat there {};
        if (::fstatat(folder, temporary_.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0)
            note += "; " + temporary_.path + " holds another file, left as it is";
    }
    // The names another user gave it in the folder.
    if (::fstat(old, &now) != 0 || now.st_nlink <= kept)
        return;
    placement.oldMoved = true;
    for (const std::string& name : NamesOfFileIn(folder, now)) {
        if (name == temporary_.name)
            continue;
        const std::string path = InFolder(temporary_.folderPath, name);
        const std::string how = named ? "linked to " : "moved to ";
        if (!NameHoldsOld(folder, name))
            continue; // another file took the name meanwhile
        if (::unlinkat(folder, name.c_str(), 0) == 0) {
            note += "; the older file, " + how + path + ", was removed";
        } else {
            const int reason = errno;
            fail(reason);
            note += "; the older file is now " + path + rights + " (it could not be removed: " +
                    std::strerror(reason) + ")";
        }
    }
    // And where it has names elsewhere.
    if (::fstat(old, &now) == 0 && now.st_nlink > kept)
        note += "; the older file " + WhereFileIs(old, now, folder, temporary_.folderPath) + rights;
}

void FileReplacement::PutTheirsBack(Placement& placement) {
    // Another file put under the temporary name went in the new file's stead: it goes back.
    placement.theirs = true;
    if (const int failed =
            RenameWithoutReplacing(folder_.get(), name_, temporary_.folder.get(), temporary_.name))
        placement.left = std::string("it could not be put back (") + std::strerror(failed) +
                         "): " + WhatPlaceHolds();
}

FileReplacement::Placement FileReplacement::RenameOverOld() {
    // A file system that cannot exchange names (a network or user-space one): both names are
    // checked, then the new file is renamed over the old one. The moment between the check and
    // the rename cannot be closed, but what happened in it is seen: the name afterwards holds
    // the save's own file or not, and the old file, held open since the save began, has one name
    // fewer where it was the file replaced.
    Placement placement;
    placement.error = EAGAIN;
    const int temporaryFolder = temporary_.folder.get();
    if (!NameHoldsOld(folder_.get(), name_)) {
        placement.replaced = true;
        return placement;
    }
    if (!HoldsOwnFile(temporaryFolder, temporary_.name)) {
        placement.theirs = true;
        return placement;
    }
    const nlink_t before = LinksOf(old_.file.get());
    if (before > old_.status.st_nlink) {
        placement.linked = true;
        return placement;
    }
    if (::renameat(temporaryFolder, temporary_.name.c_str(), folder_.get(), name_.c_str()) != 0) {
        placement.error = errno;
        return placement;
    }
    ForgetFile(temporaryFolder, temporary_.name);
    const nlink_t after = LinksOf(old_.file.get());
    if (!HoldsOwnFile(folder_.get(), name_)) {
        PutTheirsBack(placement);
        return placement;
    }
    if (after >= before) {
        // The old file kept its count of names: it was moved aside after the check and another
        // file came into its name, which the rename replaced; or it was linked to another name
        // and then replaced. Which, nothing tells. The new file stays in the place, without the
        // rights that wait for it.
        placement.oldRenamed = true;
        placement.left = WhatPlaceHolds();
        return placement;
    }
    placement.error = 0;
    placement.file = std::move(temporary_.file);
    return placement;
}

FileReplacement::Placement FileReplacement::RenameAsNew() {
    Placement placement;
    const int temporaryFolder = temporary_.folder.get();
    // Never over a file put in the name meanwhile: that file is another's, or another save's.
    placement.error =
        RenameWithoutReplacing(temporaryFolder, temporary_.name, folder_.get(), name_);
    if (placement.error != 0) {
        struct stat there {};
        if (placement.error == EEXIST) {
            // In a shared folder, another's file there is refused as it is before the save.
            placement.replaced =
                ::fstatat(folder_.get(), name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
                !StickyFolderKeeps(folder_.get(), there, StickyRule::Opening);
            if (!placement.replaced)
                placement.error = EACCES;
        }
        return placement;
    }
    ForgetFile(temporaryFolder, temporary_.name);
    if (!HoldsOwnFile(folder_.get(), name_)) {
        placement.error = EAGAIN;
        PutTheirsBack(placement);
        return placement;
    }
    placement.file = std::move(temporary_.file);
    return placement;
}

bool FileReplacement::SyncFolder() {
    // Makes the rename durable. A folder that cannot be synced does not undo it; a disk that
    // fails to is told: the save stands, but may not outlast a crash.
    const Descriptor folder(::openat(folder_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder || ::fsync(folder.get()) == 0 || FolderNotSynced(errno))
        return true;
    Fail(errno);
    error_ += "; the file holds the new content, but its new name may not be on disk";
    return false;
}

bool FileReplacement::MakeTarget(struct stat& made) {
    // Made as any new file in the folder is (0666 less the umask, or the folder's default ACL,
    // given by the kernel), and empty until the content is copied in.
    target_.reset(::openat(folder_.get(), name_.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!target_ || ::fstat(target_.get(), &made) != 0) {
        Fail(errno);
        return false;
    }
    return true;
}

void FileReplacement::RemoveMadeTarget(const struct stat& made) {
    // Only the file this save made, and only while nothing else was written into it.
    struct stat now {};
    if (::fstatat(folder_.get(), name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        now.st_dev != made.st_dev || now.st_ino != made.st_ino || now.st_size != 0)
        return;
    if (::unlinkat(folder_.get(), name_.c_str(), 0) != 0)
        error_ += "; an empty file of the name is left (the folder keeps every name made in it)";
}

bool FileReplacement::CloseStream() {
    if (!stream_)
        return true;
    errno = 0;
    const bool flushed = std::fflush(stream_) == 0;
    const int flushError = errno;
    const bool closed = std::fclose(stream_) == 0;
    const int closeError = errno;
    stream_ = nullptr;
    if (flushed && closed)
        return true;
    Fail(!flushed ? flushError : closeError);
    return false;
}

void FileReplacement::SetCapabilityBack(int& failure, std::string& left) {
    // Only where nobody else may write into the file: another user could have written between the
    // copy and the setting back, and would find the capabilities on those bytes.
    if (!ready_ || ready_->capability.empty() || !CapabilityOf(target_.get()).empty() ||
        !MaySetCapabilities() || OthersMayWrite(target_.get()) ||
        SetCapability(target_.get(), ready_->capability))
        return;
    const int reason = errno;
    if (failure == 0)
        failure = reason;
    left += std::string(left.empty() ? "" : "; ") + "its capabilities could not be set back (" +
            std::strerror(reason) + ")";
}

void FileReplacement::Discard() {
    pending_ = false;
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (ready_ && ready_->copy) {
        // The room a save in place took and never wrote into is given back, and the capabilities
        // the reservation took are set back, before a signal that came meanwhile acts.
        const SignalsHeld held;
        int failure = 0;
        std::string left = ready_->copy->GiveBack();
        ready_->copy.reset();
        SetCapabilityBack(failure, left);
        if (!left.empty())
            error_ += (error_.empty() ? "" : "; ") + left;
    }
    target_.reset();
    if (ready_ && ready_->made.st_ino != 0)
        RemoveMadeTarget(ready_->made);
    ready_.reset();
    if (!temporary_.name.empty()) {
        // Removed and forgotten in one step: a signal finds it either still there or gone. It is
        // removed from the folder it was made in, also where that folder was renamed meanwhile,
        // and not in a process forked from this one. Another file put under its name is not the
        // save's to remove.
        const SignalsHeld held;
        ForgetFile(temporary_.folder.get(), temporary_.name);
        if (::getpid() == temporary_.maker) {
            if (HoldsOwnFile(temporary_.folder.get(), temporary_.name) &&
                ::unlinkat(temporary_.folder.get(), temporary_.name.c_str(), 0) != 0)
                TellTemporaryLeft(errno);
            // Another user may have moved it aside (and put another file under its name).
            RemoveStrayNames();
        }
    }
    temporary_ = Temporary{};
}

void FileReplacement::TellTemporaryLeft(int reason) {
    // The user finds the name in the folder and may remove it: it is told with what it failed.
    const std::string left = "temporary file " + temporary_.path + " could not be removed (" +
                             std::strerror(reason) + ")";
    error_ = error_.empty() ? "The " + left : error_ + "; the " + left;
}

void RemoveTemporaryFilesOfEndedSaves(int folder,
                                      const std::function<bool(const std::string&)>& savedFor,
                                      bool othersUnderWay) {
    // Elsewhere a save on another machine may hold its file by a lock this machine does not see,
    // and another user who may rename names could give a file of this user's such a name.
    struct statfs system {};
    if (!savedFor || ::fstatfs(folder, &system) != 0 || !ReachedFromThisMachineOnly(system) ||
        !WhyOthersMayRenameIn(folder).empty())
        return;
    std::vector<std::string> names;
    {
        const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* found = listed >= 0 ? ::fdopendir(listed) : nullptr;
        if (!found) {
            if (listed >= 0)
                ::close(listed);
            return;
        }
        const std::string ends = ".saving";
        while (const dirent* entry = ::readdir(found)) {
            // "." + the name saved for + "." + six hexadecimal digits (as made) + ".saving".
            const std::string name = entry->d_name;
            if (name.size() < kTemporaryNameAdded + 1 || name[0] != '.' || !name.ends_with(ends))
                continue;
            const size_t digits = name.size() - ends.size() - 6;
            bool hexadecimal = name[digits - 1] == '.';
            for (size_t at = digits; at < digits + 6; ++at)
                hexadecimal = hexadecimal && ((name[at] >= '0' && name[at] <= '9') ||
                                              (name[at] >= 'a' && name[at] <= 'f'));
            if (hexadecimal && savedFor(name.substr(1, digits - 2)))
                names.push_back(name);
        }
        ::closedir(found);
    }
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    for (const std::string& name : names) {
        // Only a file of this user's, of one name, looked at without following a link and opened
        // only once known to be a file.
        struct stat named {};
        if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(named.st_mode) || named.st_uid != ::geteuid() || named.st_nlink != 1)
            continue;
        const Descriptor file(::openat(folder, name.c_str(),
                                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat info {};
        if (!file || ::fstat(file.get(), &info) != 0 || info.st_dev != named.st_dev ||
            info.st_ino != named.st_ino)
            continue;
        // Held by a save under way, or the lock cannot be taken here: it stays.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // A save makes its file before it holds it: an empty one just made may be a live save's.
        if (othersUnderWay && info.st_size == 0 &&
            info.st_mtim.tv_sec + kEmptyTemporaryGraceSeconds > now.tv_sec)
            continue;
        struct stat still {};
        if (::fstatat(folder, name.c_str(), &still, AT_SYMLINK_NOFOLLOW) == 0 &&
            still.st_dev == info.st_dev && still.st_ino == info.st_ino)
            ::unlinkat(folder, name.c_str(), 0);
    }
}

bool ReplaceFileContents(const std::string& path, std::string_view contents, std::string* error) {
    FileReplacement file(path);
    const bool written = file.IsOpen() && file.Write(contents) && file.Commit();
    if (!written && error)
        *error = file.Error();
    return written;
}

} // namespace platform
