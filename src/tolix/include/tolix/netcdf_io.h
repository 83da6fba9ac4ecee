#pragma once

// The one place where the data library names the netCDF (version-2) interface.
// Each function makes one netCDF call and returns its result: the new or found
// id where the call gives one, otherwise 0; -1 on failure, with netCDF's
// `ncerr` telling why.  Index vectors are netCDF's own `long` arrays.  A call
// that creates, opens or writes a file (values, the end of define mode, a sync,
// a close) and fails for a reason of the system's (a full disk) keeps the
// system's own number in `ncerr`; one that writes also leaves the file's path
// for the error the library pushes next, which then names it with the reason.

#include <netcdf.h>

int TXCreateFile(const char* path, int cmode);
int TXOpenFile(const char* path, int mode);
int TXCloseFile(int ncid);
int TXFileFlush(int ncid);
// flag non-zero enters define mode, 0 leaves it.
int TXDefineToggle(int flag, int ncid);
int TXFileInq(int ncid, int* ndims, int* nvars, int* ngatts, int* recdim);
int TXDimensionDefine(int ncid, const char* name, long length);
int TXDimensionID(int ncid, const char* name);
int TXDimensionInq(int ncid, int dimid, char* name, long* length);
int TXVariableDefine(int ncid, const char* name, nc_type type, int ndims, const int* dimids);
int TXVariableID(int ncid, const char* name);
int TXVariableInq(int ncid, int varid, char* name, nc_type* type, int* ndims, int* dimids,
                  int* natts);
int TXWriteVariable(int ncid, int varid, const long* start, const long* count, const void* values);
int TXWriteVariable1(int ncid, int varid, const long* index, const void* value);
int TXGetVariable(int ncid, int varid, const long* start, const long* count, void* values);
int TXGetVariable1(int ncid, int varid, const long* index, void* value);
int TXWriteAttribute(int ncid, int varid, const char* name, nc_type type, int length,
                     const void* values);
int TXGetAttribute(int ncid, int varid, const char* name, void* values);
int TXAttributeInq(int ncid, int varid, const char* name, nc_type* type, int* length);
int TXAttributeName(int ncid, int varid, int number, char* name);
int TXAttributeCopy(int ncidIn, int varidIn, const char* name, int ncidOut, int varidOut);

// Bytes of one value of a netCDF type; 0 for a code that is not a classic type.
int TXTypeSize(nc_type type);

// Object form of the access layer for outside clients.
class FileIO_c {
public:
    FileIO_c() = default;
    FileIO_c(const FileIO_c&) {}
    FileIO_c& operator=(const FileIO_c&) { return *this; }

    virtual int TXDimensionDefine(int ncid, const char* name, long length) = 0;
    virtual int TXWriteVariable(int ncid, int varid, const long* start, const long* count,
                                const void* values) = 0;
    virtual int TXWriteVariable1(int ncid, int varid, const long* index, const void* value) = 0;
    virtual int TXGetVariable(int ncid, int varid, const long* start, const long* count,
                              void* values) = 0;
    virtual int TXGetVariable1(int ncid, int varid, const long* index, void* value) = 0;
    virtual int TXOpenFile(const char* path, int mode) = 0;
    virtual int TXCloseFile(int ncid) = 0;
    virtual int TXCreateFile(const char* path, int cmode) = 0;
    virtual int TXVariableInq(int ncid, int varid, char* name, nc_type* type, int* ndims,
                              int* dimids, int* natts) = 0;
    virtual int TXDefineToggle(int flag, int ncid) = 0;
    virtual int TXFileFlush(int ncid) = 0;
    virtual int TXVariableDefine(int ncid, const char* name, nc_type type, int ndims,
                                 const int* dimids) = 0;
    virtual int TXDimensionID(int ncid, const char* name) = 0;
    virtual int TXVariableID(int ncid, const char* name) = 0;
    virtual int TXDimensionInq(int ncid, int dimid, char* name, long* length) = 0;
    virtual int TXFileInq(int ncid, int* ndims, int* nvars, int* ngatts, int* recdim) = 0;
    virtual int TXAttributeName(int ncid, int varid, int number, char* name) = 0;

protected:
    ~FileIO_c() = default;
};

class NetCDFIO_c : public FileIO_c {
public:
    NetCDFIO_c() = default;
    virtual ~NetCDFIO_c() = default;

    int TXDimensionDefine(int ncid, const char* name, long length) override;
    int TXWriteVariable(int ncid, int varid, const long* start, const long* count,
                        const void* values) override;
    int TXWriteVariable1(int ncid, int varid, const long* index, const void* value) override;
    // Unlike the free function, prints nothing on failure.
    int TXGetVariable(int ncid, int varid, const long* start, const long* count,
                      void* values) override;
    int TXGetVariable1(int ncid, int varid, const long* index, void* value) override;
    int TXOpenFile(const char* path, int mode) override;
    int TXCloseFile(int ncid) override;
    int TXCreateFile(const char* path, int cmode) override;
    int TXVariableInq(int ncid, int varid, char* name, nc_type* type, int* ndims, int* dimids,
                      int* natts) override;
    int TXDefineToggle(int flag, int ncid) override;
    int TXFileFlush(int ncid) override;
    int TXVariableDefine(int ncid, const char* name, nc_type type, int ndims,
                         const int* dimids) override;
    int TXDimensionID(int ncid, const char* name) override;
    int TXVariableID(int ncid, const char* name) override;
    int TXDimensionInq(int ncid, int dimid, char* name, long* length) override;
    int TXFileInq(int ncid, int* ndims, int* nvars, int* ngatts, int* recdim) override;
    int TXAttributeName(int ncid, int varid, int number, char* name) override;

private:
    int TXWriteAttribute(int ncid, int varid, const char* name, nc_type type, int length,
                         const void* values);
    int TXGetAttribute(int ncid, int varid, const char* name, void* values);
    int TXAttributeCopy(int ncidIn, int varidIn, const char* name, int ncidOut, int varidOut);
};
