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
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace quor_test {

namespace {

// The user that tests of file modes run as when they run as root.
constexpr uid_t kNobody = 65534;

bool WriteProcFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// Puts this process, for a user who is not root, into a user and a mount namespace of its own:
// the user keeps its ids (mapped onto themselves), and of the rights the new namespace gives it
// keeps only that of mounting, so that file modes bind it as before and what it mounts is seen
// by this process and its children alone. The kernel allows it only while the process has a
// single thread. Tried once; false where it cannot be done.
bool EnteredOwnMountNamespace() {
    static const bool entered = [] {
        const uid_t user = ::geteuid();
        const gid_t group = ::getegid();
        if (user == 0 || ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        if (!WriteProcFile("/proc/self/setgroups", "deny") ||
            !WriteProcFile("/proc/self/uid_map",
                           std::to_string(user) + " " + std::to_string(user) + " 1") ||
            !WriteProcFile("/proc/self/gid_map",
                           std::to_string(group) + " " + std::to_string(group) + " 1"))
            return false;
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct rights[_LINUX_CAPABILITY_U32S_3] = {};
        const unsigned mount = 1u << (CAP_SYS_ADMIN % 32);
        rights[CAP_SYS_ADMIN / 32].effective = mount;
        rights[CAP_SYS_ADMIN / 32].permitted = mount;
        return ::syscall(SYS_capset, &header, rights) == 0;
    }();
    return entered;
}

} // namespace

ScratchDir::ScratchDir() {
    // A short name of its own: some messages cut the paths they name.
    std::string pattern = (std::filesystem::temp_directory_path() / "qs-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::filesystem::filesystem_error("no scratch folder", pattern,
                                                std::error_code(errno, std::generic_category()));
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

SmallFileSystem::SmallFileSystem(size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    mounted_ = ::mount("tmpfs", folder_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_ && errno == EPERM && EnteredOwnMountNamespace())
        mounted_ = ::mount("tmpfs", folder_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem() {
    if (mounted_)
        ::umount2(folder_.path().c_str(), MNT_DETACH);
}

void SmallFileSystem::Fill() {
    std::ofstream filler(file("filler"), std::ios::binary | std::ios::app);
    const std::vector<char> block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) &&
           filler.flush()) {
    }
    // The last block may have gone in part: write single bytes into what is left of the page.
    filler.clear();
    while (filler.put('f') && filler.flush()) {
    }
}

void SmallFileSystem::MakeReadOnly() {
    ::mount(nullptr, folder_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr);
}

void SmallFileSystem::MakeWritable() {
    ::mount(nullptr, folder_.path().c_str(), nullptr, MS_REMOUNT, nullptr);
    std::error_code ignored;
    std::filesystem::remove(file("filler"), ignored);
}

UnprivilegedUser::UnprivilegedUser() {
    if (::geteuid() != 0)
        return;
    std::string pattern = (std::filesystem::temp_directory_path() / "qu-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::filesystem::filesystem_error("no temporary folder for the user", pattern,
                                                std::error_code(errno, std::generic_category()));
    temporary_ = pattern;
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
    const std::filesystem::path absolute = std::filesystem::absolute(path);
    ::lchown(absolute.c_str(), kNobody, kNobody);
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator entry(absolute, error), end;
         !error && entry != end; entry.increment(error))
        ::lchown(entry->path().c_str(), kNobody, kNobody);
    // The folders above it that the tests made in the temporary folder (private to root, as
    // mkdtemp makes them) let the user pass; nothing outside is changed.
    const std::string base = std::filesystem::temp_directory_path().string();
    for (std::filesystem::path above = absolute.parent_path();
         above.string().size() >= base.size() && above.string().compare(0, base.size(), base) == 0;
         above = above.parent_path()) {
        struct stat info {};
        if (::stat(above.c_str(), &info) == 0 && (info.st_mode & S_IXOTH) == 0)
            ::chmod(above.c_str(), (info.st_mode & 07777) | S_IXOTH);
        if (above == above.parent_path())
            break;
    }
}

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
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0)
            ::_exit(2);
        std::string answer;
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
    std::string answer;
    char block[4096];
    for (ssize_t n; (n = ::read(channel[0], block, sizeof block)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        answer.append(block, static_cast<size_t>(n));
    }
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

std::span<const UnwritableFolder> UnwritableFolders() {
    static constexpr UnwritableFolder folders[] = {
        {"full", [](SmallFileSystem& fs) { fs.Fill(); }, "No space left on device"},
        {"read-only", [](SmallFileSystem& fs) { fs.MakeReadOnly(); }, "Read-only file system"},
    };
    return folders;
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
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string python() {
    return QUOR_PYTHON;
}

} // namespace quor_test
