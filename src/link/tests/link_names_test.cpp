// The link's names in /dev/shm, where every user may make a name: the front end makes its block
// and its event new, never taking over what another user made first under their names, and ends
// with the exit code of what it could not make (never by a signal); the server opens only what
// its own user made for the link; a front end without QUOR_LINK_SUFFIX gives its link names of
// its run's own, which the server it starts is told, and a second such front end of the same user
// ends as a second one under one given suffix does.
#include "link_test_fixture.h"

#include "link/link_event.h"
#include "link/shm_link.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <regex>
#include <semaphore.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using LinkNames = LinkTest;
using LinkNamesDeathTest = LinkTest;

// The user who runs the programs, and another user of the machine.
constexpr uid_t kOwner = 65534;
constexpr uid_t kOther = 65533;

std::string EventFile() {
    return "/dev/shm/sem." + LinkEventName().substr(1);
}

std::string BlockFile() {
    return "/dev/shm" + LinkBlockName();
}

// What the other user makes first under the link's names, open to every user (mode 0666).
enum class Planted { EmptyEventFile, WorkingEvent, Block };

// The death test's child goes on as the owner.
void BecomeOwner() {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kOwner, kOwner, kOwner) != 0 ||
        ::setresuid(kOwner, kOwner, kOwner) != 0)
        std::_Exit(99);
}

class OtherUsersObjects {
public:
    // Makes the object as the other user; false when it could not be made.
    bool Plant(Planted what) {
        const quor_test::UnprivilegedUser other(kOther, kOther);
        what_ = what;
        const std::string block = LinkBlockName();
        const std::string event = LinkEventName();
        const std::string eventFile = EventFile();
        const auto made = other.Run([&]() -> std::string {
            ::umask(0);
            if (what == Planted::EmptyEventFile) {
                const int fd = ::open(eventFile.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
                return fd >= 0 && ::close(fd) == 0 ? "made" : "";
            }
            if (what == Planted::WorkingEvent) {
                sem_t* planted = ::sem_open(event.c_str(), O_CREAT | O_EXCL, 0666, 0);
                return planted != SEM_FAILED && ::sem_post(planted) == 0 ? "made" : "";
            }
            const int fd = ::shm_open(block.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
            return fd >= 0 && ::ftruncate(fd, kShmBlockSize) == 0 ? "made" : "";
        });
        path_ = what == Planted::Block ? BlockFile() : eventFile;
        if (made != "made")
            return false;
        ::stat(path_.c_str(), &made_);
        return true;
    }

    // Whether the object is as the other user made it: the same file, the other user's, its
    // mode and size; a semaphore still holds its one signal.
    bool Intact() const {
        struct stat now {};
        if (::stat(path_.c_str(), &now) != 0 || now.st_ino != made_.st_ino ||
            now.st_uid != kOther || now.st_mode != made_.st_mode || now.st_size != made_.st_size)
            return false;
        if (what_ != Planted::WorkingEvent)
            return true;
        sem_t* planted = ::sem_open(LinkEventName().c_str(), 0);
        int value = -1;
        const bool signalled = planted != SEM_FAILED && ::sem_getvalue(planted, &value) == 0;
        if (planted != SEM_FAILED)
            ::sem_close(planted);
        return signalled && value == 1;
    }

    ~OtherUsersObjects() {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }

private:
    Planted what_ = Planted::Block;
    std::string path_;
    struct stat made_ {};
};

// Another user made the link event's name first: the front end ends with 13 and says why, its
// block goes with it, and the other user's object stays as it was, neither used nor removed.
TEST_F(LinkNamesDeathTest, AFrontEndWhoseEventNameAnotherUserTookEndsWith13) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "objects of two other users can only be made as root";
    ShmCommSetPopupHandler(PopupToStderr);
    for (const Planted planted : {Planted::EmptyEventFile, Planted::WorkingEvent}) {
        SCOPED_TRACE(planted == Planted::EmptyEventFile ? "an empty file" : "a working semaphore");
        OtherUsersObjects other;
        ASSERT_TRUE(other.Plant(planted));
        for (const bool asRoot : {false, true}) {
            SCOPED_TRACE(asRoot ? "a front end run by root" : "a front end run by its user");
            EXPECT_EXIT(
                {
                    if (!asRoot)
                        BecomeOwner();
                    ShmComm_c front;
                    front.Open(1);
                    LinkEvent_c event;
                    CreateCommEvent(event);
                    event.Set();
                    event.Wait(0);
                    std::exit(0);
                },
                ::testing::ExitedWithCode(kLinkEventFailureExitCode),
                "Unable to create the link event /quorCommEventSem.*: File exists\\.\n Another "
                "user's or program's object has its name\\.\n Program exitting");
            EXPECT_FALSE(BlockExists()) << "the front end's block was left";
            EXPECT_TRUE(other.Intact());
        }
    }
    ShmCommSetPopupHandler(nullptr);
}

// A server is never handed another user's block or event: it ends with the exit code of what it
// could not open, and uses nothing of the other user's.
TEST_F(LinkNamesDeathTest, AServerOpensNoOtherUsersBlockOrEvent) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "objects of two other users can only be made as root";
    ShmCommSetPopupHandler(PopupToStderr);
    const struct Case {
        const char* what;
        Planted planted;
        int exitCode;
        const char* told;
    } cases[] = {
        {"another user's block", Planted::Block, kShmLinkFailureExitCode,
         "Unable to map communications buffer"},
        {"another user's empty file at the event", Planted::EmptyEventFile,
         kLinkEventFailureExitCode, ""},
        {"another user's working semaphore", Planted::WorkingEvent, kLinkEventFailureExitCode, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OtherUsersObjects other;
        ASSERT_TRUE(other.Plant(c.planted));
        for (const bool asRoot : {false, true}) {
            SCOPED_TRACE(asRoot ? "a server run by root" : "a server run by its user");
            EXPECT_EXIT(
                {
                    if (!asRoot)
                        BecomeOwner();
                    ShmComm_c server;
                    server.Open(2);
                    CommEvent_c events;
                    events.Link().Set();
                    events.Wait();
                    std::exit(0);
                },
                ::testing::ExitedWithCode(c.exitCode), c.told);
            EXPECT_TRUE(other.Intact());
        }
    }
    ShmCommSetPopupHandler(nullptr);
}

// Without QUOR_LINK_SUFFIX each front end's run gives its link names of its own, the user's id
// and digits nobody foresees, and hands them to its server; a suffix that is set is kept.
TEST_F(LinkNames, WithoutASuffixEachRunHasNamesOfItsOwnAndTellsItsServer) {
    // Each run in a process of its own, as front ends are: its names and its server's setting.
    const auto run = [] {
        int channel[2];
        if (::pipe(channel) != 0)
            return std::string();
        const pid_t child = ::fork();
        if (child == 0) {
            ::unsetenv("QUOR_LINK_SUFFIX");
            ChooseLinkSuffix();
            std::string told = LinkBlockName() + " " + LinkEventName();
            for (const std::string& text : LinkServerEnvironment())
                if (text.starts_with("QUOR_LINK_SUFFIX"))
                    told += " " + text;
            const bool sent =
                ::write(channel[1], told.data(), told.size()) == static_cast<ssize_t>(told.size());
            ::_exit(sent ? 0 : 1);
        }
        ::close(channel[1]);
        const std::string told = quor_test::ReadUntilClosed(channel[0]);
        ::close(channel[0]);
        ::waitpid(child, nullptr, 0);
        return told;
    };
    const std::string first = run();
    const std::string second = run();
    const std::regex names("/MMFSharedData(_" + std::to_string(::geteuid()) +
                           "_[0-9a-f]{16}) /quorCommEventSem\\1 QUOR_LINK_SUFFIX=\\1");
    EXPECT_TRUE(std::regex_match(first, names)) << first;
    EXPECT_TRUE(std::regex_match(second, names)) << second;
    EXPECT_NE(first.substr(0, first.find(' ')), second.substr(0, second.find(' ')));

    // The suffix given is the names', whatever this process chose before, and the server's.
    ChooseLinkSuffix();
    EXPECT_EQ(LinkBlockName(), "/MMFSharedData" + suffix_);
    EXPECT_EQ(LinkEventName(), "/quorCommEventSem" + suffix_);
    std::vector<std::string> settings;
    for (const std::string& text : LinkServerEnvironment())
        if (text.starts_with("QUOR_LINK_SUFFIX"))
            settings.push_back(text);
    EXPECT_EQ(settings, std::vector<std::string>{"QUOR_LINK_SUFFIX=" + suffix_});
}

// A front end without QUOR_LINK_SUFFIX, in a child process as front ends are: it tells its
// block's name, then opens the link; once it is open it says so and holds the link until `hold`
// is closed (without `hold` it ends at once, closing the link). Its standard error stream (where
// the link's pop-up texts go) is read from `output`.
struct FrontEndChild {
    pid_t pid = -1;
    int output = -1;
};

FrontEndChild StartFrontEnd(const int hold[2]) {
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(output[1], 2);
        if (hold != nullptr)
            ::close(hold[1]);
        ::unsetenv("QUOR_LINK_SUFFIX");
        ShmCommSetPopupHandler(PopupToStderr);
        ChooseLinkSuffix();
        std::fprintf(stderr, "block %s\n", LinkBlockName().c_str());
        {
            ShmComm_c front;
            front.Open(1);
            std::fputs("open\n", stderr);
            char byte = 0;
            while (hold != nullptr && ::read(hold[0], &byte, 1) > 0) {
            }
        }
        ::_exit(0);
    }
    ::close(output[1]);
    return {child, output[0]};
}

// What the front end wrote up to a line `last` (all it wrote, where it ended before).
std::string ReadThrough(int fd, const std::string& last) {
    std::string text;
    char byte = 0;
    while (text.find(last) == std::string::npos && ::read(fd, &byte, 1) == 1)
        text += byte;
    return text;
}

// The name of the block a front end told.
std::string BlockOf(const std::string& told) {
    const size_t start = told.find("block ");
    if (start == std::string::npos)
        return {};
    return told.substr(start + 6, told.find('\n', start) - start - 6);
}

// Without QUOR_LINK_SUFFIX the names tell no two front ends of one user apart: a second one
// finds the first's lock held and ends with 12 and the texts of a block that exists, having made
// nothing; a first one killed outright keeps no later one out.
TEST_F(LinkNames, WithoutASuffixASecondFrontEndOfTheUserEndsWith12) {
    // The user's runtime folder, of the test's own.
    const std::filesystem::path runtime = scratch_.path() / "run";
    std::filesystem::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    const quor_test::ScopedVariable runtimeVariable("XDG_RUNTIME_DIR", runtime.c_str());

    int hold[2];
    ASSERT_EQ(::pipe2(hold, O_CLOEXEC), 0);
    const FrontEndChild first = StartFrontEnd(hold);
    ::close(hold[0]);
    ASSERT_GT(first.pid, 0);
    const std::string firstTold = ReadThrough(first.output, "open\n");
    const std::string firstBlock = BlockOf(firstTold);
    ASSERT_TRUE(firstTold.ends_with("open\n")) << firstTold;
    EXPECT_TRUE(std::filesystem::exists("/dev/shm" + firstBlock));

    const FrontEndChild second = StartFrontEnd(nullptr);
    ASSERT_GT(second.pid, 0);
    const std::string secondTold = quor_test::ReadUntilClosed(second.output);
    ::close(second.output);
    int status = 0;
    ASSERT_EQ(::waitpid(second.pid, &status, 0), second.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kShmLinkFailureExitCode) << status;
    EXPECT_NE(secondTold.find(" Communications buffer already exsists.\n Make sure another copy "
                              "of quor3D or quorWIN is not executing.\n Program exitting"),
              std::string::npos)
        << secondTold;
    EXPECT_EQ(secondTold.find("open\n"), std::string::npos) << secondTold;
    const std::string secondBlock = BlockOf(secondTold);
    ASSERT_FALSE(secondBlock.empty()) << secondTold;
    EXPECT_NE(secondBlock, firstBlock);
    EXPECT_FALSE(std::filesystem::exists("/dev/shm" + secondBlock)) << "the second made its block";
    EXPECT_NE(Log().find("Communications buffer already exsists!"), std::string::npos) << Log();

    // The first, killed outright, leaves its block behind, and nothing that keeps the next out.
    ::kill(first.pid, SIGKILL);
    ASSERT_EQ(::waitpid(first.pid, nullptr, 0), first.pid);
    ::close(first.output);
    ::close(hold[1]);
    const FrontEndChild next = StartFrontEnd(nullptr);
    ASSERT_GT(next.pid, 0);
    const std::string nextTold = quor_test::ReadUntilClosed(next.output);
    ::close(next.output);
    ASSERT_EQ(::waitpid(next.pid, &status, 0), next.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << nextTold;
    EXPECT_TRUE(nextTold.ends_with("open\n")) << nextTold;
    EXPECT_FALSE(std::filesystem::exists("/dev/shm" + BlockOf(nextTold)));
    ::shm_unlink(firstBlock.c_str());
}

// Where no lock can be had (no folder of the user's alone for it: here a home in which another
// user made the lock's folder), the front end is kept out by nothing: it says so in its log and
// goes on.
TEST_F(LinkNames, WithoutAPlaceForTheLockAFrontEndGoesOnAndSaysSo) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a folder of another user's can only be made as root";
    const std::filesystem::path home = scratch_.path() / "home";
    std::filesystem::create_directories(home / ".quor");
    ASSERT_EQ(::chown((home / ".quor").c_str(), kOther, kOther), 0);
    const quor_test::ScopedVariable runtimeVariable("XDG_RUNTIME_DIR", nullptr);
    const quor_test::ScopedVariable homeVariable("HOME", home.c_str());
    const FrontEndChild front = StartFrontEnd(nullptr);
    ASSERT_GT(front.pid, 0);
    const std::string told = quor_test::ReadUntilClosed(front.output);
    ::close(front.output);
    int status = 0;
    ASSERT_EQ(::waitpid(front.pid, &status, 0), front.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << told;
    EXPECT_TRUE(told.ends_with("open\n")) << told;
    EXPECT_NE(Log().find("No lock keeps a second copy of the front end out (" + home.string() +
                         "/.quor: it is another user's): it may run beside this one, on link "
                         "names of its own"),
              std::string::npos)
        << Log();
}

} // namespace
