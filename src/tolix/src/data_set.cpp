// The data set object: construction, creation and opening of its header.
#include "tolix/data_set.h"

#include <netcdf.h>

#include "tolix/netcdf_io.h"

TXDataSet::TXDataSet() {
    InitializeObject();
}

TXDataSet::~TXDataSet() {
    if (headerID >= 0) {
        TXFileFlush(headerID);
        TXCloseFile(headerID);
    }
}

int TXDataSet::InitializeObject() {
    // netCDF reports failures and returns instead of ending the process.
    ncopts = NC_VERBOSE;
    headerID = -1;
    kind = 0;
    return 1;
}

void TXDataSet::DetachScheme(TXScheme*) {}
