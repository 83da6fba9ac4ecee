#pragma once

// TXScheme: one scheme of a data file, the abstract base of the scheme kinds.
//
// This declaration holds what the data set, the flat interface and the write
// buffers use of a scheme today.  The scheme's own operations (creating and
// opening its files, the frame protocol, reading values) extend it.

#include <cstdint>

#include "tolix/buffers.h"
#include "tolix/error_stack.h"

class TXDataSet;
class TXScheme;

// Builds an empty, closed scheme object of one kind, sized by the point
// counts of its first frame (a gridded kind chooses its two- or
// three-dimensional form by them).  Each kind registers its maker under its
// type bit so that the data set can build objects by type.
using TXSchemeMaker = TXScheme* (*)(int32_t nx, int32_t ny, int32_t nz);
// Registers the maker of a type bit (1, 2, 4, 8 or 0x10); returns the one it
// replaces.
TXSchemeMaker TXSetSchemeMaker(int typeBit, TXSchemeMaker maker);
// The maker of a type bit, or null.
TXSchemeMaker TXGetSchemeMaker(int typeBit);

class TXScheme {
public:
    TXScheme();
    // A named, closed scheme: null texts give "-Empty-" and "UnNamedScheme".
    TXScheme(const char* name, const char* file);
    virtual ~TXScheme();
    TXScheme(const TXScheme&) = delete;
    TXScheme& operator=(const TXScheme&) = delete;

    // Kind-specific creation of a scheme entered in the data set's table (its
    // header entry, its files), using the object's own name, file name and
    // point counts.  Arguments: header netCDF id, scheme number, data set,
    // and for the first form data class, source and model.  1, or -1.
    virtual int Create(int headerId, int schemeNumber, TXDataSet* dataSet, char* dataClass,
                       char* source, char* model) = 0;
    virtual int Create(int headerId, int schemeNumber, TXDataSet* dataSet) = 0;
    // Opens the scheme `name` (number `schemeNumber`) of the data set whose
    // header is open as `headerId`; mode 1 writes.  1, or -1 with the scheme
    // left invalid.
    virtual int Open(char* name, int headerId, int schemeNumber, char* directory, int mode,
                     TXDataSet* dataSet) = 0;
    // Makes a newly created scheme a derived data set of `parent`.
    virtual int ConfigureDatasetAsDerivedOffBaseGrid(TXScheme* parent) = 0;
    virtual int ConfigureDatasetAsDerivedVariables(TXScheme* parent) = 0;

    // Re-reads the scheme when its header entry shows that another process
    // changed it; 1 when nothing changed, -1 on failure.
    virtual int SyncUpdate() = 0;
    // Writes the scheme's format version into every one of its files.
    virtual int SetVL(short version) = 0;
    // Renames the scheme's files after a new base name; longNames -1 keeps
    // the present form.
    virtual int Rename(char* newName, int longNames) = 0;

    // 1 when attached to a data set and open (entry id 0 or more, or -1 for a
    // floating scheme), else -1.
    int Is_Valid();
    int InvalidateScheme();

    const char* GetName() const { return name; }
    const char* GetType() const { return type; }
    const char* GetFileName() const { return fileName; }
    short GetModelRunning() const { return modelRunning; }
    int GetEntryID() const { return entryID; }
    short GetSchemeNumber() const { return schemeNumber; }
    const char* GetEntryPrefix() const { return entryPrefix; }
    TXDataSet* GetDataSet() const { return dataSet; }

    // Point counts of the current read frame.
    int GetNumPoints(int32_t* nx, int32_t* ny, int32_t* nz);
    // Descriptive texts of the header entry, in a scratch text of the scheme
    // that the next such call overwrites; empty when missing.
    char* GetDataClass();
    char* GetSource();
    char* GetModel();

    // The first of the five write buffers not in use, or null.
    Buffer_c* GetBuffer();

    int ErrorHandler(const char* message, int origin, int code);
    int ErrorHandler(const char* message, const char* file, int32_t line, int code);

    TXErr err;

protected:
    // The data set renumbers and detaches its open schemes.
    friend class TXDataSet;
    friend class TXFileLock;

    // Fixed text fields of the scheme, with their terminators.
    static constexpr int NameSize = 257;
    static constexpr int TypeSize = 17;
    static constexpr int FileNameSize = 267;
    static constexpr int EntryPrefixSize = 22;
    static constexpr int ScratchSize = 276;
    static constexpr int MessageSize = 317;

    int InitializeObject();
    // Reads a text attribute of the header entry into the scratch text.
    char* ReadEntryText(const char* attribute);

    int headerFileID = -1;
    int entryID = -1;
    short schemeNumber = -1;
    char name[NameSize] = {};
    char type[TypeSize] = {};
    char fileName[FileNameSize] = {};
    char entryPrefix[EntryPrefixSize] = {};
    char scratchText[ScratchSize] = {};
    char messageText[MessageSize] = {};
    int fileNameFlags = 1;
    short schemeFormatVersion = -1;
    // Point counts of frame 0 of a scheme being created, and of the current
    // read frame.
    int32_t firstXPoints = 1;
    int32_t firstYPoints = 1;
    int32_t firstZPoints = 1;
    int32_t readXPoints = 1;
    int32_t readYPoints = 1;
    int32_t readZPoints = 1;
    short modelRunning = 0;
    short numberOfDimensions = 0;
    int openedForWriting = 0;
    int derivedFlag = 0;
    Buffer_c writeBuffers[5];
    TXDataSet* dataSet = nullptr;
};
