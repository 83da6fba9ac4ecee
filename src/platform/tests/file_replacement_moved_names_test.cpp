// What a failed save tells is what the folder holds, and no file of the saver's is left under a
// name another user chose. Another user who may rename names in the folder of root's save acts at
// the moment a step of the commit marks (injected_calls.h): links the older file to another name
// (and puts a file of its own in its place) just before the names are exchanged or the new file
// is renamed over the older one; moves the save's temporary file aside then; or moves the new
// file out of its place to a folder of its own, and puts a file of its own there, as the rights
// held back are given. Each on a file system that exchanges names, and on ones that cannot
// (an interposed renameat2 that refuses the exchange, and bindfs where FUSE is available).
#include "acting_user.h"
#include "file_replacement_fixture.h"
#include "injected_calls.h"

#include "platform/file_replacement.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// Named, so that its helpers keep apart from those of the other tests built with it.
namespace moved_names_test {

constexpr uid_t kOther = 65534;
constexpr gid_t kGroup = 65530; // a group of root's files that the other user is in
const std::string kTheirs = "the other user's file";

// Makes a file of the other user's, holding kTheirs, at `path`: whether it could.
bool MakeTheirs(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    const bool made = fd >= 0 && ::write(fd, kTheirs.data(), kTheirs.size()) ==
                                     static_cast<ssize_t>(kTheirs.size());
    if (fd >= 0)
        ::close(fd);
    return made;
}

enum class Names { Exchanged, Interposed, Bindfs };

// The folder of the saves: in the scratch folder, or on bindfs over a folder of it.
class FileReplacementMovedNames : public testing::TestWithParam<Names> {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "files of root's and of another user are made as root";
        base_ = scratch_.path();
        if (GetParam() == Names::Bindfs) {
            mirror_ = std::make_unique<quor_test::SmallFileSystem>(
                0, quor_test::FileSystemKind::ExchangesNoNames);
            if (!mirror_->Mounted())
                GTEST_SKIP() << "no user-space file system can be mounted here (FUSE)";
            base_ = mirror_->path();
        }
        fs::create_directory(base_ / "passage");
        passer_.Give(base_ / "passage");
    }
    void TearDown() override { injected = Injected{}; }

    // A folder of root's with the group and mode given.
    fs::path Folder(const std::string& name, gid_t group, mode_t mode) const {
        const fs::path folder = base_ / name;
        fs::create_directory(folder);
        EXPECT_EQ(::chown(folder.c_str(), 0, group), 0);
        EXPECT_EQ(::chmod(folder.c_str(), mode), 0);
        return folder;
    }

    // A tool of root's, set-user-ID with a capability.
    static void MakeTool(const std::string& path) {
        WriteAll(path, "root's old tool");
        ASSERT_EQ(::chmod(path.c_str(), 04755), 0);
        ASSERT_EQ(
            quor_test::runCommand("setcap cap_net_raw+ep " + quor_test::ShellQuoted(path)).status,
            0);
    }

    // Saves `contents` over `target` with the other user's `act` run at the step where the new
    // file goes into the place (`exchanging`, else `plain`, on a file system without the
    // exchange): the outcome, with whether the act was done.
    std::string SaveActedOn(const std::string& target, const std::string& contents,
                            const std::function<bool()>& act, CommitStep exchanging,
                            CommitStep plain) {
        bool acted = false;
        injected.noExchange = GetParam() == Names::Interposed;
        injected.step = GetParam() == Names::Exchanged ? exchanging : plain;
        injected.atStep = [&] { acted = act(); };
        const std::string outcome = SaveOutcome(target, contents);
        injected = Injected{};
        return std::string(acted ? "" : "(not acted) ") + outcome;
    }

    quor_test::ScratchDir scratch_;
    std::unique_ptr<quor_test::SmallFileSystem> mirror_;
    const quor_test::UnprivilegedUser passer_{kOther, kOther};
    fs::path base_;
};

// A group member links root's picture to another name as the new picture takes its place: where
// names are exchanged, it also moves a file of its own over the picture's name, and the save puts
// the names back; where they cannot be, the rename replaces what the name held, which nothing
// tells from the other user's file. Either way the older file lives on under the other name, and
// is said to be there, never to be deleted.
TEST_P(FileReplacementMovedNames, AnOlderFileLinkedAsItIsReplacedIsToldWhereItIs) {
    const fs::path folder = Folder("group", kGroup, 0770);
    const std::string target = (folder / "pic.gif").string();
    WriteAll(target, "root's old picture");
    ASSERT_EQ(::chown(target.c_str(), 0, kGroup), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0660), 0);
    const bool swaps = GetParam() == Names::Exchanged;
    const ActingUser member(kOther, {kGroup}, [&](char) {
        return ::link(target.c_str(), (folder / "keep").c_str()) == 0 &&
               (!swaps || (MakeTheirs(folder / "mine") &&
                           ::rename((folder / "mine").c_str(), target.c_str()) == 0));
    });

    const std::string outcome = SaveActedOn(
        target, "root's new picture", [&] { return member.Ask('l'); }, CommitStep::Rename,
        CommitStep::PlainRename);
    const std::string keep = (folder / "keep").string();
    if (swaps) {
        EXPECT_EQ(outcome, "refused: Another file took the place of " + target +
                               " while the save was under way; the older file is now " + keep);
        EXPECT_EQ(ReadAll(target), kTheirs);
        EXPECT_EQ(OwnerAndMode(target), "65534 0644");
    } else {
        EXPECT_EQ(outcome, "refused: The older file of " + target +
                               " was moved or linked to another name while the save was under "
                               "way, and the rename replaced the file then in its place (the "
                               "older file, or another put there): " +
                               target + " now holds the new content; the older file is now " +
                               keep);
        EXPECT_EQ(ReadAll(target), "root's new picture");
    }
    EXPECT_EQ(ReadAll(keep), "root's old picture");
    EXPECT_EQ(OwnerAndMode(keep), "0 0660");
    EXPECT_EQ(OtherEntries(folder, {}), (std::vector<std::string>{"keep", "pic.gif"}));
}

// The other user moves the save's temporary file aside just before it would take the place, and
// leaves its name empty: the save fails, says that the file was moved, not that another took its
// name, and removes it from where it went. The tool keeps its place and every right.
TEST_P(FileReplacementMovedNames, ATemporaryFileMovedAsideIsRemovedFromThere) {
    const fs::path folder = Folder("open", 0, 0777);
    const std::string target = (folder / "tool").string();
    MakeTool(target);
    const ActingUser other(kOther, {}, [&](char) {
        const std::string temporary = TemporaryNameOf(folder, "tool");
        return !temporary.empty() &&
               ::rename((folder / temporary).c_str(), (folder / "aside_new").c_str()) == 0;
    });
    std::string temporary;
    const std::string outcome = SaveActedOn(
        target, "root's new tool",
        [&] {
            temporary = TemporaryNameOf(folder, "tool");
            return other.Ask('t');
        },
        CommitStep::Rename, CommitStep::PlainRename);
    EXPECT_EQ(outcome, "refused: The save's temporary file " + (folder / temporary).string() +
                           " was moved while the save was under way; the save's temporary file, "
                           "moved to " +
                           (folder / "aside_new").string() + ", was removed");
    EXPECT_EQ(OtherEntries(folder, {}), std::vector<std::string>{"tool"});
    EXPECT_EQ(ReadAll(target), "root's old tool");
    EXPECT_EQ(OwnerAndMode(target), "0 4755");
    EXPECT_TRUE(HasCapability(target));
}

// The other user moves the save's temporary file into a folder of its own while it is synced: the
// file, which has not taken the place, keeps no right of the older file's (its mode, its ACL), and
// stays the saver's alone where it went; the save fails and says where it is.
TEST_P(FileReplacementMovedNames, ATemporaryFileMovedOutAsItIsSyncedStaysTheSaversAlone) {
    const fs::path folder = Folder("open", 0, 0777);
    const fs::path theirs = base_ / "theirs";
    fs::create_directory(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), kOther, kOther), 0);
    const std::string target = (folder / "tool").string();
    WriteAll(target, "root's old tool");
    ASSERT_EQ(::chmod(target.c_str(), 0755), 0);
    if (quor_test::runCommand("setfacl -m u:65534:rx " + quor_test::ShellQuoted(target)).status !=
        0)
        GTEST_SKIP() << "this file system keeps no ACLs";
    const std::string aside = (theirs / "aside").string();
    const ActingUser other(kOther, {}, [&](char) {
        const std::string temporary = TemporaryNameOf(folder, "tool");
        return !temporary.empty() && ::rename((folder / temporary).c_str(), aside.c_str()) == 0;
    });
    std::string temporary;
    const std::string outcome = SaveActedOn(
        target, "root's new tool",
        [&] {
            temporary = TemporaryNameOf(folder, "tool");
            return other.Ask('t');
        },
        CommitStep::Sync, CommitStep::Sync);
    EXPECT_EQ(outcome, "refused: The save's temporary file " + (folder / temporary).string() +
                           " was moved while the save was under way; the save's temporary file "
                           "is now " +
                           aside);
    EXPECT_EQ(ReadAll(aside), "root's new tool");
    EXPECT_EQ(OwnerAndMode(aside), "0 0600");
    EXPECT_EQ(quor_test::runCommand("getfacl --omit-header --absolute-names --numeric " +
                                    quor_test::ShellQuoted(aside) + " 2>&1")
                  .output,
              "user::rw-\ngroup::---\nother::---\n\n");
    EXPECT_EQ(ReadAll(target), "root's old tool");
    EXPECT_EQ(OwnerAndMode(target), "0 0755");
    EXPECT_EQ(OtherEntries(folder, {}), std::vector<std::string>{"tool"});
}

// Once the new tool holds the place, and as the set-ID bits held back are given to it, the other
// user moves it into a folder of its own and puts a file of its own in its name. The save checks
// the place again once the rights are given: it fails, takes the set-ID bits and capabilities back
// from the tool where it went, and says where that is and what the place holds.
TEST_P(FileReplacementMovedNames, ANewFileMovedOutOfItsPlaceKeepsNoRightAndFailsTheSave) {
    const fs::path folder = Folder("open", 0, 0777);
    const fs::path theirs = base_ / "theirs";
    fs::create_directory(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), kOther, kOther), 0);
    const std::string target = (folder / "tool").string();
    MakeTool(target);
    const std::string stolen = (theirs / "stolen").string();
    const ActingUser other(kOther, {}, [&](char) {
        return ::rename(target.c_str(), stolen.c_str()) == 0 && MakeTheirs(target);
    });

    const std::string outcome = SaveActedOn(
        target, "root's new tool", [&] { return other.Ask('m'); }, CommitStep::HeldBack,
        CommitStep::HeldBack);
    EXPECT_EQ(outcome, "refused: The new file of " + target +
                           " was moved out of its place while the save was under way (its set-ID "
                           "bits and capabilities were taken back); the new file is now " +
                           stolen + "; " + target + " now holds another file");
    EXPECT_EQ(ReadAll(stolen), "root's new tool");
    EXPECT_EQ(OwnerAndMode(stolen), "0 0755");
    EXPECT_FALSE(HasCapability(stolen));
    EXPECT_EQ(ReadAll(target), kTheirs);
    EXPECT_EQ(OwnerAndMode(target), "65534 0644");
    EXPECT_EQ(OtherEntries(folder, {}), std::vector<std::string>{"tool"});
}

// The picture's folder is removed, with the older picture and the save's temporary file in it,
// just before the new picture would take its place: the save fails and says that the folder was
// removed, not that the picture or the temporary file went. (FUSE keeps a file removed while open
// under a hidden name, so that no folder of bindfs can be removed while the save holds it.)
using FileReplacementRemovedFolder = FileReplacementMovedNames;

TEST_P(FileReplacementRemovedFolder, AFolderRemovedAsThePictureTakesItsPlaceIsToldAsRemoved) {
    const fs::path folder = Folder("pictures", 0, 0755);
    const std::string target = (folder / "pic.gif").string();
    WriteAll(target, "root's old picture");
    const std::string outcome = SaveActedOn(
        target, "root's new picture",
        [&] {
            std::error_code error;
            fs::remove_all(folder, error);
            return !error;
        },
        CommitStep::Rename, CommitStep::PlainRename);
    EXPECT_EQ(outcome, "refused: The folder " + folder.string() +
                           " was removed while the save was under way");
    EXPECT_FALSE(fs::exists(folder));
}

INSTANTIATE_TEST_SUITE_P(FileSystems, FileReplacementMovedNames,
                         testing::Values(Names::Exchanged, Names::Interposed, Names::Bindfs),
                         [](const testing::TestParamInfo<Names>& info) {
                             return info.param == Names::Exchanged    ? "Exchanged"
                                    : info.param == Names::Interposed ? "Interposed"
                                                                      : "Bindfs";
                         });

INSTANTIATE_TEST_SUITE_P(FileSystems, FileReplacementRemovedFolder,
                         testing::Values(Names::Exchanged, Names::Interposed),
                         [](const testing::TestParamInfo<Names>& info) {
                             return info.param == Names::Exchanged ? "Exchanged" : "Interposed";
                         });

} // namespace moved_names_test
