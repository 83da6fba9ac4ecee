// The file a save replaces is taken once, when the save begins. Another user who may rename names
// in its folder (one all may write into, a sticky one of that user's, one a group of both may
// write into) moves the target aside while the save runs and puts a file of its own in its name,
// at the save's first sync (injected_calls.h): the save fails and says where the older file went;
// the other user's file is neither read nor written and keeps its own rights; the older file keeps
// its content and rights, and nothing of the save is left.
#include "acting_user.h"
#include "file_replacement_fixture.h"
#include "injected_calls.h"

#include "platform/file_replacement.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr uid_t kReplacer = 65534;     // who replaces the target
constexpr uid_t kOwnFileSaver = 65533; // a user who saves
constexpr gid_t kBothGroup = 65530;    // a group of both

const std::string kPlanted = "put here by the other user";

// Moves `folder`/target.gif aside to moved.gif and puts a file of its own, mode 0666, in its name.
bool ReplaceTarget(const fs::path& folder) {
    if (::rename((folder / "target.gif").c_str(), (folder / "moved.gif").c_str()) != 0)
        return false;
    const int fd =
        ::open((folder / "target.gif").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const bool made =
        fd >= 0 && ::fchmod(fd, 0666) == 0 &&
        ::write(fd, kPlanted.data(), kPlanted.size()) == static_cast<ssize_t>(kPlanted.size());
    if (fd >= 0)
        ::close(fd);
    return made;
}

struct Owned {
    uid_t owner;
    unsigned mode;
    std::string content;
};

Owned OwnedAs(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return {static_cast<uid_t>(-1), 0, ""};
    return {info.st_uid, info.st_mode & 07777, ReadAll(path)};
}

TEST(FileReplacementReplacedTarget, ASaveNeverReachesAFilePutInTheTargetsName) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of other users can only be made as root";
    const struct {
        const char* name;
        uid_t user;
    } savers[] = {{"root", 0}, {"a user", kOwnFileSaver}};
    const struct {
        const char* name;
        uid_t owner;
        gid_t group;
        mode_t mode;
    } folders[] = {
        {"a folder all may write into", 0, 0, 0777},
        {"a sticky folder of the other user's", kReplacer, kReplacer, 01777},
        {"a folder a group of both may write into", 0, kBothGroup, 0770},
    };
    for (const auto& saver : savers) {
        const quor_test::UnprivilegedUser user(saver.user, kBothGroup);
        for (const auto& shared : folders) {
            SCOPED_TRACE(std::string(saver.name) + ", " + shared.name);
            quor_test::ScratchDir scratch;
            fs::create_directory(scratch.path() / "passage");
            const quor_test::UnprivilegedUser passer(kReplacer, kReplacer);
            passer.Give(scratch.path() / "passage");
            const fs::path folder = scratch.path() / "shared";
            fs::create_directory(folder);
            ASSERT_EQ(::chown(folder.c_str(), shared.owner, shared.group), 0);
            ASSERT_EQ(::chmod(folder.c_str(), shared.mode), 0);
            const std::string target = (folder / "target.gif").string();
            WriteAll(target, "the saver's old picture");
            ASSERT_EQ(::chown(target.c_str(), saver.user, saver.user == 0 ? 0 : kBothGroup), 0);
            ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
            const ActingUser other(kReplacer, {kBothGroup},
                                   [&](char) { return ReplaceTarget(folder); });

            const auto work = [&] {
                bool replaced = false;
                injected.step = CommitStep::Sync;
                injected.atStep = [&] { replaced = other.Ask('r'); };
                const std::string outcome = SaveOutcome(target, "the saver's new picture");
                injected = Injected{};
                return std::string(replaced ? "replaced, " : "not replaced, ") + outcome;
            };
            const std::optional<std::string> outcome = saver.user == 0 ? work() : user.Run(work);
            ASSERT_TRUE(outcome) << "the test could not run as the user";
            EXPECT_EQ(*outcome, "replaced, refused: Another file took the place of " + target +
                                    " while the save was under way; the older file is now " +
                                    (folder / "moved.gif").string());
            const Owned planted = OwnedAs(target);
            EXPECT_EQ(planted.owner, kReplacer);
            EXPECT_EQ(planted.mode, 0666u);
            EXPECT_EQ(planted.content, kPlanted);
            const Owned older = OwnedAs((folder / "moved.gif").string());
            EXPECT_EQ(older.owner, saver.user);
            EXPECT_EQ(older.mode, 0600u);
            EXPECT_EQ(older.content, "the saver's old picture");
            EXPECT_TRUE(OtherEntries(folder, {"target.gif", "moved.gif"}).empty());
            EXPECT_TRUE(user.LeftInTemporaryFolder().empty());
        }
    }
}

} // namespace
