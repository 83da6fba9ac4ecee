// Saves that meet what the system seldom does: a disk that fails while a file is written in place
// or cut back, a reservation refused part way, another program that writes into the file while a
// refused save gives back its room, a file put in the target's name between its check and its
// open, a mode refused on a file system with modes. The calls they meet it in are put in front of
// the C library's (injected_calls.h).
#include "file_replacement_fixture.h"
#include "injected_calls.h"
#include "old_file_shapes.h"

#include "platform/file_replacement.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <linux/falloc.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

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

// A save whose rename is refused after the user moved the target's folder removes its temporary
// file from the folder where it now is.
TEST(FileReplacementInjected, ARefusedRenameLeavesNothingInAFolderMovedMeanwhile) {
    const MovedProject project;
    injected.renameError = EIO;
    injected.beforeRename = [&] { project.Move(); };
    std::string error;
    const bool saved = platform::ReplaceFileContents(project.picture(), "new", &error);
    injected = Injected{};
    EXPECT_FALSE(saved);
    EXPECT_EQ(error, "Input/output error");
    EXPECT_EQ(ReadAll(project.moved()), "old picture");
    EXPECT_TRUE(OtherEntries(project.after, {"pic.gif"}).empty());
}

// A temporary file that cannot be removed (the file system was made read-only meanwhile) is told
// by name, after the failure that ended the save or on its own where the save was given up; the
// old file stays, and so does the named file, for the user to remove.
TEST(FileReplacementInjected, ATemporaryFileThatCannotBeRemovedIsTold) {
    struct Case {
        const char* name;
        // Whether the target has a second hard link: written in place, gathered in the temporary
        // folder, and failing at the copy; else failing at the rename.
        bool linked;
        // Whether the save is given up before its commit.
        bool givenUp;
        const char* error;
    } cases[] = {
        {"a rename refused", false, false,
         "Read-only file system; the temporary file {} could not "
         "be removed (Read-only file system)"},
        {"a copy in place refused", true, false,
         "Input/output error; the file is left as it was; the temporary file {} could not be "
         "removed (Read-only file system)"},
        {"a save given up", false, true,
         "The temporary file {} could not be removed (Read-only file system)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quor_test::ScratchDir folder;
        const std::string target = folder.file("pic.gif");
        WriteAll(target, "old picture");
        if (c.linked)
            fs::create_hard_link(target, folder.file("copy.gif"));
        std::string temporary;
        std::string error;
        {
            const ArmedFile armed(target);
            platform::FileReplacement save(target);
            ASSERT_TRUE(save.IsOpen()) << save.Error();
            temporary = save.TemporaryPath();
            ASSERT_TRUE(save.Write("new picture"));
            injected.removeError = EROFS;
            injected.renameError = EROFS;
            injected.write = Failure(EIO);
            if (c.givenUp)
                save.Discard();
            else
                EXPECT_FALSE(save.Commit());
            error = save.Error();
        }
        std::string expected = c.error;
        expected.replace(expected.find("{}"), 2, temporary);
        EXPECT_EQ(error, expected);
        EXPECT_EQ(ReadAll(target), "old picture");
        EXPECT_EQ(ReadAll(temporary), "new picture");
        fs::remove(temporary);
    }
}

// A folder whose sync fails after the rename does not undo the save, but the save is not told as
// a success: its new name may not outlast a crash.
TEST(FileReplacementInjected, AFolderThatFailsToSyncIsTold) {
    quor_test::ScratchDir scratch;
    const std::string target = scratch.file("pic.gif");
    WriteAll(target, "old picture");
    std::string error;
    bool saved = false;
    {
        const ArmedFile folder(scratch.path().string());
        injected.sync = Failure(EIO);
        saved = platform::ReplaceFileContents(target, "new picture", &error);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(error, "Input/output error; the file holds the new content, but its new name may "
                     "not be on disk");
    EXPECT_EQ(ReadAll(target), "new picture");
    EXPECT_TRUE(OtherEntries(scratch.path(), {"pic.gif"}).empty());
}

// Writes `bytes` at `offset` of the file through a descriptor of its own, as another program
// would (and with write, which the failures armed here leave alone).
void WriteAsAnotherProgram(const std::string& path, off_t offset, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::lseek(fd, offset, SEEK_SET), offset);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// A refused save in place that cannot undo what it did says what it left: the part written beyond
// the old end that could not be cut off (ext2, which cannot reserve), a cut-back that may not be
// on disk, a block at the old end that could not be set back after the cut that freed it, room
// reserved that could not be given back (ext4, which reserves, refused part way).
TEST(FileReplacementInjected, ACutBackThatFailsIsTold) {
    struct Case {
        const char* name;
        quor_test::FileSystemKind kind;
        size_t imageSize;
        OldShape old;
        size_t newSize;
        // Whether the disk is filled but for 64 KiB, so that the part beyond the old end goes in
        // part, or the reservation is refused once half of it is made.
        bool fill;
        Failure truncate;
        Failure sync;
        // What the error says after "No space left on device; ", where `{}` stands for the
        // length the file was left with.
        const char* left;
        // How that length compares with the old one.
        int longer;
    } cases[] = {
        {"the cut-back fails",
         quor_test::FileSystemKind::Ext2,
         1 << 20,
         Whole(100000),
         200000,
         true,
         {EIO},
         {},
         "the file is left {} bytes long, with new bytes after its old 100000 (cutting it back "
         "failed: Input/output error)",
         1},
        {"the cut-back is not synced",
         quor_test::FileSystemKind::Ext2,
         1 << 20,
         Whole(100000),
         200000,
         true,
         {},
         {EIO},
         "the file was cut back to its old 100000 bytes, but that may not be on disk "
         "(Input/output error)",
         0},
        {"the old end is not set back",
         quor_test::FileSystemKind::Ext2,
         1 << 20,
         kEndPastAHole,
         200000,
         true,
         {EIO, 1},
         {},
         "the file is left {} bytes long, short of the zeros that ended its old 10000 (cutting "
         "it back failed: Input/output error)",
         -1},
        {"the reserved room cannot be given back",
         quor_test::FileSystemKind::Ext4,
         16 << 20,
         Whole(100000),
         1000000,
         false,
         {EIO},
         {},
         "the room reserved for it could not be given back (Input/output error)",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quor_test::SmallFileSystem small(c.imageSize, c.kind);
        if (!small.Mounted())
            GTEST_SKIP() << "an ext2 or ext4 image is mounted by loop, which only root may do";
        const std::string target = small.file("scene.cfg");
        MakeOldFile(target, small.file("copy.cfg"), c.old);
        const std::string old = Contents(c.old);
        if (c.fill)
            FillBut(small, 64 << 10);

        std::string error;
        bool saved = false;
        {
            const ArmedFile armed(target);
            injected.truncate = c.truncate;
            injected.sync = c.sync;
            if (!c.fill) {
                injected.reserveLength = static_cast<off_t>(c.newSize);
                injected.reservation = [&](int fd) {
                    RealFallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(c.newSize / 2));
                };
            }
            saved = platform::ReplaceFileContents(target, std::string(c.newSize, 'N'), &error);
        }
        EXPECT_FALSE(saved);
        const uintmax_t length = fs::file_size(target);
        std::string left = c.left;
        if (const size_t at = left.find("{}"); at != std::string::npos)
            left.replace(at, 2, std::to_string(length));
        EXPECT_EQ(error, "No space left on device; " + left);
        EXPECT_EQ((length > old.size()) - (length < old.size()), c.longer);
        EXPECT_TRUE(ReadAll(target).substr(0, old.size()) == old.substr(0, length))
            << "the old bytes changed";
        small.MakeWritable();
    }
}

// The old bytes are overwritten in place only once room for the new content is certain: then
// only a failing disk stops the save, and the error tells what the file was left with, as its
// bytes show it: an overwrite that stopped part way (after a short write too, after the part
// beyond the old end went first, or before any byte went), a cut to the new length that failed,
// a last sync that failed.
TEST(FileReplacementInjected, ADiskThatFailsDuringTheOverwriteIsTold) {
    struct Case {
        const char* name;
        size_t oldSize;
        size_t newSize;
        Failure write;
        Failure truncate;
        Failure sync;
        // The bytes of the new content at the file's start: the rest, to the old length, are
        // the old file's; the whole new content when all of it went.
        size_t newBytes;
        const char* error;
    } cases[] = {
        {"an overwrite that fails",
         200000,
         150000,
         {EIO, 1},
         {},
         {},
         65536,
         "Input/output error; the file is left 200000 bytes long: its first 65536 bytes are new, "
         "the rest are still the old file's"},
        {"an overwrite that fails after a short write",
         200000,
         150000,
         {EIO, 1, 1000},
         {},
         {},
         66536,
         "Input/output error; the file is left 200000 bytes long: its first 66536 bytes are new, "
         "the rest are still the old file's"},
        // Two writes beyond the old end, then the first of the old bytes.
        {"an overwrite after the part beyond the old end",
         100000,
         200000,
         {EIO, 3},
         {},
         {},
         65536,
         "Input/output error; the file is left 200000 bytes long: its first 65536 bytes and those "
         "after its old 100000 are new, the rest are still the old file's"},
        {"an overwrite that fails at once",
         200000,
         150000,
         {EIO},
         {},
         {},
         0,
         "Input/output error; the file is left as it was"},
        {"a cut to the new length that fails",
         41294,
         12288,
         {},
         {EIO},
         {},
         12288,
         "Input/output error; the file holds the new content followed by 29006 bytes of the old "
         "(cutting it to 12288 bytes failed: Input/output error)"},
        // The sync of the part beyond the old end goes, the last one fails.
        {"the last sync that fails",
         100000,
         150000,
         {},
         {},
         {EIO, 1},
         150000,
         "Input/output error; the file holds the new content, but not all of it may be on disk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quor_test::ScratchDir folder;
        const std::string target = folder.file("scene.cfg");
        const std::string old(c.oldSize, 'o');
        const std::string contents(c.newSize, 'N');
        WriteAll(target, old);
        fs::create_hard_link(target, folder.file("copy.cfg"));

        std::string error;
        bool saved = false;
        {
            const ArmedFile armed(target);
            injected.write = c.write;
            injected.truncate = c.truncate;
            injected.sync = c.sync;
            saved = platform::ReplaceFileContents(target, contents, &error);
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(error, c.error);
        // The bytes the error tells of.
        std::string expected = old;
        if (c.newSize > c.oldSize)
            expected.replace(c.oldSize, std::string::npos, contents, c.oldSize);
        expected.replace(0, c.newBytes, contents, 0, c.newBytes);
        EXPECT_TRUE(ReadAll(target) == expected) << "the file holds other bytes than told";
        EXPECT_EQ(Inode(target), Inode(folder.file("copy.cfg")));
        EXPECT_TRUE(OtherEntries(folder.path(), {"scene.cfg", "copy.cfg"}).empty());
    }
}

// The file systems a reservation is refused on, part way: the room taken is given back.
struct ReservingSystem {
    const char* name;
    quor_test::FileSystemKind kind;
    size_t imageSize;
    // The free room that may stay taken: btrfs rewrites the block that holds the end when room is
    // reserved past it, and keeps the old block's room while the rest of its extent is in use.
    uintmax_t endBlock;
    // Whether a reservation it refuses keeps the part it made (ext4, btrfs, xfs): the test then
    // reserves part and refuses the rest. tmpfs takes back the part it made: the disk is filled
    // but for 64 KiB before the reservation, and tmpfs itself refuses it.
    bool keepsPart;
};
constexpr ReservingSystem kReservingSystems[] = {
    {"ext4", quor_test::FileSystemKind::Ext4, 16 << 20, 0, true},
    {"ext4 of 1 KiB blocks", quor_test::FileSystemKind::Ext4SmallBlocks, 16 << 20, 0, true},
    {"btrfs", quor_test::FileSystemKind::Btrfs, 112 << 20, 4096, true},
    {"xfs", quor_test::FileSystemKind::Xfs, 300 << 20, 0, true},
    {"tmpfs", quor_test::FileSystemKind::Memory, 16 << 20, 0, false},
};

// A reservation that the file system refuses once it has made part of it (the disk fills
// meanwhile) is given back block for block, within the old length and beyond it, and the room the
// old file held, reserved and not written, stays: the file has the bytes, the length and the
// blocks it had and the file system its free room. Also on tmpfs, which cannot tell such room
// from holes. (Not over an old file whose holes the reservation makes more extents than ext4 keeps
// in the file's own record: the block it then takes for them stays, which is why a save is
// refused before it reserves where the room is short.)
TEST(FileReplacementInjected, AReservationRefusedPartWayIsGivenBack) {
    const off_t newSize = 300000;
    for (const ReservingSystem& system : kReservingSystems) {
        SCOPED_TRACE(system.name);
        quor_test::SmallFileSystem small(system.imageSize, system.kind);
        if (!small.Mounted())
            GTEST_SKIP() << system.name
                         << " cannot be mounted here (an image is mounted by loop, "
                            "which only root may do, and made by its mkfs)";
        // Each file stays till the end: a file removed may give its room back only later (xfs).
        int made = 0;
        for (const OldShape& shape :
             {WithHoles(150000), kEndPastAHole, kReserved, kReservedBeyondEnd, Whole(100000)}) {
            SCOPED_TRACE(shape.name);
            const std::string name = "scene" + std::to_string(++made);
            const std::string target = small.file(name + ".cfg");
            MakeOldFile(target, small.file(name + ".link"), shape);
            const blkcnt_t blocks = Blocks(target);
            const uintmax_t room = RoomLeft(small.path());

            std::string error;
            bool saved = false;
            {
                const ArmedFile armed(target);
                injected.reserveLength = newSize;
                if (system.keepsPart) {
                    injected.reservation = [&](int fd) {
                        EXPECT_EQ(RealFallocate(fd, FALLOC_FL_KEEP_SIZE, 0, newSize * 3 / 4), 0);
                    };
                } else {
                    injected.beforeReservation = [&] { FillBut(small, 64 << 10); };
                }
                saved = platform::ReplaceFileContents(
                    target, std::string(static_cast<size_t>(newSize), 'N'), &error);
            }
            if (!system.keepsPart)
                small.MakeWritable();
            EXPECT_FALSE(saved);
            EXPECT_EQ(error, "No space left on device");
            EXPECT_TRUE(ReadAll(target) == Contents(shape)) << "the old file changed";
            EXPECT_EQ(fs::file_size(target), static_cast<uintmax_t>(shape.length));
            EXPECT_EQ(Blocks(target), blocks) << "the file's room changed";
            const uintmax_t roomAfter = RoomLeft(small.path());
            EXPECT_LE(roomAfter, room) << "the save freed room the old file held";
            EXPECT_GE(roomAfter + system.endBlock, room) << "the save kept room it took";
        }
    }
}

// On tmpfs, which cannot tell room reserved and not written from holes, a save whose write beyond
// the old end fails is cut back to the old length, and the block that holds the old end, reserved
// and not written, stays the file's: the file has the bytes, the length and the blocks it had.
TEST(FileReplacementInjected, AFailedWriteBeyondTheEndKeepsTheRoomAtTheOldEndOnTmpfs) {
    const OldShape endReserved{"an old file whose last block is reserved and not written",
                               10000,
                               {{0, 8192}},
                               {{8192, 12288}}};
    quor_test::SmallFileSystem small(4 << 20);
    if (!small.Mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::string target = small.file("scene.cfg");
    MakeOldFile(target, small.file("copy.cfg"), endReserved);
    const blkcnt_t blocks = Blocks(target);

    std::string error;
    bool saved = false;
    {
        const ArmedFile armed(target);
        // The first part beyond the old end goes, the next fails.
        injected.write = {ENOSPC, 1};
        saved = platform::ReplaceFileContents(target, std::string(200000, 'N'), &error);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(error, "No space left on device");
    EXPECT_TRUE(ReadAll(target) == Contents(endReserved)) << "the old file changed";
    EXPECT_EQ(fs::file_size(target), 10000u);
    EXPECT_EQ(Blocks(target), blocks) << "the file's room changed";
}

// Another program writes into the file after the save read what the file holds and before it
// gives back what it took: into a hole, past the old end (during the reservation), or past the
// part the save wrote beyond the old end. Those bytes stay; what the save reserved and nobody
// wrote goes back; a part the save wrote beyond the old end stays where the length is no longer
// the save's, and the error says so.
TEST(FileReplacementInjected, BytesAnotherProgramWritesMeanwhileStay) {
    // One extent of data: with the other program's and the reserved room about it, no more than
    // ext4 keeps in the file's own record.
    const OldShape kHoleToTheEnd{"an old file with a hole to its end", 150000, {{0, 10000}}, {}};
    struct Case {
        const char* name;
        OldShape old;
        size_t newSize;
        // Where the other program writes 8 KiB, and whether it does so during the reservation
        // (refused then) or during the write beyond the old end (which fails then, after a first
        // part went: the file is left with it).
        off_t offset;
        bool duringReservation;
        const char* error;
    } cases[] = {
        {"into a hole", kHoleToTheEnd, 300000, 40960, true, "No space left on device"},
        {"past the old end", kHoleToTheEnd, 300000, 204800, true, "No space left on device"},
        {"past the part written beyond the old end", Whole(100000), 300000, 204800, false,
         "No space left on device; the file is left 212992 bytes long, with new bytes after its "
         "old 100000 (another program changed its length)"},
    };
    for (const auto kind :
         {quor_test::FileSystemKind::Ext4, quor_test::FileSystemKind::Ext4SmallBlocks}) {
        quor_test::SmallFileSystem small(16 << 20, kind);
        if (!small.Mounted())
            GTEST_SKIP() << "an ext4 image is mounted by loop, which only root may do";
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string target = small.file("scene.cfg");
            MakeOldFile(target, small.file("copy.cfg"), c.old);
            const blkcnt_t blocks = Blocks(target);
            const std::string theirs(8192, 'W');

            std::string error;
            bool saved = false;
            {
                const ArmedFile armed(target);
                const auto write = [&] { WriteAsAnotherProgram(target, c.offset, theirs); };
                if (c.duringReservation) {
                    injected.reserveLength = static_cast<off_t>(c.newSize);
                    injected.reservation = [&](int fd) {
                        RealFallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(c.newSize));
                        write();
                    };
                } else {
                    injected.write = {ENOSPC, 1};
                    injected.write.first = write;
                }
                saved = platform::ReplaceFileContents(target, std::string(c.newSize, 'N'), &error);
            }
            EXPECT_FALSE(saved);
            EXPECT_EQ(error, c.error);
            std::string expected = Contents(c.old);
            if (!c.duringReservation)
                expected += std::string(65536, 'N');
            if (expected.size() < static_cast<size_t>(c.offset))
                expected.resize(static_cast<size_t>(c.offset), '\0');
            expected.replace(static_cast<size_t>(c.offset), theirs.size(), theirs);
            EXPECT_TRUE(ReadAll(target) == expected) << "bytes were lost or left";
            if (c.duringReservation) {
                EXPECT_EQ(Blocks(target), blocks + static_cast<blkcnt_t>(theirs.size() / 512))
                    << "the file's room is not its old room and the other program's bytes";
            }
            fs::remove(target);
            fs::remove(small.file("copy.cfg"));
        }
    }
}

} // namespace
