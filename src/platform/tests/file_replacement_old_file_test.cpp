// Once the new file took the place, the older file is under the save's temporary name until the
// save removes it. Root saves over a set-user-ID program with a capability, in a folder where
// another user may rename names; that user moves the older file aside just after the exchange
// (within the folder, or into a folder of theirs) and may put a file of their own under the
// temporary name. The older file keeps no set-ID bit or capability wherever it went, goes from the
// folder, the other user's file is left as it is, and the failure says what is where. A file
// system turned read-only just after the exchange leaves the older file under the temporary name,
// with its rights, and the failure names it.
#include "acting_user.h"
#include "file_replacement_fixture.h"
#include "injected_calls.h"

#include "platform/file_replacement.h"
#include "platform/staging_folder.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uid_t kMover = 65534; // who moves the older file
const std::string kStrangersFile = "#!/bin/sh\nid\n";

// Makes root's set-user-ID `tool` with a capability.
void MakeTool(const std::string& path) {
    WriteAll(path, "root's old tool");
    ASSERT_EQ(::chmod(path.c_str(), 04755), 0);
    ASSERT_EQ(quor_test::runCommand("setcap cap_net_raw+ep " + quor_test::ShellQuoted(path)).status,
              0);
    ASSERT_TRUE(HasCapability(path));
}

TEST(FileReplacementOldFile, MovedAsideAfterTheExchangeItKeepsNoSetIdBitOrCapability) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "set-ID files of root's and capabilities are made as root";
    struct Case {
        const char* name;
        // Where the other user moves the older file: a name in the folder, or one in a folder
        // of theirs.
        bool outside;
        // Whether they put a file of their own under the temporary name.
        bool theirsInItsName;
    } cases[] = {
        {"moved aside in the folder, a file of theirs put in its name", false, true},
        {"moved aside in the folder", false, false},
        {"moved into a folder of theirs, a file of theirs put in its name", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quor_test::ScratchDir scratch;
        const quor_test::UnprivilegedUser passer(kMover, kMover);
        const fs::path own = scratch.path() / "own";
        fs::create_directory(own);
        passer.Give(own);
        const fs::path folder = scratch.path() / "tools";
        fs::create_directory(folder);
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
        const std::string target = (folder / "tool").string();
        MakeTool(target);
        const std::string aside = ((c.outside ? own : folder) / "aside").string();
        std::string temporary;
        const ActingUser other(kMover, {}, [&](char) {
            temporary = TemporaryNameOf(folder, "tool");
            if (temporary.empty() || ::rename((folder / temporary).c_str(), aside.c_str()) != 0)
                return false;
            if (!c.theirsInItsName)
                return true;
            const int fd = ::open((folder / temporary).c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
            const bool made = fd >= 0 && ::write(fd, kStrangersFile.data(), kStrangersFile.size()) ==
                                             static_cast<ssize_t>(kStrangersFile.size());
            if (fd >= 0)
                ::close(fd);
            return made;
        });

        platform::FileReplacement save(target);
        ASSERT_TRUE(save.IsOpen()) << save.Error();
        ASSERT_TRUE(save.Write("root's new tool"));
        temporary = fs::path(save.TemporaryPath()).filename().string();
        bool moved = false;
        {
            // Once the names are exchanged, before the older file's name is removed.
            const ArmedFile older(target);
            injected.step = CommitStep::OldLeaves;
            injected.atStep = [&] { moved = other.Ask('m'); };
            EXPECT_FALSE(save.Commit());
        }
        ASSERT_TRUE(moved);

        // The new file holds the place, with every right of the older one.
        EXPECT_EQ(ReadAll(target), "root's new tool");
        EXPECT_EQ(OwnerAndMode(target), "0 4755");
        EXPECT_TRUE(HasCapability(target));
        const std::string temporaryPath = (folder / temporary).string();
        std::string expected = "The older file of " + target +
                               " was moved or linked to another name while the save was under "
                               "way; the file holds the new content";
        if (c.theirsInItsName) {
            // Their file is left as it is.
            EXPECT_EQ(ReadAll(temporaryPath), kStrangersFile);
            EXPECT_EQ(OwnerAndMode(temporaryPath), std::to_string(kMover) + " 0755");
            expected += "; " + temporaryPath + " holds another file, left as it is";
        } else {
            EXPECT_FALSE(fs::exists(temporaryPath));
        }
        if (c.outside) {
            // Out of the folder it is not removed, but it keeps no set-ID bit or capability.
            EXPECT_EQ(ReadAll(aside), "root's old tool");
            EXPECT_EQ(OwnerAndMode(aside), "0 0755");
            EXPECT_FALSE(HasCapability(aside));
            expected += "; the older file is now " + aside +
                        " (its set-ID bits and capabilities were taken off)";
        } else {
            EXPECT_FALSE(fs::exists(aside));
            expected += "; the older file, moved to " + aside + ", was removed";
        }
        EXPECT_EQ(save.Error(), expected);
    }
}

// The device name under which the kernel shows the ext4 file system that holds `path`.
std::string DeviceOf(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return "";
    std::error_code error;
    const fs::path device = fs::read_symlink("/sys/dev/block/" + std::to_string(major(info.st_dev)) +
                                                 ":" + std::to_string(minor(info.st_dev)),
                                             error);
    return error ? "" : device.filename().string();
}

TEST(FileReplacementOldFile, AFileSystemTurnedReadOnlyAfterTheExchangeNamesTheOlderFile) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "set-ID files of root's and capabilities are made as root";
    const quor_test::SmallFileSystem disk(4 << 20, quor_test::FileSystemKind::Ext4);
    ASSERT_TRUE(disk.Mounted());
    // Turned read-only by the kernel as it meets an error, whatever files are open for writing.
    ASSERT_EQ(quor_test::runCommand("mount -o remount,errors=remount-ro " +
                                    quor_test::ShellQuoted(disk.path().string()))
                  .status,
              0);
    const std::string trigger = "/sys/fs/ext4/" + DeviceOf(disk.path()) + "/trigger_fs_error";
    ASSERT_TRUE(fs::exists(trigger)) << trigger;
    const std::string target = disk.file("tool");
    MakeTool(target);

    platform::FileReplacement save(target);
    ASSERT_TRUE(save.IsOpen()) << save.Error();
    ASSERT_TRUE(save.Write("root's new tool"));
    const std::string temporary = save.TemporaryPath();
    injected.step = CommitStep::AfterRename;
    injected.atStep = [&] { std::ofstream(trigger) << "1\n"; };
    EXPECT_FALSE(save.Commit());
    injected = Injected{};

    EXPECT_EQ(save.Error(), "Read-only file system; the file holds the new content, but not the old "
                            "file's set-ID bits or capabilities; the older file is left as " +
                                temporary +
                                ", with its set-ID bits and capabilities (they could not be "
                                "taken off: Read-only file system)");
    EXPECT_EQ(ReadAll(target), "root's new tool");
    EXPECT_EQ(ReadAll(temporary), "root's old tool");
    EXPECT_EQ(OwnerAndMode(temporary), "0 4755");
}

// While the older file stands under the save's temporary name, a calculator's run of the same
// output that begins just then (a staging folder made with the output's names, which removes the
// files that placements of runs that are gone left beside their places) leaves it alone: the save
// holds it. The save then ends as ever, the new content in place and the older file gone.
TEST(FileReplacementOldFile, AnOlderFileUnderTheTemporaryNameIsHeldAgainstTheNextRunsCleanup) {
    quor_test::ScratchDir scratch;
    const std::string target = scratch.file("out.1.1");
    WriteAll(target, "the older data file");
    platform::FileReplacement save(target);
    ASSERT_TRUE(save.IsOpen()) << save.Error();
    ASSERT_TRUE(save.Write("the new data file"));
    const std::string temporary = save.TemporaryPath();
    std::string underTemporary;
    std::string next;
    injected.step = CommitStep::AfterRename;
    injected.atStep = [&] {
        underTemporary = ReadAll(temporary);
        const platform::StagingFolder staging(
            scratch.path().string(), "out.TLX",
            [](const std::string& part) { return part.starts_with("out.1."); });
        next = staging.Made() ? "made" : staging.Error();
    };
    EXPECT_TRUE(save.Commit()) << save.Error();
    injected = Injected{};
    EXPECT_EQ(next, "made");
    EXPECT_EQ(underTemporary, "the older data file");
    EXPECT_EQ(ReadAll(target), "the new data file");
    EXPECT_EQ(OtherEntries(scratch.path(), {"out.1.1"}), std::vector<std::string>{});
}

} // namespace
