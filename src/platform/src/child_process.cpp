#include "platform/child_process.h"

#include "platform/signal_cleanup.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

// The texts as the null-ended array that the system takes.
std::vector<char*> TextArray(const std::vector<std::string>& texts) {
    std::vector<char*> array;
    array.reserve(texts.size() + 1);
    for (const std::string& text : texts)
        array.push_back(const_cast<char*>(text.c_str()));
    array.push_back(nullptr);
    return array;
}

} // namespace

int StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                 int& processId, bool ownSession, const std::vector<std::string>* environment,
                 int errorStream) {
    processId = 0;
    std::vector<char*> argv = TextArray(arguments);
    std::vector<char*> envp = environment ? TextArray(*environment) : std::vector<char*>();

    posix_spawnattr_t attributes;
    if (int error = posix_spawnattr_init(&attributes); error != 0)
        return error;
    // The program starts with every signal at its default and none blocked,
    // whatever this process has set up for itself. Only a hang-up, an
    // interrupt or a quit request that this process ignores stays ignored: this
    // process was started so (under nohup, as a shell's background job), and the
    // terminal sends them to the whole job, the program with it. A termination
    // request is sent to one process, and this one ends its programs with it.
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    for (const int signalNumber : {SIGHUP, SIGINT, SIGQUIT})
        if (SignalIgnored(signalNumber))
            sigdelset(&all, signalNumber);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (ownSession)
        flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attributes, flags);
    posix_spawn_file_actions_t actions;
    const bool redirected = errorStream >= 0;
    if (redirected) {
        if (int error = posix_spawn_file_actions_init(&actions); error != 0) {
            posix_spawnattr_destroy(&attributes);
            return error;
        }
        posix_spawn_file_actions_adddup2(&actions, errorStream, STDERR_FILENO);
    }
    pid_t pid = 0;
    const int error = posix_spawn(&pid, program.c_str(), redirected ? &actions : nullptr,
                                  &attributes, argv.data(), environment ? envp.data() : environ);
    if (redirected)
        posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return error;
    processId = static_cast<int>(pid);
    return 0;
}

std::vector<std::string> ProcessEnvironment() {
    std::vector<std::string> texts;
    for (char** entry = environ; *entry != nullptr; ++entry)
        texts.emplace_back(*entry);
    return texts;
}

ChildStatus PollChild(int processId) {
    ChildStatus status;
    if (processId <= 0)
        return status;
    int wstatus = 0;
    const pid_t ended = waitpid(static_cast<pid_t>(processId), &wstatus, WNOHANG);
    if (ended == 0) {
        status.state = ChildStatus::State::Running;
    } else if (ended == static_cast<pid_t>(processId)) {
        if (WIFEXITED(wstatus)) {
            status.state = ChildStatus::State::Exited;
            status.code = WEXITSTATUS(wstatus);
        } else if (WIFSIGNALED(wstatus)) {
            status.state = ChildStatus::State::Signalled;
            status.code = WTERMSIG(wstatus);
        } else {
            status.state = ChildStatus::State::Running;
        }
    }
    return status;
}

} // namespace platform
