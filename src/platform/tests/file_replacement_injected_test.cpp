// Saves that meet what the system seldom does: a cut-back of a refused save that fails, a file put
// in the target's name between its check and its open, a mode refused on a file system with modes.
// This program puts its own faccessat, ftruncate, fsync and fchmod in front of the C library's;
// until a test arms them they only pass the call on.
#include "file_replacement_fixture.h"

#include "platform/file_replacement.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// What the calls below do in place of their work while armed.
struct Injected {
    // The file whose ftruncate and fsync fail, with these errors (0: they work).
    dev_t device = 0;
    ino_t inode = 0;
    int truncateError = 0;
    int syncError = 0;
    // The error of every fchmod (0: it works).
    int modeError = 0;
    // Run once when the access to a file of this name is checked, before the check.
    std::string checkedName;
    std::function<void()> beforeCheck;
};
Injected injected;

bool IsArmedFile(int fd) {
    struct stat info {};
    return injected.inode != 0 && ::fstat(fd, &info) == 0 && info.st_dev == injected.device &&
           info.st_ino == injected.inode;
}

// Arms the failures of one file's ftruncate and fsync while it lives.
class FailingFile {
public:
    FailingFile(const std::string& path, int truncateError, int syncError) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0);
        injected.device = info.st_dev;
        injected.inode = info.st_ino;
        injected.truncateError = truncateError;
        injected.syncError = syncError;
    }
    ~FailingFile() { injected = Injected{}; }
    FailingFile(const FailingFile&) = delete;
    FailingFile& operator=(const FailingFile&) = delete;
};

template <typename Function> Function Next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int ftruncate(int fd, off_t length) noexcept {
    static const auto next = Next<int (*)(int, off_t)>("ftruncate");
    if (injected.truncateError != 0 && IsArmedFile(fd)) {
        errno = injected.truncateError;
        return -1;
    }
    return next(fd, length);
}

extern "C" int fsync(int fd) {
    static const auto next = Next<int (*)(int)>("fsync");
    if (injected.syncError != 0 && IsArmedFile(fd)) {
        errno = injected.syncError;
        return -1;
    }
    return next(fd);
}

extern "C" int fchmod(int fd, mode_t mode) noexcept {
    static const auto next = Next<int (*)(int, mode_t)>("fchmod");
    if (injected.modeError != 0) {
        errno = injected.modeError;
        return -1;
    }
    return next(fd, mode);
}

extern "C" int faccessat(int folder, const char* name, int type, int flags) noexcept {
    static const auto next = Next<int (*)(int, const char*, int, int)>("faccessat");
    if (injected.beforeCheck && injected.checkedName == name) {
        const std::function<void()> swap = std::move(injected.beforeCheck);
        injected.beforeCheck = nullptr;
        swap();
    }
    return next(folder, name, type, flags);
}

namespace {

// Between the check of a file of several links and its open, another file takes its name: the
// file opened is not the one checked, and nothing is written into either.
TEST(FileReplacementInjected, AFilePutInTheNameAfterTheCheckIsNeverWritten) {
    quor_test::ScratchDir folder;
    const std::string target = folder.file("scene.cfg");
    WriteAll(target, "the user's file");
    fs::create_hard_link(target, folder.file("copy.cfg"));
    bool swapped = false;
    injected.checkedName = "scene.cfg";
    injected.beforeCheck = [&] {
        WriteAll(folder.file("other.cfg"), "another file");
        fs::rename(folder.file("other.cfg"), target);
        swapped = true;
    };

    std::string error;
    const bool saved = platform::ReplaceFileContents(target, "new", &error);
    injected = Injected{};
    ASSERT_TRUE(swapped) << "the check was not seen";
    EXPECT_FALSE(saved);
    EXPECT_EQ(error, "Resource temporarily unavailable");
    EXPECT_EQ(ReadAll(target), "another file");
    EXPECT_EQ(ReadAll(folder.file("copy.cfg")), "the user's file");
    EXPECT_TRUE(OtherEntries(folder.path(), {"scene.cfg", "copy.cfg"}).empty());
}

// A file system with modes of its own that refuses one (a security module, a right the process
// lacks) is not taken for one without modes: the old file is written in place, which keeps its
// mode, and a new file that cannot have its mode is not made.
TEST(FileReplacementInjected, AModeRefusedWhereTheFileSystemHasModesIsNotLeftOut) {
    for (const int refusal : {EPERM, ENOTSUP}) {
        SCOPED_TRACE(std::strerror(refusal));
        quor_test::ScratchDir folder;
        const std::string target = folder.file("scene.cfg");
        WriteAll(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
        const ino_t inode = Inode(target);
        std::string replaceError;
        std::string makeError;
        injected.modeError = refusal;
        const bool replaced = platform::ReplaceFileContents(target, "new", &replaceError);
        const bool made =
            platform::ReplaceFileContents(folder.file("fresh.cfg"), "made", &makeError);
        injected = Injected{};
        EXPECT_TRUE(replaced) << replaceError;
        EXPECT_EQ(ReadAll(target), "new");
        EXPECT_EQ(Inode(target), inode) << "written in place";
        EXPECT_EQ(Mode(target), 0640u);
        EXPECT_FALSE(made);
        EXPECT_EQ(makeError, std::strerror(refusal));
        EXPECT_TRUE(OtherEntries(folder.path(), {"scene.cfg"}).empty());
    }
}

// A refused save in place that cannot undo what it did says what it left: the part written beyond
// the old end that could not be cut off (ext2, which cannot reserve), a cut-back that may not be
// on disk, room reserved that could not be given back (ext4, which reserves).
TEST(FileReplacementInjected, ACutBackThatFailsIsTold) {
    struct Case {
        const char* name;
        quor_test::FileSystemKind kind;
        size_t imageSize;
        size_t newSize;
        int truncateError;
        int syncError;
        // What the error says after "No space left on device; ", where `{}` stands for the
        // length the file was left with.
        const char* left;
        bool longer; // the file is left longer than it was
    } cases[] = {
        {"the cut-back fails", quor_test::FileSystemKind::Ext2, 1 << 20, 200000, EIO, 0,
         "the file is left {} bytes long, with new bytes after its old 100000 (cutting it back "
         "failed: Input/output error)",
         true},
        {"the cut-back is not synced", quor_test::FileSystemKind::Ext2, 1 << 20, 200000, 0, EIO,
         "the file was cut back to its old 100000 bytes, but that may not be on disk "
         "(Input/output error)",
         false},
        {"the reserved room cannot be given back", quor_test::FileSystemKind::Ext4, 16 << 20,
         1000000, EIO, 0, "the room reserved for it could not be given back (Input/output error)",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quor_test::SmallFileSystem small(c.imageSize, c.kind);
        if (!small.Mounted())
            GTEST_SKIP() << "an ext2 or ext4 image is mounted by loop, which only root may do";
        const std::string target = small.file("scene.cfg");
        const std::string old(100000, 'o');
        WriteAll(target, old);
        fs::create_hard_link(target, small.file("copy.cfg"));
        // Room for part of what goes beyond the old end.
        WriteAll(small.file("spare"), std::string(64 << 10, 's'));
        small.Fill();
        fs::remove(small.file("spare"));
        ::sync();

        std::string error;
        bool saved = false;
        {
            const FailingFile failing(target, c.truncateError, c.syncError);
            saved = platform::ReplaceFileContents(target, std::string(c.newSize, 'N'), &error);
        }
        EXPECT_FALSE(saved);
        const uintmax_t length = fs::file_size(target);
        std::string left = c.left;
        if (const size_t at = left.find("{}"); at != std::string::npos)
            left.replace(at, 2, std::to_string(length));
        EXPECT_EQ(error, "No space left on device; " + left);
        if (c.longer) {
            EXPECT_GT(length, old.size());
        } else {
            EXPECT_EQ(length, old.size());
        }
        EXPECT_TRUE(ReadAll(target).substr(0, old.size()) == old) << "the old bytes changed";
        small.MakeWritable();
    }
}

} // namespace
