#include "testing/test_support.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <system_error>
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
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

SmallFileSystem::SmallFileSystem(size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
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
