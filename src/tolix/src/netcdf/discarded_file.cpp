#include "netcdf/discarded_file.h"

#include "netcdf/failed_file.h"
#include "netcdf/hdf5_messages.h"

#include <dirent.h>
#include <fcntl.h>
#include <netcdf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

// Descriptors of files left open and unused: never taken for another file's.
std::set<int>& abandonedDescriptors() {
    static std::set<int> descriptors;
    return descriptors;
}

// The one descriptor of this process open for reading and writing on the file at `path`, which
// netCDF opened for writing; -1 when there is none or more than one, which are then all taken
// for descriptors of files left open: none of them is one that netCDF opens later.
int writingDescriptor(const std::string& path) {
    struct stat file {};
    if (path.empty() || ::stat(path.c_str(), &file) != 0)
        return -1;
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr)
        return -1;
    std::vector<int> found;
    while (const dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || number == ::dirfd(folder))
            continue;
        const int fd = static_cast<int>(number);
        struct stat open {};
        const int flags = ::fcntl(fd, F_GETFL);
        if (::fstat(fd, &open) != 0 || open.st_dev != file.st_dev || open.st_ino != file.st_ino ||
            flags == -1 || (flags & O_ACCMODE) != O_RDWR || abandonedDescriptors().count(fd) != 0)
            continue;
        found.push_back(fd);
    }
    ::closedir(folder);
    if (found.size() == 1)
        return found.front();
    abandonedDescriptors().insert(found.begin(), found.end());
    return -1;
}

} // namespace

std::string TXOpenFilePath(int ncid) {
    size_t length = 0;
    if (nc_inq_path(ncid, &length, nullptr) != NC_NOERR)
        return "";
    std::vector<char> path(length + 1, '\0');
    if (nc_inq_path(ncid, nullptr, path.data()) != NC_NOERR)
        return "";
    return path.data();
}

bool TXDiscardFile(int ncid) {
    TXQuietHDF5();
    TXForgetFailedWrite(ncid);
    int format = 0, mode = 0;
    if (nc_inq_format_extended(ncid, &format, &mode) == NC_NOERR && (mode & NC_SHARE) != 0) {
        // netCDF first compares where it believes it stands in the file with where the file
        // stands: after a write cut short they differ, and it prints the leftover errno on the
        // standard output and fails; with none it reads from the header's place.
        errno = 0;
        const int entered = nc_redef(ncid);
        if (entered == NC_NOERR || entered == NC_EINDEFINE) {
            nc_abort(ncid);
            return true;
        }
    }
    const int fd = writingDescriptor(TXOpenFilePath(ncid));
    const int nowhere = fd >= 0 ? ::open("/dev/null", O_RDWR | O_CLOEXEC) : -1;
    if (nowhere < 0 || ::dup2(nowhere, fd) != fd) {
        if (nowhere >= 0)
            ::close(nowhere);
        if (fd >= 0)
            abandonedDescriptors().insert(fd);
        return false;
    }
    ::close(nowhere);
    // netCDF prints a place in the file it lost count of on the standard output when the system's
    // error number is set.
    errno = 0;
    nc_close(ncid);
    return true;
}
