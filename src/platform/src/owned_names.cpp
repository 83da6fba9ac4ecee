#include "owned_names.h"

#include "platform/signal_cleanup.h"
#include "proc_folder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// How deep inside the folder removal goes; a private folder holds plain files.
constexpr int kMaxDepth = 16;

// How often a folder is read and emptied before it is given up. On a user-space file system
// (FUSE) a file removed while it is open is only renamed (".fuse_hidden...") until it is let go
// of, which that file system learns a moment after its last descriptor is closed: removing such a
// name renames it again. So every pass may "remove" something; the passes after the second wait a
// little, longer each time, for such files to go, about two seconds in all.
constexpr int kPasses = 30;
constexpr int kPassesWithoutPause = 2;
constexpr long kLongestPauseNanoseconds = 100'000'000;

// Waits before the pass `pass`, with only calls that a signal handler may make.
void PauseBeforePass(int pass) {
    if (pass < kPassesWithoutPause)
        return;
    const int doublings = pass - kPassesWithoutPause;
    long nanoseconds = kLongestPauseNanoseconds;
    if (doublings < 20)
        nanoseconds = std::min(kLongestPauseNanoseconds, 1'000'000L << doublings);
    struct timespec pause {};
    pause.tv_nsec = nanoseconds;
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

// Calls `visit` with the name of every entry of the open folder but "." and "..", read from its
// start, with only calls that a signal handler may make; false where it cannot be read.
template <typename Visit> bool ForEachEntry(int folder, Visit visit) {
    alignas(8) char buffer[4096];
    if (::lseek(folder, 0, SEEK_SET) != 0)
        return false;
    for (;;) {
        const long got = ::syscall(SYS_getdents64, folder, buffer, sizeof buffer);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        // Each record: inode (8 bytes), offset (8), record length (2), type (1), name.
        for (long at = 0; at < got;) {
            uint16_t length = 0;
            std::memcpy(&length, buffer + at + 16, sizeof length);
            const char* name = buffer + at + 19;
            if (length == 0)
                return false;
            at += length;
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
                visit(name);
        }
    }
}

// Removes everything inside the open folder, in a bounded number of passes; whether it was found
// empty at the end. Only system calls, no allocation: this also runs from a signal handler.
bool EmptyFolderTo(int folder, int depth) {
    for (int pass = 0; pass < kPasses; ++pass) {
        PauseBeforePass(pass);
        // Entries removed while the folder is read may hide others: it is read again until a pass
        // finds it empty, or can remove nothing of what it finds.
        bool found = false;
        bool removed = false;
        const bool read = ForEachEntry(folder, [&](const char* name) {
            found = true;
            if (::unlinkat(folder, name, 0) == 0) {
                removed = true;
                return;
            }
            if (errno != EISDIR || depth >= kMaxDepth)
                return;
            const int inner =
                ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner >= 0) {
                EmptyFolderTo(inner, depth + 1);
                ::close(inner);
            }
            if (::unlinkat(folder, name, AT_REMOVEDIR) == 0)
                removed = true;
        });
        if (!read)
            return false;
        if (!found)
            return true;
        if (!removed)
            return false;
    }
    return false;
}

} // namespace

bool EmptyFolder(int folder) {
    return EmptyFolderTo(folder, 0);
}

namespace {

// A name, removed by its function; or, where `folder` is a descriptor, a file in that folder,
// removed while the name holds the file `device` and `inode`.
struct OwnedName {
    RemoveNameFunction remove;
    std::string name;
    pid_t owner;
    int folder = -1;
    dev_t device = 0;
    ino_t inode = 0;
    // A folder's own descriptor, open for reading, where its maker holds one: it is emptied
    // through it, wherever its name went.
    int held = -1;
};

// Whether `name` in `folder` is the file `device` and `inode`.
bool NameHolds(int folder, const char* name, dev_t device, ino_t inode) {
    struct stat now {};
    return ::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == device &&
           now.st_ino == inode;
}

// Writes the name of the descriptor's link in the folder of this process's descriptors ("N", in
// /proc/self/fd) into `path` (at least 32 bytes), with only calls that a signal handler may make.
void DescriptorLinkOf(int fd, char* path) {
    char digits[16];
    int count = 0;
    for (unsigned value = static_cast<unsigned>(fd); count == 0 || value != 0; value /= 10)
        digits[count++] = static_cast<char>('0' + value % 10);
    char* at = path;
    while (count > 0)
        *at++ = digits[--count];
    *at = '\0';
}

// Removes the empty folder held open as `held` from wherever another user renamed it to, as the
// kernel names it (where /proc, checked as the folder was made, is the kernel's), while that name
// holds it; with only calls that a signal handler may make. 0, or why it could not be removed.
int RemoveMovedFolder(int held, dev_t device, ino_t inode) {
    const int descriptors = OpenProcEntryIfChecked("self/fd", O_PATH | O_DIRECTORY);
    if (descriptors < 0)
        return 0;
    char link[32];
    DescriptorLinkOf(held, link);
    char path[PATH_MAX];
    const ssize_t length = ::readlinkat(descriptors, link, path, sizeof path - 1);
    ::close(descriptors);
    if (length <= 1 || path[0] != '/')
        return 0;
    path[length] = '\0';
    char* last = std::strrchr(path, '/');
    if (last == path)
        return 0;
    *last = '\0';
    const int outer = ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (outer < 0)
        return 0;
    int reason = 0;
    if (NameHolds(outer, last + 1, device, inode) && ::unlinkat(outer, last + 1, AT_REMOVEDIR) != 0)
        reason = errno;
    ::close(outer);
    return reason;
}

// A message of fixed room built with only calls that a signal handler may make; what does not fit
// is cut.
class FixedText {
public:
    void Add(const char* text) {
        for (; *text != '\0' && length_ + 1 < sizeof text_; ++text)
            text_[length_++] = *text;
        text_[length_] = '\0';
    }
    const char* Text() const { return text_; }
    size_t Length() const { return length_; }

private:
    char text_[PATH_MAX + 1024] = {};
    size_t length_ = 0;
};

// Tells on standard error that the folder held open as `held` (made as `name`) is left, with the
// names it still holds, or, where it was emptied, why it could not be removed (`reason`); with
// only calls that a signal handler may make.
void TellFolderLeft(int held, const char* name, bool emptied, int reason) {
    FixedText message;
    message.Add("The staging folder ");
    char path[PATH_MAX];
    char link[32];
    DescriptorLinkOf(held, link);
    const int descriptors = OpenProcEntryIfChecked("self/fd", O_PATH | O_DIRECTORY);
    const ssize_t length =
        descriptors >= 0 ? ::readlinkat(descriptors, link, path, sizeof path - 1) : -1;
    if (descriptors >= 0)
        ::close(descriptors);
    if (length > 0 && path[0] == '/') {
        path[length] = '\0';
        message.Add(path);
    } else {
        message.Add(name);
    }
    message.Add(" could not be removed");
    if (emptied) {
        message.Add(" (");
        message.Add(strerrordesc_np(reason) != nullptr ? strerrordesc_np(reason) : "unknown error");
        message.Add(")");
    } else {
        message.Add(": it still holds ");
        constexpr int kNamesTold = 4;
        int told = 0;
        ForEachEntry(held, [&](const char* entry) {
            if (told < kNamesTold)
                message.Add(told == 0 ? "" : ", ");
            if (told < kNamesTold)
                message.Add(entry);
            else if (told == kNamesTold)
                message.Add(" and more");
            ++told;
        });
    }
    message.Add("\n");
    for (size_t written = 0; written < message.Length();) {
        const ssize_t wrote =
            ::write(STDERR_FILENO, message.Text() + written, message.Length() - written);
        if (wrote <= 0 && errno != EINTR)
            break;
        if (wrote > 0)
            written += static_cast<size_t>(wrote);
    }
}

} // namespace

// The file that let-go descriptors lead to (LetGoOfFilesIn), made once ahead of any signal: an
// anonymous file in memory of this process's own, sealed at its length of nothing, so that a write
// through it, or a change of its size, fails and stores nothing, a read finds its end, and a
// change of mode, owner, ACL or attributes changes only it. A device such as /dev/null would take
// such a change for every user of the machine. -1 until made, or where it cannot be.
namespace {
std::atomic<int> letGoFile{-1};
static_assert(std::atomic<int>::is_always_lock_free);
} // namespace

void MakeLetGoFile() {
    if (letGoFile.load() >= 0)
        return;
    const int made = static_cast<int>(::memfd_create("let-go", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (made < 0)
        return;
    if (::fcntl(made, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        ::close(made);
        return;
    }
    int none = -1;
    if (!letGoFile.compare_exchange_strong(none, made))
        ::close(made); // another thread made one first
}

void LetGoOfFilesIn(int held) {
    struct stat folder {};
    if (::fstat(held, &folder) != 0)
        return;
    const int nothing = letGoFile.load();
    auto letGo = [&](int fd) {
        struct stat opened {};
        if (fd == held || fd == nothing || ::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
            opened.st_dev != folder.st_dev)
            return;
        bool inFolder = false;
        ForEachEntry(held, [&](const char* entry) {
            struct stat named {};
            inFolder = inFolder || (::fstatat(held, entry, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                                    named.st_dev == opened.st_dev && named.st_ino == opened.st_ino);
        });
        if (!inFolder)
            return;
        if (nothing < 0 || ::dup3(nothing, fd, O_CLOEXEC) < 0)
            ::close(fd);
    };
    // The descriptors as the kernel lists them, else every number up to the process's limit.
    const int listed = OpenProcEntryIfChecked("self/fd", O_RDONLY | O_DIRECTORY);
    if (listed >= 0) {
        ForEachEntry(listed, [&](const char* entry) {
            int fd = 0;
            for (; *entry >= '0' && *entry <= '9'; ++entry)
                fd = fd * 10 + (*entry - '0');
            if (*entry == '\0' && fd != listed)
                letGo(fd);
        });
        ::close(listed);
    } else {
        struct rlimit limit {};
        const rlim_t last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0
                                ? std::min<rlim_t>(limit.rlim_cur, 65536)
                                : 1024;
        for (rlim_t fd = 0; fd < last; ++fd)
            letGo(static_cast<int>(fd));
    }
}

namespace {

// Removes a file of a folder's while the name holds that very file, with only calls that a signal
// handler may make; a folder goes with what it holds. A folder held open is emptied through its
// descriptor, and removed from where it is, whoever renamed it; one that cannot be is told.
void RemoveFileIn(int folder, const char* name, dev_t device, ino_t inode, int held) {
    if (held >= 0) {
        const bool emptied = EmptyFolder(held);
        int reason = 0;
        if (NameHolds(folder, name, device, inode)) {
            if (::unlinkat(folder, name, AT_REMOVEDIR) != 0)
                reason = errno;
        } else {
            reason = RemoveMovedFolder(held, device, inode);
        }
        if (!emptied || reason != 0)
            TellFolderLeft(held, name, emptied, reason);
        return;
    }
    struct stat now {};
    if (::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != device ||
        now.st_ino != inode)
        return;
    if (!S_ISDIR(now.st_mode)) {
        ::unlinkat(folder, name, 0);
        return;
    }
    const int inner = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened {};
    if (inner >= 0 && ::fstat(inner, &opened) == 0 && opened.st_dev == device &&
        opened.st_ino == inode)
        EmptyFolder(inner);
    if (inner >= 0)
        ::close(inner);
    ::unlinkat(folder, name, AT_REMOVEDIR);
}

void RemoveOwned(const OwnedName& entry) {
    if (entry.folder >= 0)
        RemoveFileIn(entry.folder, entry.name.c_str(), entry.device, entry.inode, entry.held);
    else
        entry.remove(entry.name.c_str());
}

struct OwnedNames {
    std::mutex mutex;
    std::vector<OwnedName> names;
};

OwnedNames& Owned() {
    static OwnedNames owned;
    return owned;
}

// A copy of the names that a signal handler may walk: fixed slots, no lock, no allocation. A slot
// is marked used only after it is filled. The slots come in blocks chained one after another; a
// block is added, whole, when every slot is taken, so that every name a process holds at once has
// a slot, and blocks are never taken away, so that a handler may walk them at any moment. Slots
// change only while the signals are held, so that a signal's cleanup never walks them beside a
// change.
struct SignalSlot {
    std::atomic<bool> used{false};
    RemoveNameFunction remove = nullptr;
    pid_t owner = 0;
    int folder = -1;
    dev_t device = 0;
    ino_t inode = 0;
    int held = -1;
    char name[PATH_MAX] = {};
};
static_assert(std::atomic<bool>::is_always_lock_free);

struct SignalSlotBlock {
    SignalSlot slots[16];
    std::atomic<SignalSlotBlock*> next{nullptr};
};
static_assert(std::atomic<SignalSlotBlock*>::is_always_lock_free);
SignalSlotBlock firstSignalSlots;

// Calls `visit` with every slot, in the blocks chained so far.
template <typename Visit> void ForEachSignalSlot(Visit visit) {
    for (SignalSlotBlock* block = &firstSignalSlots; block != nullptr;
         block = block->next.load(std::memory_order_acquire))
        for (SignalSlot& slot : block->slots)
            visit(slot);
}

// Called with the names' lock held: no two threads fill a slot or add a block at once.
void RememberForSignals(const OwnedName& entry) {
    // A name cut short could be another's: one that does not fit is left to the exit.
    if (entry.name.size() >= sizeof SignalSlot::name)
        return;
    auto fill = [&](SignalSlot& slot) {
        slot.remove = entry.remove;
        slot.owner = entry.owner;
        slot.folder = entry.folder;
        slot.device = entry.device;
        slot.inode = entry.inode;
        slot.held = entry.held;
        std::snprintf(slot.name, sizeof slot.name, "%s", entry.name.c_str());
        slot.used.store(true, std::memory_order_release);
    };
    SignalSlotBlock* last = &firstSignalSlots;
    for (SignalSlotBlock* block = last; block != nullptr;
         block = block->next.load(std::memory_order_acquire)) {
        last = block;
        for (SignalSlot& slot : block->slots) {
            if (!slot.used.load(std::memory_order_acquire)) {
                fill(slot);
                return;
            }
        }
    }
    // Every slot is taken: a new block, its slot filled before a handler can reach it.
    auto* added = new SignalSlotBlock;
    fill(added->slots[0]);
    last->next.store(added, std::memory_order_release);
}

void ForgetForSignals(RemoveNameFunction remove, int folder, const std::string& name) {
    ForEachSignalSlot([&](SignalSlot& slot) {
        if (slot.used.load(std::memory_order_acquire) && slot.remove == remove &&
            slot.folder == folder && name == slot.name)
            slot.used.store(false, std::memory_order_release);
    });
}

void RemoveAll() {
    const SignalsHeld held;
    OwnedNames& owned = Owned();
    std::lock_guard<std::mutex> lock(owned.mutex);
    for (const OwnedName& entry : owned.names)
        if (entry.owner == getpid())
            RemoveOwned(entry);
    owned.names.clear();
    ForEachSignalSlot([](SignalSlot& slot) { slot.used.store(false, std::memory_order_release); });
}

// Records the entry, with the signals held and the names locked.
void Remember(const OwnedName& entry) {
    static const bool registered = [] {
        Owned(); // constructed before the handler is registered, so destroyed after it runs
        return std::atexit(RemoveAll) == 0;
    }();
    (void)registered;
    // The signals are held, then the names locked, here as everywhere: a signal's cleanup never
    // walks the names while they change.
    const SignalsHeld held;
    OwnedNames& owned = Owned();
    std::lock_guard<std::mutex> lock(owned.mutex);
    owned.names.push_back(entry);
    RememberForSignals(entry);
}

// Forgets the entries of the function (null for files of a folder) and name.
void Forget(RemoveNameFunction remove, int folder, const std::string& name) {
    const SignalsHeld held;
    OwnedNames& owned = Owned();
    std::lock_guard<std::mutex> lock(owned.mutex);
    ForgetForSignals(remove, folder, name);
    std::erase_if(owned.names, [&](const OwnedName& entry) {
        return entry.remove == remove && entry.folder == folder && entry.name == name;
    });
}

} // namespace

void RemoveAtExit(RemoveNameFunction remove, const std::string& name) {
    Remember({remove, name, getpid()});
}

void ForgetName(RemoveNameFunction remove, const std::string& name) {
    Forget(remove, -1, name);
}

void RemoveFileAtExit(int folder, const std::string& name, const struct stat& made, int held) {
    // A folder moved elsewhere is found through /proc, which a signal's cleanup cannot check; the
    // files written into a folder held are let go of through a file a signal's cleanup cannot make.
    if (held >= 0) {
        ProcFolder();
        MakeLetGoFile();
    }
    Remember({nullptr, name, getpid(), folder, made.st_dev, made.st_ino, held});
}

void ForgetFile(int folder, const std::string& name) {
    Forget(nullptr, folder, name);
}

void RemoveFileNow(int folder, const std::string& name) {
    const SignalsHeld held;
    OwnedNames& owned = Owned();
    std::lock_guard<std::mutex> lock(owned.mutex);
    auto matches = [&](const OwnedName& entry) {
        return entry.remove == nullptr && entry.folder == folder && entry.name == name;
    };
    ForgetForSignals(nullptr, folder, name);
    for (const OwnedName& entry : owned.names)
        if (matches(entry) && entry.owner == getpid())
            RemoveOwned(entry);
    std::erase_if(owned.names, matches);
}

void RemoveNow(RemoveNameFunction remove, const std::string& name) {
    const SignalsHeld held;
    OwnedNames& owned = Owned();
    std::lock_guard<std::mutex> lock(owned.mutex);
    auto matches = [&](const OwnedName& entry) {
        return entry.remove == remove && entry.folder < 0 && entry.name == name;
    };
    ForgetForSignals(remove, -1, name);
    for (const OwnedName& entry : owned.names)
        if (matches(entry) && entry.owner == getpid())
            entry.remove(entry.name.c_str());
    std::erase_if(owned.names, matches);
}

void RemoveNamesOnSignal() {
    const pid_t self = getpid();
    ForEachSignalSlot([self](SignalSlot& slot) {
        // Freed only once removed: until then nothing may fill the slot under the remove.
        if (slot.used.load(std::memory_order_acquire) && slot.owner == self) {
            // The files it wrote into a folder of its own are let go of first: the process ends
            // anyway, and a user-space file system keeps them until then.
            if (slot.held >= 0)
                LetGoOfFilesIn(slot.held);
            if (slot.folder >= 0)
                RemoveFileIn(slot.folder, slot.name, slot.device, slot.inode, slot.held);
            else
                slot.remove(slot.name);
            slot.used.store(false, std::memory_order_release);
        }
    });
}

} // namespace platform
