#pragma once

// The calls that the writer's tests put in front of the C library's: faccessat, pwrite,
// fallocate, ftruncate, fsync, fchmod, renameat, renameat2 and unlinkat. Until a test arms them
// (through `injected`) they only pass the call on. A test arms failures of one file's calls (a disk
// that fails, a reservation refused part way), and work done at a step of a save's commit (another
// program that acts just then).

#include <cstddef>
#include <functional>
#include <string>
#include <sys/types.h>

// A call of the armed file that fails once as many calls as `passing` have gone through: with
// `error`, after writing `partly` bytes for real where it writes (a short write, the next call
// failing). Every later call fails too. Inactive while `error` is 0.
struct Failure {
    Failure(int error = 0, int passing = 0, size_t partly = 0)
        : error(error), passing(passing), partly(partly) {}
    int error;
    int passing;
    size_t partly;
    // Run once, before the first call fails.
    std::function<void()> first;
    // Whether this call fails, counting it.
    bool Now();
};

// The steps of a save's commit at which a test may act, each met as a call the writer makes:
// - Sync: the sync of the save's temporary file (a file named ".*.saving"), before it;
// - Rights: the first mode set on the temporary file, before it;
// - Rename: the rename of the temporary file into the place, before it;
// - AfterRename: the same rename, once it is done;
// - PlainRename: a plain rename (renameat) of the temporary file into the place, as a file system
//   that cannot exchange names has it made, before it;
// - Take: a finished file taking the name of the save's temporary file (TakeFinishedFile), before
//   it;
// - Copy: the first write of a save in place into the file it writes, before it;
// - Copied: a sync of the file a save in place writes (not a temporary file), before it: once the
//   whole content is in, where the new content is no longer than the old;
// - HeldBack: the first mode set on a file that is not a save's temporary file, before it: the new
//   file in its place as the set-ID bits held back are given to it (after its capabilities);
// - OldLeaves: the older file (the armed file) leaving once the names are exchanged: the first
//   mode set on it (its set-ID bits taken off) or the removal of a name that holds it, whichever
//   comes first, before it.
enum class CommitStep {
    None,
    Sync,
    Rights,
    Rename,
    AfterRename,
    PlainRename,
    Take,
    Copy,
    Copied,
    HeldBack,
    OldLeaves
};

// What the calls do in place of their work while armed.
struct Injected {
    // The file whose calls fail.
    dev_t device = 0;
    ino_t inode = 0;
    Failure write;
    Failure truncate;
    Failure sync;
    // Run in place of the armed file's reservation of `reserveLength` bytes from its start, which
    // then fails with ENOSPC; or run once before it, which the file system then makes or refuses.
    off_t reserveLength = 0;
    std::function<void(int fd)> reservation;
    std::function<void()> beforeReservation;
    // The error of every fchmod (0: it works).
    int modeError = 0;
    // The error of every rename onto a name (0: it works), and what runs before it fails.
    int renameError = 0;
    // Whether every exchange of two names (renameat2 with RENAME_EXCHANGE) fails with EINVAL, as
    // on a network or user-space file system, before any step of it is met.
    bool noExchange = false;
    std::function<void()> beforeRename;
    // The error of every removal of a save's temporary file (0: it works).
    int removeError = 0;
    // Run once when the access to a file of this name is checked, before the check.
    std::string checkedName;
    std::function<void()> beforeCheck;
    // Run once when a save's commit comes to `step`.
    CommitStep step = CommitStep::None;
    std::function<void()> atStep;
};
extern Injected injected;

// Arms the failures of one file's calls while it lives; each is set on `injected` by the test.
// Everything armed is disarmed when it goes.
class ArmedFile {
public:
    explicit ArmedFile(const std::string& path);
    ~ArmedFile();
    ArmedFile(const ArmedFile&) = delete;
    ArmedFile& operator=(const ArmedFile&) = delete;
};

// The C library's own fallocate.
int RealFallocate(int fd, int mode, off_t from, off_t length);
