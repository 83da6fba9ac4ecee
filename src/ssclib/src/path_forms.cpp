/*
 * Converts paths between slash and backslash forms, takes a program's name from its path, and
 * finds an existing path whose names differ from the wanted one only in case. The case search
 * walks the path name by name, reading a folder's entries only where the name as written is
 * missing.
 */
#include "ssclib/path_forms.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>

namespace {

// Whether there is an entry of the path, a link that leads nowhere among them.
bool IsThere(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

// The first entry of `folder` named `name` without regard to case for which `take` holds; empty
// when there is none.
std::string EntryInOtherCase(const std::string& folder, const std::string& name,
                             const std::function<bool(const std::string&)>& take) {
    // An empty folder stands for the current one, as happens for the first name of a relative
    // path.
    DIR* entries = ::opendir(folder.empty() ? "." : folder.c_str());
    if (entries == nullptr)
        return {};
    std::string found;
    while (const dirent* entry = ::readdir(entries)) {
        if (::strcasecmp(entry->d_name, name.c_str()) == 0 && take(entry->d_name)) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(entries);
    return found;
}

} // namespace

std::string HostPath(const char* path) {
    std::string host = path != nullptr ? path : "";
    std::replace(host.begin(), host.end(), '\\', '/');
    return host;
}

std::string StoredPath(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

bool IsPathSeparator(char c) {
    return c == '/' || c == '\\';
}

std::string ProgramNameOf(const char* path) {
    std::string name = path != nullptr ? path : "";
    const size_t separator = name.find_last_of("/\\");
    if (separator != std::string::npos)
        name.erase(0, separator + 1);
    // The name must be longer than the extension, so "C:\bin\Tool.EXE" gives "Tool" while a bare
    // ".exe" stays as it is.
    constexpr size_t extension = 4;
    if (name.size() > extension &&
        ::strcasecmp(name.c_str() + name.size() - extension, ".exe") == 0)
        name.resize(name.size() - extension);
    return name;
}

std::string PathInOtherCase(const std::string& path,
                            const std::function<bool(const std::string&)>& accept) {
    // A path that exists as written is returned without asking accept.
    if (path.empty() || IsThere(path))
        return path;
    // The names are walked from the top, the case of each that is missing repaired.
    std::string result;
    size_t position = 0;
    if (path[0] == '/') {
        result = "/";
        position = 1;
    }
    // The bound includes the size so that a path ending in a slash gets a final turn with an empty
    // name, which ends the loop.
    while (position <= path.size()) {
        const size_t slash = path.find('/', position);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        std::string name = path.substr(position, end - position);
        // Trailing slashes do not count as a further name: in "a/b//" the last name is "b".
        const bool last = path.find_first_not_of('/', end) == std::string::npos;
        if (!name.empty() && name != "." && name != ".." && !IsThere(result + name)) {
            std::string folder = result;
            if (folder.size() > 1 && folder.back() == '/')
                folder.pop_back();
            // Only the last name is put to accept, as the whole candidate path. For a folder the
            // first match is taken, and its siblings are not tried if a later name fails.
            const std::string match = EntryInOtherCase(folder, name, [&](const std::string& entry) {
                return !last || !accept || accept(result + entry + path.substr(end));
            });
            // One name without a match gives back the original path, never a partly repaired one.
            if (match.empty())
                return path;
            name = match;
        }
        result += name;
        if (slash == std::string::npos)
            break;
        result += '/';
        position = slash + 1;
    }
    return result;
}
