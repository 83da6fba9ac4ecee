// A program a benchmark starts ends with the benchmark when a signal from outside ends it, also
// one that was being started as the signal came: the benchmark ends it and waits for it before it
// ends itself.

#include "program_runs.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The children of a process's main thread.
std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::ifstream listed("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
    std::vector<pid_t> children;
    for (pid_t child = 0; listed >> child;)
        children.push_back(child);
    return children;
}

// Whether the signal waits for a thread of the process to take it.
bool SignalWaits(pid_t pid, int signalNumber) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("ShdPnd:"))
            return (std::stoull(line.substr(7), nullptr, 16) >> (signalNumber - 1) & 1) != 0;
    return false;
}

TEST(ProgramRuns, AProgramStartedAsASignalEndsTheBenchmarkEndsWithIt) {
    const struct {
        const char* name;
        // Another thread, which takes the signal while the program is being started; else the
        // starting thread takes it once the program runs.
        bool otherThread;
    } cases[] = {{"one thread", false}, {"another thread", true}};
    // Programs left without their parent come to this process, which can then tell one that
    // outlived the benchmark, and end it.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quor_test::ScratchDir dir;
        // The program opens its output before it runs: a pipe with no reader holds it there.
        const std::string output = dir.file("output");
        ASSERT_EQ(mkfifo(output.c_str(), 0600), 0);
        const pid_t benchmark = fork();
        if (benchmark == 0) {
            if (c.otherThread)
                std::thread([] {
                    for (;;)
                        pause();
                }).detach();
            bench::ProgramStart start;
            start.output = output;
            bench::RunProgram({"sleep", "60"}, start);
            // The benchmark goes on with its work until the signal ends it; the wait's limit only.
            std::this_thread::sleep_for(std::chrono::seconds(20));
            _exit(0);
        }
        ASSERT_GT(benchmark, 0);
        std::vector<pid_t> programs;
        EXPECT_TRUE(quor_test::WaitUntil([&] {
            programs = ChildrenOf(benchmark);
            return !programs.empty();
        })) << "the program was not started";
        kill(benchmark, SIGTERM);
        if (c.otherThread) {
            EXPECT_TRUE(quor_test::WaitUntil([&] { return !SignalWaits(benchmark, SIGTERM); }));
        }
        // The program goes on to run.
        const int reader = open(output.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        int status = 0;
        const bool ended =
            quor_test::WaitUntil([&] { return waitpid(benchmark, &status, WNOHANG) == benchmark; });
        close(reader);
        if (!ended) {
            kill(benchmark, SIGKILL);
            waitpid(benchmark, &status, 0);
        }
        EXPECT_TRUE(ended) << "the benchmark did not end";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        for (pid_t program : programs) {
            EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(program)))
                << "the program outlived the benchmark";
            if (kill(program, SIGKILL) == 0)
                waitpid(program, nullptr, 0);
        }
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

} // namespace
