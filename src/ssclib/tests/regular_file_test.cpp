// Files opened only when they are regular files: every other kind refused as what it is, none
// waited on.

#include "ssclib/regular_file.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Ends the test program should an open wait: a refusal that waits fails rather than hangs.
class WaitLimit {
public:
    WaitLimit() { alarm(30); }
    ~WaitLimit() { alarm(0); }
    WaitLimit(const WaitLimit&) = delete;
    WaitLimit& operator=(const WaitLimit&) = delete;
};

mode_t CurrentUmask() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

TEST(RegularFile, ARegularFileIsOpenedForReadingAsAnyOther) {
    quor_test::ScratchDir scratch;
    const std::string path = scratch.file("data.txt");
    std::ofstream(path) << "held";
    const ssRegularFileOpening opening = ssOpenRegularFile(path.c_str());
    ASSERT_TRUE(opening.Opened()) << opening.Reason();
    EXPECT_EQ(opening.Reason(), "");
    EXPECT_EQ(fcntl(opening.descriptor, F_GETFL) & (O_NONBLOCK | O_ACCMODE), O_RDONLY)
        << "its reads wait as usual";
    EXPECT_NE(fcntl(opening.descriptor, F_GETFD) & FD_CLOEXEC, 0) << "closed on exec";
    char read[8] = {};
    EXPECT_EQ(::read(opening.descriptor, read, sizeof read), 4);
    EXPECT_STREQ(read, "held");
    close(opening.descriptor);
}

TEST(RegularFile, EveryOtherKindIsRefusedAsWhatItIsWithoutWaiting) {
    quor_test::ScratchDir scratch;
    const std::string fifo = scratch.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = scratch.file("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string loop = scratch.file("loop");
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
    const std::string socketPath = scratch.file("socket");
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);

    struct Row {
        std::string path;
        int error;          // the system's reason, or 0
        const char* reason; // as a message gives it
    };
    const Row rows[] = {
        {fifo, 0, "it is a FIFO"},
        {folder, 0, "it is a directory"},
        {"/dev/null", 0, "it is a device"},
        {socketPath, 0, "it is a socket"},
        {scratch.file("missing"), ENOENT, "No such file or directory"},
        {loop, ELOOP, "it is a loop of symbolic links"},
        {"", ENOENT, "No such file or directory"},
    };
    for (const Row& row : rows) {
        WaitLimit limit;
        const ssRegularFileOpening opening = ssOpenRegularFile(row.path.c_str());
        EXPECT_FALSE(opening.Opened()) << row.path;
        EXPECT_EQ(opening.descriptor, -1) << row.path;
        EXPECT_EQ(opening.error, row.error) << row.path;
        EXPECT_EQ(opening.Reason(), row.reason) << row.path;
    }
    close(listening);

    // What stands in a place is told alike without opening it; a missing file is nothing to tell.
    const struct {
        std::string path;
        const char* refusal;
    } places[] = {
        {fifo, "is a FIFO, not a map"},
        {folder, "is a directory, not a map"},
        {loop, "is a loop of symbolic links, not a map"},
        {scratch.file("missing"), ""},
    };
    for (const auto& place : places)
        EXPECT_EQ(ssPlaceRefusal(place.path.c_str(), "a map"), place.refusal) << place.path;
}

TEST(RegularFile, TheKindIsNamedWithWhatWasWantedInItsPlace) {
    struct Row {
        mode_t mode;
        const char* noun;
        const char* text;
    };
    const Row rows[] = {
        {S_IFIFO, "a data file", "is a FIFO, not a data file"},
        {S_IFDIR, "a data file", "is a directory, not a data file"},
        {S_IFCHR, "a data file", "is a device, not a data file"},
        {S_IFBLK, nullptr, "is a device"},
        {S_IFSOCK, "a map", "is a socket, not a map"},
        {0, "a data file", "is not a regular file"},
        {S_IFIFO, nullptr, "is a FIFO"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ssNotRegularFileText(row.mode, row.noun), row.text) << row.text;
}

// What a process writes into a name where other users may put things (a folder shared with a
// group, /tmp) goes only into a regular file of the user's own, of one name, or a new one; what
// stands there instead is left as it was, not emptied, not waited on, and not even opened.
TEST(OwnFile, OnlyARegularFileOfTheUsersOwnIsOpenedAndWhatElseStandsThereIsLeftAlone) {
    quor_test::ScratchDir scratch;
    // The name is looked up in the folder open as a path.
    const int folder = ::open(scratch.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const std::string kept = scratch.file("kept.txt");
    std::ofstream(kept) << "kept";
    const auto read = [](const std::string& path) {
        std::stringstream text;
        text << std::ifstream(path).rdbuf();
        return text.str();
    };
    // A reader of a FIFO sees a writer that came and went (POLLHUP), and what it wrote.
    const auto fifoUntouched = [](int reader) {
        pollfd watched = {reader, POLLIN, 0};
        return ::poll(&watched, 1, 0) == 0;
    };

    struct Row {
        const char* name;
        // Puts what stands at `path`; the descriptor of a FIFO's reader, else -1.
        std::function<int(const std::string& path)> put;
        int flags;
        // Why it is refused, or empty where it is opened.
        std::string reason;
        // What the file that `kept.txt` names holds afterwards.
        const char* keptHolds;
        bool rootOnly = false;
    };
    const Row rows[] = {
        {"nothing: a new file is made", [](const std::string&) { return -1; }, O_WRONLY | O_CREAT,
         "", "kept"},
        {"the user's file: added to",
         [](const std::string& path) {
             std::ofstream(path) << "old ";
             return -1;
         },
         O_WRONLY | O_APPEND, "", "kept"},
        {"the user's file: emptied",
         [](const std::string& path) {
             std::ofstream(path) << "old ";
             return -1;
         },
         O_WRONLY | O_TRUNC, "", "kept"},
        {"a link to a file of the user's",
         [&](const std::string& path) { return ::symlink(kept.c_str(), path.c_str()) - 1; },
         O_WRONLY | O_CREAT | O_TRUNC, "it is a symbolic link", "kept"},
        {"a link to nothing",
         [&](const std::string& path) {
             return ::symlink(scratch.file("made-there").c_str(), path.c_str()) - 1;
         },
         O_WRONLY | O_CREAT, "it is a symbolic link", "kept"},
        {"a second name of a file of the user's",
         [&](const std::string& path) { return ::link(kept.c_str(), path.c_str()) - 1; },
         O_WRONLY | O_TRUNC, "it is a file of 2 names", "kept"},
        {"a FIFO nobody reads",
         [](const std::string& path) { return ::mkfifo(path.c_str(), 0666) - 1; }, O_WRONLY,
         "it is a FIFO", "kept"},
        {"a FIFO that is read",
         [](const std::string& path) {
             return ::mkfifo(path.c_str(), 0666) == 0
                        ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                        : -1;
         },
         O_WRONLY | O_APPEND | O_CREAT, "it is a FIFO", "kept"},
        {"a folder", [](const std::string& path) { return ::mkdir(path.c_str(), 0777) - 1; },
         O_RDONLY, "it is a directory", "kept"},
        {"another user's file",
         [](const std::string& path) {
             std::ofstream(path) << "theirs";
             return ::chown(path.c_str(), 65533, 65533) - 1;
         },
         O_WRONLY | O_CREAT | O_TRUNC, "it is another user's file (", "kept", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.rootOnly && ::geteuid() != 0)
            continue; // only root makes another user's file
        const std::string path = scratch.file("log");
        const int reader = row.put(path);
        struct stat before = {};
        const bool stood = ::lstat(path.c_str(), &before) == 0;
        const std::string held = stood && S_ISREG(before.st_mode) ? read(path) : "";

        WaitLimit limit;
        const ssRegularFileOpening opening = ssOpenOwnFile(folder, "log", row.flags, 0600);
        if (row.reason.empty()) {
            ASSERT_TRUE(opening.Opened()) << opening.Reason();
            EXPECT_EQ(fcntl(opening.descriptor, F_GETFL) & O_NONBLOCK, 0) << "writes wait as usual";
            EXPECT_NE(fcntl(opening.descriptor, F_GETFD) & FD_CLOEXEC, 0) << "closed on exec";
            if ((row.flags & O_ACCMODE) != O_RDONLY) {
                EXPECT_EQ(::write(opening.descriptor, "new", 3), 3);
            }
            ::close(opening.descriptor);
            const std::string want = (row.flags & O_TRUNC) != 0 || !stood ? "new" : held + "new";
            EXPECT_EQ(read(path), want);
            struct stat made = {};
            ASSERT_EQ(::lstat(path.c_str(), &made), 0);
            if (!stood) {
                EXPECT_EQ(made.st_mode & 07777, 0600u & ~CurrentUmask());
            }
        } else {
            EXPECT_FALSE(opening.Opened());
            EXPECT_EQ(opening.descriptor, -1);
            EXPECT_EQ(opening.Reason().rfind(row.reason, 0), 0u) << opening.Reason();
            // Left as it was: the same thing, its content whole.
            struct stat after = {};
            ASSERT_EQ(::lstat(path.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_uid, before.st_uid);
            if (S_ISREG(after.st_mode)) {
                EXPECT_EQ(read(path), held);
            }
            EXPECT_FALSE(std::filesystem::exists(scratch.file("made-there")));
        }
        EXPECT_EQ(read(kept), row.keptHolds);
        if (reader >= 0) {
            EXPECT_TRUE(fifoUntouched(reader)) << "the FIFO was opened";
            ::close(reader);
        }
        std::filesystem::remove_all(path);
    }
    ::close(folder);
}

} // namespace
