// On a file system that cannot exchange two names (network and user-space ones), a save renames
// its new file over the old one after checking both names. Another user who may rename names in
// the folder (one all may write into) acts in the moment between that check and the rename: moves
// the save's temporary file aside and puts a script of its own under its name, or moves the old
// file aside and puts a file of its own in its place. The save sees what the rename did: it gives
// set-ID bits and capabilities to no file, puts the other user's file back where it can, fails and
// says what is where. The file system is an interposed renameat2 that refuses the exchange with
// EINVAL, and, where FUSE is available, bindfs, which refuses it itself.
#include "acting_user.h"
#include "file_replacement_fixture.h"
#include "injected_calls.h"

#include "platform/file_replacement.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// Named, so that its helpers keep apart from those of the other tests built with it.
namespace without_exchange_test {

constexpr uid_t kOther = 65534;
const std::string kScript = "#!/bin/sh\nid\n";

// Moves `from` of `folder` to `to` and puts a script of the other user's, mode 0755, in its name.
bool PutScriptIn(const fs::path& folder, const std::string& from, const std::string& to) {
    return PutFileInItsName(folder, from, to, kScript, 0755);
}

enum class NoExchange { Interposed, Bindfs };

class FileReplacementWithoutExchange : public testing::TestWithParam<NoExchange> {};

TEST_P(FileReplacementWithoutExchange, TheRenameGivesRightsOnlyToTheSavesOwnFileInItsPlace) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "set-ID files of root's and capabilities are made as root";
    quor_test::ScratchDir scratch;
    std::unique_ptr<quor_test::SmallFileSystem> mirror;
    fs::path base = scratch.path();
    if (GetParam() == NoExchange::Bindfs) {
        mirror = std::make_unique<quor_test::SmallFileSystem>(
            0, quor_test::FileSystemKind::ExchangesNoNames);
        if (!mirror->Mounted())
            GTEST_SKIP() << "no user-space file system can be mounted here (FUSE)";
        base = mirror->path();
    }
    const quor_test::UnprivilegedUser passer(kOther, kOther);
    fs::create_directory(base / "passage");
    passer.Give(base / "passage");

    const struct {
        const char* name;
        // The other user's act: 't' the temporary file swapped, 'p' the old file.
        char act;
    } cases[] = {{"the temporary file swapped", 't'}, {"the old file swapped", 'p'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = base / (c.act == 't' ? "temporary" : "place");
        fs::create_directory(folder);
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
        const std::string target = (folder / "pic.gif").string();
        WriteAll(target, "root's old picture");
        ASSERT_EQ(::chmod(target.c_str(), 04755), 0);
        ASSERT_EQ(
            quor_test::runCommand("setcap cap_net_raw+ep " + quor_test::ShellQuoted(target)).status,
            0);
        ASSERT_TRUE(HasCapability(target));
        const ActingUser other(kOther, {}, [&](char what) {
            return what == 't'
                       ? PutScriptIn(folder, TemporaryNameOf(folder, "pic.gif"), "stolen.gif")
                       : PutScriptIn(folder, "pic.gif", "moved.gif");
        });

        bool acted = false;
        injected.noExchange = GetParam() == NoExchange::Interposed;
        injected.step = CommitStep::PlainRename;
        injected.atStep = [&] { acted = other.Ask(c.act); };
        std::string outcome;
        std::string temporary;
        {
            platform::FileReplacement save(target);
            ASSERT_TRUE(save.IsOpen()) << save.Error();
            temporary = fs::path(save.TemporaryPath()).filename().string();
            ASSERT_TRUE(save.Write("root's new picture"));
            outcome = save.Commit() ? "saved" : "refused: " + save.Error();
        }
        injected = Injected{};
        ASSERT_TRUE(acted) << "the other user did not act: " << outcome;

        // No file of the folder carries a set-ID bit or a capability that the save gave.
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name == "moved.gif")
                continue;
            EXPECT_EQ(Mode(entry.path().string()) & 06000, 0u) << name;
            EXPECT_FALSE(HasCapability(entry.path().string())) << name;
        }
        if (c.act == 't') {
            // The script went into the place and back under the temporary name; the old file it
            // replaced is lost, as the failure tells; the save's own file goes from where the
            // other user moved it.
            EXPECT_EQ(outcome, "refused: Another file took the name of the save's temporary file " +
                                   (folder / temporary).string() +
                                   "; the older file was removed; the save's temporary file, "
                                   "moved to " +
                                   (folder / "stolen.gif").string() + ", was removed");
            EXPECT_EQ(OtherEntries(folder, {}), std::vector<std::string>{temporary});
            EXPECT_EQ(ReadAll((folder / temporary).string()), kScript);
            EXPECT_EQ(OwnerAndMode((folder / temporary).string()), "65534 0755");
        } else {
            // The rename replaced the other user's file, which came into the name after the
            // check; from the older file, which kept its names, that cannot be told from the
            // older file linked to another name and then replaced, and the failure says both.
            // The new picture holds the place without the rights that wait for it, and the older
            // file is where the other user moved it, as it was.
            EXPECT_EQ(outcome, "refused: The older file of " + target +
                                   " was moved or linked to another name while the save was "
                                   "under way, and the rename replaced the file then in its place "
                                   "(the older file, or another put there): " +
                                   target +
                                   " now holds the new content, but not the rights that wait "
                                   "for its place (set-ID bits, capabilities, others' right to "
                                   "write); the older file is now " +
                                   (folder / "moved.gif").string());
            EXPECT_EQ(OtherEntries(folder, {}), (std::vector<std::string>{"moved.gif", "pic.gif"}));
            EXPECT_EQ(ReadAll(target), "root's new picture");
            EXPECT_EQ(OwnerAndMode(target), "0 0755");
            EXPECT_EQ(ReadAll((folder / "moved.gif").string()), "root's old picture");
            EXPECT_EQ(OwnerAndMode((folder / "moved.gif").string()), "0 4755");
            EXPECT_TRUE(HasCapability((folder / "moved.gif").string()));
        }
    }
}

// Where nobody acts, the save by rename works on such a file system as on any other, and the new
// file gets every right of the old one.
TEST_P(FileReplacementWithoutExchange, AnUndisturbedSaveKeepsEveryRight) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "set-ID files of root's and capabilities are made as root";
    quor_test::ScratchDir scratch;
    std::unique_ptr<quor_test::SmallFileSystem> mirror;
    fs::path folder = scratch.path();
    if (GetParam() == NoExchange::Bindfs) {
        mirror = std::make_unique<quor_test::SmallFileSystem>(
            0, quor_test::FileSystemKind::ExchangesNoNames);
        if (!mirror->Mounted())
            GTEST_SKIP() << "no user-space file system can be mounted here (FUSE)";
        folder = mirror->path();
    }
    const std::string target = (folder / "pic.gif").string();
    WriteAll(target, "root's old picture");
    ASSERT_EQ(::chmod(target.c_str(), 04755), 0);
    ASSERT_EQ(
        quor_test::runCommand("setcap cap_net_raw+ep " + quor_test::ShellQuoted(target)).status, 0);
    const ino_t before = Inode(target);
    injected.noExchange = GetParam() == NoExchange::Interposed;
    EXPECT_EQ(SaveOutcome(target, "root's new picture"), "saved");
    injected = Injected{};
    EXPECT_EQ(ReadAll(target), "root's new picture");
    EXPECT_NE(Inode(target), before) << "not renamed into the place";
    EXPECT_EQ(OwnerAndMode(target), "0 4755");
    EXPECT_TRUE(HasCapability(target));
    EXPECT_EQ(OtherEntries(folder, {"pic.gif"}), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(FileSystems, FileReplacementWithoutExchange,
                         testing::Values(NoExchange::Interposed, NoExchange::Bindfs),
                         [](const testing::TestParamInfo<NoExchange>& info) {
                             return info.param == NoExchange::Interposed ? "Interposed" : "Bindfs";
                         });

} // namespace without_exchange_test
