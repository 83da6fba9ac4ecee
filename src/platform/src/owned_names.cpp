#include "owned_names.h"

#include "platform/signal_cleanup.h"
#include "proc_folder.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// How deep inside the folder removal goes; a private folder holds plain files.
constexpr int kMaxDepth = 16;

// Removes everything inside the open folder. Only system calls, no allocation: this also runs
// from a signal handler.
void EmptyFolderTo(int folder, int depth) {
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
                    EmptyFolderTo(inner, depth + 1);
                    ::close(inner);
                }
                if (::unlinkat(folder, name, AT_REMOVEDIR) == 0)
                    removed = true;
            }
        }
    }
}

} // namespace

void EmptyFolder(int folder) {
    EmptyFolderTo(folder, 0);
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
// holds it; with only calls that a signal handler may make.
void RemoveMovedFolder(int held, dev_t device, ino_t inode) {
    const int descriptors = OpenProcEntryIfChecked("self/fd", O_PATH | O_DIRECTORY);
    if (descriptors < 0)
        return;
    char link[32];
    DescriptorLinkOf(held, link);
    char path[PATH_MAX];
    const ssize_t length = ::readlinkat(descriptors, link, path, sizeof path - 1);
    ::close(descriptors);
    if (length <= 1 || path[0] != '/')
        return;
    path[length] = '\0';
    char* last = std::strrchr(path, '/');
    if (last == path)
        return;
    *last = '\0';
    const int outer = ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (outer < 0)
        return;
    if (NameHolds(outer, last + 1, device, inode))
        ::unlinkat(outer, last + 1, AT_REMOVEDIR);
    ::close(outer);
}

// Removes a file of a folder's while the name holds that very file, with only calls that a signal
// handler may make; a folder goes with what it holds. A folder held open is emptied through its
// descriptor, and removed from where it is, whoever renamed it.
void RemoveFileIn(int folder, const char* name, dev_t device, ino_t inode, int held) {
    if (held >= 0) {
        EmptyFolder(held);
        if (NameHolds(folder, name, device, inode))
            ::unlinkat(folder, name, AT_REMOVEDIR);
        else
            RemoveMovedFolder(held, device, inode);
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
    // A folder moved elsewhere is found through /proc, which a signal's cleanup cannot check.
    if (held >= 0)
        ProcFolder();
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
            if (slot.folder >= 0)
                RemoveFileIn(slot.folder, slot.name, slot.device, slot.inode, slot.held);
            else
                slot.remove(slot.name);
            slot.used.store(false, std::memory_order_release);
        }
    });
}

} // namespace platform
