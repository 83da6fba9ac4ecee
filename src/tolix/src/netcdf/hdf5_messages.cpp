/*
 * A thread_local initializer turns HDF5's automatic error printing off on a thread's first call.
 */
#include "netcdf/hdf5_messages.h"

#include <hdf5.h>

void TXQuietHDF5() {
    thread_local const bool quiet = H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr) >= 0;
    static_cast<void>(quiet);
}
