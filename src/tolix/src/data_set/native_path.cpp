#include "data_set/native_path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include "ssclib/path_forms.h"

namespace {

bool exists(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

// The entry of `folder` named `component` without regard to case, or empty.
std::string matchIgnoringCase(const std::string& folder, const std::string& component) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return {};
    std::string found;
    while (const dirent* entry = ::readdir(dir)) {
        if (::strcasecmp(entry->d_name, component.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace

std::string txNativePath(const std::string& stored) {
    std::string path = HostPath(stored.c_str());
    while (path.rfind("./", 0) == 0 && path.size() > 2)
        path.erase(0, 2);
    if (path.empty() || exists(path))
        return path;

    // Walk the components, repairing the case of those that are missing.
    std::string result;
    size_t position = 0;
    if (path[0] == '/') {
        result = "/";
        position = 1;
    }
    while (position <= path.size()) {
        const size_t slash = path.find('/', position);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        std::string component = path.substr(position, end - position);
        if (!component.empty() && component != "." && component != "..") {
            const std::string candidate = result + component;
            if (!exists(candidate)) {
                std::string folder = result;
                if (folder.size() > 1 && folder.back() == '/')
                    folder.pop_back();
                const std::string match = matchIgnoringCase(folder, component);
                if (match.empty())
                    return path; // nothing better: as written
                component = match;
            }
        }
        result += component;
        if (slash == std::string::npos)
            break;
        result += '/';
        position = slash + 1;
    }
    return result;
}
