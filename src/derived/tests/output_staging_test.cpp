// The folder an output is written into beside its place: named after the output as far as the
// file system's name limit and the data library's limit on a data set's path leave room, and
// gone with what it holds when the output is done.
#include "output_staging.h"

#include "platform/signal_cleanup.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A run ended by a termination request after the folder its output goes to was renamed leaves
// nothing of the output in that folder where it now is: the cleanup removes the output's folder,
// with what it holds, through the folder it was made in.
TEST(OutputStaging, ASignalLeavesNothingInAFolderRenamedMeanwhile) {
    quor_test::ScratchDir scratch;
    const fs::path before = scratch.path() / "run";
    const fs::path after = scratch.path() / "run-moved";
    fs::create_directories(before);
    std::ofstream(before / "out.TLX") << "older";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        platform::RemoveOwnedNamesOnSignals();
        OutputStaging staging(before, "out.TLX");
        std::ofstream(staging.Folder() / "out.1.1") << "half an output";
        const char made = staging.Made() ? 'y' : 'n';
        if (::write(ready[1], &made, 1) != 1)
            ::_exit(3);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char made = 0;
    const bool told = ::read(ready[0], &made, 1) == 1;
    ::close(ready[0]);
    std::error_code error;
    fs::rename(before, after, error);
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(told && made == 'y');
    ASSERT_FALSE(error) << error.message();
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(after))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"out.TLX"});
}

TEST(OutputStaging, EveryNameGetsAFolderWithinTheLimits) {
    quor_test::ScratchDir scratch;
    const size_t longest = static_cast<size_t>(pathconf(scratch.path().c_str(), _PC_NAME_MAX));
    ASSERT_GT(longest, 100u);
    const std::string accented = "\xc3\xa9"; // e acute, two bytes
    std::string accents;
    while (accents.size() < 120)
        accents += accented;
    const std::string names[] = {
        "out.TLX",
        std::string(60, 'n') + ".TLX",
        std::string(150, 'n'),
        std::string(200, 'n') + ".TLX",
        accents + ".TLX",
        std::string(longest - 15, 'n'),
        std::string(longest, 'n'),
    };
    for (const std::string& name : names) {
        SCOPED_TRACE("name of " + std::to_string(name.size()) + " bytes");
        // The output's own file fits; so does the folder made for it.
        std::ofstream(scratch.file(name)) << "older";
        ASSERT_TRUE(fs::exists(scratch.file(name)));
        fs::path folder;
        {
            OutputStaging staging(scratch.path(), name);
            ASSERT_TRUE(staging.Made()) << staging.Error();
            folder = scratch.path() / staging.Name();
            EXPECT_TRUE(fs::is_directory(folder));
            EXPECT_TRUE(fs::equivalent(folder, staging.Folder()));
            const std::string made = staging.Name();
            EXPECT_LE(made.size(), longest);
            ASSERT_TRUE(made.starts_with(".") && made.ends_with(".saving")) << made;
            // A copy of the name's beginning, as much as fits, never part of a character, then
            // six random characters.
            const std::string copied = made.substr(1, made.size() - 15);
            EXPECT_EQ(name.compare(0, copied.size(), copied), 0) << made;
            EXPECT_EQ(made[copied.size() + 1], '.') << made;
            EXPECT_TRUE(copied == name || made.size() + 1 >= longest) << made;
            if (name.starts_with(accented)) {
                EXPECT_EQ(copied.size() % 2, 0u) << made;
            }
            // The data library is handed the output's path through the folder's descriptor:
            // short, wherever the folder lies.
            EXPECT_LE((staging.Folder() / "out.TLX").string().size(), 32u);
            std::ofstream(staging.Folder() / name) << "new";
        }
        // Gone with what it held; the older file is untouched.
        EXPECT_FALSE(fs::exists(folder));
        std::ifstream older(scratch.file(name));
        std::string text;
        std::getline(older, text);
        EXPECT_EQ(text, "older");
        fs::remove(scratch.file(name));
    }
}

// Another user who may rename names in the output's folder (one all may write into) moves the
// folder the output is written into aside once it was made, and puts a link to a private folder of
// root's in its name. Every file is still written, listed and moved into its place through the
// folder made; the folder the link leads to is never touched; the folder made goes from where it
// was moved to, and the link, the other user's, stays.
TEST(OutputStaging, ALinkPutInTheFoldersNameLeadsNothingElsewhere) {
    quor_test::UnprivilegedUser other(65534, 65534);
    if (!other.Switches())
        GTEST_SKIP() << "another user's link can only be made as root";
    quor_test::ScratchDir scratch;
    fs::create_directory(scratch.path() / "passage");
    other.Give(scratch.path() / "passage");
    const fs::path open = scratch.path() / "open";
    const fs::path victim = scratch.path() / "private";
    fs::create_directory(open);
    fs::create_directory(victim);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(victim.c_str(), 0700), 0);
    std::ofstream(victim / "out.1.1") << "root's own file";
    std::string linkName;
    {
        OutputStaging staging(open, "out.TLX");
        ASSERT_TRUE(staging.Made()) << staging.Error();
        linkName = staging.Name();
        const std::optional<std::string> swapped = other.Run([&] {
            std::error_code error;
            fs::rename(open / linkName, open / "aside", error);
            if (!error)
                fs::create_directory_symlink(victim, open / linkName, error);
            return error ? error.message() : std::string("swapped");
        });
        ASSERT_EQ(swapped, "swapped");
        std::ofstream(staging.Folder() / "out.TLX") << "new header";
        std::ofstream(staging.Folder() / "out.1.1") << "new scheme";
        ASSERT_TRUE(staging.Place("out.TLX")) << staging.Error();
    }
    std::vector<std::string> inVictim;
    for (const auto& entry : fs::directory_iterator(victim))
        inVictim.push_back(entry.path().filename().string());
    EXPECT_EQ(inVictim, std::vector<std::string>{"out.1.1"});
    std::stringstream kept;
    kept << std::ifstream(victim / "out.1.1").rdbuf();
    EXPECT_EQ(kept.str(), "root's own file");
    std::vector<std::string> inOpen;
    for (const auto& entry : fs::directory_iterator(open))
        inOpen.push_back(entry.path().filename().string());
    std::sort(inOpen.begin(), inOpen.end());
    std::vector<std::string> expected{linkName, "out.1.1", "out.TLX"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(inOpen, expected);
    EXPECT_TRUE(fs::is_symlink(open / linkName));
    std::stringstream placed;
    placed << std::ifstream(open / "out.1.1").rdbuf();
    EXPECT_EQ(placed.str(), "new scheme");
}

// Without /proc (a chroot, a small container) the output is written through its folder's path.
// Another user who may rename names in a folder above the output's (one all may write into) would
// rename the output's folder aside once the run's folder was made in it, and put a folder of its
// own in its name, holding one of the run's folder's name with a link in it to a private file of
// root's: the data library, which writes by path, would write into that file. So no folder is
// made where another user may rename names on the way, from the root down: the refusal names the
// folder and why, and nothing is written anywhere.
TEST(OutputStaging, WithoutProcNoFolderIsMadeBelowOneOthersMayRenameIn) {
    quor_test::UnprivilegedUser other(65534, 65534);
    if (!other.Switches())
        GTEST_SKIP() << "/proc is hidden in a mount namespace of root's";
    quor_test::ScratchDir scratch;
    fs::create_directory(scratch.path() / "passage");
    other.Give(scratch.path() / "passage");
    const fs::path shared = scratch.path() / "shared";
    const fs::path out = shared / "out";
    const fs::path victim = scratch.path() / "private";
    fs::create_directories(out);
    fs::create_directory(victim);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(out.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(victim.c_str(), 0700), 0);
    std::ofstream(victim / "keep") << "root's own file";

    int answer[2];
    ASSERT_EQ(::pipe(answer), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(answer[0]);
        std::string told;
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", "/proc", "tmpfs", 0, "size=4k") != 0) {
            told = "/proc could not be hidden";
        } else {
            OutputStaging staging(out, "out.TLX");
            if (!staging.Made()) {
                told = "refused: " + staging.Error();
            } else {
                const std::string name = staging.Name();
                const std::optional<std::string> swapped = other.Run([&] {
                    std::error_code error;
                    fs::rename(out, shared / "out.moved", error);
                    if (!error)
                        fs::create_directories(out / name, error);
                    if (!error)
                        fs::create_symlink(victim / "keep", out / name / "out.TLX", error);
                    return error ? error.message() : std::string("swapped");
                });
                // As the data library writes the header: by its path.
                std::ofstream(staging.Folder() / "out.TLX") << "the new header";
                told = "made, " + swapped.value_or("not swapped");
            }
        }
        const bool sent =
            ::write(answer[1], told.data(), told.size()) == static_cast<ssize_t>(told.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(answer[1]);
    const std::string told = quor_test::ReadUntilClosed(answer[0]);
    ::close(answer[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(told, "refused: the staging folder cannot be held without /proc: another user may "
                    "rename names in " +
                        shared.string() + " (all may write into it)");
    std::stringstream kept;
    kept << std::ifstream(victim / "keep").rdbuf();
    EXPECT_EQ(kept.str(), "root's own file");
    std::vector<std::string> inShared;
    for (const auto& entry : fs::directory_iterator(shared))
        inShared.push_back(entry.path().filename().string());
    EXPECT_EQ(inShared, std::vector<std::string>{"out"});
    EXPECT_TRUE(fs::is_empty(out));
}

// Once the output's folder is removed while the run is under way, the removal is what is told,
// the folder named as given.
TEST(OutputStaging, ARemovedFolderIsToldAsRemoved) {
    quor_test::ScratchDir scratch;
    const fs::path out = scratch.path() / "out";
    fs::create_directory(out);
    OutputStaging staging(out, "out.TLX");
    ASSERT_TRUE(staging.Made()) << staging.Error();
    EXPECT_EQ(staging.WhyGone(), "");
    fs::remove_all(out);
    EXPECT_EQ(staging.WhyGone(),
              "The folder " + out.string() + " was removed while the run was under way");
}

// Until it takes its place the output is its writer's alone: the folder is open to nobody else,
// and the files moved into their places get the older files' modes, or a new file's.
TEST(OutputStaging, TheOutputIsTheWritersAloneUntilItIsPlaced) {
    quor_test::ScratchDir scratch;
    std::ofstream(scratch.file("out.TLX")) << "older header";
    fs::permissions(scratch.file("out.TLX"), fs::perms(0640));
    const mode_t previousMask = ::umask(022);
    {
        OutputStaging staging(scratch.path(), "out.TLX");
        ASSERT_TRUE(staging.Made()) << staging.Error();
        EXPECT_EQ(fs::status(staging.Folder()).permissions(), fs::perms(0700));
        std::ofstream(staging.Folder() / "out.TLX") << "new header";
        std::ofstream(staging.Folder() / "out.TLX_1") << "new scheme";
        ASSERT_TRUE(staging.Place("out.TLX")) << staging.Error();
    }
    ::umask(previousMask);
    EXPECT_EQ(fs::status(scratch.file("out.TLX")).permissions(), fs::perms(0640));
    EXPECT_EQ(fs::status(scratch.file("out.TLX_1")).permissions(), fs::perms(0644));
    std::ifstream header(scratch.file("out.TLX"));
    std::string text;
    std::getline(header, text);
    EXPECT_EQ(text, "new header");
}

// The run's outputs, staged in a folder of their own and renamed into place, keep an older
// output's rights exactly: one without an ACL of its own, in a folder whose default ACL names a
// user, takes none from the folder, and a new output gets what the folder gives a new file.
TEST(OutputStaging, APlacedOutputKeepsTheOlderOutputsRightsWhateverItsFolderGives) {
    quor_test::ScratchDir scratch;
    const auto run = [](const std::string& command) {
        return quor_test::runCommand(command + " 2>&1");
    };
    const std::string folder = quor_test::ShellQuoted(scratch.path().string());
    if (run("setfacl -d -m u:65534:rw " + folder).status != 0)
        GTEST_SKIP() << "the test folder's file system keeps no ACLs";
    const auto rights = [&](const std::string& name) {
        return run("getfacl --omit-header --absolute-names " +
                   quor_test::ShellQuoted(scratch.file(name)))
            .output;
    };
    std::ofstream(scratch.file("out.TLX")) << "older header";
    ASSERT_EQ(run("setfacl -b " + quor_test::ShellQuoted(scratch.file("out.TLX"))).status, 0);
    fs::permissions(scratch.file("out.TLX"), fs::perms(0640));
    ASSERT_EQ(run("touch " + quor_test::ShellQuoted(scratch.file("touched"))).status, 0);
    const std::string older = rights("out.TLX");
    ASSERT_EQ(older.find("65534"), std::string::npos) << older;
    {
        OutputStaging staging(scratch.path(), "out.TLX");
        ASSERT_TRUE(staging.Made()) << staging.Error();
        std::ofstream(staging.Folder() / "out.TLX") << "new header";
        std::ofstream(staging.Folder() / "out.TLX_1") << "new scheme";
        ASSERT_TRUE(staging.Place("out.TLX")) << staging.Error();
    }
    EXPECT_EQ(rights("out.TLX"), older);
    EXPECT_EQ(fs::status(scratch.file("out.TLX")).permissions(), fs::perms(0640));
    EXPECT_EQ(rights("out.TLX_1"), rights("touched"));
}

// The room left on the file system of `path` to a user who is not root, once all is on disk.
uintmax_t RoomOn(const fs::path& path) {
    ::sync();
    struct statvfs room {};
    return ::statvfs(path.c_str(), &room) == 0 ? room.f_bavail * room.f_frsize : 0;
}

// An older output whose files are each written in place (each has a second hard link), on a disk
// that has room for two of the new files but not the third: the output is placed whole or not at
// all. Room for every file is taken before any older file changes, so the header's refusal leaves
// every older file as it was, with its links, and gives back the room the others took; with room
// again every file takes the new output.
TEST(OutputStaging, AnOutputWrittenInPlaceIsPlacedWholeOrNotAtAll) {
    quor_test::SmallFileSystem small(2 << 20);
    if (!small.Mounted())
        GTEST_SKIP() << "a small file system cannot be mounted here";
    const std::vector<std::string> names = {"out.1.1", "out.1.MXM", "out.TLX"};
    const auto older = [](size_t k) { return std::string(20000, static_cast<char>('a' + k)); };
    const auto newer = [](size_t k) { return std::string(300000, static_cast<char>('A' + k)); };
    for (size_t k = 0; k < names.size(); ++k) {
        std::ofstream(small.file(names[k]), std::ios::binary) << older(k);
        fs::create_hard_link(small.file(names[k]), small.file("kept." + names[k]));
    }
    const auto holds = [&](const auto& contents) {
        for (size_t k = 0; k < names.size(); ++k) {
            std::stringstream text;
            text << std::ifstream(small.file(names[k]), std::ios::binary).rdbuf();
            if (text.str() != contents(k) ||
                !fs::equivalent(small.file(names[k]), small.file("kept." + names[k])))
                return false;
        }
        return true;
    };
    const auto stage = [&](const OutputStaging& staging) {
        for (size_t k = 0; k < names.size(); ++k)
            std::ofstream(staging.Folder() / names[k], std::ios::binary) << newer(k);
    };
    {
        OutputStaging staging(small.path(), "out.TLX");
        ASSERT_TRUE(staging.Made()) << staging.Error();
        stage(staging);
        // Room for two files' reservations (about 292 KB each, their new blocks and a margin),
        // not for three.
        std::ofstream(small.file("spare"), std::ios::binary) << std::string(650000, 's');
        small.Fill();
        fs::remove(small.file("spare"));
        const uintmax_t room = RoomOn(small.path());

        EXPECT_FALSE(staging.Place("out.TLX"));
        EXPECT_EQ(staging.Error(), "No space left on device");
        EXPECT_TRUE(holds(older)) << "an older file changed";
        EXPECT_EQ(RoomOn(small.path()), room) << "the room taken was not given back";
    }
    small.MakeWritable();
    {
        OutputStaging staging(small.path(), "out.TLX");
        ASSERT_TRUE(staging.Made()) << staging.Error();
        stage(staging);
        EXPECT_TRUE(staging.Place("out.TLX")) << staging.Error();
    }
    EXPECT_TRUE(holds(newer)) << "the new output is not whole in place";
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(small.path()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"kept.out.1.1", "kept.out.1.MXM", "kept.out.TLX",
                                              "out.1.1", "out.1.MXM", "out.TLX"}));
}

} // namespace
