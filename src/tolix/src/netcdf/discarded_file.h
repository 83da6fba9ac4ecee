#pragma once

// A netCDF file open for writing whose write failed cannot be trusted with another write: netCDF
// keeps the page it failed to write out, marked as changed, and writes it out at its next call
// that moves its page, syncs or closes the file, also a page of the values that failed; and when
// the system took part of a write before it failed (a disk that fills up), netCDF, which counts
// no part, writes its next pages that far past their place. Nor has netCDF a call that forgets a
// file without writing what it holds of it.

#include <string>

// The path netCDF opened the file `ncid` by; empty when no file of that id is open.
std::string TXOpenFilePath(int ncid);

// Closes the netCDF file open as `ncid` for writing without writing anything more into the file,
// and forgets that a write into it failed. A file opened to share (a header) is read anew into
// define mode and left without ending it, which drops netCDF's copy unwritten; where netCDF cannot
// read it again (a write cut short leaves it at the wrong place), and for any other file, the
// descriptor netCDF writes the file through is first turned to /dev/null. false when that
// descriptor cannot be told (there is not exactly one of this process open for reading and
// writing on the file): the file is then left open and never used again, so that it writes
// nothing either. Either way the caller no longer uses `ncid`.
bool TXDiscardFile(int ncid);
