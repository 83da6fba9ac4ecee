// The steps of a save that put names back are checked, and what the save tells is what the folder
// holds. Another user who may rename names in the folder (one all may write into) acts at the
// moments a call of the writer's marks (injected_calls.h): puts a file of its own in the place
// before the names are exchanged, and takes it back from the temporary name before they are put
// back; or puts a file under the temporary name before a finished file takes that name.
#include "acting_user.h"
#include "file_replacement_fixture.h"
#include "injected_calls.h"

#include "platform/file_replacement.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// Named, so that its helpers keep apart from those of the other tests built with it.
namespace put_back_test {

constexpr uid_t kOther = 65534;
const std::string kTheirs = "the other user's file";

// Moves `from` of `folder` aside to `aside` and puts a file of the other user's, mode 0644, in its
// name.
bool PutOwnFileIn(const fs::path& folder, const std::string& from, const std::string& aside) {
    return PutFileInItsName(folder, from, aside, kTheirs, 0644);
}

unsigned Owner(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_uid : ~0u;
}

// A folder all may write into, in a scratch folder the other user may pass.
struct OpenFolder {
    OpenFolder() {
        fs::create_directory(scratch.path() / "passage");
        passer.Give(scratch.path() / "passage");
        fs::create_directory(folder);
        ::chmod(folder.c_str(), 0777);
    }
    quor_test::ScratchDir scratch;
    quor_test::UnprivilegedUser passer{kOther, kOther};
    const fs::path folder = scratch.path() / "open";
};

// The other user moves the old file aside and puts a file of its own in the place just before the
// names are exchanged; once they are, it takes its file back from the temporary name, so that
// the exchange that would put the names back fails. The save fails, and tells that the place
// holds the new picture, without the rights that wait for the place, and where the older file is.
TEST(FileReplacementPutBack, ARestoreThatFailsIsTold) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of other users can only be made as root";
    const OpenFolder open;
    const std::string target = (open.folder / "pic.gif").string();
    WriteAll(target, "root's old picture");
    ASSERT_EQ(::chmod(target.c_str(), 04755), 0);
    const ActingUser other(kOther, {}, [&](char what) {
        if (what == 'p')
            return PutOwnFileIn(open.folder, "pic.gif", "moved.gif");
        const std::string temporary = TemporaryNameOf(open.folder, "pic.gif");
        return !temporary.empty() && ::rename((open.folder / temporary).c_str(),
                                              (open.folder / "theirs.gif").c_str()) == 0;
    });

    bool put = false;
    bool taken = false;
    injected.step = CommitStep::Rename;
    injected.atStep = [&] {
        put = other.Ask('p');
        injected.step = CommitStep::AfterRename;
        injected.atStep = [&] { taken = other.Ask('t'); };
    };
    const std::string outcome = SaveOutcome(target, "root's new picture");
    injected = Injected{};
    ASSERT_TRUE(put && taken);
    EXPECT_EQ(outcome, "refused: Another file took the place of " + target +
                           " while the save was under way; the names could not be put back (No "
                           "such file or directory): " +
                           target +
                           " now holds the new content, but not the rights that wait for its "
                           "place (set-ID bits, capabilities, others' right to write); the older "
                           "file is now " +
                           (open.folder / "moved.gif").string());
    EXPECT_EQ(OtherEntries(open.folder, {}),
              (std::vector<std::string>{"moved.gif", "pic.gif", "theirs.gif"}));
    EXPECT_EQ(ReadAll(target), "root's new picture");
    EXPECT_EQ(Mode(target), 0755u);
    EXPECT_EQ(ReadAll((open.folder / "moved.gif").string()), "root's old picture");
    EXPECT_EQ(Mode((open.folder / "moved.gif").string()), 04755u);
    EXPECT_EQ(ReadAll((open.folder / "theirs.gif").string()), kTheirs);
    EXPECT_EQ(Owner((open.folder / "theirs.gif").string()), kOther);
}

// A finished file (as the calculator's output is written in a folder of its own) takes the save's
// temporary name without replacing what stands there: the other user moved the save's empty file
// aside and put a file of its own under its name, before the take, or at the very moment the
// finished file takes the name; or moved it aside and left the name empty. The take fails; the
// other user's file stays as it is, the finished file stays where it was, and the save's empty
// file goes from where the other user moved it.
TEST(FileReplacementPutBack, AFinishedFileNeverReplacesAFileAtTheTemporaryName) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of other users can only be made as root";
    const struct {
        const char* name;
        CommitStep step;
        bool theirs; // whether the other user puts a file under the name
    } cases[] = {
        {"a file put there before the take", CommitStep::None, true},
        {"a file put there as the name is taken", CommitStep::Take, true},
        {"the name left empty before the take", CommitStep::None, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CommitStep step = c.step;
        const OpenFolder open;
        const fs::path own = open.scratch.path() / "own";
        fs::create_directory(own);
        ASSERT_EQ(::chmod(own.c_str(), 0700), 0);
        WriteAll((own / "finished").string(), "the finished picture");
        const int ownFolder = ::open(own.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(ownFolder, 0);
        const ActingUser other(kOther, {}, [&](char) {
            const std::string name = TemporaryNameOf(open.folder, "pic.gif");
            return c.theirs ? PutOwnFileIn(open.folder, name, "aside")
                            : !name.empty() && ::rename((open.folder / name).c_str(),
                                                        (open.folder / "aside").c_str()) == 0;
        });

        std::string temporary;
        std::string outcome;
        bool swapped = false;
        {
            platform::FileReplacement save((open.folder / "pic.gif").string());
            ASSERT_TRUE(save.IsOpen()) << save.Error();
            temporary = fs::path(save.TemporaryPath()).filename().string();
            if (step == CommitStep::None) {
                swapped = other.Ask('t');
            } else {
                injected.step = step;
                injected.atStep = [&] { swapped = other.Ask('t'); };
            }
            outcome =
                save.TakeFinishedFile(ownFolder, "finished") ? "taken" : "refused: " + save.Error();
            injected = Injected{};
        }
        ::close(ownFolder);
        ASSERT_TRUE(swapped);
        // What the name holds is told: another file, or nothing (the save's file was moved).
        EXPECT_EQ(outcome, "refused: " +
                               std::string(c.theirs ? "Another file took the name of the save's "
                                                      "temporary file " +
                                                          (open.folder / temporary).string()
                                                    : "The save's temporary file " +
                                                          (open.folder / temporary).string() +
                                                          " was moved while the save was under "
                                                          "way") +
                               "; the save's empty temporary file, moved to " +
                               (open.folder / "aside").string() + ", was removed");
        if (c.theirs) {
            EXPECT_EQ(OtherEntries(open.folder, {}), std::vector<std::string>{temporary});
            EXPECT_EQ(ReadAll((open.folder / temporary).string()), kTheirs);
            EXPECT_EQ(Owner((open.folder / temporary).string()), kOther);
        } else {
            EXPECT_EQ(OtherEntries(open.folder, {}), std::vector<std::string>{});
        }
        EXPECT_EQ(OtherEntries(own, {}), std::vector<std::string>{"finished"});
        EXPECT_EQ(ReadAll((own / "finished").string()), "the finished picture");
    }
}

} // namespace put_back_test
