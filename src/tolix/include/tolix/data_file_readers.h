#pragma once

// Data files that outside programs read before they write Tolix data files:
// the common record of a named, tagged file, netCDF files opened by name, and
// a list of such files looked up by index, tag or name.  The text readers are
// in ascii_reader.h.
//
// Value types are netCDF's type numbers: 1 byte, 2 char (text), 3 short,
// 4 long (32-bit), 5 float, 6 double.

#include <cstddef>

#include "ssclib/inf_array.h"

// Bytes of one value of a netCDF type: 1, 1, 2, 4, 4, 8 for types 1 to 6 and
// 8 for any other number.
int GetVarTypeSize(int type);

// Stores text as a value of a netCDF type at destination: read as a decimal
// whole number for types 1, 3 and 4 (kept within the type's range), as a
// decimal real number for 5 and 6, copied with its closing zero byte for 2
// (destination needs the room of the text).  Text without a number gives 0.
// Any other type writes "Type not recognized\n" on the standard output and
// stores nothing.  A null text reads as empty; a null destination stores
// nothing.
void ConvertStringToType(const char* text, int type, void* destination);

// A named file with a short tag given by the client.  Kind 10 for netCDF
// files, 20 for text files.  State 1 while the file is open and usable, -1
// otherwise.
class BaseDataFile_c {
public:
    // Room of the name and the tag, closing zero byte included.
    static constexpr int FileNameSize = 256;
    static constexpr int TagSize = 10;

    // A name of more than 255 characters or a tag of more than 9 is refused
    // with a message on the standard output: the record then has neither,
    // state -1, and its subclasses do not open it.  A null name writes
    // "Parameter NULL\n"; a null tag is an empty tag.
    BaseDataFile_c(const char* tag, const char* name, int kind);
    virtual ~BaseDataFile_c();

    // Open and close the file: nothing to do here, 0.
    virtual int Open();
    virtual int Close();

    int Is_Valid() const { return state_ == 1 ? 1 : 0; }
    const char* GetTag() const { return tag_; }
    const char* GetFileName() const { return fileName_; }
    int GetKind() const { return kind_; }

protected:
    BaseDataFile_c(const BaseDataFile_c&) = default;
    BaseDataFile_c& operator=(const BaseDataFile_c&) = default;

    // True when the name and the tag were taken.
    bool HasValidNames() const { return namesValid_; }

    char fileName_[FileNameSize] = {};
    int kind_;
    char tag_[TagSize] = {};
    int state_ = -1;

private:
    bool namesValid_ = false;
};

// A netCDF file opened read-only by name; reading from it is done with the
// netCDF interface on GetNCID().  Failures never end the process.
class NetCDFFile_c : public BaseDataFile_c {
public:
    NetCDFFile_c(const char* tag, const char* name);
    // A copy opens the file again for itself when the original has it open.
    NetCDFFile_c(const NetCDFFile_c& other);
    NetCDFFile_c& operator=(const NetCDFFile_c& other);
    ~NetCDFFile_c() override;

    // Already open: 0.  Otherwise opens the file read-only: 0 and state 1,
    // or "Unable to open netCDF file: %s\n", state -1 and -1.
    int Open() override;
    // Closes an open file; state -1; 0.
    int Close() override;

    int GetNCID() const { return ncid_; }

private:
    int ncid_ = -1;
};

// The data files of a client, owned by the list.
class DataFiles_c {
public:
    DataFiles_c();
    ~DataFiles_c();
    DataFiles_c(const DataFiles_c&) = delete;
    DataFiles_c& operator=(const DataFiles_c&) = delete;

    // Takes the file into the list; the new count, or -1 (the file is then
    // destroyed) for a null file or when the list cannot grow.
    int Append(BaseDataFile_c* file);
    int Count() const { return files_.Count(); }

    // The entry at index, or null after "DataFile %d not defined.\n" on the
    // standard error.
    BaseDataFile_c* GetDataFile(int index);
    // The first entry tagged text, else the first named text, else null after
    // "File: %s not declared.\n" on the standard output.
    BaseDataFile_c* GetDataFile(const char* text);
    // Not implemented: adds nothing and gives null.
    BaseDataFile_c* Add(const char* tag, const char* name, const char* text);

private:
    ssInfArray<BaseDataFile_c*> files_;
};
