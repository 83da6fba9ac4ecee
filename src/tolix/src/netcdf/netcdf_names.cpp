// The check of the length of every name in the header of a classic-format
// netCDF file, and that every count fits the file.
#include "netcdf/netcdf_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "netcdf/classic_header.h"

bool TXNamesFitBuffers(const char* path) {
    if (path == nullptr)
        return true;
    // Looked at without waiting: a FIFO is left to the caller.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true;
    struct stat status;
    std::optional<TXClassicHeader> header;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        header = TXWalkClassicHeader(fd, static_cast<uint64_t>(status.st_size));
    ::close(fd);
    // A header that ends early, or that is not laid out as the format
    // says, is not passed on either: netCDF reads such a header past the
    // file's end.
    return !header || (header->whole && !header->refused);
}
