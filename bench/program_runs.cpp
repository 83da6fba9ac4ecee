#include "program_runs.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

namespace {

// The process groups of the programs running now, one slot each, read by a signal handler.
constexpr int kSlots = 32;
std::atomic<pid_t> runningGroups[kSlots];
static_assert(std::atomic<pid_t>::is_always_lock_free);

int Remember(pid_t group) {
    for (int slot = 0; slot < kSlots; ++slot) {
        pid_t none = 0;
        if (runningGroups[slot].compare_exchange_strong(none, group))
            return slot;
    }
    return -1;
}

// Programs being started now, not remembered yet.
std::atomic<int> startsUnderWay{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The handler that was there before ours: the signals' own cleanup, which ends the process.
struct sigaction previousActions[NSIG];

// Ends every running program's group and waits for the programs, so that none outlives the
// benchmark or writes into its folder as that is removed; then hands the signal on.
void StopPrograms(int signalNumber) {
    const int savedErrno = errno;
    // A program being started is remembered first. Its starting thread holds the ending signals
    // back meanwhile, so this runs on another thread, which waits for it.
    while (startsUnderWay.load() > 0)
        sched_yield();
    for (std::atomic<pid_t>& slot : runningGroups) {
        const pid_t group = slot.exchange(0);
        if (group <= 0)
            continue;
        kill(-group, SIGKILL);
        waitpid(group, nullptr, 0);
    }
    errno = savedErrno;
    const struct sigaction& previous = previousActions[signalNumber];
    if (previous.sa_handler == SIG_DFL) {
        signal(signalNumber, SIG_DFL);
        raise(signalNumber);
    } else if (previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signalNumber);
    }
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Puts StopPrograms before the handler of each ending signal, unless it is there already: the
// signals' own cleanup may have been set up again since (a link to the server sets it up).
void StopProgramsOnSignals() {
    for (int signalNumber : kEndingSignals) {
        struct sigaction current {};
        sigaction(signalNumber, nullptr, &current);
        if (current.sa_handler == SIG_IGN || current.sa_handler == StopPrograms)
            continue;
        previousActions[signalNumber] = current;
        struct sigaction action {};
        action.sa_handler = StopPrograms;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(signalNumber, &action, nullptr);
    }
}

} // namespace

ProgramEnd RunProgram(const std::vector<std::string>& words, const ProgramStart& start) {
    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!start.folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, start.folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, start.output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!start.keepErrors)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    StopProgramsOnSignals();
    // From before the program starts until it is remembered, an ending signal waits on this
    // thread and StopPrograms on another thread waits for it, so that StopPrograms finds every
    // program that runs; the program itself starts with the signals this thread had.
    sigset_t ending;
    sigemptyset(&ending);
    for (int signalNumber : kEndingSignals)
        sigaddset(&ending, signalNumber);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    ++startsUnderWay;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &before);

    // The child takes the cores asked for from this process, which has them back after.
    cpu_set_t own;
    if (start.cores) {
        CPU_ZERO(&own);
        sched_getaffinity(0, sizeof own, &own);
        sched_setaffinity(0, sizeof *start.cores, start.cores);
    }
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    if (start.cores)
        sched_setaffinity(0, sizeof own, &own);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ProgramEnd end;
    const int slot = spawned == 0 ? Remember(pid) : -1;
    --startsUnderWay;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (spawned != 0)
        return end;

    int status = 0;
    rusage usage{};
    const pid_t waited = wait4(pid, &status, 0, &usage);
    if (slot >= 0) {
        pid_t mine = pid;
        runningGroups[slot].compare_exchange_strong(mine, 0);
    }
    if (waited != pid)
        return end;
    end.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    end.peakKilobytes = usage.ru_maxrss;
    return end;
}

double ProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

} // namespace bench
