/*
 * Each extern "C" function here takes the place of the C library's function of that name
 * throughout the test program, so the code under test needs no change to meet it. A call first
 * runs the work armed for its step, then decides whether to fail, and otherwise goes on to the
 * real function. All of them read the one global `injected`, which has no lock, so a test arms it
 * before the save and clears it afterwards. Armed work may itself make intercepted calls; hooks
 * that run once are therefore emptied before they run.
 */
#include "injected_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/falloc.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

Injected injected;

// With `passing` 2, the first two calls count it down to 0 and go through; the third runs `first`
// and fails, as do those after it.
bool Failure::Now() {
    if (error == 0)
        return false;
    if (passing > 0) {
        --passing;
        return false;
    }
    if (first) {
        const std::function<void()> run = std::move(first);
        // A moved-from function has no specified state, so it is emptied explicitly; a call made
        // by the work then fails without running it again.
        first = nullptr;
        run();
    }
    return true;
}

// Device and inode identify the file through whatever name or descriptor reaches it, also after a
// rename, while a new file put under `path` does not match.
ArmedFile::ArmedFile(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    injected.device = info.st_dev;
    injected.inode = info.st_ino;
}

// Resets everything, not just this file's failures, so two of these must not overlap in life.
ArmedFile::~ArmedFile() {
    injected = Injected{};
}

namespace {

bool IsArmedFile(int fd) {
    struct stat info {};
    // Inode 0 means that no file is armed.
    return injected.inode != 0 && ::fstat(fd, &info) == 0 && info.st_dev == injected.device &&
           info.st_ino == injected.inode;
}

template <typename Function> Function Next(const char* name) {
    // RTLD_NEXT finds the definition after this one; calling the function by name would come
    // straight back here.
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Whether the name is a save's temporary file's (".*.saving").
bool IsTemporaryName(const std::string& name) {
    const std::string end = ".saving";
    // Only the end is compared, so a full path serves as well as a bare name.
    return name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
}

// Whether the open file is a save's temporary file, as the kernel names it.
bool IsTemporaryFile(int fd) {
    char path[PATH_MAX];
    // The link gives the file's present name: once renamed into place, the same descriptor no
    // longer counts as temporary. readlink adds no terminating NUL, hence the explicit length.
    const ssize_t length =
        ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    return length > 0 && IsTemporaryName(std::string(path, static_cast<size_t>(length)));
}

// Runs the work armed for `step`, once.
void AtStep(CommitStep step) {
    if (injected.step != step || !injected.atStep)
        return;
    // Disarmed before it runs, so that its own calls cannot start it again and a further step it
    // arms stays armed.
    const std::function<void()> run = std::move(injected.atStep);
    injected.atStep = nullptr;
    injected.step = CommitStep::None;
    run();
}

} // namespace

int RealFallocate(int fd, int mode, off_t from, off_t length) {
    static const auto next = Next<int (*)(int, int, off_t, off_t)>("fallocate");
    return next(fd, mode, from, length);
}

extern "C" ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    static const auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    AtStep(CommitStep::Copy);
    // `Now` comes last because it counts: writes to other files must not use up `passing`.
    if (injected.write.error != 0 && IsArmedFile(fd) && injected.write.Now()) {
        if (injected.write.partly > 0) {
            // With `passing` 1 and `partly` 4, the first write goes through, a second of 10 bytes
            // writes and returns 4, and the third fails with `error`.
            const size_t part = std::min(size, injected.write.partly);
            injected.write.partly = 0;
            return next(fd, data, part, offset);
        }
        errno = injected.write.error;
        return -1;
    }
    return next(fd, data, size, offset);
}

extern "C" int fallocate(int fd, int mode, off_t from, off_t length) {
    if ((injected.reservation || injected.beforeReservation) && mode == FALLOC_FL_KEEP_SIZE &&
        from == 0 && length == injected.reserveLength && IsArmedFile(fd)) {
        // This hook wins over `reservation` and runs once; `reservation` stays armed and refuses
        // each matching call.
        if (injected.beforeReservation) {
            const std::function<void()> run = std::move(injected.beforeReservation);
            injected.beforeReservation = nullptr;
            run();
            return RealFallocate(fd, mode, from, length);
        }
        injected.reservation(fd);
        // Set after the hook, whose own calls may change errno.
        errno = ENOSPC;
        return -1;
    }
    return RealFallocate(fd, mode, from, length);
}

extern "C" int ftruncate(int fd, off_t length) noexcept {
    static const auto next = Next<int (*)(int, off_t)>("ftruncate");
    if (injected.truncate.error != 0 && IsArmedFile(fd) && injected.truncate.Now()) {
        errno = injected.truncate.error;
        return -1;
    }
    return next(fd, length);
}

extern "C" int fsync(int fd) {
    static const auto next = Next<int (*)(int)>("fsync");
    // Testing the step first spares unarmed calls the readlink.
    if (injected.step == CommitStep::Sync && IsTemporaryFile(fd))
        AtStep(CommitStep::Sync);
    if (injected.step == CommitStep::Copied && !IsTemporaryFile(fd))
        AtStep(CommitStep::Copied);
    if (injected.sync.error != 0 && IsArmedFile(fd) && injected.sync.Now()) {
        errno = injected.sync.error;
        return -1;
    }
    return next(fd);
}

// Being noexcept, this ends the program if armed work throws.
extern "C" int fchmod(int fd, mode_t mode) noexcept {
    static const auto next = Next<int (*)(int, mode_t)>("fchmod");
    if (injected.step == CommitStep::Rights && IsTemporaryFile(fd))
        AtStep(CommitStep::Rights);
    if (injected.step == CommitStep::HeldBack && !IsTemporaryFile(fd))
        AtStep(CommitStep::HeldBack);
    if (injected.step == CommitStep::OldLeaves && IsArmedFile(fd))
        AtStep(CommitStep::OldLeaves);
    if (injected.modeError != 0) {
        errno = injected.modeError;
        return -1;
    }
    return next(fd, mode);
}

namespace {

// A rename of the writer's, with the work armed at the steps around it: `rename` does it.
template <typename Rename> int RenameAtSteps(const char* from, Rename rename) {
    const bool temporary = IsTemporaryName(from);
    if (temporary)
        AtStep(CommitStep::Rename);
    // Applies to whatever name is renamed, and only after the Rename work has run; `beforeRename`
    // is ignored unless an error is set.
    if (injected.renameError != 0) {
        if (injected.beforeRename) {
            const std::function<void()> run = std::move(injected.beforeRename);
            injected.beforeRename = nullptr;
            run();
        }
        errno = injected.renameError;
        return -1;
    }
    const int renamed = rename();
    if (renamed == 0 && temporary) {
        // The work's own calls must not show in the errno the writer finds.
        const int reason = errno;
        AtStep(CommitStep::AfterRename);
        errno = reason;
    }
    return renamed;
}

} // namespace

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept {
    static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
    // Runs ahead of the Rename step, so work here can still arm that one for the same call.
    if (IsTemporaryName(from))
        AtStep(CommitStep::PlainRename);
    return RenameAtSteps(from, [&] { return next(fromFolder, from, toFolder, to); });
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned flags) noexcept {
    static const auto next =
        Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    // Refused before any hook, so that armed work is kept for the plain rename that follows.
    if (injected.noExchange && (flags & RENAME_EXCHANGE) != 0) {
        errno = EINVAL;
        return -1;
    }
    if (!IsTemporaryName(from) && IsTemporaryName(to))
        AtStep(CommitStep::Take);
    return RenameAtSteps(from, [&] { return next(fromFolder, from, toFolder, to, flags); });
}

extern "C" int unlinkat(int folder, const char* name, int flags) noexcept {
    static const auto next = Next<int (*)(int, const char*, int)>("unlinkat");
    struct stat named {};
    // Found by inode, since after an exchange the older file bears the temporary name. Links are
    // not followed, as unlinkat removes the link itself.
    if (injected.step == CommitStep::OldLeaves &&
        ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == injected.device && named.st_ino == injected.inode)
        AtStep(CommitStep::OldLeaves);
    if (injected.removeError != 0 && IsTemporaryName(name)) {
        errno = injected.removeError;
        return -1;
    }
    return next(folder, name, flags);
}

extern "C" int faccessat(int folder, const char* name, int type, int flags) noexcept {
    static const auto next = Next<int (*)(int, const char*, int, int)>("faccessat");
    // The name must equal the caller's string exactly; a path does not match a bare name.
    if (injected.beforeCheck && injected.checkedName == name) {
        const std::function<void()> swap = std::move(injected.beforeCheck);
        injected.beforeCheck = nullptr;
        swap();
    }
    return next(folder, name, type, flags);
}
