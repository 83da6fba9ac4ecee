// A file written in place on a full disk, where the file system cannot reserve room (ext2), where
// it reserves room (ext4) or where an overwrite takes new room (btrfs, which copies on write; an
// old file with holes): the old file stays byte for byte as it was, with its room, and the save
// says why. These file systems are mounted by loop from images, which only root may do.
#include "file_replacement_fixture.h"

#include "platform/file_replacement.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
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
    // The room left on the disk: fewer bytes than the save needs.
    size_t leftRoom;
};

// The blocks a file holds, its room on the disk.
blkcnt_t Blocks(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_blocks : -1;
}

// The room left on the file system to a user who is not root.
uintmax_t RoomLeft(const quor_test::SmallFileSystem& small) {
    ::sync();
    struct statvfs room {};
    return ::statvfs(small.path().c_str(), &room) == 0 ? room.f_bavail * room.f_frsize : 0;
}

uintmax_t BlockSize(const quor_test::SmallFileSystem& small) {
    struct statvfs room {};
    return ::statvfs(small.path().c_str(), &room) == 0 ? room.f_bsize : 0;
}

// Fills the disk but for `leftRoom` bytes (a file of that size is removed after the filling).
void FillBut(quor_test::SmallFileSystem& small, size_t leftRoom) {
    if (leftRoom > 0)
        WriteAll(small.file("spare"), std::string(leftRoom, 's'));
    small.Fill();
    if (leftRoom > 0) {
        fs::remove(small.file("spare"));
        ::sync();
    }
}

// `sameRoom`: the file system's free room, as well as the file's blocks, is as before the save (a
// file system that copies on write moves its own records about even when a save is refused). Over
// an old file with holes, the file system may keep a block of its own records for the pieces
// reserved and given back (ext4's tree of extents).
void ExpectFullDiskKeepsTheOldFile(quor_test::SmallFileSystem& small, const FullCase& c,
                                   bool sameRoom) {
    SCOPED_TRACE(c.name);
    const std::string old = OldFile(small, c.oldSize, c.sparse);
    const std::string target = small.file("scene.cfg");
    FillBut(small, c.leftRoom);
    const blkcnt_t blocks = Blocks(target);
    const uintmax_t room = RoomLeft(small);

    std::string error;
    EXPECT_FALSE(platform::ReplaceFileContents(target, std::string(c.newSize, 'N'), &error));
    EXPECT_EQ(error, "No space left on device");
    EXPECT_TRUE(ReadAll(target) == old) << "the old file changed";
    EXPECT_EQ(fs::file_size(target), c.oldSize);
    const uintmax_t records = c.sparse ? BlockSize(small) : 0;
    EXPECT_LE(static_cast<uintmax_t>(Blocks(target)) * 512,
              static_cast<uintmax_t>(blocks) * 512 + records)
        << "the save kept room it took";
    if (sameRoom) {
        EXPECT_GE(RoomLeft(small) + records, room);
    }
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

// ext2 cannot reserve room: the part beyond the old end is written first, and cut off again when
// the disk cannot take all of it; an old file with holes needs room for them before an old byte
// is overwritten.
TEST(FileReplacementFullDisk, AFileSystemThatCannotReserveKeepsTheOldFile) {
    quor_test::SmallFileSystem small(1 << 20, quor_test::FileSystemKind::Ext2);
    if (!small.Mounted())
        GTEST_SKIP() << "an ext2 image is mounted by loop, which only root may do";
    const FullCase cases[] = {
        {"larger than the old file", 100000, false, 200000, 0},
        // The first 64 KiB beyond the old end are written before the disk is full.
        {"larger than the old file, part of it written", 100000, false, 200000, 64 << 10},
        {"smaller than an old file with holes", 150000, true, 120000, 0},
        {"larger than an old file with holes", 150000, true, 300000, 0},
        {"larger than an old file with holes, part of it written", 150000, true, 300000, 32 << 10},
    };
    for (const FullCase& c : cases)
        ExpectFullDiskKeepsTheOldFile(small, c, true);
    ExpectSavesInPlace(small);
}

// ext4 reserves the room for the whole content first; when the disk has only part of it, what was
// reserved goes back to the disk, beyond the old end and in the old file's holes, so that later
// saves find the room they found before.
TEST(FileReplacementFullDisk, AFileSystemThatReservesGivesBackTheRoomOfARefusedSave) {
    quor_test::SmallFileSystem small(16 << 20, quor_test::FileSystemKind::Ext4);
    if (!small.Mounted())
        GTEST_SKIP() << "an ext4 image is mounted by loop, which only root may do";
    const FullCase cases[] = {
        {"larger than the old file", 100000, false, 1000000, 300 << 10},
        {"as large as an old file with holes", 1000000, true, 1000000, 300 << 10},
    };
    for (const FullCase& c : cases)
        ExpectFullDiskKeepsTheOldFile(small, c, true);
    ExpectSavesInPlace(small);
}

// Root may fill the part of an ext2 file system kept for it (5 %), and a save in place over an old
// file with holes counts it; a user who may not is refused while the old file is whole.
TEST(FileReplacementFullDisk, TheRoomKeptForRootIsCountedForRootAlone) {
    quor_test::UnprivilegedUser user;
    quor_test::SmallFileSystem small(4 << 20, quor_test::FileSystemKind::Ext2);
    if (!small.Mounted())
        GTEST_SKIP() << "an ext2 image is mounted by loop, which only root may do";
    const std::string old = OldFile(small, 150000, true);
    const std::string target = small.file("scene.cfg");
    // About 180,000 bytes left to root, none to other users: the holes to fill take about 114,000.
    FillBut(small, 180000);
    ASSERT_EQ(RoomLeft(small), 0u);
    user.Give(small.path());
    const std::string contents(120000, 'N');

    const auto save = [&] {
        std::string error;
        std::string text =
            platform::ReplaceFileContents(target, contents, &error) ? "saved" : "refused: " + error;
        text += ReadAll(target) == contents ? ", new"
                : ReadAll(target) == old    ? ", kept"
                                            : ", damaged";
        return text;
    };
    const std::optional<std::string> asUser = user.Run(save);
    ASSERT_TRUE(asUser) << "the test could not run as another user";
    EXPECT_EQ(*asUser, "refused: No space left on device, kept");
    EXPECT_TRUE(user.LeftInTemporaryFolder().empty());
    EXPECT_EQ(save(), "saved, new");
    EXPECT_TRUE(ReadAll(small.file("copy.cfg")) == contents);
    small.MakeWritable();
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
        {"as large as the old file", 1 << 20, false, 1 << 20, 256 << 10},
        {"smaller than the old file", 1 << 20, false, 600000, 256 << 10},
        {"larger than the old file", 1 << 20, false, 1400000, 256 << 10},
    };
    for (const FullCase& c : cases)
        ExpectFullDiskKeepsTheOldFile(small, c, false);
    ExpectSavesInPlace(small);
}

} // namespace
