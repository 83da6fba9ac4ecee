// Names linked to a file while a save of it is under way. A colleague who may write into the file
// (a member of its group, in a folder the group shares) makes a hard link to it: the save counts
// the file's names again before its commit, from the descriptor it holds, and writes the file in
// place, so that both names keep seeing the one file. A name linked to the save's new file before
// it takes the place (which a system without fs.protected_hardlinks lets another user make) keeps
// that file from getting set-ID bits or capabilities.
#include "acting_user.h"
#include "file_replacement_fixture.h"
#include "injected_calls.h"

#include "platform/file_replacement.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Named, so that its helpers keep apart from those of the other tests built with it.
namespace links_test {

constexpr uid_t kColleague = 65534;
constexpr uid_t kSavingUser = 65533;
constexpr gid_t kTeam = 65530;

TEST(FileReplacementLinks, AHardLinkMadeMidSaveKeepsTheFileOne) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of other users can only be made as root";
    const struct {
        const char* name;
        uid_t user;
    } savers[] = {{"root", 0}, {"a user", kSavingUser}};
    const struct {
        const char* name;
        CommitStep step;
        // On a file system that cannot exchange names (an interposed renameat2 refuses it).
        bool noExchange;
    } moments[] = {
        // Before the commit, while it is readied, and just before the names are exchanged.
        {"before the commit", CommitStep::None, false},
        {"at the sync", CommitStep::Sync, false},
        {"at the rename", CommitStep::Rename, false},
        {"at the sync, where names cannot be exchanged", CommitStep::Sync, true},
    };
    for (const auto& saver : savers) {
        const quor_test::UnprivilegedUser user(saver.user, kTeam);
        for (const auto& moment : moments) {
            SCOPED_TRACE(std::string(saver.name) + ", " + moment.name);
            quor_test::ScratchDir scratch;
            fs::create_directory(scratch.path() / "passage");
            const quor_test::UnprivilegedUser passer(kColleague, kColleague);
            passer.Give(scratch.path() / "passage");
            const fs::path folder = scratch.path() / "team";
            fs::create_directory(folder);
            ASSERT_EQ(::chown(folder.c_str(), 0, kTeam), 0);
            ASSERT_EQ(::chmod(folder.c_str(), 0770), 0);
            const std::string target = (folder / "notes.cfg").string();
            const std::string linked = (folder / "colleague.cfg").string();
            WriteAll(target, "the old notes");
            ASSERT_EQ(::chown(target.c_str(), saver.user, kTeam), 0);
            ASSERT_EQ(::chmod(target.c_str(), 0660), 0);
            const ino_t inode = Inode(target);
            const ActingUser colleague(kColleague, {kTeam}, [&](char) {
                return ::link(target.c_str(), linked.c_str()) == 0;
            });

            const auto work = [&] {
                platform::FileReplacement save(target);
                if (!save.IsOpen() || !save.Write("the new notes"))
                    return "not open: " + save.Error();
                bool made = false;
                injected.noExchange = moment.noExchange;
                if (moment.step == CommitStep::None) {
                    made = colleague.Ask('l');
                } else {
                    injected.step = moment.step;
                    injected.atStep = [&] { made = colleague.Ask('l'); };
                }
                const bool saved = save.Commit();
                injected = Injected{};
                return std::string(made ? "linked, " : "not linked, ") +
                       (saved ? "saved" : "refused: " + save.Error());
            };
            const std::optional<std::string> outcome = saver.user == 0 ? work() : user.Run(work);
            ASSERT_TRUE(outcome) << "the test could not run as the user";
            EXPECT_EQ(*outcome, "linked, saved");
            EXPECT_EQ(Inode(target), inode) << "written in place";
            EXPECT_EQ(Inode(linked), inode);
            EXPECT_EQ(ReadAll(target), "the new notes");
            EXPECT_EQ(ReadAll(linked), "the new notes");
            EXPECT_EQ(OtherEntries(folder, {}),
                      (std::vector<std::string>{"colleague.cfg", "notes.cfg"}));
            EXPECT_TRUE(user.LeftInTemporaryFolder().empty());
        }
    }
}

TEST(FileReplacementLinks, ANewFileOfTwoNamesGetsNoSetIdBitOrCapability) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "set-ID files of root's and capabilities are made as root";
    quor_test::ScratchDir scratch;
    const std::string target = scratch.file("tool");
    const std::string linked = scratch.file("kept-elsewhere");
    WriteAll(target, "root's old tool");
    ASSERT_EQ(::chmod(target.c_str(), 04755), 0);
    ASSERT_EQ(
        quor_test::runCommand("setcap cap_net_raw+ep " + quor_test::ShellQuoted(target)).status, 0);
    // Another name for the save's new file, made just before it takes the place.
    bool made = false;
    injected.step = CommitStep::Rename;
    injected.atStep = [&] {
        for (const auto& entry : fs::directory_iterator(scratch.path()))
            if (entry.path().filename().string().ends_with(".saving"))
                made = ::link(entry.path().c_str(), linked.c_str()) == 0;
    };
    const std::string outcome = SaveOutcome(target, "root's new tool");
    injected = Injected{};
    ASSERT_TRUE(made);
    EXPECT_EQ(outcome, "refused: Another name was linked to the new file of " + target +
                           " while the save was under way; the file holds the new content, but "
                           "not the old file's set-ID bits or capabilities");
    EXPECT_EQ(ReadAll(target), "root's new tool");
    EXPECT_EQ(Inode(target), Inode(linked));
    EXPECT_EQ(Mode(target), 0755u);
    EXPECT_LT(::getxattr(target.c_str(), "security.capability", nullptr, 0), 0);
}

} // namespace links_test
