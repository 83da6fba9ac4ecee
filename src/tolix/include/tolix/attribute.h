#pragma once

// TXAttribute_c: a netCDF attribute of a variable waiting to be written when
// the scheme's definitions are written.  The attribute keeps its own copy of
// the values it is given.

#include <netcdf.h>

#include <cstdint>
#include <memory>

class TXAttribute_c {
public:
    // Longest attribute name kept, with its closing zero byte.
    static constexpr int NameSize = 260;

    // With a name and data both given (and a name that fits), copies the
    // name and `length` values of `type` from data; otherwise stays empty.
    TXAttribute_c(const char* name, nc_type type, int32_t length, const void* data);
    ~TXAttribute_c();
    TXAttribute_c(const TXAttribute_c&) = delete;
    TXAttribute_c& operator=(const TXAttribute_c&) = delete;

    void Initialize();
    // Name (NameSize bytes), type, length and the attribute's own value
    // block, to each output that is not null; 1.
    int GetAttribute(char* name, nc_type* type, int32_t* length, void** data) const;
    // Replaces name, type, length and values (copied from data); 1, or -1
    // for a name that does not fit or a block that cannot be copied.
    int ChangeAttribute(const char* name, nc_type type, int32_t length, const void* data);

    const char* Name() const { return name; }

private:
    char name[NameSize] = {};
    nc_type type = 0;
    int32_t length = 0;
    std::unique_ptr<unsigned char[]> data;
};
