// The scheme base: construction, validity, detaching from the data set and
// the live-scheme list, write buffers and error reporting.
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"

#include <netcdf.h>

#include <cstdio>
#include <cstring>

#include "maxmin/maxmin_store.h"
#include "tolix/data_set.h"
#include "tolix/deferred_writes.h"
#include "tolix/element.h"
#include "tolix/file_names.h"
#include "tolix/grib_grid.h"
#include "tolix/handle_tables.h"
#include "tolix/index_markers.h"
#include "tolix/mask_info.h"
#include "tolix/netcdf_io.h"
#include "tolix/tolixc.h"
#include "tolix/variable.h"

namespace {

// Copies text without its trailing blanks into a field of `size` bytes.
void copyTrimmed(char* field, size_t size, const char* text) {
    // Blanks are dropped before the length is cut, so trailing ones take no room in the field: "ab
    // " is stored as "ab". A text too long for the field loses its end to leave a place for the
    // zero byte.
    size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ')
        --length;
    if (length >= size)
        length = size - 1;
    std::memcpy(field, text, length);
    field[length] = '\0';
}

// Makers of the scheme kinds, by the position of their type bit.
TXSchemeMaker schemeMakers[5] = {};

// Accepts exactly one bit among 1, 2, 4, 8 and 16: 4 gives slot 2, while 0 or a combination such
// as 3 gives -1.
int makerSlot(int typeBit) {
    for (int slot = 0; slot < 5; ++slot)
        if (typeBit == (1 << slot))
            return slot;
    return -1;
}

} // namespace

// Returns the maker it replaces, so a caller can put it back later. Null means either an empty
// slot or an unknown type bit.
TXSchemeMaker TXSetSchemeMaker(int typeBit, TXSchemeMaker maker) {
    const int slot = makerSlot(typeBit);
    if (slot < 0)
        return nullptr;
    const TXSchemeMaker previous = schemeMakers[slot];
    schemeMakers[slot] = maker;
    return previous;
}

TXSchemeMaker TXGetSchemeMaker(int typeBit) {
    const int slot = makerSlot(typeBit);
    return slot < 0 ? nullptr : schemeMakers[slot];
}

TXScheme::TXScheme() : maxMins(std::make_unique<TXMaxMinStore>(*this)) {
    InitializeObject();
}

TXScheme::TXScheme(const char* schemeName, const char* file)
    : maxMins(std::make_unique<TXMaxMinStore>(*this)) {
    InitializeObject();
    copyTrimmed(name, sizeof name, schemeName != nullptr ? schemeName : "-Empty-");
    copyTrimmed(fileName, sizeof fileName, file != nullptr ? file : "UnNamedScheme");
    std::snprintf(type, sizeof type, "%s", "TX_C_GRIDDED");
}

// Closes the files first, then detaches from the data set, then clears the references other
// schemes and the handle tables hold to this object.
TXScheme::~TXScheme() {
    // Every data file still open is closed; the base file may be known only
    // by its own id when the scheme never recorded it as file 0.
    if (sharedBaseFile == 1) {
        // The data set closes the file it opened.
        for (int& id : fileIDs)
            if (id == baseFileID)
                id = -1;
        baseFileID = -1;
    }
    for (int& id : fileIDs) {
        if (id >= 0) {
            // The base file is usually listed among the file ids too; forgetting it here stops the
            // test after the loop from closing it a second time.
            if (id == baseFileID)
                baseFileID = -1;
            TXCloseFile(id);
        }
        id = -1;
    }
    if (baseFileID >= 0)
        TXCloseFile(baseFileID);
    baseFileID = -1;
    if (maxMinFileID >= 0)
        TXCloseFile(maxMinFileID);
    maxMinFileID = -1;
    if (dataSet != nullptr)
        dataSet->DetachScheme(this);
    dataSet = nullptr;
    entryID = -1;
    // Derived data sets that found this scheme as their parent forget it.
    for (TXScheme* live : TXLiveSchemes())
        if (live != nullptr && live->parentScheme == this)
            live->parentScheme = nullptr;
    UnregisterSchemeObject(this);
    // However a scheme goes, no flat identifier leads to it afterwards.
    TXForgetSchemeHandles(this);
}

// Both constructors run this. It gives the dimension table pointers to this object and its error
// stack, so the scheme must stay at the same address while the table is in use.
int TXScheme::InitializeObject() {
    headerFileID = -1;
    entryID = -1;
    dataSet = nullptr;
    fileNameFlags = TXFileFormatFlags;
    // The dimension table reports on this scheme's stack.
    dimensions.SetErr(&err);
    dimensions.SetContainer(this);
    InitializeTolix();
    RegisterSchemeObject(this);
    return 1;
}

// A scheme of a floating data set has no header entry, so -1 is its valid entry id; elsewhere the
// id must be 0 or more. A scheme without a data set is invalid.
int TXScheme::Is_Valid() {
    if (dataSet == nullptr)
        return -1;
    if (dataSet->IsFloating() == 1)
        return entryID == -1 ? 1 : -1;
    return entryID >= 0 ? 1 : -1;
}

int TXScheme::InvalidateScheme() {
    entryID = -1;
    return -1;
}

// Reports the counts of the read side, not the write counts; a null pointer skips its axis.
int TXScheme::GetNumPoints(int32_t* nx, int32_t* ny, int32_t* nz) {
    if (nx != nullptr)
        *nx = readXPoints;
    if (ny != nullptr)
        *ny = readYPoints;
    if (nz != nullptr)
        *nz = readZPoints;
    return 1;
}

// Returns an empty string on failure, not null. The result points into the scheme's scratch text
// and lasts until the next call, so keep a copy if two attributes are needed together.
char* TXScheme::ReadEntryText(const char* attribute) {
    scratchText[0] = '\0';
    if (dataSet == nullptr || dataSet->GetTxkaID() < 0)
        return scratchText;
    SuppressOptions_c quiet(&ncopts, &ncerr);
    nc_type valueType;
    int length = 0;
    const int ncid = dataSet->GetTxkaID();
    // The length must stay below ScratchSize to leave room for the zero byte added after the read.
    // A longer text is given up as empty, not cut.
    if (TXAttributeInq(ncid, entryID, attribute, &valueType, &length) != -1 &&
        valueType == NC_CHAR && length > 0 && length < ScratchSize) {
        if (TXGetAttribute(ncid, entryID, attribute, scratchText) != -1)
            scratchText[length] = '\0';
        else
            scratchText[0] = '\0';
    }
    return scratchText;
}

char* TXScheme::GetDataClass() {
    return ReadEntryText("DataClass");
}
char* TXScheme::GetSource() {
    return ReadEntryText("SchemeSource");
}
char* TXScheme::GetModel() {
    return ReadEntryText("SchemeModel");
}

// Finds the first buffer not in use without marking it as taken; null means none is free.
Buffer_c* TXScheme::GetBuffer() {
    for (Buffer_c& buffer : writeBuffers)
        if (!buffer.IsUsed())
            return &buffer;
    return nullptr;
}

// The fixed result of -1 lets callers report and fail in one return statement.
int TXScheme::ErrorHandler(const char* message, int origin, TXErrorCode code) {
    err.AddErr(message, origin, code, ncerr);
    return -1;
}

int TXScheme::ErrorHandler(const char* message, const char* file, int32_t line, TXErrorCode code) {
    err.AddErr(message, file, line, code, ncerr);
    return -1;
}

// Ends what is still open in order: definitions, the current frame, then the max-min file.
void TXScheme::CleanupSchemeforClose() {
    if (entryID < 0 && !(entryID == -1 && dataSet != nullptr && dataSet->IsFloating() == 1))
        return;
    if (defineState == 1)
        EndDefine();
    if (writeFrame >= 0)
        EndCurrentFrame();
    if (openedForWriting == 1) {
        // An unset mode is treated as 1, which just flushes and closes the max-min file.
        if (maxMinMode == 0)
            maxMinMode = 1;
        if (maxMinMode == 1) {
            if (maxMinFileID >= 0) {
                TXFileFlush(maxMinFileID);
                TXCloseFile(maxMinFileID);
            }
        } else if (maxMinFileID >= 0) {
            // Mode 2 computes the extremes of the whole run, from frame 0 to the last, before the
            // file is closed.
            if (maxMinMode == 2 && totalFrames > 0)
                DoMaxMins(0, TXLastIndex);
            TXFileFlush(maxMinFileID);
            TXCloseFile(maxMinFileID);
        } else if (totalFrames > 0 && Create_N_DoMaxMins() != -1 && maxMinFileID >= 0) {
            TXCloseFile(maxMinFileID);
        } else if (maxMinFileID >= 0) {
            TXCloseFile(maxMinFileID);
        }
    } else if (maxMinFileID >= 0) {
        TXCloseFile(maxMinFileID);
    }
    // The id is cleared so that the destructor does not close the file again.
    maxMinFileID = -1;
}
