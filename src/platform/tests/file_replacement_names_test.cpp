// Targets that a path names only in part: a file in a folder whose path is longer than the system
// takes (the save works relative to the folder and leaves nothing behind, also when a signal ends
// it), and this process's own open descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N), which are
// written through the descriptor itself, as the program's own output would be.
#include "file_replacement_fixture.h"

#include "platform/file_replacement.h"
#include "platform/signal_cleanup.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A folder nested so deep in a scratch folder that its path is longer than PATH_MAX, made and
// reached through descriptors, and removed with everything in it by rm, which walks it the same
// way.
class DeepFolder {
public:
    DeepFolder() {
        std::string level(200, 'd');
        int folder = ::open(scratch_.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        path_ = scratch_.path().string();
        while (path_.size() <= PATH_MAX) {
            EXPECT_EQ(::mkdirat(folder, level.c_str(), 0755), 0) << std::strerror(errno);
            const int next = ::openat(folder, level.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            ::close(folder);
            folder = next;
            path_ += "/" + level;
        }
        folder_ = folder;
    }
    ~DeepFolder() {
        ::close(folder_);
        quor_test::runCommand("rm -rf '" + scratch_.path().string() + "'/*");
    }
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;

    std::string file(const std::string& name) const { return path_ + "/" + name; }

    std::string Read(const std::string& name) const {
        const int fd = ::openat(folder_, name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return std::string("unreadable: ") + std::strerror(errno);
        const std::string text = quor_test::ReadUntilClosed(fd);
        ::close(fd);
        return text;
    }

    void Write(const std::string& name, const std::string& text) const {
        const int fd =
            ::openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fd);
    }

    void Link(const std::string& name, const std::string& other) const {
        EXPECT_EQ(::linkat(folder_, name.c_str(), folder_, other.c_str(), 0), 0);
    }

    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        const int fd = ::openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* listing = ::fdopendir(fd);
        while (const dirent* entry = listing ? ::readdir(listing) : nullptr)
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        if (listing)
            ::closedir(listing);
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    quor_test::ScratchDir scratch_;
    std::string path_;
    int folder_ = -1;
};

TEST(FileReplacementNames, AFileInAFolderOfAPathLongerThanTheSystemTakesIsSaved) {
    DeepFolder deep;
    std::string error;
    // A new file, a file replaced by a new one, and a file of two links written in place.
    ASSERT_TRUE(platform::ReplaceFileContents(deep.file("pic.gif"), "first", &error)) << error;
    EXPECT_EQ(deep.Read("pic.gif"), "first");
    ASSERT_TRUE(platform::ReplaceFileContents(deep.file("pic.gif"), "second", &error)) << error;
    EXPECT_EQ(deep.Read("pic.gif"), "second");
    deep.Link("pic.gif", "copy.gif");
    ASSERT_TRUE(platform::ReplaceFileContents(deep.file("pic.gif"), "third", &error)) << error;
    EXPECT_EQ(deep.Read("copy.gif"), "third");
    EXPECT_EQ(deep.Entries(), (std::vector<std::string>{"copy.gif", "pic.gif"}));

    // A writer that must write by name cannot reach the temporary file, and abandoning the save
    // leaves nothing.
    {
        platform::FileReplacement byName(deep.file("named.gif"));
        ASSERT_TRUE(byName.IsOpen()) << byName.Error();
        EXPECT_GT(byName.TemporaryPath().size(), static_cast<size_t>(PATH_MAX));
        EXPECT_EQ(::open(byName.TemporaryPath().c_str(), O_WRONLY | O_CLOEXEC), -1);
        EXPECT_EQ(errno, ENAMETOOLONG);
    }
    EXPECT_EQ(deep.Entries(), (std::vector<std::string>{"copy.gif", "pic.gif"}));
}

TEST(FileReplacementNames, ASignalLeavesNothingInAFolderOfAPathLongerThanTheSystemTakes) {
    DeepFolder deep;
    deep.Write("pic.gif", "the old picture");
    const int status = SavesEndedBySignal({deep.file("pic.gif")}, SIGTERM, [&] {
        EXPECT_EQ(deep.Entries().size(), 2u) << "the save's temporary file is there";
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(deep.Entries(), std::vector<std::string>{"pic.gif"});
    EXPECT_EQ(deep.Read("pic.gif"), "the old picture");
}

// The names by which a program reaches a descriptor of its own.
std::vector<std::string> OwnDescriptorNames(int fd) {
    const std::string number = std::to_string(fd);
    return {"/dev/fd/" + number, "/proc/self/fd/" + number, "/proc/thread-self/fd/" + number};
}

// A pipe the program writes into, and a file it appends to, take the save through the
// descriptor: the pipe's reader gets the content, the file keeps what it held before; a
// descriptor open only for reading is refused.
TEST(FileReplacementNames, AnOwnDescriptorIsWrittenThroughItself) {
    for (size_t way = 0; way < OwnDescriptorNames(0).size(); ++way) {
        int pipe[2];
        ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
        const std::string name = OwnDescriptorNames(pipe[1])[way];
        SCOPED_TRACE(name);
        std::string error;
        const bool saved = platform::ReplaceFileContents(name, "picture bytes", &error);
        ::close(pipe[1]);
        EXPECT_TRUE(saved) << error;
        EXPECT_EQ(quor_test::ReadUntilClosed(pipe[0]), "picture bytes");
        ::close(pipe[0]);
    }

    quor_test::ScratchDir folder;
    const std::string log = folder.file("run.log");
    WriteAll(log, "earlier lines\n");
    const ino_t inode = Inode(log);
    const int appended = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(appended, 0);
    std::string error;
    for (const std::string& name : OwnDescriptorNames(appended))
        EXPECT_TRUE(platform::ReplaceFileContents(name, "more\n", &error)) << name << ": " << error;
    ::close(appended);
    EXPECT_EQ(ReadAll(log), "earlier lines\nmore\nmore\nmore\n");
    EXPECT_EQ(Inode(log), inode);

    const int reading = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reading, 0);
    EXPECT_FALSE(platform::ReplaceFileContents(OwnDescriptorNames(reading)[0], "x", &error));
    EXPECT_EQ(error, std::strerror(EBADF));
    ::close(reading);
    EXPECT_EQ(ReadAll(log), "earlier lines\nmore\nmore\nmore\n");
    EXPECT_EQ(OtherEntries(folder.path(), {"run.log"}), std::vector<std::string>{});
}

// /dev/stdout of a program whose output goes into a pipe, after what the program printed.
TEST(FileReplacementNames, TheStandardOutputIntoAPipeTakesTheSave) {
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(pipe[1], STDOUT_FILENO);
        ::close(pipe[0]);
        ::close(pipe[1]);
        // Printed before the save, held in the output's buffer: it comes first.
        std::fputs("printed first\n", stdout);
        std::string error;
        const bool saved = platform::ReplaceFileContents("/dev/stdout", "picture bytes", &error);
        std::fputs("\nprinted last\n", stdout);
        std::fflush(stdout);
        ::_exit(saved ? 0 : 1);
    }
    ::close(pipe[1]);
    EXPECT_EQ(quor_test::ReadUntilClosed(pipe[0]), "printed first\npicture bytes\nprinted last\n");
    ::close(pipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit status " << status;
}

} // namespace
