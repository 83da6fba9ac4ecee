#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quor_test {

// A fresh folder for one test, removed with everything in it afterwards.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// The kinds of file system a test may mount: a tmpfs (by any user, see below), and, by loop from
// an image made for the test and only as root, ext2 (which cannot reserve room for a file; it
// keeps 5 % for root), ext4 (which reserves room; made to keep none for root) with blocks of
// 4 KiB or of 1 KiB, btrfs (which copies on write: overwriting a byte takes new room; an image of
// at least 109 MiB) and xfs (an image of at least 300 MiB, which costs little: images are sparse),
// and, also only as root, three user-space file systems: FAT (fusefat over an image), which has no
// Unix modes of its own, one that has modes but refuses to change any (bindfs --chmod-deny over a
// folder of the test's), and one that cannot exchange two names (RENAME_EXCHANGE), as network
// file systems cannot (bindfs over a folder of the test's, which other users may use too).
enum class FileSystemKind {
    Memory,
    Ext2,
    Ext4,
    Ext4SmallBlocks,
    Btrfs,
    Xfs,
    Fat,
    RefusesModes,
    ExchangesNoNames
};

// A folder on a small file system of its own (a tmpfs unless asked otherwise), for tests of
// writers in a full or a read-only folder. Mounting needs root; for a user who is not root, a
// program that uses it enters, as it starts and has a single thread, a user and mount namespace of
// its own, where the user keeps its ids and file modes still bind it, and mounts a tmpfs there.
// `Mounted` says whether it worked (it cannot where the kernel lets no user make namespaces, nor
// an image for a user who is not root), and a test that needs it skips without. Unmounted and
// removed afterwards.
class SmallFileSystem {
public:
    explicit SmallFileSystem(size_t bytes = 512 * 1024,
                             FileSystemKind kind = FileSystemKind::Memory);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return mounted_; }
    const std::filesystem::path& path() const { return folder_.path(); }
    std::string file(const std::string& name) const { return folder_.file(name); }

    // Fills the file system with a file of its own ("filler") until no byte is left.
    void Fill();
    // Fills it with that file until `bytes` are left (as many as its blocks of them hold), by
    // reserving the blocks: a file system that cannot reserve them is left as it is.
    void LeaveRoom(size_t bytes);
    // Makes the whole file system read-only (as root, permissions alone would not stop writes).
    void MakeReadOnly();
    // Writable again, and empty of the filler.
    void MakeWritable();

private:
    ScratchDir folder_;
    // Where the image of a file system mounted by loop lies.
    ScratchDir image_;
    bool mounted_ = false;
};

// Work done as a user who is not root, for tests of what file modes allow: root may write any
// file. As root, the work runs in a forked child that has become uid and gid 65534 ("nobody"),
// or the ids given, without other groups, with a temporary folder (TMPDIR) of its own; as any
// other user it runs in this process. The work passes back what it found as text (in a child, an
// assertion would be lost).
class UnprivilegedUser {
public:
    explicit UnprivilegedUser(uid_t user = 65534, gid_t group = 65534);
    ~UnprivilegedUser();
    UnprivilegedUser(const UnprivilegedUser&) = delete;
    UnprivilegedUser& operator=(const UnprivilegedUser&) = delete;

    // Whether the work runs in a child as another user.
    bool Switches() const { return !temporary_.empty(); }
    // Makes `path`, with everything in it, the user's, and the test's temporary folders above it
    // passable, so that the work may use it. Files made afterwards are given one by one.
    void Give(const std::filesystem::path& path) const;
    // Runs the work as the user: what it returned, or nullopt when the child could not become
    // that user or ended without an answer.
    std::optional<std::string> Run(const std::function<std::string()>& work) const;
    // What the work left in its temporary folder (empty when it runs in this process: the
    // test's own temporary folder is checked at its end).
    std::vector<std::string> LeftInTemporaryFolder() const;

private:
    uid_t user_;
    gid_t group_;
    std::filesystem::path temporary_;
};

// The words that, put before a command line, run it as the user of UnprivilegedUser (uid and gid
// 65534, no other groups) such that it reaches `paths` (folders to pass through, programs to run,
// files to read), also where the build lies in folders private to root: there the command runs in
// a mount namespace of its own that shows the user the way to them
// (src/testing/python/other_user.py). For a test run as root. nullopt, with the reason in
// `whyNot`, when the user cannot reach them.
std::optional<std::string> OtherUserWords(const std::vector<std::string>& paths,
                                          std::string* whyNot);

// The two ways a folder refuses a writer, full and read-only, each with the
// reason the system gives for it.
struct UnwritableFolder {
    const char* name;
    void (*spoil)(SmallFileSystem&);
    const char* reason;
};
std::span<const UnwritableFolder> UnwritableFolders();

// Remembers the machine's time-zone setting (TZ) and restores it when it goes
// out of scope, so that a test may switch zones freely.
class ScopedTimeZone {
public:
    ScopedTimeZone();
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

    // Sets TZ and makes the C library take it up.
    static void use(const char* zone);

private:
    bool hadZone_ = false;
    std::string previous_;
};

// Sets an environment variable (or unsets it, for a null value) and puts back what it was when it
// goes out of scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

// The text as one word of a shell's command line: in single quotes, a single quote inside
// becoming '\''.
std::string ShellQuoted(const std::string& text);

// Asks `condition` again, a few milliseconds apart, until it holds or `limit` has passed; whether
// it held. For a test that waits for what another thread or process does: the limit is reached
// only when that never comes, so it is generous.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(20));

// Runs a command line and returns its exit status and what it printed on
// standard output.
struct CommandResult {
    int status = -1;
    std::string output;
};
CommandResult runCommand(const std::string& commandLine);

// Everything that can be read from a pipe until its writers have all closed it; reads that a
// signal cuts short are taken up again.
std::string ReadUntilClosed(int fd);

// What /proc/<pid>/stat tells of a process: its state letter ('R', 'S', 't' when a tracer holds it,
// 'Z' once it ended unreaped, ...) and its parent. Nothing where there is no such process.
struct ProcessStatus {
    char state = '?';
    pid_t parent = -1;
};
std::optional<ProcessStatus> ProcessStatusOf(pid_t process);

// Debian's own Python, which carries the netCDF4, numpy and Pillow modules.
std::string python();

// A part of a name in the system's shared namespaces (a link suffix, the name of a shared block
// or an event) that a test makes: `own` behind the mark of the test run (QUOR_TEST_RUN, which
// scripts/test sets), so that the run's end finds whatever name a test left. The mark stands
// between underscores ("_<mark>_<own>", one underscore where `own` begins with one), so that the
// run's end tells it from another run's mark that it begins. `own` alone outside such a run.
std::string RunNamePart(const std::string& own);

} // namespace quor_test
