/*
 * Sets things up for a test in constructors and undoes them in destructors: folders are removed,
 * and environment variables regain their earlier value or absence. Work for another user runs in a
 * forked child, which gives up root and sends its answer as text through a pipe. Shell commands go
 * through popen, so a text that becomes one word of a command line has to pass ShellQuoted first.
 * The environment belongs to the whole process, so scoped objects for the same variable must end
 * in the reverse order of their making.
 */
#include "testing/test_support.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quor_test {

ScratchDir::ScratchDir() {
    // A short name of its own: some messages cut the paths they name.
    std::string pattern = (std::filesystem::temp_directory_path() / "qs-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::filesystem::filesystem_error("no scratch folder", pattern,
                                                std::error_code(errno, std::generic_category()));
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    // With an error code remove_all reports file errors without throwing; an exception leaving a
    // destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

UnprivilegedUser::UnprivilegedUser(uid_t user, gid_t group) : user_(user), group_(group) {
    if (::geteuid() != 0)
        return;
    std::string pattern = (std::filesystem::temp_directory_path() / "qu-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::filesystem::filesystem_error("no temporary folder for the user", pattern,
                                                std::error_code(errno, std::generic_category()));
    temporary_ = pattern;
    // mkdtemp gives the folder mode 0700 and root as owner, so the user can't write there until it
    // is handed over.
    Give(temporary_);
}

UnprivilegedUser::~UnprivilegedUser() {
    if (Switches()) {
        std::error_code ignored;
        std::filesystem::remove_all(temporary_, ignored);
    }
}

void UnprivilegedUser::Give(const std::filesystem::path& path) const {
    if (!Switches())
        return;
    // The walk over the parents below compares with an absolute base, which a relative path would
    // never match.
    const std::filesystem::path absolute = std::filesystem::absolute(path);
    ::lchown(absolute.c_str(), user_, group_);
    // For a plain file the iterator starts with an error, so the loop is skipped and only the file
    // itself changes owner. lchown changes a symbolic link, not its target.
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator entry(absolute, error), end;
         !error && entry != end; entry.increment(error))
        ::lchown(entry->path().c_str(), user_, group_);
    // The folders above it that the tests made in the temporary folder (private to root, as
    // mkdtemp makes them) let the user pass; nothing outside is changed.
    const std::string base = std::filesystem::temp_directory_path().string();
    for (std::filesystem::path above = absolute.parent_path();
         above.string().size() >= base.size() && above.string().compare(0, base.size(), base) == 0;
         above = above.parent_path()) {
        struct stat info {};
        // Only the search bit for others is added, so 0700 becomes 0701: the user can pass through
        // by name but not list the folder.
        if (::stat(above.c_str(), &info) == 0 && (info.st_mode & S_IXOTH) == 0)
            ::chmod(above.c_str(), (info.st_mode & 07777) | S_IXOTH);
        // The root folder is its own parent, so with a base of / the loop would not end without
        // this.
        if (above == above.parent_path())
            break;
    }
}

// The condition is tried before the clock is read, so it runs at least once even with a limit of
// zero.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string ReadUntilClosed(int fd) {
    std::string text;
    char block[4096];
    for (ssize_t n; (n = ::read(fd, block, sizeof block)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        text.append(block, static_cast<size_t>(n));
    }
    return text;
}

std::optional<ProcessStatus> ProcessStatusOf(pid_t process) {
    std::string line;
    if (!std::getline(std::ifstream("/proc/" + std::to_string(process) + "/stat"), line))
        return std::nullopt;
    // "pid (name) state parent ...": the name may hold blanks and parentheses itself.
    const size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos)
        return std::nullopt;
    // From "7 (a) b) S 1" the last parenthesis leaves " S 1", which gives state S and parent 1.
    std::istringstream rest(line.substr(nameEnd + 1));
    ProcessStatus status;
    rest >> status.state >> status.parent;
    if (!rest)
        return std::nullopt;
    return status;
}

// Without a switch the work runs in this process and its exceptions reach the caller. In the
// child, an exception, a failed switch or a failed write becomes a non-zero exit code and so an
// empty optional; changes the work makes to variables are lost with the child.
std::optional<std::string> UnprivilegedUser::Run(const std::function<std::string()>& work) const {
    if (!Switches())
        return work();
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(channel[0]);
        ::setenv("TMPDIR", temporary_.c_str(), 1);
        // The groups go first, because a process that has given up root may no longer change them.
        // Setting the real, effective and saved ids together leaves no way back to root.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(group_, group_, group_) != 0 ||
            ::setresuid(user_, user_, user_) != 0)
            ::_exit(2);
        std::string answer;
        // The child must leave by _exit: unwinding into the test's frames would run its copies of
        // the destructors, which remove folders the parent still uses.
        try {
            answer = work();
        } catch (...) {
            ::_exit(3);
        }
        for (size_t sent = 0; sent < answer.size();) {
            const ssize_t n = ::write(channel[1], answer.data() + sent, answer.size() - sent);
            if (n <= 0)
                ::_exit(4);
            sent += static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    // Read before waiting: a child whose answer exceeds the pipe's capacity blocks in write until
    // someone reads. The end comes only once the parent's own write end is closed too.
    const std::string answer = ReadUntilClosed(channel[0]);
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return answer;
}

std::vector<std::string> UnprivilegedUser::LeftInTemporaryFolder() const {
    std::vector<std::string> left;
    if (!Switches())
        return left;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(temporary_, error), end; !error && entry != end;
         entry.increment(error))
        left.push_back(entry->path().filename().string());
    return left;
}

std::optional<std::string> OtherUserWords(const std::vector<std::string>& paths,
                                          std::string* whyNot) {
    std::string command = python() + " -B '" QUOR_OTHER_USER_SCRIPT "' --prefix";
    for (const std::string& path : paths)
        command += " " + ShellQuoted(path);
    const CommandResult given = runCommand(command + " 2>&1");
    if (given.status != 0) {
        if (whyNot != nullptr)
            *whyNot = given.output;
        return std::nullopt;
    }
    std::string words = given.output;
    while (!words.empty() && (words.back() == '\n' || words.back() == ' '))
        words.pop_back();
    return words;
}

ScopedVariable::ScopedVariable(const char* name, const char* value) : name_(name) {
    // An empty old value is saved as well, so it comes back as empty and not as unset.
    if (const char* old = std::getenv(name))
        saved_ = old;
    if (value != nullptr)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

ScopedVariable::~ScopedVariable() {
    if (saved_)
        ::setenv(name_.c_str(), saved_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

ScopedTimeZone::ScopedTimeZone() {
    const char* previous = std::getenv("TZ");
    hadZone_ = previous != nullptr;
    if (hadZone_)
        previous_ = previous;
}

ScopedTimeZone::~ScopedTimeZone() {
    if (hadZone_)
        setenv("TZ", previous_.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

void ScopedTimeZone::use(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
}

std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    // A quote can't stand inside single quotes, so it closes them, adds an escaped quote and opens
    // them again: it's becomes 'it'\''s'.
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

CommandResult runCommand(const std::string& commandLine) {
    CommandResult result;
    FILE* pipe = popen(commandLine.c_str(), "r");
    if (pipe == nullptr)
        return result;
    std::array<char, 4096> chunk;
    size_t n;
    while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        result.output.append(chunk.data(), n);
    const int status = pclose(pipe);
    // A shell ended by a signal has no exit code and gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string python() {
    return QUOR_PYTHON;
}

std::string RunNamePart(const std::string& own) {
    const char* mark = std::getenv("QUOR_TEST_RUN");
    if (mark == nullptr || mark[0] == '\0')
        return own;
    // An underscore on each side of the mark: the run's end matches it whole.
    return "_" + std::string(mark) + (own.starts_with('_') ? "" : "_") + own;
}

} // namespace quor_test
