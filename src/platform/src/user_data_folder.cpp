#include "platform/user_data_folder.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

namespace {

// The variable's value when it names an absolute path; empty otherwise.
std::string AbsoluteValue(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || value[0] != '/')
        return {};
    return value;
}

} // namespace

std::string UserDataFolder(const std::string& name) {
    if (const std::string data = AbsoluteValue("XDG_DATA_HOME"); !data.empty())
        return (fs::path(data) / name).string();
    if (const std::string home = AbsoluteValue("HOME"); !home.empty())
        return (fs::path(home) / ".local" / "share" / name).string();
    return {};
}

std::string UserFileOrShared(const std::string& userFile, const std::string& sharedFile) {
    std::error_code error;
    if (!userFile.empty() && fs::exists(userFile, error))
        return userFile;
    return sharedFile;
}

bool MakeUserFolder(const std::string& folder, std::string* error) {
    // Each folder from the top down: the ones there are passed (through symbolic links too),
    // the missing ones made.
    fs::path made;
    for (const fs::path& part : fs::path(folder)) {
        made /= part;
        if (part.empty() || part == "/")
            continue;
        if (::mkdir(made.c_str(), 0700) == 0)
            continue;
        int reason = errno;
        if (reason == EEXIST) {
            struct stat status {};
            if (::stat(made.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
                continue;
            reason = ENOTDIR;
        }
        if (error != nullptr)
            *error = std::generic_category().message(reason);
        return false;
    }
    return true;
}

} // namespace platform
