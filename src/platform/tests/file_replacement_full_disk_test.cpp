// A file written in place on a full disk, where the file system cannot reserve room (ext2), where
// it reserves room (ext4, xfs; tmpfs, which cannot tell reserved room from holes) or where an
// overwrite takes new room (btrfs, which copies on write; an old file with holes): the old file
// stays byte for byte as it was, with its blocks, the file system keeps its free room, and the save
// says why. These file systems but tmpfs are mounted by loop from images, which only root may do.
#include "file_replacement_fixture.h"
#include "old_file_shapes.h"

#include "platform/file_replacement.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// An old file of `size` bytes, whole or with holes, made as in MakeOldFile.
std::string OldFile(const quor_test::SmallFileSystem& small, off_t size, bool sparse) {
    const OldShape shape = sparse ? WithHoles(size) : Whole(size);
    MakeOldFile(small.file("scene.cfg"), small.file("copy.cfg"), shape);
    return Contents(shape);
}

struct FullCase {
    const char* name;
    OldShape old;
    size_t newSize;
    // The room left on the disk: fewer bytes than the save needs.
    size_t leftRoom;
};

// The old file keeps its bytes, its length and its blocks, and the file system its free room.
void ExpectFullDiskKeepsTheOldFile(quor_test::SmallFileSystem& small, const FullCase& c) {
    SCOPED_TRACE(std::string(c.name) + " (" + c.old.name + ")");
    const std::string target = small.file("scene.cfg");
    if (MakeOldFile(target, small.file("copy.cfg"), c.old)) {
        const std::string old = Contents(c.old);
        FillBut(small, c.leftRoom);
        const blkcnt_t blocks = Blocks(target);
        const uintmax_t room = RoomLeft(small.path());

        std::string error;
        EXPECT_FALSE(platform::ReplaceFileContents(target, std::string(c.newSize, 'N'), &error));
        EXPECT_EQ(error, "No space left on device");
        EXPECT_TRUE(ReadAll(target) == old) << "the old file changed";
        EXPECT_EQ(fs::file_size(target), old.size());
        EXPECT_EQ(Blocks(target), blocks) << "the file's room changed";
        EXPECT_EQ(RoomLeft(small.path()), room) << "the free room changed";
        EXPECT_EQ(Inode(target), Inode(small.file("copy.cfg")));
        EXPECT_TRUE(
            OtherEntries(small.path(), {"scene.cfg", "copy.cfg", "filler", "lost+found"}).empty());
    }
    small.MakeWritable();
    fs::remove(target);
    fs::remove(small.file("copy.cfg"));
}

// Old files of every shape, refused a larger content by a disk that has `leftRoom` bytes left.
std::vector<FullCase> EveryShape(size_t leftRoom) {
    std::vector<FullCase> cases;
    for (const OldShape& shape :
         {kEndPastAHole, kFourExtents, kReserved, kReservedBeyondEnd, WithHoles(150000)})
        cases.push_back({"larger than", shape, 400000, leftRoom});
    return cases;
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
// the disk cannot take all of it, with the block that holds the old end where that was a hole;
// an old file with holes needs room for them before an old byte is overwritten.
TEST(FileReplacementFullDisk, AFileSystemThatCannotReserveKeepsTheOldFile) {
    quor_test::SmallFileSystem small(1 << 20, quor_test::FileSystemKind::Ext2);
    if (!small.Mounted())
        GTEST_SKIP() << "an ext2 image is mounted by loop, which only root may do";
    std::vector<FullCase> cases = {
        {"larger than", Whole(100000), 200000, 0},
        // The first 64 KiB beyond the old end are written before the disk is full.
        {"larger than, part of it written,", Whole(100000), 200000, 64 << 10},
        {"smaller than", WithHoles(150000), 120000, 0},
        {"larger than, part of it written,", WithHoles(150000), 300000, 32 << 10},
        {"larger than, part of it written,", kEndPastAHole, 200000, 64 << 10},
        {"larger than, part of it written,", kFourExtents, 400000, 64 << 10},
    };
    // Shapes with reserved room cannot be made here, and are passed over.
    for (const FullCase& c : EveryShape(0))
        cases.push_back(c);
    for (const FullCase& c : cases)
        ExpectFullDiskKeepsTheOldFile(small, c);
    ExpectSavesInPlace(small);
}

// A file system that reserves room is refused before it takes any, whatever the old file holds:
// holes, the block that holds its end past a hole, many extents (ext4 keeps a block of them),
// room reserved and not written, within its length and past it. With blocks of 4 KiB and of
// 1 KiB, whose pages hold several.
TEST(FileReplacementFullDisk, AFileSystemThatReservesKeepsTheOldFileAndItsRoom) {
    for (const auto kind :
         {quor_test::FileSystemKind::Ext4, quor_test::FileSystemKind::Ext4SmallBlocks}) {
        quor_test::SmallFileSystem small(16 << 20, kind);
        if (!small.Mounted())
            GTEST_SKIP() << "an ext4 image is mounted by loop, which only root may do";
        SCOPED_TRACE(kind == quor_test::FileSystemKind::Ext4 ? "4 KiB blocks" : "1 KiB blocks");
        std::vector<FullCase> cases = {
            {"larger than", Whole(100000), 1000000, 300 << 10},
            {"as large as", WithHoles(1000000), 1000000, 300 << 10},
        };
        for (const FullCase& c : EveryShape(64 << 10))
            cases.push_back(c);
        for (const FullCase& c : cases)
            ExpectFullDiskKeepsTheOldFile(small, c);
        ExpectSavesInPlace(small);
    }
}

// xfs reserves room too, and frees the room beyond a file's end as ext4 does not.
TEST(FileReplacementFullDisk, XfsKeepsTheOldFileAndItsRoom) {
    quor_test::SmallFileSystem small(300 << 20, quor_test::FileSystemKind::Xfs);
    if (!small.Mounted())
        GTEST_SKIP() << "an xfs image is mounted by loop, which only root may do (and needs "
                        "mkfs.xfs)";
    for (const FullCase& c : EveryShape(64 << 10))
        ExpectFullDiskKeepsTheOldFile(small, c);
    ExpectSavesInPlace(small);
}

// tmpfs reserves room, but cannot tell room reserved and not written from holes: a full one keeps
// the old file's room too, within its length and past its end.
TEST(FileReplacementFullDisk, TmpfsKeepsTheOldFileAndItsRoom) {
    quor_test::SmallFileSystem small(4 << 20);
    if (!small.Mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    std::vector<FullCase> cases = {{"larger than", Whole(100000), 400000, 64 << 10}};
    for (const FullCase& c : EveryShape(64 << 10))
        cases.push_back(c);
    for (const FullCase& c : cases)
        ExpectFullDiskKeepsTheOldFile(small, c);
    ExpectSavesInPlace(small);
}

// tmpfs keeps no records of a file's blocks: a save in place there needs the pages its new content
// adds and no more, and is refused only where the free pages cannot hold them.
TEST(FileReplacementFullDisk, TmpfsTakesOnlyThePagesTheNewContentAdds) {
    const struct {
        const char* name;
        size_t newSize;
        size_t freePages;
        bool saved;
    } cases[] = {
        {"one page more, three free", 2013 + 4096, 3, true},
        {"three pages more, three free", 2013 + 3 * 4096, 3, true},
        {"four pages more, three free", 2013 + 4 * 4096, 3, false},
        {"one page more, none free", 2013 + 4096, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quor_test::SmallFileSystem small(1 << 20);
        if (!small.Mounted())
            GTEST_SKIP() << "no tmpfs can be mounted here";
        const std::string target = small.file("scene.cfg");
        MakeOldFile(target, small.file("copy.cfg"), Whole(2013));
        FillBut(small, c.freePages * 4096);
        ASSERT_EQ(RoomLeft(small.path()), c.freePages * 4096);
        const std::string contents(c.newSize, 'N');

        std::string error;
        const bool saved = platform::ReplaceFileContents(target, contents, &error);
        EXPECT_EQ(saved, c.saved) << error;
        EXPECT_EQ(error, c.saved ? "" : "No space left on device");
        EXPECT_TRUE(ReadAll(small.file("copy.cfg")) ==
                    (c.saved ? contents : Contents(Whole(2013))));
        EXPECT_EQ(Inode(target), Inode(small.file("copy.cfg")));
    }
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
    ASSERT_EQ(RoomLeft(small.path()), 0u);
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
    const OldShape large = Whole(1 << 20);
    std::vector<FullCase> cases = {
        {"as large as", large, 1 << 20, 256 << 10},
        {"smaller than", large, 600000, 256 << 10},
        {"larger than", large, 1400000, 256 << 10},
    };
    for (const FullCase& c : EveryShape(256 << 10))
        cases.push_back(c);
    for (const FullCase& c : cases)
        ExpectFullDiskKeepsTheOldFile(small, c);
    ExpectSavesInPlace(small);
}

} // namespace
