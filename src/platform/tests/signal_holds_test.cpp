// A signal that comes while the signals are held acts once the holds open when it came have ended,
// however many threads keep taking new ones; a hold inside one the thread has already never waits
// for it; a process that finishes despite the signals lets the holds that wait go on. The names
// the process holds when the signal's cleanup begins are the ones it removes, whatever another
// thread hands over or forgets meanwhile.
#include "file_replacement_fixture.h"
#include "owned_names.h"
#include "system_names.h"

#include "platform/file_replacement.h"
#include "platform/shared_memory.h"
#include "platform/signal_cleanup.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using SignalHolds = SystemNameTest;

// The child's wait status once it ends; nullopt when it still runs a minute on, which only a hang
// explains: it is then killed.
std::optional<int> StatusUnlessHung(pid_t child) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > giveUp) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
}

// Whether the thread `id` of this process waits in the kernel on a futex, as one blocked on a lock,
// a condition or an atomic's wait does: 1 if so, 0 if not, -1 when it cannot be told (the thread
// has ended). Only calls that a signal handler may make.
int ThreadWaitsOnFutex(pid_t id) {
    char path[48] = "/proc/self/task/";
    char digits[16];
    int count = 0;
    for (pid_t rest = id; count == 0 || rest > 0; rest /= 10)
        digits[count++] = static_cast<char>('0' + rest % 10);
    size_t at = std::strlen(path);
    while (count > 0)
        path[at++] = digits[--count];
    std::memcpy(path + at, "/syscall", sizeof "/syscall");
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // The number of the system call the thread is in first, or "running".
    char text[32] = {};
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return -1;
    long number = 0;
    const char* digit = text;
    if (*digit < '0' || *digit > '9')
        return 0;
    for (; *digit >= '0' && *digit <= '9'; ++digit)
        number = number * 10 + (*digit - '0');
    return number == SYS_futex ? 1 : 0;
}

// Threads that keep taking the signals' hold, a few of them saving files that have a second hard
// link (written in place, the copy over the old bytes held): a termination request still ends the
// process, which leaves no save cut in the middle and none of the saves' temporary files.
TEST_F(SignalHolds, ThreadsThatKeepHoldingDoNotKeepATerminationRequestOff) {
    constexpr int kHolders = 8;
    constexpr int kSavers = 2;
    constexpr size_t kSize = 256 * 1024;
    quor_test::ScratchDir folder;
    std::vector<std::string> targets;
    std::vector<std::string> names;
    for (int i = 0; i < kSavers; ++i) {
        const std::string name = "scene" + std::to_string(i) + ".cfg";
        const std::string link = "latest" + std::to_string(i) + ".cfg";
        WriteAll(folder.file(name), std::string(kSize, 'o'));
        fs::create_hard_link(folder.file(name), folder.file(link));
        targets.push_back(folder.file(name));
        names.insert(names.end(), {name, link});
    }
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        std::signal(SIGTERM, SIG_DFL);
        platform::RemoveOwnedNamesOnSignals();
        std::atomic<int> going{0};
        // Each holds a millisecond at a time and lets go for a moment: at almost every instant
        // some thread holds.
        for (int i = 0; i < kHolders; ++i) {
            std::thread([&going] {
                for (bool first = true;; first = false) {
                    {
                        const platform::SignalsHeld held;
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                    if (first)
                        ++going;
                }
            }).detach();
        }
        for (const std::string& target : targets) {
            std::thread([&going, target] {
                for (char fill = 'a';; fill = fill == 'a' ? 'b' : 'a') {
                    if (!platform::ReplaceFileContents(target, std::string(kSize, fill)))
                        ::_exit(3);
                    if (fill == 'a')
                        ++going;
                }
            }).detach();
        }
        // Every thread has gone round once: the signal comes while they keep going.
        while (going.load() < kHolders + kSavers)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (::write(ready[1], "r", 1) != 1)
            ::_exit(4);
        for (;;)
            ::pause(); // ended by the signal
    }
    ::close(ready[1]);
    char going = 0;
    const bool started = ::read(ready[0], &going, 1) == 1;
    ::close(ready[0]);
    if (started)
        ::kill(child, SIGTERM);
    const std::optional<int> status = StatusUnlessHung(child);
    ASSERT_TRUE(started) << "the threads never went round";
    ASSERT_TRUE(status) << "the process still ran a minute after the termination request";
    ASSERT_TRUE(WIFSIGNALED(*status)) << "exit status " << WEXITSTATUS(*status);
    EXPECT_EQ(WTERMSIG(*status), SIGTERM);

    EXPECT_EQ(OtherEntries(folder.path(), names), std::vector<std::string>{});
    EXPECT_EQ(OtherEntries(std::getenv("TMPDIR"), {folder.path().filename()}),
              std::vector<std::string>{});
    for (const std::string& target : targets) {
        const std::string now = ReadAll(target);
        ASSERT_EQ(now.size(), kSize) << target;
        EXPECT_EQ(now.find_first_not_of(now[0]), std::string::npos)
            << target << " holds two contents: a copy was cut";
    }
}

// A thread that holds the signals and takes another hold inside the first (as a save does when it
// hands a file to the cleanup) goes on while a signal waits for it; the signal acts, and removes
// the names made meanwhile, when the outer hold ends.
TEST_F(SignalHolds, AHoldInsideAnotherGoesOnWhileASignalWaits) {
    const std::string blockName = NewName();
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        std::signal(SIGTERM, SIG_DFL);
        platform::RemoveOwnedNamesOnSignals();
        std::promise<void> holding;
        std::promise<void> noted;
        std::thread holder([&] {
            const platform::SignalsHeld outer;
            holding.set_value();
            noted.get_future().wait();
            {
                const platform::SignalsHeld inner;
                // Kept open: only the signal's cleanup removes its name, handed over under a
                // hold of its own.
                static platform::SharedMemory block;
                if (block.Create(blockName, 4096) != 0)
                    ::_exit(3);
            }
            if (::write(report[1], "n", 1) != 1)
                ::_exit(5);
        });
        holding.get_future().wait();
        // Comes to this thread, which does not hold the signals: noted, it waits for the holder.
        ::raise(SIGTERM);
        noted.set_value();
        holder.join();
        ::_exit(4); // not reached: the signal acts once the outer hold ends
    }
    ::close(report[1]);
    const std::optional<int> status = StatusUnlessHung(child);
    const std::string reported = quor_test::ReadUntilClosed(report[0]);
    ::close(report[0]);
    ASSERT_TRUE(status) << "the inner hold waited for the signal that waits for the outer one";
    ASSERT_TRUE(WIFSIGNALED(*status)) << "exit status " << WEXITSTATUS(*status);
    EXPECT_EQ(WTERMSIG(*status), SIGTERM);
    EXPECT_EQ(reported, "n");
    EXPECT_FALSE(BlockExists(blockName));
}

// A process that begins to finish despite the signals while one is noted lets the holds that wait
// for it go on at once, while another thread still holds: the signal no longer ends the process,
// and SignalWhileFinishing tells of it.
TEST_F(SignalHolds, FinishingDespiteANotedSignalLetsWaitingHoldsGoOn) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGTERM, SIG_DFL);
        platform::RemoveOwnedNamesOnSignals();
        std::promise<void> holding;
        std::promise<void> release;
        std::thread holder([&] {
            const platform::SignalsHeld held;
            holding.set_value();
            release.get_future().wait();
        });
        holding.get_future().wait();
        ::raise(SIGTERM); // noted: the holder holds
        std::promise<pid_t> waiterId;
        std::thread waiter([&] {
            waiterId.set_value(::gettid());
            const platform::SignalsHeld held;
        });
        // The waiter waits in its hold for the noted signal to act.
        const pid_t id = waiterId.get_future().get();
        while (ThreadWaitsOnFutex(id) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        platform::FinishDespiteSignals();
        waiter.join();
        release.set_value();
        holder.join();
        // A hold taken from here on goes on as well.
        { const platform::SignalsHeld again; }
        ::_exit(platform::SignalWhileFinishing() == SIGTERM ? 0 : 5);
    }
    const std::optional<int> status = StatusUnlessHung(child);
    ASSERT_TRUE(status) << "a hold still waited for the signal after the process began to finish";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by " << strsignal(WTERMSIG(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0) << "(5: the signal was not told)";
}

// What the remove function of the test below writes to, and waits on.
int removalRecord = -1;        // each name it is called with, one a line
int removalGo[2] = {-1, -1};   // the first name, for the rival thread to act on
int removalDone[2] = {-1, -1}; // the rival thread has acted
pid_t removalRival = 0;        // that thread
bool removalFirst = true;

// Removes nothing; writes each name it is given to removalRecord, slowly: on its first call it
// lets the rival thread act, and waits until it has, or waits in a hold. Only calls that a signal
// handler may make: the signal's cleanup calls it.
int RecordRemovedName(const char* name) {
    if (removalFirst) {
        removalFirst = false;
        if (::write(removalGo[1], name, std::strlen(name) + 1) < 0)
            ::_exit(6);
        pollfd done{removalDone[0], POLLIN, 0};
        while (::poll(&done, 1, 1) == 0 && ThreadWaitsOnFutex(removalRival) == 0) {
        }
    }
    if (::write(removalRecord, name, std::strlen(name)) < 0 || ::write(removalRecord, "\n", 1) < 0)
        ::_exit(6);
    return 0;
}

// While a signal's cleanup removes a name, another thread hands over a new name, or forgets the
// one being removed and then hands over a new one: the cleanup still removes every name the
// process held when the signal came, each whole and once; the only other name it may remove is
// the new one.
TEST(SignalCleanupNames, ANameHandedOverDuringTheCleanupTakesNoOthersPlace) {
    const struct {
        const char* what;
        bool forgets;
    } cases[] = {{"hands over", false}, {"forgets and hands over", true}};
    std::vector<std::string> held;
    for (int i = 0; i < 8; ++i)
        held.push_back("/held/before/the/signal/" + std::string(i + 1, 'x') + std::to_string(i));
    const std::string late = "/late";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int record[2];
        ASSERT_EQ(::pipe(record), 0);
        ASSERT_EQ(::pipe(removalGo), 0);
        ASSERT_EQ(::pipe(removalDone), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(record[0]);
            removalRecord = record[1];
            std::signal(SIGTERM, SIG_DFL);
            platform::RemoveOwnedNamesOnSignals();
            for (const std::string& name : held)
                platform::RemoveAtExit(RecordRemovedName, name);
            std::promise<pid_t> started;
            std::thread rival([&] {
                started.set_value(::gettid());
                char first[256] = {};
                size_t got = 0;
                while (got == 0 || first[got - 1] != '\0') {
                    const ssize_t part = ::read(removalGo[0], first + got, sizeof first - 1 - got);
                    if (part <= 0)
                        ::_exit(3);
                    got += static_cast<size_t>(part);
                }
                if (c.forgets)
                    platform::ForgetName(RecordRemovedName, first);
                platform::RemoveAtExit(RecordRemovedName, late);
                if (::write(removalDone[1], "d", 1) != 1)
                    ::_exit(3);
                for (;;)
                    ::pause();
            });
            removalRival = started.get_future().get();
            ::raise(SIGTERM); // to this thread: no hold is open, the cleanup runs here
            ::_exit(4);
        }
        for (const int fd : {record[1], removalGo[0], removalGo[1], removalDone[0], removalDone[1]})
            ::close(fd);
        const std::optional<int> status = StatusUnlessHung(child);
        std::istringstream lines(quor_test::ReadUntilClosed(record[0]));
        ::close(record[0]);
        ASSERT_TRUE(status) << "the cleanup never ended";
        ASSERT_TRUE(WIFSIGNALED(*status)) << "exit status " << WEXITSTATUS(*status);
        EXPECT_EQ(WTERMSIG(*status), SIGTERM);
        std::vector<std::string> removed;
        for (std::string line; std::getline(lines, line);)
            removed.push_back(line);
        for (const std::string& name : held)
            EXPECT_EQ(std::count(removed.begin(), removed.end(), name), 1) << name;
        for (const std::string& name : removed)
            EXPECT_TRUE(name == late || std::find(held.begin(), held.end(), name) != held.end())
                << "removed " << name << ", which the process never held";
    }
}

} // namespace
