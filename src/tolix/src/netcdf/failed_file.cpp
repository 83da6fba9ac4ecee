#include "netcdf/failed_file.h"

#include <mutex>
#include <set>

#include <netcdf.h>

namespace {

// The latest failure of a writing call on this thread: netCDF's ncerr is process-wide, but the
// error a thread pushes follows its own call.
struct FailedFile {
    std::string path;
    int status = 0;
};
thread_local FailedFile latest;

// Handles of files whose write failed; netCDF's handles are shared by every thread.
std::mutex failedWritesMutex;
std::set<int> failedWrites;

} // namespace

void TXNoteFailedFile(const std::string& path, int status) {
    latest.path = path;
    latest.status = status;
}

std::string TXTakeFailedFile(int netcdfCode) {
    if (netcdfCode == 0 || latest.status != netcdfCode)
        return "";
    const std::string reason = nc_strerror(netcdfCode);
    std::string text = latest.path.empty() ? reason : latest.path + ": " + reason;
    latest = FailedFile{};
    return text;
}

void TXNoteFailedWrite(int ncid) {
    if (ncid < 0)
        return;
    const std::lock_guard<std::mutex> hold(failedWritesMutex);
    failedWrites.insert(ncid);
}

bool TXHasFailedWrite(int ncid) {
    const std::lock_guard<std::mutex> hold(failedWritesMutex);
    return failedWrites.count(ncid) != 0;
}

void TXForgetFailedWrite(int ncid) {
    const std::lock_guard<std::mutex> hold(failedWritesMutex);
    failedWrites.erase(ncid);
}
