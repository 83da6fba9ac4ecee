// Flat functions that define a scheme's variables and inquire about them:
// scalars, vectors and variables of any type, their descriptive attributes,
// fill values and packing, the variable tables and the element queries.
#include <netcdf.h>

#include <algorithm>
#include <vector>

#include "flat/scheme_access.h"
#include "tolix/tolixc.h"

namespace {

// Room that mVarInqD promises for the dimension identifiers.
constexpr int VarInqDimRoom = 8;

// The texts of a new variable fit what the scheme keeps of them.
bool variableTextsFit(const char* name, const char* longName, const char* units = nullptr,
                      const char* comment = nullptr) {
    // The tests stop at the first text that does not fit. Units have their own limit,
    // TXUnitsLimit; the other three share TXNameLength. Callers with only two texts leave units
    // and comment at nullptr, so they rely on txTextFits accepting a null text.
    return txTextFits(name, TXNameLength, "variable name") &&
           txTextFits(longName, TXNameLength, "long name") &&
           txTextFits(units, TXUnitsLimit, "units") && txTextFits(comment, TXNameLength, "comment");
}

} // namespace

// All four texts are measured before the scheme is asked for anything, so a text that is too long
// gives -1 and no scalar is defined.
extern "C" int mDefineScalar(int id, const char* name, const char* longName, const char* units,
                             const char* comment, int timeVarying) {
    return txWithScheme(id, [&](TXScheme& s) {
        return !(variableTextsFit(name, longName, units, comment))
                   ? -1
                   : s.DefineScalar(name, longName, units, comment, timeVarying);
    });
}
// The same checks as in mDefineScalar, but with a sixth argument that names the element.
// mDefineScalar leaves that argument out, so the scheme decides there what the scalar belongs to.
extern "C" int mDefineScalarE(int id, const char* name, const char* longName, const char* units,
                              const char* comment, int timeVarying, int elementId) {
    return txWithScheme(id, [&](TXScheme& s) {
        return !(variableTextsFit(name, longName, units, comment))
                   ? -1
                   : s.DefineScalar(name, longName, units, comment, timeVarying, elementId);
    });
}
// Only the vector's own name and long name are measured. The three component names go to
// DefineVector as given, since they are not among the texts that variableTextsFit takes.
extern "C" int mDefineVector(int id, const char* name, const char* longName, const char* xName,
                             const char* yName, const char* zName) {
    return txWithScheme(id, [&](TXScheme& s) {
        return !(variableTextsFit(name, longName))
                   ? -1
                   : s.DefineVector(name, longName, xName, yName, zName);
    });
}
// The components are given as numbers, and the int arguments select the other DefineVector
// overload. Their order x, y, z is all that tells them apart.
extern "C" int mDefineVectorI(int id, const char* name, const char* longName, int xId, int yId,
                              int zId) {
    return txWithScheme(id, [&](TXScheme& s) {
        return !(variableTextsFit(name, longName)) ? -1
                                                   : s.DefineVector(name, longName, xId, yId, zId);
    });
}
// The type crosses the C interface as an int so that callers need no netCDF header. nc_type is
// itself an int, so the number is unchanged: NC_FLOAT, which is 5, arrives as 5. An unknown type
// is not caught here.
extern "C" int mDefineVariable(int id, const char* name, const char* longName, int type, int length,
                               int timeVarying, int pointVar) {
    return txWithScheme(id, [&](TXScheme& s) {
        return !(variableTextsFit(name, longName))
                   ? -1
                   : s.DefineVariable(name, longName, static_cast<nc_type>(type), length,
                                      timeVarying, pointVar);
    });
}

extern "C" int mSetUnits(int id, const char* name, const char* units) {
    return txWithScheme(id, [&](TXScheme& s) {
        // Only the new text is measured; the name is passed on for SetUnits to look up.
        return !(txTextFits(units, TXUnitsLimit, "units")) ? -1 : s.SetUnits(name, units);
    });
}
extern "C" int mSetComment(int id, const char* name, const char* comment) {
    return txWithScheme(id, [&](TXScheme& s) {
        return !(txTextFits(comment, TXNameLength, "comment")) ? -1 : s.SetComment(name, comment);
    });
}
extern "C" int mSetScalarFillVal(int id, float fill) {
    return txWithScheme(id, [&](TXScheme& s) { return s.SetScalarFillValue(fill); });
}
// The fill value comes through an untyped pointer, so the caller must point to a value of the
// variable's own type; nothing here can check that.
extern "C" int mSetFillValue(int id, int varId, const void* value) {
    return txWithScheme(id, [&](TXScheme& s) {
        return txPointerGiven(value, "fill value") ? s.SetFillValue(varId, value) : -1;
    });
}
extern "C" int mGetScalarFill(int id, float* fill) {
    return txWithScheme(id, [&](TXScheme& s) {
        if (!txPointerGiven(fill, "fill value"))
            return -1;
        *fill = s.GetScalarFill();
        // A fill of exactly -1.0 is reported as failure: 9999.0 returns 1, but -1.0 returns -1.
        // The value is already stored in *fill by then, so the caller can still read it in both
        // cases.
        return *fill == -1.0f ? -1 : 1;
    });
}

extern "C" int mConfigureVarPacking(int id, int varId, float low, float high, int packedType) {
    return txWithScheme(id, [&](TXScheme& s) {
        return s.ConfigureVarPacking(varId, low, high, static_cast<nc_type>(packedType));
    });
}
extern "C" int mGetVarPackingConfig(int id, int varId, float* low, float* high, float* scale,
                                    float* offset, int* packedType) {
    return txWithScheme(id, [&](TXScheme& s) {
        // The scheme writes an nc_type, so it gets a local one. It starts as NC_NAT, netCDF's "not
        // a type", so the caller receives a defined value even if the scheme leaves it alone.
        nc_type type = NC_NAT;
        const int result = s.GetVarPackingConfig(varId, low, high, scale, offset, &type);
        // The type is optional and is stored before the result is looked at, so it is written
        // after a failed inquiry too. Callers must go by the result, not by the type.
        if (packedType != nullptr)
            *packedType = static_cast<int>(type);
        return result;
    });
}
extern "C" int mIsVarPacked(int id, int varId) {
    return txWithScheme(id, [&](TXScheme& s) { return s.IsVarPacked(varId); });
}

extern "C" int mGetNumScalars(int id) {
    return txWithScheme(id, [](TXScheme& s) { return s.GetNumScalars(); });
}
extern "C" int mGetNumVectors(int id) {
    return txWithScheme(id, [](TXScheme& s) { return s.GetNumVectors(); });
}
extern "C" int mGetNumVars(int id) {
    return txWithScheme(id, [](TXScheme& s) { return s.GetNumVars(); });
}

extern "C" int mScalarInq(int id, const char* name, char* units, char* comment, char* longName,
                          int* globalMaxMin, int* timeVarying) {
    return txWithScheme(id, [&](TXScheme& s) {
        return s.ScalarInq(name, units, comment, longName, globalMaxMin, timeVarying);
    });
}
// Here the name is an output buffer, while in mScalarInq it is the input that selects the scalar.
// No buffer lengths are taken, so each text buffer must have room for what the scheme keeps.
extern "C" int mScalarInqI(int id, int index, char* name, char* units, char* comment,
                           char* longName, int* globalMaxMin, int* timeVarying) {
    return txWithScheme(id, [&](TXScheme& s) {
        return s.ScalarInq(index, name, units, comment, longName, globalMaxMin, timeVarying);
    });
}
extern "C" int mVectorInq(int id, const char* name, char* xName, char* yName, char* zName) {
    return txWithScheme(id, [&](TXScheme& s) {
        return txPointerGiven(name, "vector name") ? s.VectorInq(name, xName, yName, zName) : -1;
    });
}
extern "C" int mVectorInqI(int id, int index, char* name, char* xName, char* yName, char* zName) {
    return txWithScheme(id,
                        [&](TXScheme& s) { return s.VectorInq(index, name, xName, yName, zName); });
}

extern "C" int mVarInq(int id, const char* name, int* timeVarying, int* record, int* point,
                       int* depth, int* type, uint32_t* kindFlags) {
    return txWithScheme(id, [&](TXScheme& s) {
        // The name is tested before anything else, so after this early return none of the outputs
        // has been touched, the type included.
        if (!txPointerGiven(name, "variable name"))
            return -1;
        nc_type valueType = NC_NAT;
        const int result = s.VarInq(name, timeVarying, record, point, depth, &valueType, kindFlags);
        // A null type means the caller does not want it. The other output pointers go straight to
        // the scheme; only this one needs a local, because of its different type.
        if (type != nullptr)
            *type = static_cast<int>(valueType);
        return result;
    });
}
extern "C" int mVarInqI(int id, int varId, char* name, int* timeVarying, int* record, int* point,
                        int* depth, int* type, uint32_t* kindFlags) {
    return txWithScheme(id, [&](TXScheme& s) {
        nc_type valueType = NC_NAT;
        const int result =
            s.VarInq(varId, name, timeVarying, record, point, depth, &valueType, kindFlags);
        // As in mVarInq, the type is stored whatever the result, so a failed inquiry may leave
        // NC_NAT in it.
        if (type != nullptr)
            *type = static_cast<int>(valueType);
        return result;
    });
}
extern "C" int mVarInqD(int id, int varId, char* name, int* numDims, int* dimIds, int* type) {
    return txWithScheme(id, [&](TXScheme& s) {
        // The scheme writes every dimension; the caller gets at most the
        // room the interface promises.
        std::vector<int> dims(NC_MAX_VAR_DIMS, -1);
        // The count and type are collected in locals first, so that the caller's numbers change
        // only once the dimension count has been accepted. The name is different: it goes directly
        // to the scheme and may be filled even when the call then fails.
        int count = 0;
        nc_type valueType = NC_NAT;
        const int result = s.VarInq(varId, name, &count, dims.data(), &valueType);
        if (result == -1)
            return -1;
        // Exactly 8 dimensions still pass; 9 give error 126 and -1. Testing before the copy keeps
        // a caller's array of 8 entries from being overrun.
        if (count > VarInqDimRoom) {
            txFormatGlobalError(126, "Variable %d has %d dimensions, more than %d.", varId, count,
                                VarInqDimRoom);
            return -1;
        }
        if (numDims != nullptr)
            *numDims = count;
        // Only the dimensions in use are copied: with a count of 4, entries 0 to 3 are written and
        // entries 4 to 7 keep what the caller had there. The -1 filling of the local list never
        // reaches the caller in place of them.
        if (dimIds != nullptr)
            std::copy_n(dims.begin(), count, dimIds);
        if (type != nullptr)
            *type = static_cast<int>(valueType);
        return result;
    });
}

// The second argument has every bit set and is fixed here, so callers of the flat function cannot
// narrow the lookup with it.
extern "C" int mGetVarID(int id, const char* name) {
    return txWithScheme(id, [&](TXScheme& s) {
        return txPointerGiven(name, "variable name") ? s.GetVarID(name, ~0u) : -1;
    });
}
// This returns a list identifier, which comes from another method than mGetVarID uses; the two
// results should not be mixed.
extern "C" int mGetScalarListID(int id, const char* name) {
    return txWithScheme(id, [&](TXScheme& s) {
        return txPointerGiven(name, "variable name") ? s.GetScalarListID(name) : -1;
    });
}
extern "C" int32_t mGetWriteDimLength(int id, int dimId) {
    return txWithScheme(id, [&](TXScheme& s) { return s.GetWriteDimLength(dimId); });
}
extern "C" int32_t mGetReadDimLength(int id, int dimId) {
    return txWithScheme(id, [&](TXScheme& s) { return s.GetReadDimLength(dimId); });
}
// The frame is chosen by the caller here, while mGetReadDimLength and mGetWriteDimLength take the
// dimension alone.
extern "C" int32_t mGetDimLengthF(int id, int dimId, int32_t frame) {
    return txWithScheme(id, [&](TXScheme& s) { return s.GetDimLength(dimId, frame); });
}

extern "C" int mGetUnits(int id, const char* name, char* units) {
    return txWithScheme(id, [&](TXScheme& s) { return s.GetUnits(name, units); });
}
extern "C" int mGetLongName(int id, const char* name, char* longName) {
    return txWithScheme(id, [&](TXScheme& s) { return s.GetLongName(name, longName); });
}
extern "C" int mGetHistory(int id, int* length, char* text) {
    return txWithScheme(id, [&](TXScheme& s) {
        if (!txPointerGiven(length, "history length"))
            return -1;
        // The length is both input and output: it brings the room of the text in bytes and takes
        // back the number of characters. The room must be saved now, because *length is
        // overwritten before the fit is tested.
        const int room = *length;
        int needed = 0;
        // The first call passes no buffer and only asks for the size. If it fails, *length still
        // holds the caller's own value.
        if (s.GetHistory(&needed, nullptr) == -1)
            return -1;
        *length = needed;
        // Without a text this is a size query. A caller can ask this way, allocate one byte more
        // than the length returned, put that room in *length and call again.
        if (text == nullptr)
            return 1;
        // Equality is refused too, because the closing zero needs a byte: a history of 10
        // characters does not fit 10 bytes but fits 11. After a refusal *length holds the size
        // needed, so the caller can retry.
        if (needed >= room) {
            txFormatGlobalError(126, "History of %d characters does not fit %d bytes.", needed,
                                room);
            return -1;
        }
        // One extra byte, filled with zero, keeps the text terminated even if the scheme writes
        // only the characters.
        std::vector<char> history(static_cast<size_t>(needed) + 1, '\0');
        if (s.GetHistory(&needed, history.data()) == -1)
            return -1;
        // The whole local buffer is copied, closing zero included, so needed + 1 bytes are
        // written. Working through a local leaves the caller's text untouched when the second read
        // fails.
        std::copy(history.begin(), history.end(), text);
        return 1;
    });
}
extern "C" int mGetFillValue(int id, const char* name, void* value) {
    return txWithScheme(id, [&](TXScheme& s) {
        // Both pointers are tested together under one message, so the caller is not told by that
        // text which of them was missing. The value is untyped and must have room for one of the
        // variable's type.
        return txAllGiven({name, value}, "variable name or value") ? s.GetFillValue(name, value)
                                                                   : -1;
    });
}
extern "C" int mGetMissingValue(int id, const char* name, void* value) {
    return txWithScheme(id, [&](TXScheme& s) {
        return txAllGiven({name, value}, "variable name or value") ? s.GetMissingValue(name, value)
                                                                   : -1;
    });
}
// Scale and offset are untyped outputs, and all three pointers go to the scheme as given.
extern "C" int mGetScaleOffset(int id, const char* name, void* scale, void* offset) {
    return txWithScheme(id, [&](TXScheme& s) { return s.GetScaleOffset(name, scale, offset); });
}
extern "C" int mGetValidRange(int id, const char* name, float* validMin, float* validMax) {
    return txWithScheme(id, [&](TXScheme& s) {
        return txPointerGiven(name, "variable name") ? s.GetValidRange(name, validMin, validMax)
                                                     : -1;
    });
}
extern "C" int mGetValidRangeI(int id, int varId, float* validMin, float* validMax) {
    return txWithScheme(id,
                        [&](TXScheme& s) { return s.GetValidRange(varId, validMin, validMax); });
}

extern "C" int mDoLinesExist(int id) {
    return txWithScheme(id, [](TXScheme& s) { return s.DoLinesExist(); });
}
extern "C" int mDoTagsExist(int id) {
    return txWithScheme(id, [](TXScheme& s) { return s.DoTagsExist(); });
}
extern "C" int mGetLineElementID(int id) {
    return txWithScheme(id, [](TXScheme& s) { return s.GetLineElementID(); });
}
extern "C" int mGetNodeElementID(int id) {
    return txWithScheme(id, [](TXScheme& s) { return s.GetNodeElementID(); });
}
extern "C" int mGetTagElementID(int id) {
    return txWithScheme(id, [](TXScheme& s) { return s.GetTagElementID(); });
}
extern "C" int mIsGriddedData(int id) {
    return txWithScheme(id, [](TXScheme& s) { return s.IsGriddedData(); });
}
extern "C" int mGetNumScalarsOnGrid(int id) {
    return txWithScheme(id, [](TXScheme& s) { return s.GetNumScalarsOnGrid(); });
}
// The element comes first and the position second. Both are ints, so swapping them would compile
// and ask for a different variable.
extern "C" int mGetVarIDforElementScalar(int id, int elementId, int index) {
    return txWithScheme(id,
                        [&](TXScheme& s) { return s.GetVarIDforElementScalar(elementId, index); });
}
extern "C" int mGetNumScalarsOnElement(int id, int elementId) {
    return txWithScheme(id, [&](TXScheme& s) { return s.GetNumScalarsOnElement(elementId); });
}
extern "C" int mGetVarIDforGridScalar(int id, int index) {
    return txWithScheme(id, [&](TXScheme& s) { return s.GetVarIDforGridScalar(index); });
}
