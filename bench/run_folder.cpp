#include "run_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

namespace bench {

namespace {

namespace fs = std::filesystem;

std::string folder;
// The same path for the signal handlers, which may not touch a std::string being changed.
char folderPath[PATH_MAX] = "";
// The process that made the folder: a child forked from it (and not yet replaced by another
// program) that exits or takes a signal leaves the folder to its parent.
pid_t owner = 0;
// 0 while the folder stands, 1 while a signal handler removes it, 2 once it is gone.
std::atomic<int> removal{0};

// The signals that end a run from outside. Faults (SIGSEGV, SIGABRT, ...) leave the folder, and
// the core file in it, to be looked at.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM};

// Removes the name in the folder `at`, a folder with everything in it, using only calls that a
// signal handler may make. Names are read again from the start after each pass: removing names
// while a folder is read may hide others from the same read.
void RemoveTree(int at, const char* name, int depth) {
    if (unlinkat(at, name, 0) == 0 || (errno != EISDIR && errno != EPERM))
        return;
    const int inside = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inside >= 0) {
        constexpr int kDeepest = 48;
        for (bool found = depth < kDeepest; found;) {
            found = false;
            lseek(inside, 0, SEEK_SET);
            alignas(dirent64) char entries[2048];
            for (ssize_t got; (got = getdents64(inside, entries, sizeof entries)) > 0;) {
                for (ssize_t offset = 0; offset < got;) {
                    const auto* entry = reinterpret_cast<const dirent64*>(entries + offset);
                    offset += entry->d_reclen;
                    if (std::strcmp(entry->d_name, ".") == 0 ||
                        std::strcmp(entry->d_name, "..") == 0)
                        continue;
                    RemoveTree(inside, entry->d_name, depth + 1);
                    found = true;
                }
            }
        }
        close(inside);
    }
    unlinkat(at, name, AT_REMOVEDIR);
}

void RemoveAtSignal(int number) {
    if (getpid() == owner) {
        int standing = 0;
        if (removal.compare_exchange_strong(standing, 1)) {
            RemoveTree(AT_FDCWD, folderPath, 0);
            removal.store(2);
        } else {
            // Another thread took a signal first: the program ends once the folder is gone.
            const timespec pause{0, 1000000};
            while (removal.load() != 2)
                nanosleep(&pause, nullptr);
        }
    }
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(number, &standard, nullptr);
    sigset_t taken;
    sigemptyset(&taken);
    sigaddset(&taken, number);
    sigprocmask(SIG_UNBLOCK, &taken, nullptr);
    raise(number);
}

void RemoveAtExit() {
    if (getpid() != owner || removal.exchange(2) == 2)
        return;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// A path relative to the starting folder, made absolute from it.
std::string FromStart(const fs::path& start, const std::string& path) {
    if (path.empty() || fs::path(path).is_absolute())
        return path;
    return (start / path).lexically_normal().string();
}

} // namespace

bool EnterRunFolder(int argc, char** argv) {
    std::error_code error;
    const fs::path start = fs::current_path(error);
    if (error) {
        std::fprintf(stderr, "benchmark: the working folder cannot be read: %s\n",
                     error.message().c_str());
        return false;
    }
    // A roomy place the user names for the benchmarks' data, else the temporary folder.
    fs::path base;
    if (const char* roomy = std::getenv("QUOR_BENCH_SCRATCH"); roomy && *roomy)
        base = fs::absolute(roomy, error);
    else
        base = fs::temp_directory_path(error);
    std::string pattern = ((error ? fs::path("/tmp") : base) / "quor-bench-XXXXXX").string();
    if (pattern.size() >= sizeof folderPath || mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "benchmark: no folder for the run in %s: %s\n",
                     fs::path(pattern).parent_path().c_str(), std::strerror(errno));
        return false;
    }
    folder = pattern;
    std::memcpy(folderPath, folder.c_str(), folder.size() + 1);
    owner = getpid();
    std::atexit(RemoveAtExit);
    for (int number : kEndingSignals) {
        struct sigaction before {};
        // A signal the caller has the run ignore (nohup's hang-up) stays ignored.
        if (sigaction(number, nullptr, &before) != 0 || before.sa_handler == SIG_IGN)
            continue;
        struct sigaction handler {};
        handler.sa_handler = RemoveAtSignal;
        sigemptyset(&handler.sa_mask);
        for (int other : kEndingSignals)
            sigaddset(&handler.sa_mask, other);
        sigaction(number, &handler, nullptr);
    }

    // Output files named from the starting folder keep their place.
    static std::string outputs[2];
    constexpr const char* kOutFlag = "--benchmark_out=";
    for (int a = 1; a < argc; ++a)
        if (std::strncmp(argv[a], kOutFlag, std::strlen(kOutFlag)) == 0) {
            outputs[0] = kOutFlag + FromStart(start, argv[a] + std::strlen(kOutFlag));
            argv[a] = outputs[0].data();
        }
    if (const char* out = std::getenv("BENCHMARK_OUT")) {
        outputs[1] = FromStart(start, out);
        setenv("BENCHMARK_OUT", outputs[1].c_str(), 1);
    }

    setenv("TMPDIR", folder.c_str(), 1);
    fs::current_path(folder, error);
    if (error) {
        std::fprintf(stderr, "benchmark: cannot work in %s: %s\n", folder.c_str(),
                     error.message().c_str());
        return false;
    }
    return true;
}

} // namespace bench
