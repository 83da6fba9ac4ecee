// /proc is believed only where it is the kernel's process file system. In a mount namespace of its
// own (a chroot or a container whose /proc is an ordinary folder, here a tmpfs that all may write
// into; the host's /proc is never touched), another user makes "self/status" saying that the umask
// is 0000, and "self/fd/N" links that lead to the folder the staging folder is made in, for the
// descriptors a save holds that folder by, and to a folder of that user's, for the staging
// folder's own (holding a link to a private file of root's under the output's name). Neither is
// believed: a new picture gets 0666 less the umask the process has, and the output is written
// into the staging folder, reached by its path, nothing in the other user's folder or through its
// link.
#include "acting_user.h"
#include "file_replacement_fixture.h"

#include "platform/file_replacement.h"
#include "platform/staging_folder.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uid_t kOther = 65534;

// The `count` lowest descriptor numbers free in this process, in order.
std::vector<int> FreeDescriptors(int count) {
    std::vector<int> opened;
    for (int k = 0; k < count; ++k)
        opened.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    for (int fd : opened)
        ::close(fd);
    return opened;
}

// As the other user: a /proc/self of its own in the /proc that all may write into, whose status
// says the umask is 0000 and whose descriptor links lead to `outer` up to `lastOuter`, and to
// `theirs` from there on.
bool MakeFalseProcSelf(int lastOuter, const fs::path& outer, const fs::path& theirs) {
    std::error_code error;
    fs::create_directories("/proc/self/fd", error);
    std::ofstream("/proc/self/status") << "Name:\tderived\nUmask:\t0000\n";
    for (int fd = 0; !error && fd < 256; ++fd)
        fs::create_directory_symlink(fd <= lastOuter ? outer : theirs,
                                     "/proc/self/fd/" + std::to_string(fd), error);
    return !error;
}

// A scratch folder, as root, with a folder for new pictures, the folder an output is staged in
// ("safe/out"), a private folder of root's with a file in it, and a folder of the other user's
// holding a link to that file under the output's name; and the umask the process has.
class ProcFolder : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "/proc or its entries are replaced in a mount namespace of root's";
        fs::create_directory(pictures);
        fs::create_directories(out);
        fs::create_directory(theirs);
        fs::create_directory(victim);
        ASSERT_EQ(::chmod(victim.c_str(), 0700), 0);
        WriteAll((victim / "keep").string(), "root's own file");
        fs::create_symlink(victim / "keep", theirs / "out.TLX");
        ASSERT_EQ(::lchown((theirs / "out.TLX").c_str(), kOther, kOther), 0);
        ASSERT_EQ(::chown(theirs.c_str(), kOther, kOther), 0);
        mask = ::umask(022);
        ::umask(mask);
    }
    // The private file and the other user's folder are as they were, and nothing is left in the
    // folder the output was staged in.
    void ExpectNothingReachedThroughTheirLink() {
        EXPECT_EQ(ReadAll((victim / "keep").string()), "root's own file");
        EXPECT_EQ(OtherEntries(theirs, {}), std::vector<std::string>{"out.TLX"});
        EXPECT_EQ(OtherEntries(out, {}), std::vector<std::string>{});
    }

    quor_test::ScratchDir scratch;
    const fs::path pictures = scratch.path() / "pictures";
    const fs::path out = scratch.path() / "safe" / "out";
    const fs::path theirs = scratch.path() / "theirs";
    const fs::path victim = scratch.path() / "private";
    mode_t mask = 0;
};

TEST_F(ProcFolder, AProcThatIsAnOrdinaryFolderIsNotBelieved) {
    fs::create_directory(scratch.path() / "passage");
    const quor_test::UnprivilegedUser passer(kOther, kOther);
    passer.Give(scratch.path() / "passage");

    const std::string outcome = SavedInChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", "/proc", "tmpfs", 0, "mode=1777,size=1m") != 0)
            return std::string("/proc could not be replaced");
        const ActingUser other(
            kOther, {}, [&](char lastOuter) { return MakeFalseProcSelf(lastOuter, out, theirs); });
        // The staging folder is opened after the descriptors of the folder it is made in (the one
        // resolved, and the staging folder's own copy of it): the third free one.
        const std::vector<int> next = FreeDescriptors(3);
        if (next[1] >= 128 || !other.Ask(static_cast<char>(next[1])))
            return std::string("the other user could not make /proc/self");
        std::string told;
        std::string error;
        told += platform::ReplaceFileContents((pictures / "new.gif").string(), "a picture", &error)
                    ? "saved"
                    : "refused: " + error;
        platform::StagingFolder staging(out.string(), "out.TLX");
        if (!staging.Made())
            return told + "; staging folder refused: " + staging.Error();
        // As the data library writes the header: by the path it is given.
        std::ofstream(fs::path(staging.Path()) / "out.TLX") << "the new header";
        told += "; staging folder made" +
                std::string(staging.Path().starts_with("/proc") ? " through /proc" : "") +
                "; the header " +
                (ReadAll((out / staging.Name() / "out.TLX").string()) == "the new header"
                     ? "is in it"
                     : "is not in it");
        return told;
    });
    EXPECT_EQ(outcome, "saved; staging folder made; the header is in it");
    EXPECT_EQ(Mode((pictures / "new.gif").string()), 0666u & ~mask);
    ExpectNothingReachedThroughTheirLink();
}

// The kernel's /proc with entries of this process's bound over, as in a mount namespace made by
// another: "status" by another process's (whose umask is 0000), then by a file saying that the
// umask is 0000, and "fd" by a tmpfs of links that
// lead to the folder the staging folder is made in, for the descriptors a save holds that folder
// by, and to a folder of another user's, for the staging folder's own (holding a link to a private
// file of root's under the output's name). Neither is believed. Run by the test below, as the
// program started in that namespace, where the kernel's /proc is opened first.
TEST(DISABLED_ProcEntriesBoundOver, AreNotBelieved) {
    const char* folders = std::getenv("QUOR_PROC_ENTRIES_FOLDER");
    ASSERT_NE(folders, nullptr);
    const fs::path scratch = folders;
    const fs::path out = scratch / "safe" / "out";
    const fs::path theirs = scratch / "theirs";
    const std::string own = "/proc/" + std::to_string(::getpid());
    // Another process of root's, whose umask is 0000, while it waits.
    int wait[2];
    int ready[2];
    ASSERT_EQ(::pipe2(wait, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t other = ::fork();
    if (other == 0) {
        ::umask(0);
        char byte = 0;
        ::close(wait[1]);
        ::_exit(::write(ready[1], "r", 1) == 1 && ::read(wait[0], &byte, 1) >= 0 ? 0 : 1);
    }
    ::close(wait[0]);
    ::close(ready[1]);
    char told = 0;
    ASSERT_EQ(::read(ready[0], &told, 1), 1);
    ::close(ready[0]);
    const std::string othersStatus = "/proc/" + std::to_string(other) + "/status";
    ASSERT_NE(ReadAll(othersStatus).find("Umask:\t0000"), std::string::npos);
    ASSERT_EQ(::mount(othersStatus.c_str(), (own + "/status").c_str(), nullptr, MS_BIND, nullptr),
              0);
    EXPECT_TRUE(platform::ReplaceFileContents((scratch / "pictures" / "others.gif").string(),
                                              "a picture"));
    ASSERT_EQ(::umount2((own + "/status").c_str(), MNT_DETACH), 0);
    ::close(wait[1]);
    ::waitpid(other, nullptr, 0);

    WriteAll((scratch / "status").string(),
             "Name:\tderived\nUmask:\t0000\nTgid:\t" + std::to_string(::getpid()) +
                 "\nNSpid:\t" + std::to_string(::getpid()) + "\n");
    ASSERT_EQ(::mount((scratch / "status").c_str(), (own + "/status").c_str(), nullptr, MS_BIND,
                      nullptr),
              0);
    // The staging folder is opened after the descriptors of the folder it is made in (the one
    // resolved, and the staging folder's own copy of it): the third free one.
    const std::vector<int> next = FreeDescriptors(3);
    ASSERT_EQ(::mount("tmpfs", (own + "/fd").c_str(), "tmpfs", 0, "size=1m"), 0);
    for (int fd = 0; fd < 256; ++fd)
        fs::create_directory_symlink(fd <= next[1] ? out : theirs,
                                     own + "/fd/" + std::to_string(fd));

    EXPECT_TRUE(platform::ReplaceFileContents((scratch / "pictures" / "new.gif").string(),
                                              "a picture"));
    platform::StagingFolder staging(out.string(), "out.TLX");
    ASSERT_TRUE(staging.Made()) << staging.Error();
    // As the data library writes the header: by the path it is given.
    std::ofstream(fs::path(staging.Path()) / "out.TLX") << "the new header";
    EXPECT_EQ(ReadAll((out / staging.Name() / "out.TLX").string()), "the new header");
}

TEST_F(ProcFolder, EntriesOfTheKernelsProcBoundOverAreNotBelieved) {
    // This very program, started anew in a mount namespace of its own.
    const fs::path program = fs::read_symlink("/proc/self/exe");
    const quor_test::CommandResult run = quor_test::runCommand(
        "QUOR_PROC_ENTRIES_FOLDER=" + quor_test::ShellQuoted(scratch.path().string()) +
        " unshare -m --propagation private " + quor_test::ShellQuoted(program.string()) +
        " --gtest_also_run_disabled_tests --gtest_filter='DISABLED_ProcEntriesBoundOver.*' 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Mode((pictures / "others.gif").string()), 0666u & ~mask);
    EXPECT_EQ(Mode((pictures / "new.gif").string()), 0666u & ~mask);
    ExpectNothingReachedThroughTheirLink();
}

} // namespace
