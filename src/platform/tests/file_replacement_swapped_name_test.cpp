// Another user who may rename names in the folder of a save (one all may write into, a sticky one
// of that user's, one a group of both may write into) moves the save's temporary file aside and
// puts a file of its own (a script) under its name, at each step of the commit, or under the
// target's name once the save's file was renamed there. The save fails, the other user's file never
// gets the old file's owner, group, mode, ACL or attributes, and the writer's file moved aside is
// removed from there, as the failure says. The other user acts in a process of its own, at the
// moment a call of the writer's marks (injected_calls.h).
#include "acting_user.h"
#include "file_replacement_fixture.h"
#include "injected_calls.h"

#include "platform/file_replacement.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uid_t kOther = 65534;      // who swaps the names
constexpr uid_t kSavingUser = 65533; // a user who saves
constexpr gid_t kShared = 65530;     // a group of both

const std::string kTheirs = "#!/bin/sh\nid\n";

// Moves the save's temporary file of `target` in `folder` (".<target>.*.saving") aside to
// "stolen" and puts a file of its own under its name, or does so with the target itself where
// `place`; whether it could.
bool SwapNames(const fs::path& folder, const std::string& target, bool place) {
    return PutFileInItsName(folder, place ? target : TemporaryNameOf(folder, target), "stolen",
                            kTheirs, 0755);
}

// The other user, in a process of its own that became that user (with the shared group among its
// groups), who swaps names in a folder when asked: the temporary file's ('t'), or the target's
// ('p').
ActingUser SwappingUser(const fs::path& folder, const std::string& target) {
    return ActingUser(kOther, {kShared},
                      [=](char what) { return SwapNames(folder, target, what == 'p'); });
}

// A file's rights: its owner, group and mode, and every extended attribute (its ACL and its
// capabilities among them) with its value, in bytes.
std::string RightsOf(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return "no file";
    char ids[64];
    std::snprintf(ids, sizeof ids, "%u:%u %04o", info.st_uid, info.st_gid, info.st_mode & 07777);
    std::string rights = ids;
    std::vector<char> names(65536);
    const ssize_t listed = ::llistxattr(path.c_str(), names.data(), names.size());
    for (ssize_t at = 0; at < listed; at += static_cast<ssize_t>(std::strlen(&names[at])) + 1) {
        std::vector<char> value(65536);
        const ssize_t size = ::lgetxattr(path.c_str(), &names[at], value.data(), value.size());
        rights += std::string(" ") + &names[at] + "=";
        for (ssize_t k = 0; k < size; ++k)
            rights += std::to_string(static_cast<unsigned char>(value[k])) + ",";
    }
    return rights;
}

// The rights of a file of the other user's made with mode 0755 and given nothing since.
const std::string kTheirRights = std::to_string(kOther) + ":" + std::to_string(kOther) + " 0755";

// The names in the folder whose files are the other user's.
std::vector<std::string> TheirNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) == 0 && info.st_uid == kOther)
            names.push_back(entry.path().filename().string());
    }
    return names;
}

// A folder of a scratch folder that both users may reach.
struct Reachable {
    Reachable() {
        fs::create_directory(scratch.path() / "passage");
        passer.Give(scratch.path() / "passage");
    }
    quor_test::ScratchDir scratch;
    quor_test::UnprivilegedUser passer{kOther, kOther};
};

// Makes the folder `name` of `reachable` with the owner, group and mode given.
fs::path MakeFolder(const Reachable& reachable, const std::string& name, uid_t owner, gid_t group,
                    mode_t mode) {
    const fs::path folder = reachable.scratch.path() / name;
    fs::create_directory(folder);
    EXPECT_EQ(::chown(folder.c_str(), owner, group), 0);
    EXPECT_EQ(::chmod(folder.c_str(), mode), 0);
    return folder;
}

// Makes the old file with the owner, group and mode given, an ACL that names a user and an
// attribute of the user's; and, where root may, a capability.
void MakeRightfulOldFile(const std::string& path, const std::string& text, uid_t owner, gid_t group,
                         mode_t mode) {
    WriteAll(path, text);
    ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    const std::string quoted = quor_test::ShellQuoted(path);
    ASSERT_EQ(quor_test::runCommand("setfacl -m u:65532:r " + quoted +
                                    " && setfattr -n user.origin -v camera " + quoted +
                                    (owner == 0 ? " && setcap cap_net_raw+ep " + quoted : ""))
                  .status,
              0);
    ASSERT_NE(RightsOf(path).find("user.origin="), std::string::npos);
}

struct SwapSaver {
    const char* name;
    uid_t user;
    gid_t group;
    // The old file's mode: with a set-ID bit the saver may keep.
    mode_t oldMode;
};
constexpr SwapSaver kSwapSavers[] = {
    {"root", 0, 0, 04755},
    {"a user", kSavingUser, kShared, 02750},
};

struct RenamingFolder {
    const char* name;
    uid_t owner;
    gid_t group;
    mode_t mode;
};
constexpr RenamingFolder kRenamingFolders[] = {
    {"a folder all may write into", 0, 0, 0777},
    {"a sticky folder of the other user's", kOther, kOther, 01777},
    {"a folder a group of both may write into", 0, kShared, 0770},
};

struct SwapStep {
    const char* name;
    // None: between the last write and the commit.
    CommitStep step;
};
constexpr SwapStep kSwapSteps[] = {
    {"before the commit", CommitStep::None},       {"at the sync", CommitStep::Sync},
    {"at the rights", CommitStep::Rights},         {"at the rename", CommitStep::Rename},
    {"after the rename", CommitStep::AfterRename},
};

// Arms the swap at `step` of the save's commit: the outcome of the save made by `save`, with
// whether the swap happened.
std::string SaveSwappedAt(CommitStep step, const ActingUser& other,
                          platform::FileReplacement& save) {
    bool swapped = false;
    if (step == CommitStep::None) {
        swapped = other.Ask('t');
    } else {
        injected.step = step;
        injected.atStep = [&] { swapped = other.Ask(step == CommitStep::AfterRename ? 'p' : 't'); };
    }
    const bool saved = save.Commit();
    injected = Injected{};
    return std::string(swapped ? "swapped, " : "not swapped, ") +
           (saved ? "saved" : "refused: " + save.Error());
}

TEST(FileReplacementSwappedName, AnotherUsersFileNeverTakesTheSaveOrItsRights) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of other users can only be made as root";
    for (const SwapSaver& saver : kSwapSavers) {
        const quor_test::UnprivilegedUser user(saver.user, saver.group);
        for (const RenamingFolder& shared : kRenamingFolders) {
            for (const SwapStep& step : kSwapSteps) {
                SCOPED_TRACE(std::string(saver.name) + ", " + shared.name + ", " + step.name);
                const Reachable reachable;
                const fs::path folder =
                    MakeFolder(reachable, "shared", shared.owner, shared.group, shared.mode);
                const std::string target = (folder / "target.gif").string();
                MakeRightfulOldFile(target, "OLD\n", saver.user, saver.group, saver.oldMode);
                const std::string oldRights = RightsOf(target);
                const ActingUser other = SwappingUser(folder, "target.gif");

                const auto work = [&] {
                    platform::FileReplacement save(target);
                    if (!save.IsOpen() || !save.Write("the user's new picture") ||
                        std::fflush(save.Stream()) != 0)
                        return "not open: " + save.Error();
                    return SaveSwappedAt(step.step, other, save);
                };
                const std::optional<std::string> outcome =
                    saver.user == 0 ? work() : user.Run(work);
                ASSERT_TRUE(outcome) << "the test could not run as the user";
                EXPECT_EQ(outcome->rfind("swapped, refused: Another file took the name of the "
                                         "save's temporary file",
                                         0),
                          0u)
                    << *outcome;
                // The other user's file has its own rights and content, wherever it is.
                const std::vector<std::string> theirs = TheirNames(folder);
                ASSERT_EQ(theirs.size(), 1u);
                const std::string planted = (folder / theirs[0]).string();
                EXPECT_EQ(RightsOf(planted), kTheirRights);
                EXPECT_EQ(ReadAll(planted), kTheirs);
                // The save's own file, moved aside, goes from there, as the failure says: no file
                // of the saver's stays under a name the other user chose.
                const std::string stolen = (folder / "stolen").string();
                EXPECT_FALSE(fs::exists(stolen));
                EXPECT_NE(outcome->find("; the save's temporary file, moved to " + stolen +
                                        ", was removed"),
                          std::string::npos)
                    << *outcome;
                // Renamed into the place in the save's stead, or put there after the rename, the
                // other user's file goes back and the old file keeps its place; but where a user
                // may not rename another's file (out of a sticky folder of that user's), and the
                // other user put it in the place after the rename: there it stays, and the old
                // file is left under the temporary name, which the failure names.
                const bool theirsInPlace = step.step == CommitStep::AfterRename &&
                                           saver.user != 0 && (shared.mode & S_ISVTX) != 0;
                if (theirsInPlace) {
                    EXPECT_EQ(theirs[0], "target.gif");
                    EXPECT_NE(outcome->find("; the older file is now " + folder.string() +
                                            "/.target.gif."),
                              std::string::npos)
                        << *outcome;
                } else {
                    EXPECT_NE(theirs[0], "target.gif");
                    EXPECT_EQ(ReadAll(target), "OLD\n");
                    EXPECT_EQ(RightsOf(target), oldRights);
                }
                EXPECT_TRUE(user.LeftInTemporaryFolder().empty());
            }
        }
    }
}

// A save in place reaches its gathered content only through the descriptor that made it: where
// that content was written by name, in a folder the other user may rename names in (the temporary
// folder, or beside the target where the rights are found only at the commit), a file put under
// its name fails the save before the old file is touched; one put there once the content was
// checked never reaches the file.
TEST(FileReplacementSwappedName, AFileWrittenInPlaceNeverTakesAnotherUsersContent) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of other users can only be made as root";
    struct Case {
        const char* name;
        // A second hard link to the old file (written in place, gathered in the temporary
        // folder); else an old file of a group the user is not in, whose rights a new file
        // cannot take (written in place as found at the commit, gathered beside it).
        bool linked;
        CommitStep step;
        bool saved;
    } cases[] = {
        {"a file of two links, swapped before the commit", true, CommitStep::None, false},
        {"a file of two links, swapped at the copy", true, CommitStep::Copy, true},
        {"a file of a group not the user's, swapped before the commit", false, CommitStep::None,
         false},
        {"a file of a group not the user's, swapped at the sync", false, CommitStep::Sync, true},
    };
    const quor_test::UnprivilegedUser user(kSavingUser, kShared);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reachable reachable;
        const fs::path gathering = MakeFolder(reachable, "gathering", 0, 0, 0777);
        const fs::path folder =
            c.linked ? MakeFolder(reachable, "own", kSavingUser, kShared, 0755) : gathering;
        const std::string target = (folder / "target.gif").string();
        MakeRightfulOldFile(target, "the user's old file", kSavingUser, c.linked ? kShared : 0,
                            0640);
        if (c.linked)
            fs::create_hard_link(target, folder / "copy.gif");
        const ino_t inode = Inode(target);
        const ActingUser other = SwappingUser(gathering, "target.gif");

        const std::optional<std::string> outcome = user.Run([&] {
            ::setenv("TMPDIR", gathering.c_str(), 1);
            platform::FileReplacement save(target);
            if (!save.IsOpen())
                return "not open: " + save.Error();
            WriteAll(save.TemporaryPath(), "the user's new picture");
            return SaveSwappedAt(c.step, other, save);
        });
        ASSERT_TRUE(outcome) << "the test could not run as the user";
        if (c.saved) {
            EXPECT_EQ(*outcome, "swapped, saved");
        } else {
            EXPECT_EQ(outcome->rfind("swapped, refused: Another file took the name of the save's "
                                     "temporary file " +
                                         gathering.string() + "/.target.gif.",
                                     0),
                      0u)
                << *outcome;
        }
        EXPECT_EQ(ReadAll(target), c.saved ? "the user's new picture" : "the user's old file");
        EXPECT_EQ(Inode(target), inode) << "written in place";
        const std::vector<std::string> theirs = TheirNames(gathering);
        ASSERT_EQ(theirs.size(), 1u);
        const std::string planted = (gathering / theirs[0]).string();
        EXPECT_EQ(RightsOf(planted), kTheirRights);
        EXPECT_EQ(ReadAll(planted), kTheirs);
    }
}

} // namespace
