// Defining a scheme's variables in define mode, writing their definitions
// into the base data file when definitions end, packing switches and the
// renaming of a variable in a finished scheme.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "netcdf/hdf5_messages.h"
#include "tolix/data_set.h"
#include "tolix/element.h"
#include "tolix/mask_condition.h"
#include "tolix/netcdf_io.h"
#include "tolix/scalars_vectors.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "tolix/text_sizes.h"
#include "tolix/variable.h"
#include "variables/variable_records.h"

namespace {

// The classification bit of a (time-varying, point) pair; 0 for other values.
int32_t classification(int timeVarying, int pointVar) {
    if (timeVarying == 0 && pointVar == 0)
        return TXVarStaticOther;
    if (timeVarying == 0 && pointVar == 1)
        return TXVarStaticPoint;
    if (timeVarying == 1 && pointVar == 0)
        return TXVarFrameOther;
    if (timeVarying == 1 && pointVar == 1)
        return TXVarFramePoint;
    return 0;
}

// Limit counts characters without the terminating zero, and a null pointer gives an empty string.
// With a limit of 30, a text of 42 characters keeps its first 30, and one of 30 stays whole.
std::string cut(const char* text, size_t limit) {
    std::string value = text != nullptr ? text : "";
    if (value.size() > limit)
        value.resize(limit);
    return value;
}

} // namespace

// A null or empty name is refused. A hyphen may stand inside a name but not at its start, while a
// leading digit or underscore passes: "X-Loc" and "2m_temp" are allowed, "-Loc" and "a b" are not.
bool TXScheme::AllowableVariableName(const char* varName) {
    const char* text = varName != nullptr ? varName : "";
    bool allowed = text[0] != '\0' && text[0] != '-';
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    for (const char* c = text; allowed && *c != '\0'; ++c)
        allowed = std::isalnum(static_cast<unsigned char>(*c)) != 0 || *c == '_' || *c == '-';
    return allowed;
}

// Returns 1 for a usable name, otherwise the error handler's result, which callers compare with
// -1. The affix length is the room that must stay free for what is later added to the name, and
// the affixes text only words the message.
int TXScheme::CheckVariableName(const char* varName, int affixLength, const char* affixes) {
    const char* text = varName != nullptr ? varName : "";
    if (!AllowableVariableName(text)) {
        std::snprintf(messageText, sizeof messageText,
                      "VarName %s not an allowable netCDF variable name", text);
        return ErrorHandler(messageText, "scheme2", __LINE__, TXGeneralError);
    }
    // The data set's header keeps names of its own width in its lists, and every name the
    // library derives from this one must be a netCDF name.  The longest name that works comes
    // first in the message, which the flat interface's error text cuts short.
    const int kept = dataSet != nullptr && dataSet->GetMaxEntryLength() > 0
                         ? dataSet->GetMaxEntryLength()
                         : TXNameLength;
    // An affix of 4 characters, such as "-len", lowers the limit to TXNameLength - 4, so that the
    // derived name still fits.
    const int derived = TXNameLength - affixLength;
    // The smaller of the two limits decides, and a name exactly that long passes.
    if (static_cast<int>(std::strlen(text)) <= std::min(kept, derived))
        return 1;
    // This test picks the message for the limit that was hit. When both limits are equal, the data
    // set's own limit is named.
    if (kept <= derived)
        std::snprintf(messageText, sizeof messageText,
                      "VarName longer than %d characters, the data set's longest name: %s", kept,
                      text);
    else if (affixes != nullptr)
        std::snprintf(messageText, sizeof messageText,
                      "VarName longer than %d characters, the longest that leaves room for %s: %s",
                      derived, affixes, text);
    else
        std::snprintf(messageText, sizeof messageText,
                      "VarName longer than %d characters, netCDF's longest name: %s", derived,
                      text);
    return ErrorHandler(messageText, "scheme2", __LINE__, TXGeneralError);
}

// The other forms of this method end here, with their dimensions already gathered in order. It
// checks the name, limit and duplicates, builds the record, gives it a slot in the variables list
// and returns that slot's index as the variable id. Nothing goes into the file yet:
// WriteVarDefinition does that later from the stored record, so whatever the definition needs must
// be set here.
int TXScheme::TXVarDefn(int, const char* varName, const char* longName, const char* units,
                        const char* comment, nc_type valueType, int numDims, const int* dimIndexes,
                        const void* fill, int32_t kindFlags) {
    if (CheckVariableName(varName) == -1)
        return -1;
    // This tests a single bit, so a vector flag combined with other kinds is refused as well.
    if ((kindFlags & TXVarVector) != 0)
        return ErrorHandler("Vectors are derived variables and may not be defined here", "scheme2",
                            __LINE__, TXGeneralError);
    if (dataSet != nullptr) {
        int maxVariables = 0;
        dataSet->GetDataSetParameters(nullptr, nullptr, &maxVariables, nullptr, nullptr, nullptr);
        // A maximum of 0 or less sets no limit. With a maximum of 20, the twentieth variable still
        // gets in, because 19 are present then, and the next one is refused.
        if (maxVariables > 0 && GetNumVars() >= maxVariables) {
            std::snprintf(messageText, sizeof messageText, "MxVars per scheme: %d", maxVariables);
            return ErrorHandler(messageText, "scheme2", __LINE__, TXMaximumExceeded);
        }
    }
    // A slot can be empty, since defining one location variable reserves the first three slots, so
    // the record is tested before its name is compared. The comparison is exact, including upper
    // and lower case.
    for (int id = 0; id < GetNumVars(); ++id) {
        const TXVar_c* record = variables[static_cast<size_t>(id)].get();
        if (record != nullptr && std::strcmp(record->GetVarName(), varName) == 0) {
            std::snprintf(messageText, sizeof messageText, "Var: %s already defined with VarID %d",
                          varName, id);
            return ErrorHandler(messageText, "scheme2", __LINE__, TXGeneralError);
        }
    }
    // The arrays in the calling forms have one slot more than MaxDims, so a count that is too
    // large must be turned away here, before the roles array is filled.
    if (numDims < 0 || numDims > TXVar_c::MaxDims)
        return ErrorHandler("A call to allocate memory has failed", "scheme2", __LINE__,
                            TXGeneralError);

    // Dimension roles: the frame 0, the location axes 1 to 3, any other its
    // place among the non-frame dimensions.
    int roles[TXVar_c::MaxDims];
    uint32_t flags = static_cast<uint32_t>(kindFlags);
    int place = 0;
    // The roles later serve as indexes into the from and to arrays of ConfigureWrite, which turns
    // a caller's x, y, z and fourth ranges into netCDF coordinates. For dimensions frame, z, y, x
    // and a length, the roles become 0, 3, 2, 1 and 4. For frame, element count and member count
    // they become 0, 1 and 2.
    for (int i = 0; i < numDims; ++i) {
        const int d = dimIndexes[i];
        if (d == frameDimension) {
            roles[i] = 0;
            // The time-varying flag follows from the dimension itself, whatever kind flags the
            // caller passed.
            flags |= TXVarTimeVarying;
            continue;
        }
        // The location axes count towards the place too. That is why a length dimension after z, y
        // and x gets role 4 and does not collide with them.
        ++place;
        if (d == xDimension)
            roles[i] = 1;
        else if (d == yDimension)
            roles[i] = 2;
        else if (d == zDimension)
            roles[i] = 3;
        else
            roles[i] = place;
    }
    // A scalar also takes both max/min flags, so this must come before the record is made from the
    // flags.
    if ((flags & TXVarScalar) != 0)
        flags |= TXVarGlobalMaxMin | TXVarMaxMinRecord;
    // Plain is given just when no bit is set at all. A variable on the frame dimension already has
    // the time-varying bit and does not become plain here.
    if (flags == 0)
        flags = TXVarPlain;

    // Definitions make vectors through their own calls; a vector flag here
    // is only stored.
    std::unique_ptr<TXVar_c> record = TXMakeVarRecord(flags & ~TXVarVector, valueType);
    if (!record)
        return ErrorHandler("A call to allocate memory has failed", "scheme2", __LINE__,
                            TXGeneralError);
    // Until it is moved into the variables list, the record belongs to the local unique_ptr. An
    // error return in between frees it and leaves the list as it was.
    record->SetVarName(varName);
    record->SetTypes(valueType, valueType);
    record->SetDimensions(numDims, dimIndexes, roles);
    record->SetVarFlags(flags);
    record->SetScheme(this);
    // A scalar keeps max/min values, and so does a float variable that the scheme takes for one
    // (its dimensions an element's): their names in the max/min file are netCDF names too.
    if (((flags & TXVarScalar) != 0 || (valueType == NC_FLOAT && record->MatchingElement() >= 0)) &&
        CheckVariableName(varName, TXMaxMinNameAffixLength, "its max/min names") == -1)
        return -1;
    // A negative netCDF id marks a definition that is still to be written. WriteVarDefinitions
    // selects the variables by it.
    record->SetnetCDFVarID(-1);
    record->SetUnits(units != nullptr && units[0] != '\0' ? units : "no_units");
    record->SetComment(comment != nullptr ? comment : "");
    record->SetLongName(longName != nullptr && longName[0] != '\0' ? longName : varName);

    int id;
    // The plain pointer is taken before the move below empties the unique_ptr. The list then owns
    // the record, and the pointer stays valid even if the list moves its elements.
    TXVar_c* raw = record.get();
    // The three location variables have fixed ids, 0 for X-Loc, 1 for Y-Loc and 2 for Z-Loc, while
    // other names get the next free index.
    const int location = std::strcmp(varName, "X-Loc") == 0   ? 0
                         : std::strcmp(varName, "Y-Loc") == 0 ? 1
                         : std::strcmp(varName, "Z-Loc") == 0 ? 2
                                                              : -1;
    try {
        if (location >= 0) {
            // If Y-Loc is the first variable of an empty list, the list grows to three slots,
            // Y-Loc takes slot 1, and slots 0 and 2 stay empty until X-Loc and Z-Loc are defined.
            if (variables.size() < 3)
                variables.resize(3);
            id = location;
            variables[static_cast<size_t>(id)] = std::move(record);
            (location == 0 ? xLocID : location == 1 ? yLocID : zLocID) = id;
        } else {
            id = GetNumVars();
            variables.push_back(std::move(record));
        }
    } catch (const std::bad_alloc&) {
        // Growing the list can throw. The exception is turned into the usual error return here, so
        // it does not leave this method.
        return ErrorHandler("A call to allocate memory has failed", "scheme2", __LINE__,
                            TXGeneralError);
    }
    // The id can be set only now, because the slot was not known while the record was being built.
    raw->SetVarID(id);
    raw->ConfigureVarRecord();
    // The caller's fill must point to a value of the variable's type. Without one, the record
    // falls back to its default fill.
    if (fill != nullptr)
        raw->SetFillValue(fill);
    else
        raw->SetDefaultFillValue();
    // Only scalars that IsNodeVar accepts enter the scalar list, and the look-up keeps an id from
    // being entered twice.
    if ((raw->GetVarFlags() & TXVarScalar) != 0 && IsNodeVar(raw) == 1 &&
        GetScalarIDfromTXVarID(id) < 0)
        scalarList.push_back(id);
    return id;
}

// Turns flags for frame and axes into a dimension list, outermost first: frame, further dimension,
// z, y, x, then length. The order fixes how values lie in the file, since netCDF varies the last
// dimension fastest and the classic format wants the record dimension first.
int TXScheme::TXVarDefn(int ncid, const char* varName, const char* longName, nc_type valueType,
                        int length, int timeVarying, int x, int y, int z, const char* units,
                        const char* comment, int32_t kindFlags, int furtherDim, const void* fill) {
    int dims[TXVar_c::MaxDims + 1];
    int n = 0;
    if (timeVarying != 0)
        dims[n++] = frameDimension;
    if (furtherDim > 0)
        dims[n++] = furtherDim;
    // An axis that the scheme lacks is passed over without an error. In a two-dimensional scheme,
    // a call that asks for x, y and z gets y and x.
    if (z != 0 && numberOfDimensions >= 3 && zDimension >= 0)
        dims[n++] = zDimension;
    if (y != 0 && numberOfDimensions >= 2 && yDimension >= 0)
        dims[n++] = yDimension;
    if (x != 0 && xDimension >= 0)
        dims[n++] = xDimension;
    if (length > 1) {
        // The name is checked with room for the affix before the dimension is created, so a name
        // that is too long leaves no stray dimension behind.
        if (CheckVariableName(varName, TXLengthDimAffixLength, "its length dimension") == -1)
            return -1;
        char dimName[TXDerivedNameSize];
        // A variable "Flow" of length 3 gets its own dimension "Flow-len" of size 3. A length of 1
        // or less adds no dimension.
        std::snprintf(dimName, sizeof dimName, "%s-len", varName);
        const int lengthDim = CreateNewDim(dimName, 0, length, 1);
        if (lengthDim < 0)
            return -1;
        dims[n++] = lengthDim;
    }
    return TXVarDefn(ncid, varName, longName, units, comment, valueType, n, dims, fill, kindFlags);
}

// Short form in which one flag stands for all three axes. A point variable gets each axis the
// scheme has, any other variable gets none. Units, comment and fill are left to the defaults.
int TXScheme::TXVarDefn(int ncid, const char* varName, const char* longName, nc_type valueType,
                        int length, int timeVarying, int pointVar, int32_t kindFlags) {
    return TXVarDefn(ncid, varName, longName, valueType, length, timeVarying, pointVar, pointVar,
                     pointVar, nullptr, nullptr, kindFlags, 0, nullptr);
}

// Element form: the dimensions are frame, number of elements, number of members and length, in
// that order. A negative element id leaves out the element dimensions. The kind flags go on as 0,
// so the flags follow from the dimensions alone.
int TXScheme::TXVarDefn(int ncid, const char* varName, const char* longName, const char* units,
                        const char* comment, nc_type valueType, int timeVarying, int elementId,
                        short memberForm, int length, const void* fill) {
    int dims[TXVar_c::MaxDims + 1];
    int n = 0;
    if (timeVarying != 0)
        dims[n++] = frameDimension;
    if (elementId >= 0) {
        // The id must lie within the list and its slot must hold an element, because the reference
        // below is taken without a further test.
        if (elementId >= GetNumElementTypes() || !elements[static_cast<size_t>(elementId)]) {
            std::snprintf(messageText, sizeof messageText, "Element ID: %d is not valid.",
                          elementId);
            return ErrorHandler(messageText, "scheme2", __LINE__, TXGeneralError);
        }
        const mElement_c& element = *elements[static_cast<size_t>(elementId)];
        // A negative dimension id means the element has no such dimension, and it is left out of
        // the list.
        if (element.GetNumElementsDimID() >= 0)
            dims[n++] = element.GetNumElementsDimID();
        if (memberForm != 0 && element.GetNumMembersDimID() >= 0)
            dims[n++] = element.GetNumMembersDimID();
    }
    if (length > 1) {
        if (CheckVariableName(varName, TXLengthDimAffixLength, "its length dimension") == -1)
            return -1;
        char dimName[TXDerivedNameSize];
        std::snprintf(dimName, sizeof dimName, "%s-len", varName);
        const int lengthDim = CreateNewDim(dimName, 0, length, 1);
        if (lengthDim < 0)
            return -1;
        dims[n++] = lengthDim;
    }
    return TXVarDefn(ncid, varName, longName, units, comment, valueType, n, dims, fill, 0);
}

// Define mode comes first, and a failure there ends the call. The scalar is a float on the
// scheme's axes with the scalar kind flag and the scheme's own scalar fill. A duplicate name is
// caught in TXVarDefn.
int TXScheme::DefineScalar(const char* varName, const char* longName, const char* units,
                           const char* comment, int timeVarying) {
    if (Define() == -1)
        return -1;
    return TXVarDefn(baseFileID, varName, longName, NC_FLOAT, 1, timeVarying, 1, 1, 1, units,
                     comment, TXVarScalar, 0, &scalarFill);
}

// This form passes no scalar flag, because the element form takes none. The dimensions of the
// element are what lets TXVarDefn recognise it through MatchingElement and check its max/min
// names.
int TXScheme::DefineScalar(const char* varName, const char* longName, const char* units,
                           const char* comment, int timeVarying, int elementId) {
    if (Define() == -1)
        return -1;
    return TXVarDefn(baseFileID, varName, longName, units, comment, NC_FLOAT, timeVarying,
                     elementId, 0, 1, &scalarFill);
}

namespace {

// Puts the scheme in define mode for a new variable and refuses a name it
// already has: 1 to go on, -1 after the error.  The look-up reports no miss:
// bit 1 of the scheme's error-report flags is off for it.
template <size_t Size>
int readyForNewVariable(TXScheme& scheme, int& errorReportFlags, char (&message)[Size],
                        const char* varName) {
    if (scheme.Define() == -1)
        return -1;
    const int savedFlags = errorReportFlags;
    errorReportFlags &= ~1;
    const bool known = scheme.GetVarRec(varName, ~0u) != nullptr;
    // The flags go back before the error below is raised, so a duplicate name is reported under
    // the scheme's own setting.
    errorReportFlags = savedFlags;
    if (known) {
        std::snprintf(message, Size, "Var: %s already defined in scheme.",
                      varName != nullptr ? varName : "");
        return scheme.ErrorHandler(message, "scheme2", __LINE__, TXGeneralError);
    }
    return 1;
}

} // namespace

int TXScheme::DefineVariable(const char* varName, const char* longName, nc_type valueType,
                             int length, int timeVarying, int pointVar) {
    // With timeVarying 0 and pointVar 1, the kind becomes TXVarStaticPoint. If either argument is
    // neither 0 nor 1, there is no pair, and timeVarying itself goes on as the kind flags.
    const int32_t pair = classification(timeVarying, pointVar);
    return DefineVariable(varName, longName, valueType, length, timeVarying, pointVar,
                          pair != 0 ? pair : timeVarying);
}

int TXScheme::DefineVariable(const char* varName, const char* longName, nc_type valueType,
                             int length, int timeVarying, int pointVar, int32_t kindFlags) {
    if (readyForNewVariable(*this, errorReportFlags, messageText, varName) == -1)
        return -1;
    // The switch compares the whole value, not single bits. One of these kinds on its own gains
    // the classification bit, while a combination of kinds passes through unchanged.
    switch (kindFlags) {
    case TXVarSubstanceList:
    case TXVarParticleSource:
    case TXVarPointIdentifier:
    case TXVarSourceLocation:
    case TXVarMaskCondition:
    case TXVarMaskValues:
        kindFlags |= classification(timeVarying, pointVar);
        break;
    default:
        break;
    }
    return TXVarDefn(baseFileID, varName, longName, valueType, length, timeVarying, pointVar,
                     kindFlags);
}

int TXScheme::DefineVariable(const char* varName, const char* longName, nc_type valueType,
                             const char* units, const char* comment, int timeVarying, int length,
                             int32_t kindFlags, int elementId, const void* fill) {
    // The 0 is the member form, so the element's member dimension is not used.
    return DefineVariable(varName, longName, valueType, units, comment, timeVarying, length,
                          kindFlags, elementId, 0, fill);
}

// The kind flags are accepted but not used: the element form of TXVarDefn derives the flags from
// the dimensions.
int TXScheme::DefineVariable(const char* varName, const char* longName, nc_type valueType,
                             const char* units, const char* comment, int timeVarying, int length,
                             int32_t, int elementId, short memberForm, const void* fill) {
    if (readyForNewVariable(*this, errorReportFlags, messageText, varName) == -1)
        return -1;
    return TXVarDefn(baseFileID, varName, longName, units, comment, valueType, timeVarying,
                     elementId, memberForm, length, fill);
}

// Defines a variable along one given dimension, with no axes and with its name doubling as the
// long name. The index goes on as the further dimension, which is taken only when it is above 0.
// The kind flags are not used.
int TXScheme::DefineVariable(int dimIndex, const char* varName, nc_type valueType, int length,
                             int timeVarying, int32_t) {
    if (readyForNewVariable(*this, errorReportFlags, messageText, varName) == -1)
        return -1;
    return TXVarDefn(baseFileID, varName, varName, valueType, length, timeVarying, 0, 0, 0, nullptr,
                     nullptr, 0, dimIndex, nullptr);
}

// Goes through the slots in id order, skips empty ones and stops at the first failure. Variables
// written before that keep their netCDF ids, so the next call resumes at the one that failed.
int TXScheme::WriteVarDefinitions() {
    // A variable that has its netCDF id already had its whole definition
    // written by an earlier end of definitions that failed later on; writing
    // it again would define it twice.  Vectors only write what is pending.
    for (auto& record : variables)
        if (record && (record->IsVector() == 1 || record->GetnetCDFVarID() < 0) &&
            WriteVarDefinition(record.get()) == -1)
            return -1;
    return 1;
}

namespace {

// The id of a netCDF variable of the base file that an earlier, interrupted
// write of this definition left behind: same name, storage type and number of
// dimensions; -1 when there is none.
int definedBefore(int ncid, TXVar_c* variable) {
    // Finding nothing is the usual outcome here, so netCDF's own error output is held back for the
    // look-up.
    SuppressOptions_c quiet(&ncopts, &ncerr);
    const int id = TXVariableID(ncid, variable->GetVarName());
    if (id < 0)
        return -1;
    nc_type type = 0;
    int ndims = -1;
    // A variable that shares just the name is not taken over. The caller then tries to define it,
    // and netCDF refuses the second use of the name, which surfaces as a define error.
    if (TXVariableInq(ncid, id, nullptr, &type, &ndims, nullptr, nullptr) == -1 ||
        type != variable->GetStorageType() || ndims != variable->GetNumDims())
        return -1;
    return id;
}

} // namespace

// Defines one variable in the base file and writes its attributes from the record: fill, long
// name, kind flags, max/min flag, units, comment and packing. A vector has no netCDF variable of
// its own here, so just its attributes are written.
int TXScheme::WriteVarDefinition(TXVar_c* variable) {
    if (variable == nullptr)
        return ErrorHandler("Unable to write var defintion - param NULL", "scheme2", __LINE__,
                            TXGeneralError);
    if (variable->IsVector() == 1)
        return variable->WriteAttributes(baseFileID) == -1 ? -1 : 1;
    int dims[TXVar_c::MaxDims];
    // The record keeps the scheme's dimension indexes, while netCDF needs the file's own dimension
    // ids.
    for (int i = 0; i < variable->GetNumDims(); ++i)
        dims[i] = dimensions.GetFileDimID(variable->GetDimID(i), 0);
    int id = definedBefore(baseFileID, variable);
    if (id < 0)
        id = TXVariableDefine(baseFileID, variable->GetVarName(), variable->GetStorageType(),
                              variable->GetNumDims(), dims);
    if (id < 0) {
        std::snprintf(messageText, sizeof messageText, "Unable to Define %s - netCDF error",
                      variable->GetVarName());
        return ErrorHandler(messageText, "scheme2", __LINE__, TXNetCDFWriteError);
    }
    // The id stays only once the whole definition is written, so that a
    // repeated end of definitions finishes a definition that failed part-way.
    variable->SetnetCDFVarID(id);
    struct Unfinished {
        TXVar_c* variable;
        // Each return before the pointer is cleared runs this destructor, which puts the id back
        // to -1. WriteVarDefinitions then still sees the variable as unwritten.
        ~Unfinished() {
            if (variable != nullptr)
                variable->SetnetCDFVarID(-1);
        }
    } unfinished{variable};

    // Eight bytes hold the widest type, a double. For a packed variable the buffer first takes the
    // float fill and then its code, so it must not shrink to the size of the code.
    unsigned char fill[8] = {};
    if (variable->AssignStorageTypeFill(fill) != 1)
        return -1;
    auto fail = [this](TXErrorCode code) {
        return ErrorHandler("Unable to write var definition", "scheme2", __LINE__, code);
    };
    // netCDF requires _FillValue to have the variable's own type. A packed variable therefore gets
    // the fill as a code and not as a float.
    if (TXWriteAttribute(baseFileID, id, "_FillValue", variable->GetStorageType(), 1, fill) == -1)
        return fail(TXGeneralError);
    const std::string longName = cut(variable->GetLongName(), TXNameLength);
    // The extra 1 includes the terminating zero in the stored text, so a cut name of n characters
    // is written as n + 1. Units and comment below do the same.
    if (TXWriteAttribute(baseFileID, id, "long_name", NC_CHAR,
                         static_cast<int>(longName.size()) + 1, longName.c_str()) == -1)
        return fail(TXNetCDFWriteError);
    const int32_t kind = static_cast<int32_t>(variable->GetVarFlags());
    if (TXWriteAttribute(baseFileID, id, "TolixVarType", NC_INT, 1, &kind) == -1)
        return fail(TXNetCDFWriteError);
    const short maxMin = variable->GetMaxMinRecordType() != TXMaxMinNone ? 1 : 0;
    if (TXWriteAttribute(baseFileID, id, "MaxMinFlag", NC_SHORT, 1, &maxMin) == -1)
        return fail(TXGeneralError);
    const std::string units = cut(variable->GetUnits(), 30);
    if (TXWriteAttribute(baseFileID, id, "units", NC_CHAR, static_cast<int>(units.size()) + 1,
                         units.c_str()) == -1)
        return fail(TXGeneralError);
    const std::string comment = cut(variable->GetComment(), TXNameLength);
    if (TXWriteAttribute(baseFileID, id, "Comment", NC_CHAR, static_cast<int>(comment.size()) + 1,
                         comment.c_str()) == -1)
        return fail(TXGeneralError);
    // The codes are unsigned, which the signed netCDF byte and short types cannot say themselves,
    // hence _Unsigned. Its length of 4 leaves out the terminating zero. Scale and offset are
    // passed as floats under the target type, which relies on packed variables being declared as
    // float.
    if (variable->HasScaleOffset() != 0) {
        const float scale = variable->GetScaleFactor();
        const float offset = variable->GetAddOffset();
        if (TXWriteAttribute(baseFileID, id, "scale_factor", variable->GetTargetVarType(), 1,
                             &scale) == -1 ||
            TXWriteAttribute(baseFileID, id, "add_offset", variable->GetTargetVarType(), 1,
                             &offset) == -1 ||
            TXWriteAttribute(baseFileID, id, "_Unsigned", NC_CHAR, 4, "true") == -1)
            return fail(TXGeneralError);
    }
    if (variable->WriteAttributes(baseFileID) == -1)
        return -1;
    // From here on the definition is complete. Clearing the pointer stops the destructor from
    // taking the id back.
    unfinished.variable = nullptr;
    variable->ConfigureVarRecord();
    return 1;
}

// There are three outcomes: -1 for an unknown id, 1 for packed and 0 for unpacked. A plain truth
// test would take the error for packed.
int TXScheme::IsVarPacked(int varId) {
    TXVar_c* record = GetVarRec(varId);
    if (record == nullptr)
        return -1;
    return record->HasScaleOffset() != 0 ? 1 : 0;
}

int TXScheme::GetVarPackingConfig(int varId, float* low, float* high, float* scale, float* offset,
                                  nc_type* packedType) {
    TXVar_c* record = GetVarRec(varId);
    if (record == nullptr)
        return -1;
    // The record's method takes the offset before the scale, the reverse of this method's own
    // parameters. The swap in this call is intended.
    return record->GetPackingConfig(low, high, offset, scale, packedType);
}

int TXScheme::ConfigureVarPacking(int varId, float low, float high, nc_type packedType) {
    TXVar_c* record = GetVarRec(varId);
    if (record == nullptr)
        return -1;
    // Packing changes the storage type, and netCDF fixes a variable's type when it is defined.
    if (defineState != 1)
        return ErrorHandler("Var Packing only in Define Mode", "scheme2", __LINE__, TXGeneralError);
    // Byte and short packing turn float values into codes; a variable of any
    // other type has no codes for its fill value, and its definition could not
    // be written when definitions end.
    if (packedType == NC_BYTE || packedType == NC_SHORT) {
        if (record->GetTargetVarType() != NC_FLOAT) {
            std::snprintf(messageText, sizeof messageText,
                          "Var: %s is not a float variable and cannot be packed",
                          record->GetVarName());
            return ErrorHandler(messageText, "scheme2", __LINE__, TXGeneralError);
        }
    } else if (packedType != 0 && packedType != record->GetTargetVarType()) {
        // Any other type would become the storage type of values that are
        // still moved as the declared type, or one netCDF cannot store.
        std::snprintf(messageText, sizeof messageText, "Invalid Packing Type: %d", packedType);
        return ErrorHandler(messageText, "scheme2", __LINE__, TXGeneralError);
    }
    return record->ConfigurePacking(low, high, packedType);
}

// Renames the record, then the variable in each of the scheme's files, then the derived names in
// the max/min file, and finally updates vectors built on the variable. The variable id stays the
// same.
int TXScheme::RenameVariable(int varId, const char* newName) {
    TXQuietHDF5();
    if (schemeFormatVersion < 6)
        return ErrorHandler("Unable to rename variables on Datasets prior to V6", "scheme2",
                            __LINE__, TXGeneralError);
    TXVar_c* record =
        varId >= 0 && varId < GetNumVars() ? variables[static_cast<size_t>(varId)].get() : nullptr;
    if (record == nullptr)
        return ErrorHandler("VarID is invalid", "scheme2", __LINE__, TXGeneralError);
    // Outside define mode, classic netCDF files accept a new name only if it needs no more room
    // than the old one. "Temp" can become "Tmp" but not "Temperature".
    if (newName == nullptr || std::strlen(newName) > std::strlen(record->GetVarName()))
        return ErrorHandler("New Name must be same length or shorter", "scheme2", __LINE__,
                            TXGeneralError);
    if (CheckVariableName(newName) == -1)
        return -1;
    // A copy is needed because the record's name is replaced next, and the max/min names are still
    // found through the old one.
    const std::string oldName = record->GetVarName();
    record->SetVarName(newName);
    for (int n = 0; n < totalFiles; ++n) {
        const int ncid = OpenFile(n);
        if (ncid < 0)
            return -1;
        // One netCDF id from the record is used for all files, which relies on the variable having
        // the same id in each of them.
        if (ncvarrename(ncid, record->GetnetCDFVarID(), newName) == -1) {
            std::snprintf(messageText, sizeof messageText, "Unable to rename variable: ncerr: %d",
                          ncerr);
            return ErrorHandler(messageText, "scheme2", __LINE__, TXGeneralError);
        }
    }
    if (maxMinFileID >= 0) {
        char oldRecord[TXVarMaxMinNameSize];
        char newRecord[TXVarMaxMinNameSize];
        if (record->HasGlobalMaxMin() == 1) {
            // The overall extremes are global attributes. Renaming "Temp" to "T" turns
            // "Global-Temp-max" into "Global-T-max", and the minimum likewise.
            for (const char* form : {"Global-%s-max", "Global-%s-min"}) {
                std::snprintf(oldRecord, sizeof oldRecord, form, oldName.c_str());
                std::snprintf(newRecord, sizeof newRecord, form, newName);
                if (ncattrename(maxMinFileID, NC_GLOBAL, oldRecord, newRecord) == -1) {
                    std::snprintf(messageText, sizeof messageText,
                                  "Unable to change MaxMin names, ncerr %d", ncerr);
                    return ErrorHandler(messageText, "scheme2", __LINE__, TXGeneralError);
                }
            }
        }
        if (record->HasMaxMinRecord() == 1) {
            // The recorded extremes are variables of their own, found by id, so the old name is
            // not needed here. A negative id means that one does not exist.
            for (int id : {record->GetMaxID(), record->GetMinID()}) {
                if (id < 0)
                    continue;
                std::snprintf(newRecord, sizeof newRecord,
                              id == record->GetMaxID() ? "%s-max" : "%s-min", newName);
                if (ncvarrename(maxMinFileID, id, newRecord) == -1) {
                    std::snprintf(messageText, sizeof messageText,
                                  "Unable to rename variable: ncerr: %d", ncerr);
                    return ErrorHandler(messageText, "scheme2", __LINE__, TXGeneralError);
                }
            }
        }
    }
    // A vector refers to its components by record. One that uses the renamed variable as x, y or z
    // goes through ChangeVector, with null for all three components.
    for (int vectorId : vectorList) {
        TXVar_c* vector = GetVarRec(vectorId);
        auto* v = dynamic_cast<TXVector_c*>(vector);
        if (v == nullptr)
            continue;
        if (v->GetXComponent() == record || v->GetYComponent() == record ||
            v->GetZComponent() == record)
            ChangeVector(vectorId, nullptr, nullptr, nullptr);
    }
    return 1;
}
