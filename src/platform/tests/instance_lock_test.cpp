// The lock that one copy of a program of a user holds for its life: a second copy of the same
// user's finds it held, a killed holder lets go of it, a program the holder starts does not hold
// it, and it lies only in a folder of the user's alone, so that nothing another user makes or
// holds (in /tmp, in a folder of theirs named by the variables) takes it or keeps its user out.
#include "acting_user.h"

#include "platform/child_process.h"
#include "platform/instance_lock.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
// Names of its own: the platform's tests are built together.
namespace instance_lock {

using quor_test::ScopedVariable;

using platform::InstanceLock;
using State = InstanceLock::State;

// The user who runs the program, and another user of the machine.
constexpr uid_t kOwner = 65534;
constexpr uid_t kOther = 65533;

const char* StateName(State state) {
    switch (state) {
    case State::NotTaken:
        return "not taken";
    case State::Held:
        return "held";
    case State::HeldElsewhere:
        return "held elsewhere";
    case State::NoPlace:
        return "no place";
    }
    return "?";
}

std::string HostName() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    std::string host(name);
    std::replace(host.begin(), host.end(), '/', '_');
    return host;
}

std::optional<struct stat> Status(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    return status;
}

// The runtime folder of the test's own, for a test run by root.
class InstanceLockHolders : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(runtime_);
        ::chmod(runtime_.c_str(), 0700);
    }

    quor_test::ScratchDir scratch_;
    const fs::path runtime_ = scratch_.path() / "run";
    const ScopedVariable runtimeVariable_{"XDG_RUNTIME_DIR", runtime_.c_str()};
};

TEST_F(InstanceLockHolders, OneHolderAtATimeAndAKilledHolderLetsGo) {
    const fs::path file = runtime_ / "quor-test.lock";
    {
        InstanceLock first;
        ASSERT_EQ(first.Take("quor-test"), State::Held) << first.Error();
        EXPECT_EQ(first.Path(), file.string());
        EXPECT_EQ(first.Error(), "");
        const std::optional<struct stat> made = Status(file);
        ASSERT_TRUE(made);
        EXPECT_TRUE(S_ISREG(made->st_mode));
        EXPECT_EQ(made->st_mode & 07777, 0600u);
        EXPECT_EQ(made->st_uid, ::geteuid());
        // Taking it again changes nothing.
        EXPECT_EQ(first.Take("quor-test"), State::Held);

        InstanceLock second;
        EXPECT_EQ(second.Take("quor-test"), State::HeldElsewhere);
        EXPECT_EQ(second.Current(), State::HeldElsewhere);
        // A lock of another name is another lock.
        InstanceLock other;
        EXPECT_EQ(other.Take("quor-other"), State::Held);
    }
    // The holder has gone: the file stays, and the lock is free.
    EXPECT_TRUE(fs::exists(file));

    // A holder killed outright.
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        InstanceLock held;
        const char told = held.Take("quor-test") == State::Held ? 'y' : 'n';
        if (::write(ready[1], &told, 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char told = 0;
    ASSERT_EQ(::read(ready[0], &told, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(told, 'y');
    InstanceLock next;
    EXPECT_EQ(next.Take("quor-test"), State::HeldElsewhere);
    ::kill(holder, SIGKILL);
    ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
    EXPECT_EQ(next.Take("quor-test"), State::Held) << next.Error();
}

TEST_F(InstanceLockHolders, AProgramTheHolderStartsDoesNotHoldIt) {
    int program = 0;
    {
        InstanceLock holder;
        ASSERT_EQ(holder.Take("quor-test"), State::Held);
        ASSERT_EQ(platform::StartProgram("/bin/sleep", {"sleep", "60"}, program, false), 0);
    }
    InstanceLock next;
    EXPECT_EQ(next.Take("quor-test"), State::Held) << "the program started holds the lock";
    ::kill(program, SIGKILL);
    EXPECT_TRUE(quor_test::WaitUntil([program] {
        return platform::PollChild(program).state != platform::ChildStatus::State::Running;
    }));
}

// Where the lock lies, as the owner (not root) meets the folders the variables name: the runtime
// folder where it is the user's alone, else the folder .quor in the home, made for the user alone.
// A runtime folder another user may write into, or one of another user's (as `su` leaves it), is
// passed over, whatever the other user made and holds in it.
TEST(InstanceLock, LiesInTheRuntimeFolderWhereItIsTheUsersAloneElseInTheHome) {
    const quor_test::UnprivilegedUser owner(kOwner, kOwner);
    if (!owner.Switches())
        GTEST_SKIP() << "folders of two other users can only be made as root";
    const quor_test::ScratchDir scratch;
    const fs::path base = scratch.path();
    for (const char* folder : {"home", "run", "run-group", "run-shared", "run-others"})
        fs::create_directory(base / folder);
    fs::create_directory(base / "run-others" / "inner");
    std::ofstream(base / "a-file") << "a file";
    owner.Give(base);
    ::chmod(base.c_str(), 0755);
    ::chmod((base / "home").c_str(), 0700);
    ::chmod((base / "run").c_str(), 0700);
    ::chmod((base / "run-group").c_str(), 0770);
    // As /tmp is: every user may make names, only in names of their own.
    ::chown((base / "run-shared").c_str(), 0, 0);
    ::chmod((base / "run-shared").c_str(), 01777);
    // Another user's runtime folder, which the owner may pass through.
    ::chown((base / "run-others").c_str(), kOther, kOther);
    ::chmod((base / "run-others").c_str(), 0755);

    // The other user makes the lock's file in the folders it may write into, and holds it.
    const std::vector<fs::path> others = {base / "run-shared" / "quor-test.lock",
                                          base / "run-others" / "quor-test.lock"};
    const ActingUser other(kOther, {}, [&others](char) {
        ::umask(0);
        for (const fs::path& file : others) {
            const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
            if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
                return false;
        }
        return true;
    });
    ASSERT_TRUE(other.Ask('m'));

    const std::string inRuntime = (base / "run" / "quor-test.lock").string();
    const std::string inHome =
        (base / "home" / ".quor" / ("quor-test-" + HostName() + ".lock")).string();
    const struct Case {
        const char* what;
        std::optional<std::string> runtime;
        const std::string& where;
        const char* passedOver; // why the runtime folder was passed over, if it was
        mode_t mask = 022;
    } cases[] = {
        {"the user's own runtime folder", (base / "run").string(), inRuntime, ""},
        // The home's folder is made for the user alone, whatever the umask.
        {"no runtime folder", std::nullopt, inHome, "", 0377},
        {"a relative runtime folder", "run", inHome, ""},
        {"a runtime folder that is missing", (base / "missing").string(), inHome,
         "No such file or directory"},
        {"a runtime folder that is a file", (base / "a-file").string(), inHome, "Not a directory"},
        {"a runtime folder its group may write into", (base / "run-group").string(), inHome,
         "its group may write into it"},
        {"a runtime folder all may write into, with the other user's lock held",
         (base / "run-shared").string(), inHome, "it is another user's"},
        {"the other user's runtime folder, with its lock held", (base / "run-others").string(),
         inHome, "it is another user's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedVariable runtime("XDG_RUNTIME_DIR", c.runtime ? c.runtime->c_str() : nullptr);
        const ScopedVariable home("HOME", (base / "home").c_str());
        const mode_t mask = c.mask;
        const std::optional<std::string> outcome = owner.Run([mask] {
            ::umask(mask);
            InstanceLock lock;
            const State state = lock.Take("quor-test");
            return std::string(StateName(state)) + " " + lock.Path() + " | " + lock.Error();
        });
        ASSERT_TRUE(outcome) << "the test could not run as another user";
        const std::string passedOver =
            *c.passedOver == '\0'
                ? ""
                : "$XDG_RUNTIME_DIR (" + *c.runtime + ") is passed over: " + c.passedOver;
        EXPECT_EQ(*outcome, "held " + c.where + " | " + passedOver);
        const std::optional<struct stat> made = Status(c.where);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->st_uid, kOwner);
        // Made by the first case of each place.
        EXPECT_EQ(made->st_mode, S_IFREG | (c.where == inHome ? 0400 : 0600));
    }
    const std::optional<struct stat> folder = Status(base / "home" / ".quor");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->st_mode, S_IFDIR | 0700);
    EXPECT_EQ(folder->st_uid, kOwner);
    // The other user's files are as it made them.
    for (const fs::path& file : others) {
        const std::optional<struct stat> kept = Status(file);
        ASSERT_TRUE(kept) << file;
        EXPECT_EQ(kept->st_uid, kOther);
        EXPECT_EQ(kept->st_mode, S_IFREG | 0666);
    }
}

// Where no folder of the user's alone, or no lock file of the user's own, can be had, there is
// no lock (the caller goes on without it): whatever stands in the way is left as it was, never
// followed nor waited on. So another user who may write into the home (a group's folder) keeps
// nobody out, and nothing else.
TEST(InstanceLock, NoLockWhereNoFolderOrFileOfTheUsersOwnCanBeHad) {
    const quor_test::UnprivilegedUser owner(kOwner, kOwner);
    if (!owner.Switches())
        GTEST_SKIP() << "folders of two other users can only be made as root";
    const quor_test::ScratchDir scratch;
    const fs::path base = scratch.path();
    owner.Give(base);
    const struct Case {
        const char* what;
        bool runtime; // the obstacle is in the runtime folder, else in the home
        void (*make)(const fs::path& at);
        const char* why;
    } cases[] = {
        {"a symbolic link at the lock file", true,
         [](const fs::path& at) { fs::create_symlink("elsewhere", at / "quor-test.lock"); },
         "quor-test.lock: it is a symbolic link"},
        {"a FIFO at the lock file", true,
         [](const fs::path& at) {
             ::mkfifo((at / "quor-test.lock").c_str(), 0600);
             ::chown((at / "quor-test.lock").c_str(), kOwner, kOwner);
         },
         "quor-test.lock: it is not a regular file"},
        {"a folder at the lock file", true,
         [](const fs::path& at) {
             fs::create_directory(at / "quor-test.lock");
             ::chown((at / "quor-test.lock").c_str(), kOwner, kOwner);
         },
         "quor-test.lock: Is a directory"},
        {"another user's file at the lock file", true,
         [](const fs::path& at) {
             std::ofstream(at / "quor-test.lock") << "";
             ::chown((at / "quor-test.lock").c_str(), kOther, kOther);
         },
         "quor-test.lock: it is another user's"},
        {"the other user's folder at .quor, in a home its group may write into", false,
         [](const fs::path& at) {
             fs::create_directory(at / ".quor");
             ::chown((at / ".quor").c_str(), kOther, kOther);
             ::chmod((at / ".quor").c_str(), 0777);
         },
         ".quor: it is another user's"},
        {"the other user's link at .quor, to a folder of the owner's", false,
         [](const fs::path& at) {
             fs::create_directory(at / "owners");
             ::chown((at / "owners").c_str(), kOwner, kOwner);
             ::chmod((at / "owners").c_str(), 0700);
             fs::create_symlink("owners", at / ".quor");
             ::lchown((at / ".quor").c_str(), kOther, kOther);
         },
         ".quor: it is a symbolic link"},
        {"a .quor folder its group may write into", false,
         [](const fs::path& at) {
             fs::create_directory(at / ".quor");
             ::chown((at / ".quor").c_str(), kOwner, kOwner);
             ::chmod((at / ".quor").c_str(), 0770);
         },
         ".quor: its group may write into it"},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path at = base / std::to_string(++number);
        fs::create_directory(at);
        ::chown(at.c_str(), kOwner, kOwner);
        // A home of a group's, as a shared project folder is (no sticky bit).
        ::chmod(at.c_str(), c.runtime ? 0700 : 02775);
        c.make(at);
        const std::optional<struct stat> before =
            Status(at / (c.runtime ? "quor-test.lock" : ".quor"));
        const ScopedVariable runtime("XDG_RUNTIME_DIR", c.runtime ? at.c_str() : nullptr);
        const ScopedVariable home("HOME", at.c_str());
        const std::optional<std::string> outcome = owner.Run([] {
            InstanceLock lock;
            const State state = lock.Take("quor-test");
            return std::string(StateName(state)) + " | " + lock.Error();
        });
        ASSERT_TRUE(outcome) << "the test could not run as another user";
        EXPECT_TRUE(outcome->starts_with("no place | " + at.string() + "/")) << *outcome;
        EXPECT_TRUE(outcome->ends_with(c.why)) << *outcome;
        const std::optional<struct stat> after =
            Status(at / (c.runtime ? "quor-test.lock" : ".quor"));
        ASSERT_TRUE(before && after);
        EXPECT_EQ(std::make_tuple(after->st_ino, after->st_mode, after->st_uid),
                  std::make_tuple(before->st_ino, before->st_mode, before->st_uid));
        if (!c.runtime) {
            EXPECT_FALSE(fs::exists(at / "owners" / ("quor-test-" + HostName() + ".lock")));
        }
    }
}

} // namespace instance_lock
} // namespace
