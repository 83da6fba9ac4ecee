// A staging folder: made inside the folder its files are saved into, reached only through its
// descriptor, and gone with what it holds however it was renamed, by its end, at exit and on a
// termination request; without /proc it is reached by its path only where nobody else may
// rename names on that path.
#include "platform/signal_cleanup.h"
#include "platform/staging_folder.h"

#include "file_replacement_fixture.h"

#include "testing/shared_devices.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

TEST(StagingFolder, IsReachedThroughItsDescriptorAndGoesWithWhatItHolds) {
    quor_test::ScratchDir scratch;
    fs::path made;
    {
        platform::StagingFolder staging(scratch.path().string(), "out.TLX");
        ASSERT_TRUE(staging.Made()) << staging.Error();
        const std::string& name = staging.Name();
        EXPECT_TRUE(name.starts_with(".out.TLX.") && name.ends_with(".saving")) << name;
        EXPECT_EQ(name.size(), std::string(".out.TLX.123456.saving").size());
        made = scratch.path() / name;
        EXPECT_EQ(Mode(made.string()), 0700u);
        EXPECT_TRUE(staging.Path().starts_with("/proc/self/fd/")) << staging.Path();
        EXPECT_TRUE(fs::equivalent(staging.Path(), made));
        std::ofstream(fs::path(staging.Path()) / "out.1.1") << "written through the descriptor";
        std::ofstream(fs::path(staging.Path()) / "out.TLX") << "the header";
        // Moved aside within its folder, it is still the one written and listed.
        fs::rename(made, scratch.path() / "moved");
        std::vector<std::string> names;
        ASSERT_TRUE(staging.List(names)) << staging.Error();
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"out.1.1", "out.TLX"}));
    }
    EXPECT_TRUE(OtherEntries(scratch.path(), {}).empty()) << "the folder made was left";
}

// Ended by a termination request after its folder was renamed, the process leaves nothing: the
// folder is emptied through its descriptor and removed from where it was renamed to.
TEST(StagingFolder, ASignalRemovesItWhereverItWasMoved) {
    quor_test::ScratchDir scratch;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        platform::RemoveOwnedNamesOnSignals();
        platform::StagingFolder staging(scratch.path().string(), "out.TLX");
        std::ofstream(fs::path(staging.Path()) / "out.1.1") << "half an output";
        const std::string name = staging.Made() ? staging.Name() : "";
        if (::write(ready[1], name.data(), name.size()) != static_cast<ssize_t>(name.size()))
            ::_exit(3);
        ::close(ready[1]);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    const std::string name = quor_test::ReadUntilClosed(ready[0]);
    ::close(ready[0]);
    ASSERT_FALSE(name.empty());
    fs::rename(scratch.path() / name, scratch.path() / "moved");
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_TRUE(OtherEntries(scratch.path(), {}).empty()) << "the folder made was left";
}

// Waits, for at most `seconds`, for the child to end: its wait status, or nullopt (the child is
// then killed) where it did not end in time.
std::optional<int> EndOf(pid_t child, int seconds) {
    for (int tenth = 0; tenth < seconds * 100; ++tenth) {
        int status = 0;
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child)
            return status;
        if (ended < 0)
            return std::nullopt;
        ::usleep(10000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return std::nullopt;
}

// On a user-space file system (bindfs), a file removed while it is open only takes a name of the
// file system's (.fuse_hidden...) until it is closed. A process ended by a termination request
// while it keeps its files open in its staging folder closes them, and so ends at once with the
// folder gone; a file that another process keeps open there still lets it end within seconds, the
// folder left and named on standard error with what it holds.
TEST(StagingFolder, ASignalOnAUserSpaceFileSystemClosesItsFilesAndEnds) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "bindfs is mounted as root";
    for (const bool heldByAnother : {false, true}) {
        SCOPED_TRACE(heldByAnother ? "a file kept open by another process"
                                   : "only the process's own files open");
        quor_test::SmallFileSystem mirror(0, quor_test::FileSystemKind::ExchangesNoNames);
        if (!mirror.Mounted())
            GTEST_SKIP() << "no user-space file system can be mounted here (FUSE)";
        quor_test::ScratchDir scratch;
        const std::string errors = scratch.file("errors");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            const int told = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (told < 0 || ::dup2(told, STDERR_FILENO) < 0)
                ::_exit(3);
            std::signal(SIGTERM, SIG_DFL);
            platform::RemoveOwnedNamesOnSignals();
            platform::StagingFolder staging(mirror.path().string(), "out.TLX");
            if (!staging.Made())
                ::_exit(4);
            // Open as a writer keeps them: the header twice, a scheme file once.
            std::vector<int> open;
            for (const char* name : {"out.TLX", "out.TLX", "out.1.1"}) {
                open.push_back(::open((staging.Path() + "/" + name).c_str(),
                                      O_RDWR | O_CREAT | O_CLOEXEC, 0600));
                if (open.back() < 0 || ::write(open.back(), "part", 4) != 4)
                    ::_exit(5);
            }
            const std::string name = staging.Name();
            if (::write(ready[1], name.data(), name.size()) != static_cast<ssize_t>(name.size()))
                ::_exit(6);
            ::close(ready[1]);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        const std::string name = quor_test::ReadUntilClosed(ready[0]);
        ::close(ready[0]);
        ASSERT_FALSE(name.empty());
        const fs::path made = mirror.path() / name;
        int kept = -1;
        if (heldByAnother) {
            kept = ::open((made / "out.1.1").c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(kept, 0);
        }
        ::kill(child, SIGTERM);
        const std::optional<int> status = EndOf(child, 20);
        ASSERT_TRUE(status.has_value()) << "the process did not end within 20 seconds";
        ASSERT_TRUE(WIFSIGNALED(*status)) << "exit status " << WEXITSTATUS(*status);
        EXPECT_EQ(WTERMSIG(*status), SIGTERM);
        std::stringstream told;
        told << std::ifstream(errors).rdbuf();
        if (!heldByAnother) {
            EXPECT_EQ(told.str(), "");
            EXPECT_EQ(OtherEntries(mirror.path(), {}), std::vector<std::string>{});
            continue;
        }
        // The folder is left with the file the other process holds, under the file system's
        // name, and told; it goes once that file is closed.
        const std::vector<std::string> left = OtherEntries(made, {});
        ASSERT_EQ(left.size(), 1u);
        EXPECT_TRUE(left[0].starts_with(".fuse_hidden")) << left[0];
        EXPECT_EQ(told.str(), "The staging folder " + fs::canonical(made).string() +
                                  " could not be removed: it still holds " + left[0] + "\n");
        ::close(kept);
        // The file system removes the hidden name a moment after the file is closed.
        for (int tenth = 0; tenth < 1000 && !fs::is_empty(made); ++tenth)
            ::usleep(10000);
        std::error_code error;
        EXPECT_TRUE(fs::remove(made, error)) << "the hidden file stayed: " << error.message();
    }
}

// Without /proc (a chroot, a small container), the folder is reached by its path: it is made only
// where no other user may rename names in a folder on that path, from the root down (the folder
// it is made in too), as such a user could make the path lead elsewhere. The refusal names the
// folder and why, and nothing is made.
TEST(StagingFolder, WithoutProcItIsMadeOnlyWhereNobodyElseMayRenameOnItsPath) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "/proc is hidden in a mount namespace of root's";
    const struct {
        const char* name;
        // The folder above the one the staging folder is made in, and that one.
        uid_t aboveOwner;
        gid_t aboveGroup;
        mode_t aboveMode;
        mode_t mode;
        // Empty where it is made; else the folder named ("above" or "out") and why.
        const char* refusedIn;
        const char* why;
    } cases[] = {
        {"in folders of the user's own", 0, 0, 0755, 0755, "", ""},
        {"below a sticky folder all may write into", 0, 0, 01777, 0755, "", ""},
        {"in a folder all may write into", 0, 0, 0755, 0777, "out", "all may write into it"},
        {"below a folder all may write into", 0, 0, 0777, 0755, "above", "all may write into it"},
        {"below a folder a group may write into", 0, 65530, 0770, 0755, "above",
         "its group may write into it"},
        {"below another user's folder", 65534, 65534, 0755, 0755, "above", "it is another user's"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quor_test::ScratchDir scratch;
        const fs::path above = scratch.path() / "above";
        const fs::path out = above / "out";
        fs::create_directories(out);
        ASSERT_EQ(::chown(above.c_str(), c.aboveOwner, c.aboveGroup), 0);
        ASSERT_EQ(::chmod(above.c_str(), c.aboveMode), 0);
        ASSERT_EQ(::chmod(out.c_str(), c.mode), 0);
        const std::string outcome = SavedInChild([&] {
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", "/proc", "tmpfs", 0, "size=4k") != 0)
                return std::string("/proc could not be hidden");
            platform::StagingFolder staging(out.string(), "out.TLX");
            return staging.Made() ? "made at " + staging.Path() : "refused: " + staging.Error();
        });
        if (std::string(c.refusedIn).empty()) {
            EXPECT_TRUE(outcome.starts_with("made at " + out.string() + "/.out.TLX.")) << outcome;
        } else {
            EXPECT_EQ(outcome, "refused: the staging folder cannot be held without /proc: another "
                               "user may rename names in " +
                                   (std::string(c.refusedIn) == "out" ? out : above).string() +
                                   " (" + c.why + ")");
        }
        EXPECT_TRUE(OtherEntries(out, {}).empty());
    }
}

} // namespace

namespace {

// Makes the folder `name` in `outer` with `mode`, holding a file where `holding`.
void MakeNamedFolder(const fs::path& outer, const std::string& name, mode_t mode, bool holding) {
    const fs::path folder = outer / name;
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << name;
    if (holding)
        WriteAll((folder / "out.1.1").string(), "a partial data file");
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
}

} // namespace

// A run killed by SIGKILL (or a machine that lost power) leaves its staging folder. The next
// staging folder made for the same name removes such folders of runs that are gone: those no live
// process holds. A live run's folder stays, and so does every other name: another output's, a name
// of another shape, a save's temporary file, a link, a folder others may enter or another user's,
// and an empty folder changed within the last minute (a live run's not yet held), unless it held a
// file before (a run killed as its output took its place emptied it).
TEST(StagingFolder, FoldersOfRunsThatAreGoneGoWithTheNextOfTheSameName) {
    quor_test::ScratchDir scratch;
    const fs::path outer = scratch.path();
    const fs::path elsewhere = outer / "elsewhere";
    fs::create_directory(elsewhere);
    WriteAll((elsewhere / "kept").string(), "another folder's file");
    enum Kind { Folder, Emptied, File, Link };
    const struct {
        const char* name;
        // How it is made: a folder (with its mode, holding a file or not, its change time set back
        // by two minutes or not), one emptied of the file it held, a file, or a link to the folder
        // elsewhere.
        Kind kind;
        mode_t mode;
        bool holding;
        bool old;
        bool goes;
    } cases[] = {
        {".out.TLX.a1b2c3.saving", Folder, 0700, true, false, true},
        {".out.TLX.00ff00.saving", Folder, 0700, true, true, true},
        {".out.TLX.0000aa.saving", Folder, 0700, false, true, true},
        {".out.TLX.0000bb.saving", Folder, 0700, false, false, false},
        {".out.TLX.0000cc.saving", Emptied, 0700, true, false, true},
        {".other.TLX.a1b2c3.saving", Folder, 0700, true, false, false},
        {".out.TLX.a1b2c.saving", Folder, 0700, true, false, false},
        {".out.TLX.A1B2C3.saving", Folder, 0700, true, false, false},
        {".out.TLX.a1b2c3.saved", Folder, 0700, true, false, false},
        {"out.TLX.a1b2c3.saving", Folder, 0700, true, false, false},
        {".out.TLX.a1b2c4.saving", Folder, 0750, true, false, false},
        {".out.TLX.a1b2c5.saving", File, 0600, false, false, false},
        {".out.TLX.a1b2c6.saving", Link, 0, false, false, false},
    };
    for (const auto& c : cases) {
        const fs::path path = outer / c.name;
        if (c.kind == Folder || c.kind == Emptied)
            MakeNamedFolder(outer, c.name, c.mode, c.holding);
        else if (c.kind == File)
            WriteAll(path.string(), "a save's temporary file");
        else
            fs::create_directory_symlink(elsewhere, path);
        if (c.kind == Emptied) {
            // Emptied a moment after it was made, as a run's output leaves it to take its place.
            fs::remove(path / "out.1.1");
            const struct timespec later[2] = {{::time(nullptr) + 1, 0}, {::time(nullptr) + 1, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
        }
        if (c.old) {
            const struct timespec times[2] = {{::time(nullptr) - 120, 0},
                                              {::time(nullptr) - 120, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        }
    }
    // Another user's folder, where root can give one.
    const bool others = ::geteuid() == 0;
    if (others) {
        MakeNamedFolder(outer, ".out.TLX.a1b2c7.saving", 0700, true);
        ASSERT_EQ(::chown((outer / ".out.TLX.a1b2c7.saving").c_str(), 65534, 65534), 0);
    }

    // A live run of the same output: its folder, held, with what it wrote so far.
    platform::StagingFolder live(outer.string(), "out.TLX");
    ASSERT_TRUE(live.Made()) << live.Error();
    WriteAll(live.Path() + "/out.1.1", "the live run's data file");
    platform::StagingFolder next(outer.string(), "out.TLX");
    ASSERT_TRUE(next.Made()) << next.Error();

    // An emptied folder is told from one just made only where the file system keeps the time a
    // file was made.
    struct statx made {};
    const bool keepsBirth = ::statx(AT_FDCWD, outer.c_str(), 0, STATX_BTIME, &made) == 0 &&
                            (made.stx_mask & STATX_BTIME);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs::exists(fs::symlink_status(outer / c.name)),
                  !(c.kind == Emptied ? keepsBirth : c.goes));
    }
    EXPECT_EQ(ReadAll(live.Path() + "/out.1.1"), "the live run's data file");
    EXPECT_TRUE(fs::exists(outer / live.Name()));
    EXPECT_TRUE(fs::exists(outer / next.Name()));
    EXPECT_EQ(ReadAll((elsewhere / "kept").string()), "another folder's file");
    if (others) {
        EXPECT_TRUE(fs::exists(outer / ".out.TLX.a1b2c7.saving" / "out.1.1"));
    }

    // In a folder where another user may rename names (its group, or all, may write into it
    // without the sticky bit), a private folder of this user's could have been given such a name:
    // nothing is removed there.
    for (const mode_t mode : {mode_t{0770}, mode_t{0777}}) {
        SCOPED_TRACE(mode);
        const fs::path shared = outer / ("shared" + std::to_string(mode));
        fs::create_directory(shared);
        MakeNamedFolder(shared, ".out.TLX.a1b2c3.saving", 0700, true);
        ASSERT_EQ(::chmod(shared.c_str(), mode), 0);
        platform::StagingFolder there(shared.string(), "out.TLX");
        ASSERT_TRUE(there.Made()) << there.Error();
        EXPECT_TRUE(fs::exists(shared / ".out.TLX.a1b2c3.saving" / "out.1.1"));
    }
}

namespace {

// A save of `target` in `outer` under way, as a run's placement makes it: its temporary file made
// beside the target and, where `finished` is not empty, a finished file holding it taken from the
// private folder `work` under that name. Null where a step failed.
std::unique_ptr<platform::FileReplacement> PlacementUnderWay(const fs::path& outer,
                                                             const std::string& target,
                                                             const fs::path& work,
                                                             const std::string& finished) {
    auto save = std::make_unique<platform::FileReplacement>((outer / target).string());
    if (!save->IsOpen())
        return nullptr;
    if (finished.empty())
        return save;
    WriteAll((work / target).string(), finished);
    const int folder = ::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool taken = folder >= 0 && save->TakeFinishedFile(folder, target);
    if (folder >= 0)
        ::close(folder);
    return taken ? std::move(save) : nullptr;
}

std::string NameIn(const std::string& path) {
    return fs::path(path).filename().string();
}

} // namespace

// A run killed (SIGKILL) as its output takes its place leaves the files its placement made beside
// the places: the empty file made for one, the finished file that took the name made for another.
// The next staging folder made for the same output, told which names are the output's, removes
// such files that no live process holds. A live placement's files stay (the empty one, and the
// finished one), and so does every other name: another output's, a name of another shape, a link,
// a FIFO, a file of two names, another user's file; and an empty file changed within the last
// minute while another run of the output is under way, which goes once none is. Where another user
// may rename names in the folder nothing is removed.
TEST(StagingFolder, FilesOfPlacementsThatAreGoneGoWithTheNextRunOfTheSameOutput) {
    quor_test::ScratchDir scratch;
    const fs::path outer = scratch.path() / "out";
    const fs::path work = scratch.path() / "work";
    fs::create_directory(outer);
    fs::create_directory(work);
    ASSERT_EQ(::chmod(work.c_str(), 0700), 0);
    WriteAll((outer / "out.1.1").string(), "the older data file");
    WriteAll((outer / "out.TLX").string(), "the older header");
    WriteAll((work / "kept").string(), "a file a link leads to");
    const auto placesOf = [](const std::string& part) {
        return part == "out.TLX" || part.starts_with("out.1.");
    };

    // A run killed as its output takes its place.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t killed = ::fork();
    if (killed == 0) {
        ::close(report[0]);
        const auto data = PlacementUnderWay(outer, "out.1.1", work, "the killed run's data file");
        const auto header = PlacementUnderWay(outer, "out.TLX", work, "");
        const std::string names =
            data && header ? NameIn(data->TemporaryPath()) + "\n" + NameIn(header->TemporaryPath())
                           : "";
        if (::write(report[1], names.data(), names.size()) != static_cast<ssize_t>(names.size()))
            ::_exit(3);
        ::raise(SIGKILL);
        ::_exit(4);
    }
    ::close(report[1]);
    const std::string told = quor_test::ReadUntilClosed(report[0]);
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    const size_t between = told.find('\n');
    ASSERT_NE(between, std::string::npos) << "the killed run made no placement";
    const std::string killedData = told.substr(0, between);
    const std::string killedHeader = told.substr(between + 1);
    ASSERT_EQ(ReadAll((outer / killedData).string()), "the killed run's data file");
    ASSERT_TRUE(fs::is_empty(outer / killedHeader));

    // A live run's placement, under way.
    const auto liveEmpty = PlacementUnderWay(outer, "out.1.MXM", work, "");
    const auto liveFinished = PlacementUnderWay(outer, "out.1.2", work, "the live run's data file");
    ASSERT_TRUE(liveEmpty && liveFinished);

    enum Kind { File, Empty, OldEmpty, Link, Fifo, TwoNames, Others };
    const struct {
        const char* name;
        Kind kind;
        bool goesBesideARun; // while another run of the output is under way
        bool goesAlone;
    } cases[] = {
        {".out.1.1.a1b2c3.saving", File, true, true},
        {".out.TLX.00aa00.saving", OldEmpty, true, true},
        {".out.TLX.a1b2c8.saving", Empty, false, true},
        {".other.TLX.a1b2c3.saving", File, false, false},
        {".out.1.1.A1B2C3.saving", File, false, false},
        {".out.1.1.a1b2c.saving", File, false, false},
        {".out.1.1.a1b2c3.saved", File, false, false},
        {"out.1.1.a1b2c3.saving", File, false, false},
        {".out.1.1.a1b2c4.saving", Link, false, false},
        {".out.1.1.a1b2c5.saving", Fifo, false, false},
        {".out.1.1.a1b2c6.saving", TwoNames, false, false},
        {".out.1.1.a1b2c7.saving", Others, false, false},
    };
    const bool others = ::geteuid() == 0;
    for (const auto& c : cases) {
        const fs::path path = outer / c.name;
        if (c.kind == Link)
            fs::create_symlink(work / "kept", path);
        else if (c.kind == Fifo)
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        else
            WriteAll(path.string(), c.kind == Empty || c.kind == OldEmpty ? "" : "a save's file");
        if (c.kind == TwoNames)
            fs::create_hard_link(path, outer / "another name");
        if (c.kind == Others && others) {
            ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        }
        if (c.kind == OldEmpty) {
            const struct timespec times[2] = {{::time(nullptr) - 120, 0},
                                              {::time(nullptr) - 120, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        }
    }
    const auto left = [&](const std::string& name) {
        return fs::exists(fs::symlink_status(outer / name));
    };
    const auto check = [&](bool alone) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // Where no other user's file can be made, that one is this user's own.
            const bool goes =
                (c.kind == Others && !others) || (alone ? c.goesAlone : c.goesBesideARun);
            EXPECT_EQ(left(c.name), !goes);
        }
        EXPECT_FALSE(left(killedData)) << "the killed run's finished file stayed";
        EXPECT_EQ(left(killedHeader), !alone) << "the killed run's empty file";
        EXPECT_TRUE(left(NameIn(liveEmpty->TemporaryPath()))) << "the live run's empty file went";
        EXPECT_EQ(ReadAll(liveFinished->TemporaryPath()), "the live run's data file");
        EXPECT_EQ(ReadAll((outer / "out.1.1").string()), "the older data file");
        EXPECT_EQ(ReadAll((outer / "out.TLX").string()), "the older header");
        EXPECT_EQ(ReadAll((work / "kept").string()), "a file a link leads to");
    };
    {
        // Beside a live run of the same output, whose files are not all held yet.
        const platform::StagingFolder live(outer.string(), "out.TLX");
        ASSERT_TRUE(live.Made()) << live.Error();
        const platform::StagingFolder next(outer.string(), "out.TLX", placesOf);
        ASSERT_TRUE(next.Made()) << next.Error();
        check(false);
    }
    {
        const platform::StagingFolder alone(outer.string(), "out.TLX", placesOf);
        ASSERT_TRUE(alone.Made()) << alone.Error();
        check(true);
    }

    // In a folder where another user may rename names (its group, or all, may write into it
    // without the sticky bit), a file of this user's could have been given such a name.
    for (const mode_t mode : {mode_t{0770}, mode_t{0777}}) {
        SCOPED_TRACE(mode);
        const fs::path shared = scratch.path() / ("shared" + std::to_string(mode));
        fs::create_directory(shared);
        WriteAll((shared / ".out.1.1.a1b2c3.saving").string(), "a file of this user's");
        ASSERT_EQ(::chmod(shared.c_str(), mode), 0);
        const platform::StagingFolder there(shared.string(), "out.TLX", placesOf);
        ASSERT_TRUE(there.Made()) << there.Error();
        EXPECT_TRUE(fs::exists(shared / ".out.1.1.a1b2c3.saving"));
    }
}

// Where a termination request ends a run, the descriptors of the files it wrote into its staging
// folder are let go of: they must lead to nothing that another process sees. Through /dev/null, a
// thread that still changed the file's mode, owner, length or attributes through one would change
// them for every user of the machine. A process that shares the run's descriptors (made with
// CLONE_FILES, as a thread shares them) outlives it and looks through one once the run has ended.
TEST(StagingFolder, FilesLetGoOfOnASignalLeadToNothingShared) {
    quor_test::ScratchDir scratch;
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t run = ::fork();
    ASSERT_GE(run, 0);
    if (run == 0) {
        ::close(report[0]);
        std::signal(SIGTERM, SIG_DFL);
        platform::RemoveOwnedNamesOnSignals();
        platform::StagingFolder staging(scratch.path().string(), "out.TLX");
        const int written =
            ::open((staging.Path() + "/out.1.1").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (!staging.Made() || written < 0 || ::write(written, "part", 4) != 4)
            ::_exit(3);
        const pid_t self = ::getpid();
        const long looker =
            ::syscall(SYS_clone, CLONE_FILES | SIGCHLD, nullptr, nullptr, nullptr, nullptr);
        if (looker < 0)
            ::_exit(4);
        if (looker == 0) {
            // Once the run has ended, what its descriptor leads to: a device is told and left
            // alone; anything else is written, cut, and has its mode, owner and attributes
            // changed as a stray thread would, and what it holds then is told.
            const int ended = static_cast<int>(::syscall(SYS_pidfd_open, self, 0));
            struct pollfd end {
                ended, POLLIN, 0
            };
            if (ended < 0 || ::poll(&end, 1, 20000) != 1)
                ::_exit(5);
            struct stat led {};
            std::string told;
            if (::fstat(written, &led) != 0) {
                told = "closed";
            } else if (S_ISCHR(led.st_mode) || S_ISBLK(led.st_mode)) {
                told = "a device";
            } else {
                const bool wrote = ::write(written, "more", 4) > 0;
                const bool cut = ::ftruncate(written, 1 << 20) == 0;
                [[maybe_unused]] const int moded = ::fchmod(written, 0644);
                [[maybe_unused]] const int owned = ::fchown(written, 65534, 65534);
                [[maybe_unused]] const int named = ::fsetxattr(written, "user.stray", "x", 1, 0);
                if (::fstat(written, &led) != 0)
                    ::_exit(7);
                told = std::string(S_ISREG(led.st_mode) ? "a file" : "another kind") +
                       (wrote ? ", written" : "") + (cut ? ", cut" : "") + ", " +
                       std::to_string(led.st_size) + " bytes";
            }
            [[maybe_unused]] const ssize_t sent = ::write(report[1], told.data(), told.size());
            ::_exit(0);
        }
        // The report's end stays open: the looker shares it.
        ::kill(::getpid(), SIGTERM);
        ::_exit(6);
    }
    ::close(report[1]);
    const std::vector<quor_test::DeviceState> devices = {quor_test::DeviceStateOf("/dev/null"),
                                                         quor_test::DeviceStateOf("/dev/zero")};
    const std::optional<int> status = EndOf(run, 20);
    const std::string told = quor_test::ReadUntilClosed(report[0]);
    ::close(report[0]);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "status " << *status;
    EXPECT_EQ(told, "a file, 0 bytes");
    for (const quor_test::DeviceState& before : devices) {
        const std::string change =
            quor_test::DeviceChange(before, quor_test::DeviceStateOf(before.path));
        if (!change.empty())
            quor_test::RestoreDevice(before);
        EXPECT_EQ(change, "") << before.path;
    }
    EXPECT_TRUE(OtherEntries(scratch.path(), {}).empty()) << "the folder made was left";
}
