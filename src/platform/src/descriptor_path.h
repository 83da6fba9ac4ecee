#pragma once

#include <string>

namespace platform {

// The path by which the kernel shows this process's open descriptor (/proc/self/fd/N): opening it
// reaches what the descriptor holds, however long that file's own path, or whether it has one.
inline std::string DescriptorPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace platform
