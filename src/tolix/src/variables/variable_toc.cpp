// A variable's table of contents in the base data file: building its record
// when a scheme is opened, the inquiries on it, and adding a variable of the
// file to the scheme's variable list.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "ssclib/nanq.h"
#include "tolix/file_names.h"
#include "tolix/mask_condition.h"
#include "tolix/netcdf_io.h"
#include "tolix/scalars_vectors.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "tolix/typed_variables.h"
#include "tolix/variable.h"
#include "variables/attribute_values.h"
#include "variables/variable_records.h"

// Turns the netCDF metadata of one variable in the base file into a record, and hands out what
// such a record holds. AddVar looks for the name among the known variables first, then has
// ReadInVarTOC build a record and appends it to variables. ReadInVarTOC returns a pointer the
// caller owns, with no variable id set yet, or null once the error has been reported. TXGetVarToc
// reads nothing from the file itself: it copies fields from the record GetVarRec finds.
TXVar_c* TXScheme::ReadInVarTOC(const char* varName) {
    const int ncid = baseFileID;
    if (varName == nullptr)
        varName = "";
    int netcdfId;
    {
        // Scoped to this one lookup. The inquiry after it runs without suppression, and a second
        // object further down covers the optional attributes, whose absence is normal.
        SuppressOptions_c quiet(&ncopts, &ncerr);
        netcdfId = TXVariableID(ncid, varName);
    }
    if (netcdfId < 0) {
        std::snprintf(messageText, sizeof messageText, "Unable to Find Var: %s in Data File",
                      varName);
        ErrorHandler(messageText, "scheme2", __LINE__, TXNetCDFReadError);
        return nullptr;
    }
    nc_type storage = 0;
    int ndims = 0;
    // Sized by netCDF's own limit, not MaxDims, because the inquiry fills in the dimensions before
    // their number can be checked.
    int ncDims[NC_MAX_VAR_DIMS] = {};
    if (TXVariableInq(ncid, netcdfId, nullptr, &storage, &ndims, ncDims, nullptr) == -1) {
        std::snprintf(messageText, sizeof messageText, "Unable to Read Var: %s", varName);
        ErrorHandler(messageText, "scheme2", __LINE__, TXNetCDFReadError);
        return nullptr;
    }
    SuppressOptions_c quiet(&ncopts, &ncerr);
    // Must come before the dimension loop, since roles has room for MaxDims entries only. The
    // range test works because netCDF numbers its classic types consecutively from NC_BYTE to
    // NC_DOUBLE.
    if (ndims > TXVar_c::MaxDims || storage < NC_BYTE || storage > NC_DOUBLE) {
        ErrorHandler("A call to allocate memory has failed", "scheme2", __LINE__, TXGeneralError);
        return nullptr;
    }

    // Dimensions: a dimension's index in the table is its id in the base file.
    uint32_t flags = 0;
    bool hasX = false, hasY = false, hasZ = false;
    // The first dimension that is neither the frame nor an axis; it supplies the depth. A negative
    // value means there is none.
    int further = -1;
    int roles[TXVar_c::MaxDims] = {};
    int place = 0;
    // Roles are 0 for the frame, 1 to 3 for x, y and z, and otherwise the place among the
    // dimensions that are not the frame, counted from 1. Dimensions (frame, x, d) give roles 0, 1,
    // 2 and leave d in further.
    for (int i = 0; i < ndims; ++i) {
        const int d = ncDims[i];
        if (d == frameDimension) {
            roles[i] = 0;
            flags |= TXVarTimeVarying;
            continue;
        }
        ++place;
        if (d == xDimension) {
            hasX = true;
            roles[i] = 1;
        } else if (d == yDimension && yDimension >= 0) {
            hasY = true;
            roles[i] = 2;
        } else if (d == zDimension && zDimension >= 0) {
            hasZ = true;
            roles[i] = 3;
        } else {
            roles[i] = place;
            if (further < 0)
                further = d;
        }
    }
    // A point variable spans every axis the scheme has: x alone for one dimension or fewer, x and
    // y for two, all three above that. The frame dimension plays no part, so static and time
    // varying variables both qualify.
    const bool point = numberOfDimensions <= 1   ? hasX
                       : numberOfDimensions == 2 ? hasX && hasY
                                                 : hasX && hasY && hasZ;
    if (point)
        flags |= TXVarPointVar;
    // Depth is the length of that further dimension: (frame, x, d) with d of length 3 gives 3.
    // Without one it stays 1, and later further dimensions are not counted.
    int32_t depth = 1;
    if (further >= 0) {
        long length = 0;
        if (TXDimensionInq(ncid, further, nullptr, &length) == -1) {
            std::snprintf(messageText, sizeof messageText, "Unable to Read length for %s", varName);
            ErrorHandler(messageText, "scheme2", __LINE__, TXNetCDFReadError);
            return nullptr;
        }
        depth = static_cast<int32_t>(length);
    }
    int32_t maxMinFlag = 0;
    nc_type flagType = 0;
    int flagLength = 0;
    // The flag counts only as a short or int equal to 1; an absent attribute, another type or
    // another value leaves the bit unset.
    if (TXAttributeInq(ncid, netcdfId, "MaxMinFlag", &flagType, &flagLength) != -1 &&
        (flagType == NC_SHORT || flagType == NC_INT) &&
        txatt::readNumber(ncid, netcdfId, "MaxMinFlag", maxMinFlag) && maxMinFlag == 1)
        flags |= TXVarMaxMinRecord;

    char longName[TXNameSize] = {};
    char comment[TXNameSize] = {};
    char units[TXVar_c::UnitsSize] = {};
    // Without a long_name the variable's own name stands in, cut to the buffer if need be.
    if (!txatt::readText(ncid, netcdfId, "long_name", longName, sizeof longName))
        std::snprintf(longName, sizeof longName, "%s", varName);
    txatt::readText(ncid, netcdfId, "Comment", comment, sizeof comment);
    txatt::readText(ncid, netcdfId, "units", units, sizeof units);

    // An explicit kind wins, and its bits are added to the time varying and point flags found from
    // the dimensions. Without the attribute, float storage on all axes makes a scalar, and only
    // then does the "ve-" prefix make a vector; a float point variable with that prefix is
    // therefore a scalar.
    int32_t kind = 0;
    if (txatt::readNumber(ncid, netcdfId, "TolixVarType", kind)) {
        flags |= static_cast<uint32_t>(kind);
    } else if (txatt::hasNumber(ncid, netcdfId, "TolixVarType")) {
        // A kind that is no int (out of range, NaN) says nothing usable.
        std::snprintf(messageText, sizeof messageText, "Unable to Read TolixVarType for %s",
                      varName);
        ErrorHandler(messageText, "scheme2", __LINE__, TXNetCDFReadError);
        return nullptr;
    } else if (point && storage == NC_FLOAT) {
        flags |= TXVarScalar;
    } else if (std::strncmp(varName, "ve-", 3) == 0) {
        flags |= TXVarVector;
    }
    // A mask condition is made as one whatever else its kind says: it is no
    // vector, whose components it would be asked for.
    if ((flags & TXVarMaskCondition) != 0)
        flags &= ~static_cast<uint32_t>(TXVarVector);
    // Whatever is neither scalar nor vector needs one of four classes, picked from point and frame
    // unless the kind already named one. A time varying variable that misses an axis becomes
    // TXVarFrameOther.
    if ((flags & (TXVarScalar | TXVarVector)) == 0 &&
        (flags & (TXVarStaticOther | TXVarFrameOther | TXVarStaticPoint | TXVarFramePoint)) == 0) {
        const bool frame = (flags & TXVarTimeVarying) != 0;
        flags |= point ? (frame ? TXVarFramePoint : TXVarStaticPoint)
                       : (frame ? TXVarFrameOther : TXVarStaticOther);
    }

    // Packing: byte or short codes with one float "scale_factor" and one
    // float "add_offset" unpack to floats, the type callers see.  Any other
    // pair leaves the variable to be read as it is stored: codes unpacked
    // by another rule would not fit the buffers sized for them.
    nc_type declared = storage;
    // Zero means the values are not packed; the fill and range step below depends on it.
    nc_type packing = 0;
    float scale = 1.0f;
    float offset = 0.0f;
    if ((storage == NC_BYTE || storage == NC_SHORT) &&
        txatt::readExactly(ncid, netcdfId, "scale_factor", NC_FLOAT, 1, &scale) &&
        txatt::readExactly(ncid, netcdfId, "add_offset", NC_FLOAT, 1, &offset)) {
        declared = NC_FLOAT;
        packing = storage;
    } else {
        // The first read can succeed and set scale before the second fails, so both go back to the
        // values that change nothing.
        scale = 1.0f;
        offset = 0.0f;
    }
    // VEDEFN stores a vector as a short without dimensions, so the loop above cannot find these
    // flags for it. They are set here, and the type callers see is float.
    if ((flags & TXVarVector) != 0) {
        flags |= TXVarTimeVarying | TXVarMaxMinRecord | TXVarPointVar;
        declared = NC_FLOAT;
        packing = 0;
    }

    // The flags must be final by now, because they choose the class of the record. Changing a kind
    // bit later would leave the record with the wrong class.
    std::unique_ptr<TXVar_c> record = TXMakeVarRecord(flags, storage);
    if (!record) {
        ErrorHandler("A call to allocate memory has failed", "scheme2", __LINE__, TXGeneralError);
        return nullptr;
    }
    record->SetVarName(varName);
    record->SetVarFlags(flags);
    record->SetTypes(declared, storage);
    record->SetnetCDFVarID(netcdfId);
    record->SetMaxMinIDs(-1, -1);
    record->SetScheme(this);
    // Defaults go in first so that attributes of the file can replace them below. A scalar starts
    // with a valid range from -fill to fill.
    if ((flags & TXVarScalar) != 0) {
        const float fill = NANQ_c::Fill.f;
        const float low = -fill;
        record->SetFillValue(&fill);
        record->SetValidMax(&fill);
        record->SetValidMin(&low);
    } else {
        record->SetDefaultFillValue();
    }
    // Fill and valid range as stored, for variables read in their own type: a
    // "valid_range" pair first, which "valid_min" and "valid_max" override.
    if (packing == 0 && (flags & TXVarVector) == 0) {
        // Eight bytes hold the largest accepted type, a double, and the sixteen of range hold a
        // pair. Type and count are checked before each read because the read copies the whole
        // attribute; a longer one would overrun the buffer.
        unsigned char value[8] = {};
        nc_type t = 0;
        int n = 0;
        unsigned char range[16] = {};
        if (TXAttributeInq(ncid, netcdfId, "valid_range", &t, &n) != -1 && t == storage && n == 2 &&
            TXTypeSize(t) > 0 && TXTypeSize(t) <= 8 &&
            TXGetAttribute(ncid, netcdfId, "valid_range", range) != -1) {
            // The pair is stored minimum first, so the maximum begins one element on, at byte 2
            // for shorts.
            record->SetValidMin(range);
            record->SetValidMax(range + TXTypeSize(t));
        }
        for (const char* attribute : {"_FillValue", "valid_max", "valid_min"}) {
            if (TXAttributeInq(ncid, netcdfId, attribute, &t, &n) == -1 || t != storage || n != 1 ||
                TXGetAttribute(ncid, netcdfId, attribute, value) == -1)
                continue;
            // The names are told apart by single characters: a leading underscore is the fill
            // value, and positions 6 and 7 read "ma" in valid_max but "mi" in valid_min.
            if (attribute[0] == '_')
                record->SetFillValue(value);
            else if (attribute[6] == 'm' && attribute[7] == 'a')
                record->SetValidMax(value);
            else
                record->SetValidMin(value);
        }
    }
    // A vector gets fixed types and no dimensions whatever the file declares, since its values
    // come from its components.
    if ((flags & TXVarVector) != 0) {
        record->SetTypes(NC_FLOAT, NC_SHORT);
        record->SetDimensions(0, nullptr, nullptr);
    } else {
        record->ConfigurePacking(packing, offset, scale);
        record->SetDimensions(ndims, ncDims, roles);
    }
    record->SetComment(comment);
    record->SetLongName(longName);
    record->SetUnits(units);
    record->SetDepthCount(depth);
    // Comes after types, packing, dimensions and depth have been set on the record. Vectors take
    // the other branch and look up their max/min ids instead.
    if ((flags & TXVarVector) == 0) {
        record->ConfigureVarRecord();
        if (packing != 0) {
            float fill = 0.0f;
            record->ReadFillValue(&fill);
        }
    } else {
        ReadMaxMinIDs(record.get());
    }
    ncerr = 0;
    // Ownership passes to the caller here; each earlier return after the record is made frees it.
    return record.release();
}

// Adding a known name is harmless: its existing id is returned and the list stays as it is. The
// second parameter is not used.
int TXScheme::AddVar(const char* varName, unsigned) {
    const int savedFlags = errorReportFlags;
    // Not finding the name is the usual case here, so reporting is turned down for the lookup. The
    // flags are restored before ReadInVarTOC, whose failures do need reporting.
    errorReportFlags &= ~1;
    const int known = GetVarID(varName, ~0u);
    errorReportFlags = savedFlags;
    if (known >= 0)
        return known;
    std::unique_ptr<TXVar_c> record(ReadInVarTOC(varName));
    if (!record)
        return -1;
    // The id must equal the index the record is about to get: with five variables in the list the
    // new one is 5. It is set before the move, which empties the local pointer.
    const int id = GetNumVars();
    record->SetVarID(id);
    try {
        variables.push_back(std::move(record));
    } catch (const std::bad_alloc&) {
        return ErrorHandler("Unable to setup VarList : Unable to allocate space for ssInfArray",
                            "scheme2", __LINE__, TXGeneralError);
    }
    return id;
}

// Returns 1, or -1 with all outputs untouched when the name is unknown. Any output pointer may be
// null to skip that value. The text buffers come without a size, so the caller must give them room
// for the record's texts.
int TXScheme::TXGetVarToc(const char* varName, nc_type* valueType, int* zero, int* depth,
                          int* timeVarying, int* pointVar, int* globalMaxMin, char* units,
                          char* comment, char* longName, int* netcdfId) {
    TXVar_c* record = GetVarRec(varName, ~0u);
    if (record == nullptr)
        return -1;
    auto trimmed = [](char* out, const char* text) {
        if (out != nullptr)
            cstr(out, text);
    };
    if (valueType != nullptr)
        *valueType = record->GetTargetVarType();
    if (zero != nullptr)
        *zero = 0;
    if (depth != nullptr)
        *depth = record->GetDepthCount();
    if (timeVarying != nullptr)
        *timeVarying = record->IsTimeVar();
    if (pointVar != nullptr)
        *pointVar = record->IsFullyPointVar();
    if (globalMaxMin != nullptr)
        *globalMaxMin = record->HasGlobalMaxMin();
    trimmed(units, record->GetUnits());
    trimmed(comment, record->GetComment());
    trimmed(longName, record->GetLongName());
    if (netcdfId != nullptr)
        *netcdfId = record->GetnetCDFVarID();
    return 1;
}
