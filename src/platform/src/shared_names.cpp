#include "shared_names.h"

#include "platform/shared_memory.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace platform {

bool IsOwnPrivateObject(const struct stat& status) {
    return S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

int SemaphoreStatus(const std::string& name, struct stat& status) {
    // The C library keeps "/name" as the file "sem.name" in /dev/shm.
    const std::string file = "/dev/shm/sem." + name.substr(name.starts_with('/') ? 1 : 0);
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = ::fstat(fd, &status) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

std::string RunOwnNamePart() {
    // The system's random source, which nobody can foresee; 64 bits of it.
    std::random_device source;
    const unsigned long long high = source();
    const unsigned long long low = source();
    char part[64];
    std::snprintf(part, sizeof part, "_%u_%08llx%08llx", static_cast<unsigned>(::geteuid()),
                  high & 0xffffffffULL, low & 0xffffffffULL);
    return part;
}

} // namespace platform
