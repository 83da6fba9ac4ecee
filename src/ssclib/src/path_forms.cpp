#include "ssclib/path_forms.h"

#include <algorithm>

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
