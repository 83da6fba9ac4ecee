// Saves into a folder with the sticky bit that all may write into (/tmp): a file or FIFO that
// another user put where a save lands, before the save or while it is under way, never receives
// the save, as the kernel refuses to open such a file anew whatever the system's setting; the
// user's own file and the folder owner's are saved as ever, and so is another's in a sticky
// folder that only a group may write into.
#include "file_replacement_fixture.h"

#include "platform/file_replacement.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The user who saves, another who puts files where the saves land, and the shared folder's owner.
constexpr uid_t kSaver = 65534;
constexpr uid_t kPlanter = 65533;
constexpr uid_t kFolderOwner = 0;

constexpr const char* kRefused = "refused: Permission denied";

uid_t Owner(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
}

// A folder of root's with the mode given, in a scratch folder of the test's.
struct SharedFolder {
    explicit SharedFolder(unsigned mode) : path(scratch.path() / "shared") {
        fs::create_directory(path);
        ::chmod(scratch.path().c_str(), 0755);
        ::chmod(path.c_str(), mode);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }

    quor_test::ScratchDir scratch;
    fs::path path;
};

TEST(FileReplacementSharedFolders, AnotherUsersFileOrFifoWhereASaveLandsIsRefused) {
    quor_test::UnprivilegedUser user(kSaver, kSaver);
    if (!user.Switches())
        GTEST_SKIP() << "files of other users can only be made as root";
    struct Case {
        const char* name;
        unsigned folderMode;
        uid_t owner; // of the file where the save lands
        bool fifo;
        bool asRoot; // the user who saves: root, else kSaver
        const char* outcome;
    } cases[] = {
        {"another's file in a folder all may write into", 01777, kPlanter, false, false, kRefused},
        {"another's FIFO there, with a reader", 01777, kPlanter, true, false, kRefused},
        {"another's file there, saved by root", 01777, kPlanter, false, true, kRefused},
        {"another's FIFO there, saved by root", 01777, kPlanter, true, true, kRefused},
        {"the user's own file there", 01777, kSaver, false, false, "saved"},
        {"the folder owner's file there", 01777, kFolderOwner, false, false, "saved"},
        {"another's file in a sticky folder only a group may write into", 01775, kPlanter, false,
         false, "saved"},
        {"another's file in a folder all may write into without the sticky bit", 0777, kPlanter,
         false, false, "saved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SharedFolder shared(c.folderMode);
        const std::string target = shared.file(c.fifo ? "planted.fifo" : "planted.gif");
        if (c.fifo)
            ASSERT_EQ(::mkfifo(target.c_str(), 0666), 0);
        else
            WriteAll(target, "put here by its owner");
        ASSERT_EQ(::chown(target.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
        const int reader = c.fifo ? ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;

        const auto save = [&] { return SaveOutcome(target, "the user's picture"); };
        const std::optional<std::string> outcome = c.asRoot ? save() : user.Run(save);
        ASSERT_TRUE(outcome) << "the test could not run as another user";
        EXPECT_EQ(*outcome, c.outcome);
        // The file is still its owner's, and has the save only where it was saved.
        EXPECT_EQ(Owner(target), c.owner);
        if (c.fifo) {
            char got[64];
            EXPECT_TRUE(fs::is_fifo(target));
            EXPECT_LE(::read(reader, got, sizeof got), 0) << "the FIFO's reader got the save";
            ::close(reader);
        } else {
            EXPECT_EQ(ReadAll(target),
                      *outcome == "saved" ? "the user's picture" : "put here by its owner");
            EXPECT_EQ(Mode(target), 0666u);
        }
        EXPECT_TRUE(OtherEntries(shared.path, {fs::path(target).filename().string()}).empty());
        EXPECT_TRUE(user.LeftInTemporaryFolder().empty());
    }
}

// A file another user puts in the name while a save of a new file is under way, after the
// check and before the commit, gets neither the save nor its rights: the commit is refused.
TEST(FileReplacementSharedFolders, AFilePutWhereASaveLandsDuringTheSaveIsRefused) {
    quor_test::UnprivilegedUser user(kSaver, kSaver);
    if (!user.Switches())
        GTEST_SKIP() << "files of other users can only be made as root";
    for (const bool asRoot : {false, true}) {
        SCOPED_TRACE(asRoot ? "saved by root" : "saved by a user");
        const SharedFolder shared(01777);
        const std::string target = shared.file("fresh.gif");
        // The save tells when it has its content; the file is put there, and the save commits.
        int toPut[2];
        int put[2];
        ASSERT_EQ(::pipe(toPut), 0);
        ASSERT_EQ(::pipe(put), 0);
        std::thread other([&] {
            char signal = 0;
            if (::read(toPut[0], &signal, 1) == 1) {
                WriteAll(target, "put here by its owner");
                if (::chown(target.c_str(), kPlanter, kPlanter) != 0 ||
                    ::chmod(target.c_str(), 0666) != 0)
                    ADD_FAILURE() << "the file could not be given to the other user";
            }
            if (::write(put[1], "p", 1) != 1)
                ADD_FAILURE() << "the save could not be told";
        });
        const auto save = [&] {
            platform::FileReplacement replacement(target);
            if (!replacement.Write("the user's picture") || ::write(toPut[1], "p", 1) != 1)
                return std::string("not open: ") + replacement.Error();
            char done = 0;
            if (::read(put[0], &done, 1) != 1)
                return std::string("not told");
            return replacement.Commit() ? std::string("saved") : "refused: " + replacement.Error();
        };
        const std::optional<std::string> outcome = asRoot ? save() : user.Run(save);
        ::close(toPut[1]);
        other.join();
        for (const int end : {toPut[0], put[0], put[1]})
            ::close(end);
        ASSERT_TRUE(outcome) << "the test could not run as another user";
        EXPECT_EQ(*outcome, kRefused);
        EXPECT_EQ(ReadAll(target), "put here by its owner");
        EXPECT_EQ(Owner(target), kPlanter);
        EXPECT_EQ(Mode(target), 0666u);
        EXPECT_TRUE(OtherEntries(shared.path, {"fresh.gif"}).empty());
        EXPECT_TRUE(user.LeftInTemporaryFolder().empty());
    }
}

} // namespace
