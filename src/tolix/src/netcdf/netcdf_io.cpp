// Thin forwarding layer over the netCDF version-2 interface.
#include "tolix/netcdf_io.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "netcdf/discarded_file.h"
#include "netcdf/failed_file.h"
#include "netcdf/hdf5_messages.h"
#include "netcdf/netcdf_names.h"

namespace {

// From the moment the library is loaded a failing netCDF call returns without
// a word: the library tells the failure on its error stack, in its own words.
// netCDF's own default would print it and end the process.
const bool netcdfQuietAndReturns = [] {
    ncopts = 0;
    return true;
}();

// netCDF moves data between its files and memory in pieces of this size;
// its default, the file system's block, takes a seek and a read or write for
// every 4 KiB of a frame.  The files' contents do not depend on it.
constexpr size_t TransferSize = 64 * 1024;

// Calls that return only a status give 0 for success.
int status(int result) {
    return result == -1 ? -1 : 0;
}

// A failure of nccreate or ncopen, reported as those calls do but for a
// reason of the system's (a full disk, a missing folder, a file the user may
// not read), which ncerr keeps as the system's own number in place of
// NC_SYSERR: nc_strerror then tells it, as those calls' own report did.
void failedFileCall(const char* call, int result, const char* path) {
    nc_advise(call, result, "filename \"%s\"", path);
    if (NC_ISSYSERR(result))
        ncerr = result;
}

// A call that writes the file `ncid` (at `path`, or where netCDF opened it) ended with `result`:
// a failure is reported as the version-2 call does, with the system's own number in ncerr for a
// reason of the system's (as failedFileCall keeps it), and the file is noted for the error stack.
// A failure of the system's also marks the handle: netCDF's copy of the file is no longer sure.
int writingCall(const char* call, int result, int ncid, const std::string& path = "") {
    if (result == NC_NOERR)
        return 0;
    nc_advise(call, result, "ncid %d", ncid);
    if (NC_ISSYSERR(result)) {
        ncerr = result;
        TXNoteFailedWrite(ncid);
    }
    TXNoteFailedFile(path.empty() ? TXOpenFilePath(ncid) : path, result);
    return -1;
}

// Runs `call`, a netCDF call that writes the file `ncid`, and ends it as writingCall does.  netCDF
// writes a file opened to share (a header) as each call goes and lets the failure of such a write
// go untold: a call that succeeded though a write of the system failed meanwhile (the system's
// number left in errno) failed for that number.
template <class Call> int writing(const char* name, int ncid, Call call) {
    int format = 0, mode = 0;
    const bool shared =
        nc_inq_format_extended(ncid, &format, &mode) == NC_NOERR && (mode & NC_SHARE) != 0;
    if (shared)
        errno = 0;
    int result = call();
    if (shared && result == NC_NOERR && errno > 0)
        result = errno;
    return writingCall(name, result, ncid);
}

// netCDF's own index vectors for the variable's dimensions, from the version-2 interface's
// longs; false (reported as the version-2 call does) when the variable cannot be asked.
bool indexVector(const char* call, int ncid, int varid, const long* from, std::vector<size_t>& to) {
    int ndims = 0;
    const int result = nc_inq_varndims(ncid, varid, &ndims);
    if (result != NC_NOERR) {
        nc_advise(call, result, "ncid %d; varid %d", ncid, varid);
        return false;
    }
    to.resize(static_cast<size_t>(ndims > 0 ? ndims : 0));
    for (size_t d = 0; d < to.size(); ++d)
        to[d] = static_cast<size_t>(from[d]);
    return true;
}

} // namespace

// nccreate and ncopen with the transfer size: failures are reported as those
// calls do.
int TXCreateFile(const char* path, int cmode) {
    TXQuietHDF5();
    size_t transfer = TransferSize;
    int ncid = -1;
    const int result = nc__create(path, cmode, 0, &transfer, &ncid);
    if (result != NC_NOERR) {
        failedFileCall("nccreate", result, path);
        return -1;
    }
    TXForgetFailedWrite(ncid);
    return ncid;
}
int TXOpenFile(const char* path, int mode) {
    TXQuietHDF5();
    if (!TXNamesFitBuffers(path)) {
        ncerr = NC_EMAXNAME;
        if ((ncopts & NC_VERBOSE) != 0)
            std::fprintf(stderr, "ncopen: filename \"%s\": %s\n", path, nc_strerror(NC_EMAXNAME));
        return -1;
    }
    size_t transfer = TransferSize;
    int ncid = -1;
    const int result = nc__open(path, mode, &transfer, &ncid);
    if (result != NC_NOERR) {
        failedFileCall("ncopen", result, path);
        return -1;
    }
    TXForgetFailedWrite(ncid);
    return ncid;
}
// Closing, syncing and leaving define mode write what netCDF holds of the file: their version-3
// calls give the system's reason where the version-2 ones keep only that there was one.
int TXCloseFile(int ncid) {
    TXQuietHDF5();
    const std::string path = TXOpenFilePath(ncid);
    const int closed = writingCall("ncclose", nc_close(ncid), ncid, path);
    // Closed or not, netCDF has let the handle go.
    TXForgetFailedWrite(ncid);
    return closed;
}
int TXFileFlush(int ncid) {
    TXQuietHDF5();
    return writing("ncsync", ncid, [&] { return nc_sync(ncid); });
}
int TXDefineToggle(int flag, int ncid) {
    TXQuietHDF5();
    if (flag == 0)
        return writing("ncendef", ncid, [&] { return nc_enddef(ncid); });
    // Define mode ends by writing netCDF's whole copy of the header: a copy that a failed write
    // left unsure is not taken into it.
    if (TXHasFailedWrite(ncid)) {
        ncerr = NC_EIO;
        return -1;
    }
    const int result = nc_redef(ncid);
    if (result == NC_NOERR)
        return 0;
    nc_advise("ncredef", result, "ncid %d", ncid);
    // A header that could not be read anew leaves netCDF's copy unsure too.
    if (result != NC_EINDEFINE && result != NC_EPERM && result != NC_EBADID)
        TXNoteFailedWrite(ncid);
    return -1;
}
int TXFileInq(int ncid, int* ndims, int* nvars, int* ngatts, int* recdim) {
    TXQuietHDF5();
    return status(ncinquire(ncid, ndims, nvars, ngatts, recdim));
}
int TXDimensionDefine(int ncid, const char* name, long length) {
    TXQuietHDF5();
    return ncdimdef(ncid, name, length);
}
int TXDimensionID(int ncid, const char* name) {
    TXQuietHDF5();
    return ncdimid(ncid, name);
}
int TXDimensionInq(int ncid, int dimid, char* name, long* length) {
    TXQuietHDF5();
    return status(ncdiminq(ncid, dimid, name, length));
}
int TXVariableDefine(int ncid, const char* name, nc_type type, int ndims, const int* dimids) {
    TXQuietHDF5();
    return ncvardef(ncid, name, type, ndims, dimids);
}
int TXVariableID(int ncid, const char* name) {
    TXQuietHDF5();
    return ncvarid(ncid, name);
}
int TXVariableInq(int ncid, int varid, char* name, nc_type* type, int* ndims, int* dimids,
                  int* natts) {
    TXQuietHDF5();
    return status(ncvarinq(ncid, varid, name, type, ndims, dimids, natts));
}
int TXWriteVariable(int ncid, int varid, const long* start, const long* count, const void* values) {
    TXQuietHDF5();
    std::vector<size_t> from, extent;
    if (!indexVector("ncvarput", ncid, varid, start, from) ||
        !indexVector("ncvarput", ncid, varid, count, extent))
        return -1;
    return writing("ncvarput", ncid,
                   [&] { return nc_put_vara(ncid, varid, from.data(), extent.data(), values); });
}
int TXWriteVariable1(int ncid, int varid, const long* index, const void* value) {
    TXQuietHDF5();
    std::vector<size_t> at;
    if (!indexVector("ncvarput1", ncid, varid, index, at))
        return -1;
    return writing("ncvarput1", ncid, [&] { return nc_put_var1(ncid, varid, at.data(), value); });
}
int TXGetVariable(int ncid, int varid, const long* start, const long* count, void* values) {
    TXQuietHDF5();
    return status(ncvarget(ncid, varid, start, count, values));
}
int TXGetVariable1(int ncid, int varid, const long* index, void* value) {
    TXQuietHDF5();
    return status(ncvarget1(ncid, varid, index, value));
}
int TXWriteAttribute(int ncid, int varid, const char* name, nc_type type, int length,
                     const void* values) {
    TXQuietHDF5();
    // In data mode netCDF writes the file's header at once: its failure is a write's.
    return writing("ncattput", ncid, [&] {
        return nc_put_att(ncid, varid, name, type, static_cast<size_t>(length), values);
    });
}
int TXGetAttribute(int ncid, int varid, const char* name, void* values) {
    TXQuietHDF5();
    return status(ncattget(ncid, varid, name, values));
}
int TXAttributeInq(int ncid, int varid, const char* name, nc_type* type, int* length) {
    TXQuietHDF5();
    return status(ncattinq(ncid, varid, name, type, length));
}
int TXAttributeName(int ncid, int varid, int number, char* name) {
    TXQuietHDF5();
    return status(ncattname(ncid, varid, number, name));
}
int TXAttributeCopy(int ncidIn, int varidIn, const char* name, int ncidOut, int varidOut) {
    TXQuietHDF5();
    return status(ncattcopy(ncidIn, varidIn, name, ncidOut, varidOut));
}

int TXTypeSize(nc_type type) {
    switch (type) {
    case NC_BYTE:
    case NC_CHAR:
        return 1;
    case NC_SHORT:
        return 2;
    case NC_INT:
    case NC_FLOAT:
        return 4;
    case NC_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

int NetCDFIO_c::TXDimensionDefine(int ncid, const char* name, long length) {
    return ::TXDimensionDefine(ncid, name, length);
}
int NetCDFIO_c::TXWriteVariable(int ncid, int varid, const long* start, const long* count,
                                const void* values) {
    return ::TXWriteVariable(ncid, varid, start, count, values);
}
int NetCDFIO_c::TXWriteVariable1(int ncid, int varid, const long* index, const void* value) {
    return ::TXWriteVariable1(ncid, varid, index, value);
}
int NetCDFIO_c::TXGetVariable(int ncid, int varid, const long* start, const long* count,
                              void* values) {
    TXQuietHDF5();
    return status(ncvarget(ncid, varid, start, count, values));
}
int NetCDFIO_c::TXGetVariable1(int ncid, int varid, const long* index, void* value) {
    return ::TXGetVariable1(ncid, varid, index, value);
}
int NetCDFIO_c::TXOpenFile(const char* path, int mode) {
    return ::TXOpenFile(path, mode);
}
int NetCDFIO_c::TXCloseFile(int ncid) {
    return ::TXCloseFile(ncid);
}
int NetCDFIO_c::TXCreateFile(const char* path, int cmode) {
    return ::TXCreateFile(path, cmode);
}
int NetCDFIO_c::TXVariableInq(int ncid, int varid, char* name, nc_type* type, int* ndims,
                              int* dimids, int* natts) {
    return ::TXVariableInq(ncid, varid, name, type, ndims, dimids, natts);
}
int NetCDFIO_c::TXDefineToggle(int flag, int ncid) {
    return ::TXDefineToggle(flag, ncid);
}
int NetCDFIO_c::TXFileFlush(int ncid) {
    return ::TXFileFlush(ncid);
}
int NetCDFIO_c::TXVariableDefine(int ncid, const char* name, nc_type type, int ndims,
                                 const int* dimids) {
    return ::TXVariableDefine(ncid, name, type, ndims, dimids);
}
int NetCDFIO_c::TXDimensionID(int ncid, const char* name) {
    return ::TXDimensionID(ncid, name);
}
int NetCDFIO_c::TXVariableID(int ncid, const char* name) {
    return ::TXVariableID(ncid, name);
}
int NetCDFIO_c::TXDimensionInq(int ncid, int dimid, char* name, long* length) {
    return ::TXDimensionInq(ncid, dimid, name, length);
}
int NetCDFIO_c::TXFileInq(int ncid, int* ndims, int* nvars, int* ngatts, int* recdim) {
    return ::TXFileInq(ncid, ndims, nvars, ngatts, recdim);
}
int NetCDFIO_c::TXAttributeName(int ncid, int varid, int number, char* name) {
    return ::TXAttributeName(ncid, varid, number, name);
}
int NetCDFIO_c::TXWriteAttribute(int ncid, int varid, const char* name, nc_type type, int length,
                                 const void* values) {
    return ::TXWriteAttribute(ncid, varid, name, type, length, values);
}
int NetCDFIO_c::TXGetAttribute(int ncid, int varid, const char* name, void* values) {
    return ::TXGetAttribute(ncid, varid, name, values);
}
int NetCDFIO_c::TXAttributeCopy(int ncidIn, int varidIn, const char* name, int ncidOut,
                                int varidOut) {
    return ::TXAttributeCopy(ncidIn, varidIn, name, ncidOut, varidOut);
}
