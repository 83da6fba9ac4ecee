// Files opened only when they are regular files: every other kind refused as what it is, none
// waited on.

#include "ssclib/regular_file.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include <fcntl.h>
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

} // namespace
