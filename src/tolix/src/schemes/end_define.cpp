// Ending a scheme's definitions: the variable definitions, the queued writes,
// the kind's own definitions and the header entry's tables reach the files.
#include <cstdio>
#include <cstring>
#include <string>

#include "tolix/data_set.h"
#include "tolix/deferred_writes.h"
#include "tolix/file_lock.h"
#include "tolix/file_names.h"
#include "tolix/index_markers.h"
#include "tolix/netcdf_io.h"
#include "tolix/scalars_vectors.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "tolix/variable.h"

// Moves a scheme out of define mode, then readies its max/min file. Under the data set's lock the
// order is fixed: variable definitions are written while the netCDF file still accepts them, the
// file switches to data mode, and then queued and header values can go in. defineState guards the
// path, as EndDefine accepts 1 and leaves -11. For older header versions WriteOutVariableLists
// sorts the variables by their flags into packed name tables, while ReConfigureVectors has the
// vectors find their components again.
int TXScheme::EndDefine() {
    if (defineState != 1)
        return ErrorHandler("Cannot EndDefine without being in Define Mode", "scheme1", __LINE__,
                            TXInvalidParameter);
    {
        // The guard lasts to the end of this block, so the base file's flush and the max/min work
        // run after it is gone. A return from inside the block leaves defineState at 1.
        TXDataSetLockGuard lock(dataSet);
        if (!lock.Held())
            return -1;
        if (WriteVarDefinitions() == -1)
            return -1;
        {
            // A file that is already in data mode answers NC_ENOTINDEFINE, which is accepted.
            // ncopts goes to the guard because netCDF may print or exit on an error, depending on
            // its bits.
            SuppressOptions_c quiet(&ncopts, nullptr);
            if (TXDefineToggle(0, baseFileID) == -1 && ncerr != NC_ENOTINDEFINE)
                return ErrorHandler("Write Err", "scheme1", __LINE__, TXNetCDFWriteError);
        }
        // Clears the error tolerated above, so that it is not taken for a failure of the writes
        // that follow.
        ncerr = 0;
        if (pendingDefinitions && pendingDefinitions->WriteAll() == -1)
            return ErrorHandler("Unable to write data.", "scheme1", __LINE__, TXGeneralError);
        WriteDefinitions();
        if (dataSet->IsFloating() == 0) {
            const int header = dataSet->GetTxkaID();
            const long start[1] = {0};
            // The write below reads totalFiles entries from this vector, so a shorter one is
            // padded with zeros: two entries with totalFiles at 3 get one 0 appended.
            if (filePaths.size() < static_cast<size_t>(totalFiles))
                filePaths.resize(static_cast<size_t>(totalFiles), 0);
            const long files[1] = {totalFiles};
            if (totalFiles > 0)
                TXWriteVariable(header, headerTableIDs[0], start, files, filePaths.data());
            if (totalFrames > 0) {
                const long frames[1] = {totalFrames};
                // The frame vectors are not padded as filePaths is: a missing time or frame number
                // has no harmless default, so a short vector ends the call before any frame table
                // is written.
                if (timeStamps.size() < static_cast<size_t>(totalFrames) ||
                    frameFileNumbers.size() < static_cast<size_t>(totalFrames) ||
                    frameInternalNumbers.size() < static_cast<size_t>(totalFrames))
                    return ErrorHandler("FrameInfo corrupt : Attempted to access a non existent "
                                        "entry",
                                        "scheme1", __LINE__, TXGeneralError);
                TXWriteVariable(header, headerTableIDs[1], start, frames, timeStamps.data());
                TXWriteVariable(header, headerTableIDs[2], start, frames, frameFileNumbers.data());
                TXWriteVariable(header, headerTableIDs[3], start, frames,
                                frameInternalNumbers.data());
            }
            if (dataSet->GetFileVersionNumber() < 6)
                WriteOutVariableLists(dataSet);
            TXFileFlush(header);
        }
        // Set before the flush below, so a scheme whose flush fails has still left define mode.
        defineState = -11;
    }
    if (TXFileFlush(baseFileID) == -1) {
        ErrorHandler("Unable to Sync Definitions to Disk", "scheme1", __LINE__, TXNetCDFWriteError);
        ReOpenFailedFile(baseFileID);
        return -1;
    }
    // Mode 0 means undecided here and becomes 4, the one mode for which the code below creates a
    // file or records.
    if (maxMinMode == 0)
        maxMinMode = 4;
    if (maxMinMode == 4 && maxMinFileID < 0) {
        if (CreateMaxMinFile() == -1)
            return -1;
        CreateMaxMinRecord(TXAllVariables, 0);
    } else if (maxMinMode == 4) {
        // A scheme opened again before its first frame already has its
        // max/min file: the variables defined since get their records there.
        CreateMaxMinRecord(TXAllVariables, 0);
    }
    return 1;
}

// Empty slots and records without the vector flag are passed over. The cast then guards against a
// flagged record of another class.
void TXScheme::ReConfigureVectors() {
    for (auto& record : variables) {
        if (!record || (record->GetVarFlags() & TXVarVector) == 0)
            continue;
        if (auto* vector = dynamic_cast<TXVector_c*>(record.get()))
            FindVectorComponents(vector, nullptr, nullptr, nullptr);
    }
}

int TXScheme::WriteOutVariableLists(TXDataSet* set) {
    if (set == nullptr)
        return -1;
    // Stays 1 when the attribute is missing, is not a single value or cannot be read, so the
    // location names are listed by default.
    int32_t listFlags = 1;
    {
        SuppressOptions_c quiet(&ncopts, &ncerr);
        nc_type valueType = 0;
        int length = 0;
        if (TXAttributeInq(baseFileID, NC_GLOBAL, "VarListFlags", &valueType, &length) == -1 ||
            length != 1 || TXGetAttribute(baseFileID, NC_GLOBAL, "VarListFlags", &listFlags) == -1)
            listFlags = 1;
    }
    int width = 0;
    set->GetDataSetParameters(nullptr, nullptr, nullptr, nullptr, nullptr, &width);
    if (width <= 0)
        return ErrorHandler("A call to allocate memory has failed", "scheme1", __LINE__,
                            TXGeneralError);
    // Seven name tables: scalars, vectors, static non-point, time-varying
    // non-point, static point, the rest, substances.
    struct Table {
        // Names lie back to back in fields of equal width with no separator, so entry i starts at
        // i * fieldWidth: with a width of 50, the third name starts at byte 100.
        std::string names;
        int count = 0;
        void Add(const char* text, int fieldWidth) {
            std::string field(static_cast<size_t>(fieldWidth), '\0');
            fstr(field.data(), text, 0, fieldWidth);
            names += field;
            ++count;
        }
    } scalars, vectors, staticOther, frameOther, staticPoint, rest, substances;
    for (int id = 0; id < GetNumVars(); ++id) {
        const TXVar_c* record = variables[static_cast<size_t>(id)].get();
        // Location variables are left out here because they are added at the end under fixed
        // names.
        if (record == nullptr || id == xLocID || id == yLocID || id == zLocID)
            continue;
        const uint32_t flags = record->GetVarFlags();
        const char* varName = record->GetVarName();
        // The first matching flag wins, so a variable lands in exactly one of these six tables,
        // even when it carries several flags. Vectors are listed without their prefix: "ve-wind"
        // becomes "wind".
        if ((flags & TXVarScalar) != 0)
            scalars.Add(varName, width);
        else if ((flags & TXVarVector) != 0)
            vectors.Add(std::strncmp(varName, "ve-", 3) == 0 ? varName + 3 : varName, width);
        else if ((flags & TXVarStaticOther) != 0)
            staticOther.Add(varName, width);
        else if ((flags & TXVarFrameOther) != 0)
            frameOther.Add(varName, width);
        else if ((flags & TXVarStaticPoint) != 0)
            staticPoint.Add(varName, width);
        else
            rest.Add(varName, width);
        // A separate test, not part of the chain above: a substance is listed here in addition to
        // its own table.
        if ((flags & TXVarSubstanceList) != 0)
            substances.Add(varName, width);
    }
    // Bit 0 asks for the locations among the scalars. An axis with a negative id is skipped, so a
    // scheme without a Z location adds two names.
    if ((listFlags & 1) != 0) {
        static const char* const locations[3] = {"X-Loc", "Y-Loc", "Z-Loc"};
        const int ids[3] = {xLocID, yLocID, zLocID};
        for (int axis = 0; axis < 3; ++axis)
            if (ids[axis] >= 0)
                scalars.Add(locations[axis], width);
    }
    return set->WriteSchemeVariableLists(
               schemeNumber, staticOther.count, staticOther.names.data(), frameOther.count,
               frameOther.names.data(), staticPoint.count, staticPoint.names.data(), rest.count,
               rest.names.data(), substances.count, substances.names.data(), vectors.count,
               vectors.names.data(), scalars.count, scalars.names.data()) == -1
               ? -1
               : 1;
}
