#pragma once

// A netCDF call that writes a file (a variable's values, the end of define mode, a sync or a
// close) and fails leaves netCDF's error number in `ncerr`, for the system's own reasons (a full
// disk, a failing device) the system's number itself, and here the file it worked on. The error
// stack adds both to the entry it pushes for that failure, so that every caller (the programs,
// the C and Fortran entry points) is told which file failed and why.

#include <string>

// Notes that a writing call on the file at `path` failed with netCDF's status `status`; an empty
// path forgets the note (a writing call that succeeded).
void TXNoteFailedFile(const std::string& path, int status);

// "path: reason" of the latest writing call of this thread that failed with `netcdfCode`, taken
// once; empty when there is none (or netcdfCode is 0).
std::string TXTakeFailedFile(int netcdfCode);

// After a write into a file failed for a reason of the system's, what netCDF keeps of the file
// (its header, the counts it changed, where it stands in the file) may no longer be what the
// file holds: netCDF would write that copy out with the next change or the close, and a write cut
// short leaves netCDF reading at the wrong place (netCDF then prints "Error <n>: ..." on the
// standard output and fails).  The handle is marked until it is let go (TXDiscardFile,
// TXCloseFile) or its number is given to a file opened anew.
void TXNoteFailedWrite(int ncid);
bool TXHasFailedWrite(int ncid);
void TXForgetFailedWrite(int ncid);
