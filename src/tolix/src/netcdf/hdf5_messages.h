#pragma once

// HDF5, which netCDF reads netCDF-4 files through, prints its own error stack on the standard
// error stream for every call that fails: also for the attributes netCDF looks for and a file
// need not have, so that an intact netCDF-4 data set fills the stream.  The library tells its
// errors on its error stack instead.  HDF5 keeps the switch for each thread apart, so every call
// into netCDF first switches the printing off on the thread that makes it (once a thread).
void TXQuietHDF5();
