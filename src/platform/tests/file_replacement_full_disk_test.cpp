// A file written in place on a full disk, where the file system cannot reserve room (ext2) or
// where an overwrite takes new room (btrfs, which copies on write; an old file with holes): the old
// file stays byte for byte as it was, and the save says why. These file systems are mounted by
// loop from images, which only root may do.
#include "file_replacement_fixture.h"

#include "platform/file_replacement.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// An old file of `size` bytes, with holes between its two ends when `sparse`, and a second hard
// link, so that it is written in place.
std::string OldFile(const quor_test::SmallFileSystem& small, size_t size, bool sparse) {
    std::string old(size, '\0');
    for (size_t k = 0; k < size; ++k)
        if (!sparse || k < 10000 || k >= size - 10000)
            old[k] = static_cast<char>('a' + k % 26);
    const std::string target = small.file("scene.cfg");
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (size_t k = 0; k < size; k += 4096) {
        const size_t length = std::min<size_t>(4096, size - k);
        // Only the bytes that are not zero are written: the rest stays holes.
        if (!sparse || old.find_first_not_of('\0', k) < k + length) {
            EXPECT_EQ(::pwrite(fd, old.data() + k, length, static_cast<off_t>(k)),
                      static_cast<ssize_t>(length));
        }
    }
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
    fs::create_hard_link(target, small.file("copy.cfg"));
    return old;
}

struct FullCase {
    const char* name;
    size_t oldSize;
    bool sparse;
    size_t newSize;
};

void ExpectFullDiskKeepsTheOldFile(quor_test::SmallFileSystem& small, const FullCase& c,
                                   size_t leftRoom) {
    SCOPED_TRACE(c.name);
    const std::string old = OldFile(small, c.oldSize, c.sparse);
    const std::string target = small.file("scene.cfg");
    // Room for a few blocks is left where asked: fewer than the save needs.
    if (leftRoom > 0)
        WriteAll(small.file("spare"), std::string(leftRoom, 's'));
    small.Fill();
    if (leftRoom > 0) {
        fs::remove(small.file("spare"));
        ::sync();
    }

    std::string error;
    EXPECT_FALSE(platform::ReplaceFileContents(target, std::string(c.newSize, 'N'), &error));
    EXPECT_EQ(error, "No space left on device");
    EXPECT_TRUE(ReadAll(target) == old) << "the old file changed";
    EXPECT_EQ(fs::file_size(target), c.oldSize);
    EXPECT_EQ(Inode(target), Inode(small.file("copy.cfg")));
    EXPECT_TRUE(
        OtherEntries(small.path(), {"scene.cfg", "copy.cfg", "filler", "lost+found"}).empty());
    small.MakeWritable();
    fs::remove(target);
    fs::remove(small.file("copy.cfg"));
}

// Saves of smaller and larger content in place where there is room.
void ExpectSavesInPlace(const quor_test::SmallFileSystem& small) {
    OldFile(small, 100000, false);
    const std::string target = small.file("scene.cfg");
    const ino_t inode = Inode(target);
    for (size_t size : {50000u, 300000u, 120000u}) {
        SCOPED_TRACE(size);
        std::string contents(size, 'x');
        for (size_t k = 0; k < size; k += 997)
            contents[k] = static_cast<char>('0' + k % 10);
        std::string error;
        ASSERT_TRUE(platform::ReplaceFileContents(target, contents, &error)) << error;
        EXPECT_TRUE(ReadAll(small.file("copy.cfg")) == contents);
        EXPECT_EQ(Inode(target), inode);
    }
    EXPECT_TRUE(OtherEntries(small.path(), {"scene.cfg", "copy.cfg", "lost+found"}).empty());
    fs::remove(target);
    fs::remove(small.file("copy.cfg"));
}

// ext2 cannot reserve room: the part beyond the old end is written first, and an old file with
// holes needs room for them before an old byte is overwritten.
TEST(FileReplacementFullDisk, AFileSystemThatCannotReserveKeepsTheOldFile) {
    quor_test::SmallFileSystem small(1 << 20, quor_test::FileSystemKind::Ext2);
    if (!small.Mounted())
        GTEST_SKIP() << "an ext2 image is mounted by loop, which only root may do";
    const FullCase cases[] = {
        {"larger than the old file", 100000, false, 200000},
        {"smaller than an old file with holes", 150000, true, 120000},
        {"larger than an old file with holes", 150000, true, 300000},
    };
    for (const FullCase& c : cases)
        ExpectFullDiskKeepsTheOldFile(small, c, 0);
    ExpectSavesInPlace(small);
}

// btrfs copies on write: overwriting the old bytes takes as much room again, which a disk with
// only a little room left does not have.
TEST(FileReplacementFullDisk, AFileSystemThatCopiesOnWriteKeepsTheOldFile) {
    // The smallest btrfs that keeps file content apart from its own records, whose free room
    // the system tells as it is.
    quor_test::SmallFileSystem small(112 << 20, quor_test::FileSystemKind::Btrfs);
    if (!small.Mounted())
        GTEST_SKIP() << "a btrfs image is mounted by loop, which only root may do (and needs "
                        "mkfs.btrfs)";
    const FullCase cases[] = {
        {"as large as the old file", 1 << 20, false, 1 << 20},
        {"smaller than the old file", 1 << 20, false, 600000},
    };
    for (const FullCase& c : cases)
        ExpectFullDiskKeepsTheOldFile(small, c, 256 << 10);
    ExpectSavesInPlace(small);
}

} // namespace
