// Tells the format version of a Tolix netCDF file and whether it is a data
// set's header file or one of a scheme's files.
#include "netcdf/hdf5_messages.h"
#include "netcdf/netcdf_names.h"
#include "tolix/tolixc.h"

#include <netcdf.h>

#include <vector>

namespace {

int compressionSetting = 0;

bool hasGlobalAttribute(int ncid, const char* name) {
    nc_type type;
    int length;
    return ncattinq(ncid, NC_GLOBAL, name, &type, &length) != -1;
}

// Reads the first value of a numeric global attribute as an int.  The files
// store a short; any other numeric type is converted rather than copied, so a
// malformed file never overruns the value.  False when the attribute is
// missing, empty or text.
bool readGlobalNumber(int ncid, const char* name, int* value) {
    nc_type type;
    size_t length = 0;
    if (nc_inq_att(ncid, NC_GLOBAL, name, &type, &length) != NC_NOERR)
        return false;
    if (type == NC_CHAR || length == 0)
        return false;
    if (length == 1)
        return nc_get_att_int(ncid, NC_GLOBAL, name, value) == NC_NOERR;
    std::vector<int> values(length);
    if (nc_get_att_int(ncid, NC_GLOBAL, name, values.data()) != NC_NOERR)
        return false;
    *value = values[0];
    return true;
}

} // namespace

extern "C" int TXVerCheck(int ncid, int* isHeader, int* rawVersion) {
    // The probe is expected to miss attributes: keep netCDF quiet.
    TXQuietHDF5();
    ncopts = 0;
    ncerr = 0;

    int version = -2;
    int stored = 0;
    if (readGlobalNumber(ncid, "TXKA", &stored)) {
        if (isHeader)
            *isHeader = 1;
        version = stored;
    } else {
        if (isHeader)
            *isHeader = 0;
        if (readGlobalNumber(ncid, "SCHEME", &stored))
            version = stored;
        else if (hasGlobalAttribute(ncid, "SchemeType") && hasGlobalAttribute(ncid, "DataClass"))
            version = 1;
        else
            version = -3;
    }
    if (rawVersion)
        *rawVersion = version;
    return version > 100 ? version % 100 : version;
}

extern "C" int TXCheckVersion(const char* path) {
    TXQuietHDF5();
    const int savedOptions = ncopts;
    const int savedError = ncerr;
    ncopts = 0;
    ncerr = 0;

    int result = -2;
    if (path != nullptr) {
        const int ncid = TXNamesFitBuffers(path) ? ncopen(path, NC_NOWRITE) : -1;
        if (ncid >= 0) {
            result = TXVerCheck(ncid, nullptr, nullptr);
            ncclose(ncid);
        }
    }

    ncopts = savedOptions;
    ncerr = savedError;
    return result;
}

extern "C" int SetCompression(int setting) {
    compressionSetting = setting;
    return 1;
}
