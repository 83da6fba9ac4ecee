#pragma once

// What the tests of the shared writer read and write around a save: contents, entries, inodes
// and modes of files, and saves made in a child process.

#include "platform/file_replacement.h"
#include "platform/signal_cleanup.h"

#include "testing/test_support.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The names in a folder other than the ones given.
inline std::vector<std::string> OtherEntries(const std::filesystem::path& folder,
                                             std::vector<std::string> known) {
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end())
            others.push_back(name);
    }
    std::sort(others.begin(), others.end());
    return others;
}

inline ino_t Inode(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

inline unsigned Mode(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Whether a file carries a file capability.
inline bool HasCapability(const std::string& path) {
    return ::getxattr(path.c_str(), "security.capability", nullptr, 0) > 0;
}

// The owner and mode of a file ("65534 0644"), or "no file".
inline std::string OwnerAndMode(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return "no file";
    char text[32];
    std::snprintf(text, sizeof text, "%u %04o", info.st_uid, info.st_mode & 07777);
    return text;
}

// The name of the save's temporary file of `target` in `folder` (".<target>.*.saving"), or empty
// where there is none.
inline std::string TemporaryNameOf(const std::filesystem::path& folder, const std::string& target) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.starts_with("." + target + ".") && name.ends_with(".saving"))
            return name;
    }
    return "";
}

// Moves `from` of `folder` aside to `aside` and puts a new file of the caller's in its name,
// holding `contents` with `mode`: whether it could, as another user acting on a save does.
inline bool PutFileInItsName(const std::filesystem::path& folder, const std::string& from,
                             const std::string& aside, const std::string& contents, mode_t mode) {
    if (from.empty() || ::rename((folder / from).c_str(), (folder / aside).c_str()) != 0)
        return false;
    const int fd = ::open((folder / from).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    const bool made =
        fd >= 0 &&
        ::write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size()) &&
        ::fchmod(fd, mode) == 0;
    if (fd >= 0)
        ::close(fd);
    return made;
}

// Saves `contents` over `target`: "saved", or "refused: " and why.
inline std::string SaveOutcome(const std::string& target, const std::string& contents) {
    std::string error;
    return platform::ReplaceFileContents(target, contents, &error) ? "saved" : "refused: " + error;
}

// The outcome of work done in a child process, which a save that waits for good or a signal that
// ends the process cannot take from the test: what the work returned, or how the child ended.
inline std::string SavedInChild(const std::function<std::string()>& work) {
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // A save that waits for good is ended.
        ::alarm(60);
        const std::string answer = work();
        const bool sent = ::write(channel[1], answer.data(), answer.size()) ==
                          static_cast<ssize_t>(answer.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    const std::string answer = quor_test::ReadUntilClosed(channel[0]);
    ::close(channel[0]);
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return child < 0             ? "no child"
               : WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                     : "exit " + std::to_string(WEXITSTATUS(status));
    return answer;
}

// Opens a save of each target in a child that cleans up on signals and writes part of a new
// content into each; once all are open, calls `whileOpen` and ends the child with `signalNumber`.
// The child's wait status, or -1 where it did not get that far.
inline int SavesEndedBySignal(const std::vector<std::string>& targets, int signalNumber,
                              const std::function<void()>& whileOpen = {}) {
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        std::signal(signalNumber, SIG_DFL);
        platform::RemoveOwnedNamesOnSignals();
        std::vector<std::unique_ptr<platform::FileReplacement>> saves;
        for (const std::string& target : targets) {
            saves.push_back(std::make_unique<platform::FileReplacement>(target));
            if (!saves.back()->IsOpen() || !saves.back()->Write("half of a new pic") ||
                std::fflush(saves.back()->Stream()) != 0)
                ::_exit(3);
        }
        if (::write(ready[1], "r", 1) != 1)
            ::_exit(4);
        for (;;)
            ::pause(); // ended by the signal
    }
    ::close(ready[1]);
    char done = 0;
    const bool open = child > 0 && ::read(ready[0], &done, 1) == 1;
    ::close(ready[0]);
    if (open && whileOpen)
        whileOpen();
    if (child > 0)
        ::kill(child, open ? signalNumber : SIGKILL);
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return open ? status : -1;
}

// A project folder holding a picture, and the name the user moves the folder to during a save.
struct MovedProject {
    MovedProject() {
        std::filesystem::create_directory(before);
        WriteAll(picture(), "old picture");
    }
    std::string picture() const { return (before / "pic.gif").string(); }
    // The picture where it is once the folder was moved.
    std::string moved() const { return (after / "pic.gif").string(); }
    void Move() const { std::filesystem::rename(before, after); }

    quor_test::ScratchDir scratch;
    const std::filesystem::path before = scratch.path() / "project";
    const std::filesystem::path after = scratch.path() / "project-moved";
};
