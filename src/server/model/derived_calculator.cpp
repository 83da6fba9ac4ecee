#include "server/derived_calculator.h"

#include "server/server_state.h"

#include "platform/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <sys/types.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kFirstOutputNumber = 345;

// The private folder and the output counter; jobs are built on the main
// thread, but the folder is also removed at exit, so both are guarded.
std::mutex folderLock;
std::string folder;
int outputCounter = kFirstOutputNumber;

// Processes of calculators that run now.
std::mutex runsLock;
std::set<pid_t> running;

std::string SystemText(int error) {
    return std::generic_category().message(error);
}

} // namespace

std::string DerivedProgramPath() {
    std::string root = Server().rootFolder;
    for (char& c : root)
        if (c == '\\')
            c = '/';
    return (fs::path(root.empty() ? "." : root) / "bin" / "derived").string();
}

const std::string& DerivedTempFolder() {
    std::lock_guard<std::mutex> guard(folderLock);
    if (!folder.empty())
        return folder;
    const char* base = std::getenv("TMPDIR");
    if (base == nullptr || base[0] == '\0')
        base = "/tmp";
    std::string pattern = (fs::path(base) / "quorWIN-XXXXXX").string();
    // mkdtemp makes the folder for this user only, under a name no other
    // process can foresee.
    if (mkdtemp(pattern.data()) != nullptr)
        folder = pattern;
    return folder;
}

void DerivedRemoveTempFolder() {
    std::lock_guard<std::mutex> guard(folderLock);
    if (folder.empty())
        return;
    std::error_code error;
    fs::remove_all(folder, error);
    folder.clear();
}

std::string DerivedNextOutputPath() {
    const std::string& where = DerivedTempFolder();
    if (where.empty())
        return {};
    std::lock_guard<std::mutex> guard(folderLock);
    for (;;) {
        char name[32];
        std::snprintf(name, sizeof name, "a%d.tlx", outputCounter);
        const fs::path path = fs::path(where) / name;
        std::error_code error;
        const bool exists = fs::exists(path, error);
        // Two jobs may run at once before either has written its output, so
        // a name once given out is never given out again.
        ++outputCounter;
        if (!exists)
            return path.string();
    }
}

void DerivedResetOutputCounter() {
    std::lock_guard<std::mutex> guard(folderLock);
    outputCounter = kFirstOutputNumber;
}

void DerivedDeleteOutputFiles(const std::string& output) {
    if (output.empty())
        return;
    std::error_code error;
    fs::remove(output, error);
    const size_t length = output.size();
    if (length >= 4 && output[length - 4] == '.') {
        const std::string stem = output.substr(0, length - 3);
        fs::remove(stem + "1.1", error);
        fs::remove(stem + "1.MXM", error);
    }
}

DerivedRun DerivedRunCalculator(const std::string& program,
                                const std::vector<std::string>& arguments) {
    DerivedRun run;
    pid_t pid = 0;
    {
        // The process is entered while it is made, so that the way out can
        // always find it. It starts with every signal at its default and none
        // blocked, whatever the server or its parent set for themselves.
        std::lock_guard<std::mutex> guard(runsLock);
        int child = 0;
        const int error = platform::StartProgram(program, arguments, child, false);
        if (error != 0) {
            run.error = SystemText(error);
            return run;
        }
        pid = static_cast<pid_t>(child);
        running.insert(pid);
    }
    run.started = 1;

    int status = 0;
    pid_t ended = -1;
    do {
        ended = waitpid(pid, &status, 0);
    } while (ended == -1 && errno == EINTR);
    const int waitError = errno;
    {
        std::lock_guard<std::mutex> guard(runsLock);
        running.erase(pid);
    }
    if (ended != pid) {
        run.error = SystemText(waitError);
        return run;
    }
    run.waited = 1;
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    return run;
}

void DerivedTerminateRuns() {
    std::lock_guard<std::mutex> guard(runsLock);
    for (const pid_t pid : running)
        kill(pid, SIGTERM);
}

std::string DerivedRunMessage(const DerivedRun& run) {
    if (!run.started)
        return "Unable to spawn process for calculating derived variables. " + run.error;
    if (!run.waited)
        return "The derived variable process had an error. " + run.error;
    if (run.signal != 0)
        return "The derived variable process terminated abnormally.";
    switch (run.exitCode) {
    case DerivedExitFinished:
        return {};
    case DerivedExitBaseUnreadable:
        return "The derived variable process could not read the Tolix file.";
    case DerivedExitScreenTooSmall:
        return "Screen resolution must be at least 800x600 to run \nthe derived variable process.";
    case DerivedExitBadCommandLine:
        return "The derived variable process was started with a bad command line.";
    case DerivedExitBadDefinition:
        return "The derived variable process could not use a definition: it does not parse "
               "or names a variable that the data set does not have.";
    case DerivedExitFrameUnreadable:
        return "The derived variable process could not read a frame of the Tolix file.";
    case DerivedExitOutputUnwritable:
        return "The derived variable process could not write its output.";
    default:
        return "The derived variable process terminated abnormally.";
    }
}
