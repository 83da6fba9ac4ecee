// The common record of the data files a client reads, netCDF files opened by
// name, and the owning list of data files.
#include "tolix/data_file_readers.h"
#include "netcdf/hdf5_messages.h"
#include "netcdf/netcdf_names.h"

#include <netcdf.h>

#include <cstdio>
#include <cstring>

namespace {

// Keeps the netCDF version-2 interface (and HDF5 under it) from printing or
// ending the process while a reader handles the failures itself.
class QuietNetCDF {
public:
    // ncopts is process-wide, so the old value is saved here for the destructor. At 0, a failing
    // version-2 call neither prints nor exits and just returns -1, which Open tests for.
    QuietNetCDF() : saved_(ncopts) {
        ncopts = 0;
        TXQuietHDF5();
    }
    // Puts back ncopts alone; the effect of TXQuietHDF5 is not undone here.
    ~QuietNetCDF() { ncopts = saved_; }
    QuietNetCDF(const QuietNetCDF&) = delete;
    QuietNetCDF& operator=(const QuietNetCDF&) = delete;

private:
    int saved_;
};

} // namespace

// Stores both names or neither: namesValid_ turns true only after both lengths have passed, and
// each early return leaves the names uncopied. A null tag counts as empty, a null name is refused.
BaseDataFile_c::BaseDataFile_c(const char* tag, const char* name, int kind) : kind_(kind) {
    if (name == nullptr) {
        std::printf("Parameter NULL\n");
        return;
    }
    if (tag == nullptr)
        tag = "";
    const size_t nameLength = std::strlen(name);
    const size_t tagLength = std::strlen(tag);
    // The sizes include the terminating zero, so a name of exactly FileNameSize characters is
    // already too long.
    if (nameLength >= FileNameSize) {
        std::printf("File name of %zu characters too long (MAX: %d)\n", nameLength,
                    FileNameSize - 1);
        return;
    }
    if (tagLength >= TagSize) {
        std::printf("Tag '%s' too long (MAX: %d)\n", tag, TagSize - 1);
        return;
    }
    std::memcpy(fileName_, name, nameLength + 1);
    std::memcpy(tag_, tag, tagLength + 1);
    namesValid_ = true;
}

BaseDataFile_c::~BaseDataFile_c() = default;

int BaseDataFile_c::Open() {
    return 0;
}

int BaseDataFile_c::Close() {
    return 0;
}

NetCDFFile_c::NetCDFFile_c(const char* tag, const char* name) : BaseDataFile_c(tag, name, 10) {
    if (HasValidNames())
        Open();
}

// The copy opens the file again by name instead of sharing the id, because each object's
// destructor closes the id it holds. state_ came over with the base part and must be reset before
// Open decides it anew.
NetCDFFile_c::NetCDFFile_c(const NetCDFFile_c& other) : BaseDataFile_c(other), ncid_(-1) {
    state_ = -1;
    if (other.ncid_ != -1)
        Open();
}

NetCDFFile_c& NetCDFFile_c::operator=(const NetCDFFile_c& other) {
    // Without this test, self-assignment would close the file, find other.ncid_ already -1 and
    // leave it closed.
    if (this == &other)
        return *this;
    Close();
    BaseDataFile_c::operator=(other);
    state_ = -1;
    if (other.ncid_ != -1)
        Open();
    return *this;
}

NetCDFFile_c::~NetCDFFile_c() {
    Close();
}

int NetCDFFile_c::Open() {
    // An object that is already open keeps its id and reports success; opening again would lose
    // the id that Close needs.
    if (ncid_ != -1)
        return 0;
    QuietNetCDF quiet;
    const int id =
        HasValidNames() && TXNamesFitBuffers(fileName_) ? ncopen(fileName_, NC_NOWRITE) : -1;
    if (id == -1) {
        std::printf("Unable to open netCDF file: %s\n", fileName_);
        state_ = -1;
        return -1;
    }
    ncid_ = id;
    state_ = 1;
    return 0;
}

// May be called repeatedly, since the id is reset after the first close. The result is 0 whatever
// ncclose returns.
int NetCDFFile_c::Close() {
    if (ncid_ != -1) {
        QuietNetCDF quiet;
        ncclose(ncid_);
        ncid_ = -1;
    }
    state_ = -1;
    return 0;
}

DataFiles_c::DataFiles_c() : files_(10, nullptr) {}

DataFiles_c::~DataFiles_c() {
    for (int i = 0; i < files_.Count(); ++i)
        delete files_[i];
}

// Takes ownership even on failure: when the list cannot grow, the file is deleted here, so a
// caller must not touch or delete it after a -1.
int DataFiles_c::Append(BaseDataFile_c* file) {
    if (file == nullptr)
        return -1;
    try {
        return files_.Append(file);
    } catch (const clibError&) {
        delete file;
        return -1;
    }
}

BaseDataFile_c* DataFiles_c::GetDataFile(int index) {
    if (index < 0 || index >= files_.Count()) {
        std::fprintf(stderr, "DataFile %d not defined.\n", index);
        return nullptr;
    }
    return files_[index];
}

// Tags are searched through the whole list before any file name. If file 0 is named "a" and file 1
// is tagged "a", asking for "a" gives file 1. Among equal tags the earliest appended wins.
BaseDataFile_c* DataFiles_c::GetDataFile(const char* text) {
    if (text != nullptr) {
        for (int i = 0; i < files_.Count(); ++i)
            if (std::strcmp(files_[i]->GetTag(), text) == 0)
                return files_[i];
        for (int i = 0; i < files_.Count(); ++i)
            if (std::strcmp(files_[i]->GetFileName(), text) == 0)
                return files_[i];
    }
    std::printf("File: %s not declared.\n", text != nullptr ? text : "");
    return nullptr;
}

BaseDataFile_c* DataFiles_c::Add(const char*, const char*, const char*) {
    return nullptr;
}
