// Reading a header file that other processes change: a writer rewrites the netCDF header in
// place under the data set's lock, so a reader that opens it meanwhile may read part of the old
// header and part of the new one.  A reader waits for the lock to go, remembers the header's
// bytes, opens it, and looks again: when nobody held the lock and the bytes are the same, what
// netCDF parsed was one state of the file.  A header that grows (a scheme added, an attribute
// made) moves the variables and their records; what a reader then reads through a header it
// opened before is not of the file, so a reader looks, once it has read, whether the
// variables still lie where its header says, and reads again through the header opened anew
// when they moved.  A lock kept through a whole wait (a writer stopped as it changed the
// header) ends the reading: the reader is told who keeps it.
#include <netcdf.h>

#include <filesystem>
#include <memory>
#include <string>

#include "data_set/header_io.h"
#include "data_set/header_snapshot.h"
#include "data_set/native_path.h"
#include "errors/global_error_text.h"
#include "tolix/data_set.h"
#include "tolix/file_lock.h"
#include "tolix/netcdf_io.h"

namespace {

// Waits as a reader does while another process holds the data set's lock: the lock when it
// kept it through the wait, else null.
std::shared_ptr<TXFileLock> waitForLock(TXDataSet* set) {
    auto waiting = std::make_shared<TXFileLock>(set, nullptr, 2);
    return waiting->IsLocked() == 1 ? waiting : nullptr;
}

// Puts on `to` what `from` was told since it held `before` entries; a lock's refusal stays the
// latest error text, whole.
void passOnErrors(const TXErr& from, int before, TXErr& to) {
    const int count = from.Is_Err();
    for (int i = before; i < count; ++i) {
        if (i == count - 1 && TXFileLock::PassOnRefusal(from, i, to))
            break;
        char message[TXErrMessageBufferSize] = {};
        int origin = 0, code = 0;
        if (from.GetErr(message, &origin, &code, nullptr, i) == 1)
            to.AddErr(message, origin, static_cast<TXErrorCode>(code), 0);
    }
}

} // namespace

TXDataSet::HeaderRead TXDataSet::BeginHeaderRead(const std::string& nativePath) {
    HeaderRead read;
    if (syncSnapshot == nullptr)
        syncSnapshot = std::make_unique<TXHeaderSnapshot>();
    syncSnapshot->Forget();
    // Every reading begins as a writer's change ends, and a lock kept through the wait ends it.
    if (IsLockedByThisProcess() == 0 && (read.keptBy = waitForLock(this)) != nullptr) {
        read.lockHeld = true;
        read.lockFile = read.keptBy->LockFileName();
        return read;
    }
    read.snapshotTaken = syncSnapshot->Take(nativePath);
    return read;
}

void TXDataSet::EndHeaderRead(const std::string& nativePath, HeaderRead& read) {
    if (read.lockHeld)
        return;
    if (IsLockedByThisProcess() == 0 && (read.keptBy = waitForLock(this)) != nullptr) {
        // A writer that took the lock while the header was read either ends within the wait,
        // and its change shows in the bytes, or keeps it.
        read.lockHeld = true;
        read.lockFile = read.keptBy->LockFileName();
    }
    // A header that cannot be taken as a snapshot (no classic netCDF file, or one cut short) is
    // judged by the lock alone.
    read.changed = read.snapshotTaken && !syncSnapshot->Matches(nativePath);
    if (!read.Settled() || !read.snapshotTaken)
        syncSnapshot->Forget();
}

int TXDataSet::OpenHeaderToRead(const std::string& nativePath, HeaderRead& read) {
    read = BeginHeaderRead(nativePath);
    if (read.lockHeld)
        return -1;
    int ncid;
    {
        TXQuietNetcdf quiet;
        // Shared: netCDF keeps no stale copy of what it read.
        ncid = TXOpenFile(nativePath.c_str(), NC_NOWRITE | NC_SHARE);
    }
    EndHeaderRead(nativePath, read);
    if (ncid >= 0 && !read.Settled()) {
        TXQuietNetcdf quiet;
        TXCloseFile(ncid);
        ncid = -1;
    }
    return ncid;
}

void TXDataSet::CheckReadsThroughHeader(HeaderRead& check) {
    check = HeaderRead();
    // Only another process moves the variables, and only while it holds the lock: a writer, or
    // a process that holds the lock itself, reads the file as it is.
    if (writeFlag == 1 || IsFloating() || IsLockedByThisProcess() > 0 || syncSnapshot == nullptr)
        return;
    if ((check.keptBy = waitForLock(this)) != nullptr) {
        check.lockHeld = true;
        check.lockFile = check.keptBy->LockFileName();
        return;
    }
    check.changed = !syncSnapshot->SameLayout(txNativePath(HeaderPath()));
}

int TXDataSet::ReadThroughHeader(TXErr& errors, const std::function<int()>& read) {
    for (HeaderReadings readings;;) {
        const TXErr before = errors;
        const int result = read();
        HeaderRead check;
        CheckReadsThroughHeader(check);
        if (check.Settled())
            return result;
        // What was read, and what it told, is of no state of the file.
        errors = before;
        const int reported = err.Is_Err();
        if (check.lockHeld || !readings.Another(check))
            FailReading("Unable to read " + HeaderPath(), check);
        else if (ReOpenDS(-3) != -1)
            continue;
        if (&errors != &err)
            passOnErrors(err, reported, errors);
        return -1;
    }
}

int TXDataSet::FailReading(const std::string& what, const HeaderRead& read) {
    TX_FAIL(TXCannotOpenFile, "%s: %s", what.c_str(), BeingWrittenReason(read).c_str());
    // The latest error text (80 characters) keeps the reason whole, which the path before it
    // would leave out: who holds the lock, in the words a writer refused by the lock gets, or
    // that the header kept changing.
    if (read.lockHeld && read.keptBy != nullptr)
        read.keptBy->RefuseLock();
    else
        txFormatGlobalError(80, "%s changed while it was read: another process is writing it",
                            fileName);
    return -1;
}

std::string TXDataSet::BeingWrittenReason(const HeaderRead& read) {
    if (read.lockHeld && read.keptBy != nullptr && !read.keptBy->Obstacle().empty())
        return read.keptBy->Obstacle();
    if (read.lockHeld)
        return "another process is writing the data file and holds its lock file " +
               std::filesystem::path(read.lockFile).lexically_normal().string();
    return "the data file changed while it was read, " + std::to_string(read.readings) +
           " times in a row: another process is writing it";
}
