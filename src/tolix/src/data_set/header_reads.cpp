// Reading a header file that other processes change: a writer rewrites the netCDF header in
// place under the data set's lock, so a reader that opens it meanwhile may read part of the old
// header and part of the new one.  A reader waits for the lock to go, remembers the header's
// bytes, reads, and looks again: when nobody held the lock and the bytes are the same, what it
// read was one state of the file.
#include <netcdf.h>

#include <filesystem>
#include <string>

#include "data_set/header_io.h"
#include "data_set/header_snapshot.h"
#include "tolix/data_set.h"
#include "tolix/file_lock.h"
#include "tolix/netcdf_io.h"

TXDataSet::HeaderRead TXDataSet::BeginHeaderRead(const std::string& nativePath, bool wait) {
    HeaderRead read;
    // The lock's own wait: a writer that ends its change within it is waited for.
    if (wait && IsLockedByThisProcess() == 0) {
        TXFileLock waiting(this, nullptr, 2);
    }
    if (syncSnapshot == nullptr)
        syncSnapshot = std::make_unique<TXHeaderSnapshot>();
    read.snapshotTaken = syncSnapshot->Take(nativePath);
    return read;
}

void TXDataSet::EndHeaderRead(const std::string& nativePath, HeaderRead& read) {
    if (IsLockedByThisProcess() == 0) {
        // A writer that took the lock while the header was read either ends within the wait,
        // and its change shows in the bytes, or is still at work.
        TXFileLock waiting(this, nullptr, 2);
        read.lockHeld = waiting.IsLocked() == 1;
        read.lockFile = waiting.LockFileName();
    }
    // A header that cannot be taken as a snapshot (no classic netCDF file, or one cut short) is
    // judged by the lock alone.
    read.changed = read.snapshotTaken && !syncSnapshot->Matches(nativePath);
    if (!read.Settled() || !read.snapshotTaken)
        syncSnapshot->Forget();
}

int TXDataSet::OpenHeaderToRead(const std::string& nativePath, HeaderRead& read, bool wait) {
    read = BeginHeaderRead(nativePath, wait);
    int ncid;
    {
        TXQuietNetcdf quiet;
        // Shared: netCDF keeps no stale copy of what it read.
        ncid = TXOpenFile(nativePath.c_str(), NC_NOWRITE | NC_SHARE);
    }
    EndHeaderRead(nativePath, read);
    return ncid;
}

std::string TXDataSet::BeingWrittenReason(const HeaderRead& read) {
    if (read.lockHeld)
        return "another process is writing the data file and holds its lock file " +
               std::filesystem::path(read.lockFile).lexically_normal().string();
    return "the data file changed while it was read, " + std::to_string(HeaderRead::Attempts) +
           " times in a row: another process is writing it";
}
