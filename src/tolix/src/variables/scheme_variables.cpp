// The scheme's variable table, dimension lengths, frame point counts, raw
// variable reads and max/min record ids.
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "tolix/element.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "tolix/variable.h"

#include <netcdf.h>

namespace {

// Text of the container's bad-entry error, carried in "...: %s" messages.
constexpr const char* badEntryText = "Attempted to access a non existent entry";

} // namespace

int32_t TXScheme::GetDimLength(int d, int32_t frame) {
    // A negative frame counts as frame 0, so a failed lookup for frame -1 is reported as frame 0.
    if (frame < 0)
        frame = 0;
    try {
        // The list signals a bad dimension or frame by throwing out_of_range; the handler turns
        // that into an error report, and the caller gets ErrorHandler's result instead of the
        // exception.
        return dimensions.GetLength(d, frame);
    } catch (const std::out_of_range& error) {
        std::snprintf(messageText, sizeof messageText, "Invalid DimID: %d or Frame %d: %s", d,
                      static_cast<int>(frame), error.what());
        return ErrorHandler(messageText, "scheme", __LINE__, TXGeneralError);
    }
}

// Frame 0, a negative frame and a frame past the table all give 0, so a result of 0 does not tell
// a first frame from a failed lookup. Entry 0 of the table is never consulted.
int32_t TXScheme::GetInternalFrameNo(int32_t frame) const {
    if (frame <= 0 || frame >= static_cast<int32_t>(frameInternalNumbers.size()))
        return 0;
    return frameInternalNumbers[static_cast<size_t>(frame)];
}

// An out-of-range frame is reported but does not stop the call: the counts of the nearest frame
// are delivered and 1 is returned, so the return value does not reveal the problem. Null outputs
// are skipped.
int TXScheme::GetNumPoints(int32_t frame, int32_t* nx, int32_t* ny, int32_t* nz) {
    if (frame >= totalFrames || frame < 0) {
        std::snprintf(messageText, sizeof messageText, "Frame: %d Out of Range",
                      static_cast<int>(frame));
        ErrorHandler(messageText, "scheme", __LINE__, TXInvalidIdOrIndex);
        // With 5 frames, frame 9 becomes 4 and frame -2 becomes 0. With no frames at all the
        // result is 0, and an empty table then yields a count of 1.
        frame = frame < 0 || totalFrames < 1 ? 0 : totalFrames - 1;
    }
    // The lambda copies frame when it is created, so it has to come after the correction above.
    auto count = [frame](const std::vector<int32_t>& table, bool present) -> int32_t {
        if (!present || frame >= static_cast<int32_t>(table.size()))
            return 1;
        const int32_t n = table[static_cast<size_t>(frame)];
        // An entry still holding netCDF's integer fill value was never given a count and reads as
        // 1, as an absent axis does, so the product of the three counts stays usable.
        return n == NC_FILL_INT ? 1 : n;
    };
    if (nx != nullptr)
        *nx = count(frameXPoints, true);
    if (ny != nullptr)
        *ny = count(frameYPoints, numberOfDimensions >= 2);
    if (nz != nullptr)
        *nz = count(frameZPoints, numberOfDimensions >= 3);
    return 1;
}

// The first record with the exact name and at least one flag bit in common with kindMask wins, and
// its table index is the id. A mask of ~0u accepts any kind, yet a record without flags is not
// found.
int TXScheme::GetVarID(const char* varName, uint32_t kindMask) {
    const char* wanted = varName != nullptr ? varName : "";
    for (size_t id = 0; id < variables.size(); ++id) {
        const TXVar_c* record = variables[id].get();
        if (record != nullptr && (record->GetVarFlags() & kindMask) != 0 &&
            std::strcmp(record->GetVarName(), wanted) == 0)
            return static_cast<int>(id);
    }
    // Callers that try several names clear bit 0 to keep a miss quiet; the result is -1 either
    // way.
    if ((errorReportFlags & 1) != 0) {
        std::snprintf(messageText, sizeof messageText, "Var: %s not found", wanted);
        ErrorHandler(messageText, "scheme", __LINE__, TXGeneralError);
    }
    return -1;
}

// The table keeps ownership of the record, so callers must not delete it. The result can also be
// null for an id in range whose slot is empty.
TXVar_c* TXScheme::GetVarRec(int id) {
    if (id < 0 || id >= GetNumVars()) {
        std::snprintf(messageText, sizeof messageText, "Var List Corrupt : %s", badEntryText);
        ErrorHandler(messageText, "scheme", __LINE__, TXGeneralError);
        return nullptr;
    }
    return variables[static_cast<size_t>(id)].get();
}

TXVar_c* TXScheme::GetVarRec(const char* varName, uint32_t kindMask) {
    const int id = GetVarID(varName, kindMask);
    // GetVarID has already dealt with reporting the miss; passing -1 on would add a misleading
    // "Var List Corrupt" error.
    return id < 0 ? nullptr : GetVarRec(id);
}

mElement_c* TXScheme::GetElement(int id) {
    if (id < 0 || id >= GetNumElementTypes()) {
        std::snprintf(messageText, sizeof messageText, "Element ID: %d is invalid.", id);
        ErrorHandler(messageText, "scheme", __LINE__, TXGeneralError);
        return nullptr;
    }
    return elements[static_cast<size_t>(id)].get();
}

// The fourth index range is fixed at 0 to 0.
int TXScheme::SCRead(int file, int varId, int32_t frame, int32_t fromX, int32_t toX, int32_t fromY,
                     int32_t toY, int32_t fromZ, int32_t toZ, float* values) {
    return TXReadVar(file, varId, frame, fromX, toX, fromY, toY, fromZ, toZ, 0, 0, values);
}

int TXScheme::TXReadVar(int file, int varId, int32_t frame, int32_t fromX, int32_t toX,
                        int32_t fromY, int32_t toY, int32_t fromZ, int32_t toZ, int32_t from4,
                        int32_t to4, void* values) {
    TXVar_c* variable = GetVarRec(varId);
    if (variable == nullptr)
        return -1;
    return TXReadVar(file, variable, frame, fromX, toX, fromY, toY, fromZ, toZ, from4, to4, values);
}

int TXScheme::TXReadVar(int file, TXVar_c* variable, int32_t frame, int32_t fromX, int32_t toX,
                        int32_t fromY, int32_t toY, int32_t fromZ, int32_t toZ, int32_t from4,
                        int32_t to4, void* values) {
    if (variable == nullptr)
        return ErrorHandler("Parameter NULL", "scheme", __LINE__, TXGeneralError);
    if (variable->IsVector() != 0)
        return ErrorHandler("Vectors have no data", "scheme", __LINE__, TXInvalidParameter);
    // A negative file selects the scheme's current file and frame together: a call with file -1
    // and frame 7 reads readFrame, not 7.
    if (file < 0) {
        file = readFileID;
        frame = readFrame;
    }
    return variable->GetValues(frame, file, fromX, toX, fromY, toY, fromZ, toZ, from4, to4, values);
}

// Returns 1 even if neither record exists; the ids are then -1. Only a null variable gives -1.
int TXScheme::ReadMaxMinIDs(TXVar_c* variable) {
    if (variable == nullptr)
        return -1;
    int maxId = -1;
    int minId = -1;
    if (maxMinFileID >= 0) {
        char recordName[TXVarMaxMinNameSize];
        // A missing record is an ordinary outcome here, so the guard over netCDF's error options
        // must stay in scope for both lookups.
        SuppressOptions_c quiet(&ncopts, &ncerr);
        variable->GetMaxVarName(recordName);
        maxId = TXVariableID(maxMinFileID, recordName);
        variable->GetMinVarName(recordName);
        minId = TXVariableID(maxMinFileID, recordName);
    }
    variable->SetMaxMinIDs(maxId < 0 ? -1 : maxId, minId < 0 ? -1 : minId);
    return 1;
}
