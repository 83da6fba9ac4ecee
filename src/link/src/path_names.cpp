#include "link/path_names.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kPathChars = 512;

bool isBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool isAbsolute(const char* name, size_t length) {
    if (length == 0)
        return false;
    if (name[0] == '\\' || name[0] == '/')
        return true;
    return (length > 1 && name[1] == ':') || (length > 2 && name[2] == ':');
}

// A folder of the stored form (backslashes only, "C:\\scenes") takes its
// name after a backslash; every other folder, the host's own, after '/'.
const char* joinSeparator(const char* dir, size_t length) {
    const bool backslash = std::memchr(dir, '\\', length) != nullptr;
    const bool slash = std::memchr(dir, '/', length) != nullptr;
    return backslash && !slash ? "\\" : "/";
}

// Copies at most size - 1 bytes of text and terminates the copy.
void copyBounded(char* buf, size_t size, const char* text, size_t length) {
    if (buf == nullptr || size == 0)
        return;
    if (length > size - 1)
        length = size - 1;
    std::memcpy(buf, text, length);
    buf[length] = '\0';
}

} // namespace

std::string JoinedPath(const char* dir, const char* name) {
    if (name == nullptr)
        return {};
    while (isBlank(*name))
        ++name;
    const size_t nameLength = std::strlen(name);
    size_t dirLength = dir != nullptr ? std::strlen(dir) : 0;
    while (dirLength > 0 && isBlank(dir[dirLength - 1]))
        --dirLength;
    // The folder is written without its trailing white space.
    if (isAbsolute(name, nameLength) || dirLength == 0)
        return name;
    return std::string(dir, dirLength) + joinSeparator(dir, dirLength) + name;
}

const char* PathJoin(const char* dir, const char* name) {
    thread_local char result[kPathChars + 1];
    result[0] = '\0';
    if (name == nullptr)
        return result;
    while (isBlank(*name))
        ++name;
    if (std::strlen(name) > kPathChars)
        return result;
    const std::string joined = JoinedPath(dir, name);
    std::snprintf(result, sizeof result, "%s", joined.size() <= kPathChars ? joined.c_str() : name);
    return result;
}

void PathSplit(const char* path, char* dirbuf, size_t dirsize, char* namebuf, size_t namesize) {
    if (path == nullptr)
        path = "";
    const char* separator = std::strrchr(path, '\\');
    if (separator == nullptr)
        separator = std::strrchr(path, ':');
    if (separator == nullptr)
        separator = std::strrchr(path, '/');

    if (separator == nullptr) {
        copyBounded(dirbuf, dirsize, "", 0);
        copyBounded(namebuf, namesize, path, std::strlen(path));
        return;
    }
    if (separator == path) {
        // The root folder: a slash stays a slash so that host paths keep working.
        copyBounded(dirbuf, dirsize, *separator == '/' ? "/" : "\\", 1);
    } else {
        copyBounded(dirbuf, dirsize, path, static_cast<size_t>(separator - path));
    }
    copyBounded(namebuf, namesize, separator + 1, std::strlen(separator + 1));
}
