// Inquiries and reads of a scheme's variables by id or name, the max/min
// inquiry, and the writes of values that the definitions make.
#include <cstdio>
#include <cstring>
#include <optional>

#include "errors/checked_count.h"
#include "tolix/deferred_writes.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"
#include "tolix/variable.h"

// Any of the output pointers may be null. Otherwise varName needs room for the whole name with its
// terminator, and dimIds for as many entries as the variable has dimensions, since neither copy is
// bounded here.
int TXScheme::VarInq(int varId, char* varName, int* numDims, int* dimIds, nc_type* valueType) {
    TXVar_c* record = GetVarRec(varId);
    if (record == nullptr)
        return -1;
    if (varName != nullptr)
        std::strcpy(varName, record->GetVarName());
    if (numDims != nullptr)
        *numDims = record->GetNumDims();
    if (dimIds != nullptr)
        for (int i = 0; i < record->GetNumDims(); ++i)
            dimIds[i] = record->GetDimID(i);
    // This is the type the values have in storage, which is kept apart from the declared type.
    if (valueType != nullptr)
        *valueType = record->GetStorageType();
    return 1;
}

// Answers from the flags that the record set-up left behind. On success it returns the id and not
// 1, so 0 is a valid result and only a negative one means failure.
int TXScheme::VarInq(int varId, char* varName, int* timeVar, int* recordFlag, int* point,
                     int* depth, nc_type* valueType, uint32_t* kindFlags) {
    TXVar_c* record = GetVarRec(varId);
    if (record == nullptr)
        return -1;
    const uint32_t flags = record->GetVarFlags();
    if (varName != nullptr)
        std::strcpy(varName, record->GetVarName());
    if (timeVar != nullptr)
        *timeVar = (flags & TXVarTimeVarying) != 0 ? 1 : 0;
    if (recordFlag != nullptr)
        *recordFlag = (flags & TXVarMaxMinRecord) != 0 ? 1 : 0;
    if (point != nullptr)
        *point = (flags & TXVarPointVar) != 0 ? 1 : 0;
    if (valueType != nullptr)
        *valueType = record->GetStorageType();
    if (depth != nullptr) {
        *depth = 1;
        const int n = record->GetNumDims();
        // The last dimension counts as a depth only if its id is above numberOfDimensions. On a
        // scheme of 3 point dimensions a last id of 5 gives that dimension's length at frame 0,
        // while an id of 3 or less leaves the depth at 1.
        if (n > 0 && record->GetDimID(n - 1) > numberOfDimensions)
            *depth = GetDimLength(record->GetDimID(n - 1), 0);
    }
    if (kindFlags != nullptr)
        *kindFlags = flags;
    return varId;
}

int TXScheme::VarInq(const char* varName, int* timeVar, int* recordFlag, int* point, int* depth,
                     nc_type* valueType, uint32_t* kindFlags) {
    // The mask has every bit set, so the lookup is not narrowed to one kind as it is for
    // TXVarScalar in the scalar writes.
    const int id = GetVarID(varName, ~0u);
    if (id < 0)
        return -1;
    return VarInq(id, nullptr, timeVar, recordFlag, point, depth, valueType, kindFlags);
}

// The other two forms end here after finding the record.
int TXScheme::GetVar(TXVar_c* variable, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                     int32_t fromZ, int32_t toZ, int32_t from4, int32_t to4, void* values) {
    if (variable == nullptr || variable->GetVarID() < 0)
        return ErrorHandler("Parameter Invalid", "scheme2", __LINE__, TXGeneralError);
    // With no frame open for reading, frame 0 is opened first. ReadFrame is not tried when the
    // scheme has no frames; that case and a failed ReadFrame both lead to the base file.
    if (readFrame < 0 && (totalFrames < 1 || ReadFrame(0, 2) == -1)) {
        // Without frames the static values of the base file are read.
        return variable->GetValues(0, baseFileID, fromX, toX, fromY, toY, fromZ, toZ, from4, to4,
                                   values);
    }
    // Here a read frame was open already or has just been opened, so neither a frame nor a file is
    // passed.
    return variable->GetValues(fromX, toX, fromY, toY, fromZ, toZ, from4, to4, values);
}

int TXScheme::GetVar(int varId, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                     int32_t fromZ, int32_t toZ, int32_t from4, int32_t to4, void* values) {
    TXVar_c* record = GetVarRec(varId);
    if (record == nullptr)
        return -1;
    return GetVar(record, fromX, toX, fromY, toY, fromZ, toZ, from4, to4, values);
}

int TXScheme::GetVar(const char* varName, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                     int32_t fromZ, int32_t toZ, int32_t from4, int32_t to4, void* values) {
    const int id = GetVarID(varName, ~0u);
    if (id < 0)
        return -1;
    return GetVar(id, fromX, toX, fromY, toY, fromZ, toZ, from4, to4, values);
}

int TXScheme::GetNetCDFInfo(int varId, char* varName, int* netcdfId) {
    if (varId < 0 || varId >= GetNumVars()) {
        std::snprintf(messageText, sizeof messageText, "Invalid VarID %d : %s", varId,
                      "Attempted to access a non existent entry");
        return ErrorHandler(messageText, "scheme2", __LINE__, TXGeneralError);
    }
    // An id within range may still have an empty entry; that gives -1 without a message, unlike an
    // id out of range.
    const TXVar_c* record = variables[static_cast<size_t>(varId)].get();
    if (record == nullptr)
        return -1;
    if (varName != nullptr)
        std::strcpy(varName, record->GetVarName());
    if (netcdfId != nullptr)
        *netcdfId = record->GetnetCDFVarID();
    return 1;
}

// The result tells whether a max/min file is open, 1 or 0, and is not an error code. Mode and path
// are filled in either case.
int TXScheme::MaxMinInq(int* mode, int* path) {
    if (mode != nullptr)
        *mode = maxMinMode;
    if (path != nullptr)
        *path = maxMinPath;
    return maxMinFileID >= 0 ? 1 : 0;
}

// Checks id, frame and kind, then leaves the writing to the record. It does not end definitions as
// SCWrite does; WriteVarArray queues its values instead of coming here while they are open.
int TXScheme::TXWriteVar(int file, int varId, int32_t frame, int32_t fromX, int32_t toX,
                         int32_t fromY, int32_t toY, int32_t fromZ, int32_t toZ, int from4, int to4,
                         const void* values) {
    if (varId < 0 || varId >= GetNumVars() || !variables[static_cast<size_t>(varId)]) {
        std::snprintf(messageText, sizeof messageText, "Invalid VarID %d : %s", varId,
                      "Attempted to access a non existent entry");
        return ErrorHandler(messageText, "scheme2", __LINE__, TXGeneralError);
    }
    TXVar_c* record = variables[static_cast<size_t>(varId)].get();
    // A negative file stands for the frame now open, and the frame passed with it is ignored.
    // WriteBuffers relies on this when it passes -1.
    if (file < 0) {
        frame = writeFrame;
        file = writeFileID;
    }
    // A vector's value can be written only as long as the scheme has no frames.
    if (record->IsVector() == 1 && totalFrames > 0)
        return ErrorHandler("Unable to Write a Vector", "scheme2", __LINE__, TXInvalidParameter);
    // Frame 0 and static variables always pass. Otherwise the frame must exist or be the one being
    // written: with 3 frames and writeFrame 3, frames 0 to 3 are accepted and 4 is refused.
    if (!(frame == 0 || record->IsTimeVar() == 0 ||
          (frame >= 0 && (frame < totalFrames || frame == writeFrame)))) {
        std::snprintf(messageText, sizeof messageText,
                      "Must StartFrame before writing non-static data (Var: %s)",
                      record->GetVarName());
        return ErrorHandler(messageText, "scheme2", __LINE__, TXGeneralError);
    }
    // Vectors hold the one value 0, written straight into the file.
    if (record->IsVector() == 1) {
        const long start[1] = {0};
        const long count[1] = {1};
        return TXWriteVariable(file, record->GetnetCDFVarID(), start, count, values) == -1 ? -1 : 1;
    }
    // A frame below 0 gets this far only for a static variable, where 0 takes its place.
    return record->WriteData(frame < 0 ? 0 : frame, file, fromX, toX, fromY, toY, fromZ, toZ, from4,
                             to4, values);
}

int TXScheme::SCWrite(int file, int varId, int32_t frame, int32_t fromX, int32_t toX, int32_t fromY,
                      int32_t toY, int32_t fromZ, int32_t toZ, const float* values) {
    if (varId < 0 || varId >= GetNumVars() || !variables[static_cast<size_t>(varId)]) {
        std::snprintf(messageText, sizeof messageText, "Invalid VarID %d : %s", varId,
                      "Attempted to access a non existent entry");
        return ErrorHandler(messageText, "scheme2", __LINE__, TXGeneralError);
    }
    TXVar_c* record = variables[static_cast<size_t>(varId)].get();
    if (record->IsVector() == 1)
        return ErrorHandler("Unable to write Vectors", "scheme2", __LINE__, TXGeneralError);
    // Definitions are ended before the frame and file are taken from the scheme below and before
    // any value is written.
    if (defineState == 1)
        EndDefine();
    if (file < 0) {
        frame = writeFrame;
        file = writeFileID;
    }
    // Without any frames every frame number is accepted, even for a time-varying variable, and one
    // below 0 is written as 0. TXWriteVar is stricter here and lets only frame 0 pass for such a
    // variable.
    if (totalFrames == 0 || record->IsTimeVar() == 0 ||
        (frame >= 0 && (frame < totalFrames || frame == writeFrame)))
        return record->WriteData(frame < 0 ? 0 : frame, file, fromX, toX, fromY, toY, fromZ, toZ, 0,
                                 0, values);
    std::snprintf(messageText, sizeof messageText,
                  "Must StartFrame before writing non-static data (Var: %s)", record->GetVarName());
    return ErrorHandler(messageText, "scheme2", __LINE__, TXGeneralError);
}

// Outside definitions the values are written at once. While definitions are open they are queued,
// and the number of bytes to copy has to be worked out here from the ranges.
int TXScheme::WriteVarArray(int varId, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                            int32_t fromZ, int32_t toZ, int from4, int to4, const void* values) {
    if (defineState != 1)
        return TXWriteVar(writeFileID, varId, writeFrame, fromX, toX, fromY, toY, fromZ, toZ, from4,
                          to4, values);
    TXVar_c* record = GetVarRec(varId);
    if (record == nullptr)
        return -1;
    // The queue copies exactly the values the ranges cover.
    const int32_t bounds[8] = {fromX, toX, fromY, toY, fromZ, toZ, from4, to4};
    // Becomes the number of values covered. The bounds of role r are at 2r - 2 and 2r - 1, so role
    // 2, the Y range, uses places 2 and 3.
    int64_t n = 1;
    for (int i = 0; i < record->GetNumDims(); ++i) {
        const int role = record->GetDimRole(i);
        // The frame, role 0, adds nothing to the count, since the queued values belong to a single
        // frame.
        if (role <= 0 || role > 4)
            continue;
        int32_t to = bounds[2 * role - 1];
        if (bounds[2 * role - 2] < 0)
            return ErrorHandler("Invalid Parameter ", "scheme2", __LINE__, TXGeneralError);
        // A last index below 0 means the whole dimension, as in ConfigureMaxMin. If the length is
        // unknown, -1, the last index becomes -2, the extent falls below 1 and the range is
        // refused.
        if (to < 0)
            to = record->GetMaxDimLength(i) - 1;
        const int64_t extent = static_cast<int64_t>(to) - bounds[2 * role - 2] + 1;
        const std::optional<int64_t> product = txCheckedProduct({n, extent});
        // A range from 5 to 4 has an extent of 0 and is refused, as is a product too large to be
        // represented; otherwise the queue would be given a wrong size to copy.
        if (extent < 1 || !product)
            return ErrorHandler("Invalid Parameter ", "scheme2", __LINE__, TXGeneralError);
        n = *product;
    }
    // Ranges whose values no copy could hold are refused in the same way.
    const int size = record->IsVector() == 1 ? 2 : record->GetSizeOfData();
    // Ranges of 10 by 20 floats cover 200 values and so 800 bytes.
    const std::optional<int64_t> bytes = txCheckedProduct({n, size});
    if (!bytes)
        return ErrorHandler("Invalid Parameter ", "scheme2", __LINE__, TXGeneralError);
    // Queued for frame 0 with the ranges as the caller gave them, last indexes below 0 included;
    // the resolved ones serve only for the byte count.
    return pendingDefinitions->AddWriteVar(writeFileID, varId, 0, fromX, toX, fromY, toY, fromZ,
                                           toZ, from4, to4, values, static_cast<size_t>(*bytes));
}

int TXScheme::WriteVarArray(const char* varName, int32_t fromX, int32_t toX, int32_t fromY,
                            int32_t toY, int32_t fromZ, int32_t toZ, int from4, int to4,
                            const void* values) {
    const int id = GetVarID(varName, ~0u);
    if (id < 0)
        return -1;
    return WriteVarArray(id, fromX, toX, fromY, toY, fromZ, toZ, from4, to4, values);
}
