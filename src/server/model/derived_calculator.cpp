#include "server/derived_calculator.h"

#include "server/server_state.h"

#include "link/derived_exit_codes.h"
#include "platform/child_process.h"
#include "platform/product_variants.h"
#include "ssclib/path_forms.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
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
    const std::string root = HostPath(Server().rootFolder.c_str());
    return (fs::path(root.empty() ? "." : root) / "bin" / "derived").string();
}

std::vector<std::string> DerivedEnvironment() {
    // Only the server's own variant's root variable, which the calculator looks at first.
    std::vector<std::string> environment;
    for (std::string& text : platform::ProcessEnvironment()) {
        const std::string name = text.substr(0, text.find('='));
        bool rootVariable = false;
        for (int variant = 0; variant < platform::kProductVariants; ++variant)
            rootVariable = rootVariable || name == platform::RootVariable(variant);
        if (!rootVariable)
            environment.push_back(std::move(text));
    }
    const std::string root = HostPath(Server().rootFolder.c_str());
    environment.push_back(std::string(platform::RootVariable(Server().variant)) + "=" +
                          (root.empty() ? "." : root));
    return environment;
}

namespace {

constexpr const char* kFolderPrefix = "quorWIN-";
constexpr size_t kFolderNameLength = 14; // the prefix and six random characters
constexpr const char* kOwnerLock = "server.lock";

// The lock on the owner file of this process's folder, held while the
// folder is in use.
int ownerLock = -1;

std::string TempBase() {
    const char* base = std::getenv("TMPDIR");
    return base == nullptr || base[0] == '\0' ? "/tmp" : base;
}

// Marks the folder as this process's: its owner file is locked for as long as
// the process lives (the system lets go of the lock however it ends), and
// holds the process id once the lock is taken.
void TakeOwnership(const std::string& where) {
    const std::string path = (fs::path(where) / kOwnerLock).string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX) != 0) {
        ::close(fd);
        return;
    }
    char pid[32];
    const int length = std::snprintf(pid, sizeof pid, "%ld\n", static_cast<long>(getpid()));
    if (::write(fd, pid, static_cast<size_t>(length)) != length) {
        ::close(fd);
        return;
    }
    ownerLock = fd;
}

// True for a folder of a server that no longer runs: its owner file was
// written and nobody holds its lock.
bool Abandoned(const fs::path& where) {
    const std::string path = (where / kOwnerLock).string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status {};
    const bool abandoned = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                           status.st_size > 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return abandoned;
}

} // namespace

const std::string& DerivedTempFolder() {
    std::lock_guard<std::mutex> guard(folderLock);
    if (!folder.empty())
        return folder;
    std::string pattern = (fs::path(TempBase()) / "quorWIN-XXXXXX").string();
    // mkdtemp makes the folder for this user only, under a name no other
    // process can foresee.
    if (mkdtemp(pattern.data()) != nullptr) {
        folder = pattern;
        TakeOwnership(folder);
    }
    return folder;
}

void DerivedRemoveTempFolder() {
    std::lock_guard<std::mutex> guard(folderLock);
    if (folder.empty())
        return;
    std::error_code error;
    fs::remove_all(folder, error);
    folder.clear();
    if (ownerLock >= 0)
        ::close(ownerLock);
    ownerLock = -1;
}

int DerivedSweepTempFolders() {
    const uid_t user = geteuid();
    std::error_code error;
    std::vector<fs::path> found;
    for (fs::directory_iterator entry(TempBase(), error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.size() != kFolderNameLength || name.rfind(kFolderPrefix, 0) != 0)
            continue;
        // This user's own folders only, never through a link.
        struct stat status {};
        if (::lstat(entry->path().c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
            status.st_uid != user)
            continue;
        found.push_back(entry->path());
    }
    int removed = 0;
    for (const fs::path& where : found) {
        if (!Abandoned(where))
            continue;
        std::error_code ignored;
        if (fs::remove_all(where, ignored) > 0 && !ignored)
            ++removed;
    }
    return removed;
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
        // blocked, whatever the server set for itself; a hang-up or an
        // interrupt the server was started with ignored (under nohup) it
        // ignores too.
        std::lock_guard<std::mutex> guard(runsLock);
        int child = 0;
        const std::vector<std::string> environment = DerivedEnvironment();
        const int error = platform::StartProgram(program, arguments, child, false, &environment);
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
    case DerivedExitCode::kExitFinished:
        return {};
    case DerivedExitCode::kExitBaseUnreadable:
        return "The derived variable process could not read the Tolix file.";
    case DerivedExitCode::kExitScreenTooSmall:
        return "Screen resolution must be at least 800x600 to run \nthe derived variable process.";
    case DerivedExitCode::kExitBadCommandLine:
        return "The derived variable process was started with a bad command line.";
    case DerivedExitCode::kExitBadDefinition:
        return "The derived variable process could not use a definition: it does not parse "
               "or names a variable that the data set does not have, or the definition file "
               "was cut short.";
    case DerivedExitCode::kExitFrameUnreadable:
        return "The derived variable process could not read a frame of the Tolix file.";
    case DerivedExitCode::kExitOutputUnwritable:
        return "The derived variable process could not write its output.";
    default:
        return "The derived variable process terminated abnormally.";
    }
}
