// Defining a scheme's data mask: its conditions, the mask variables of its
// scalars, and the mask values written and read frame by frame.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "tolix/deferred_writes.h"
#include "tolix/file_names.h"
#include "tolix/index_markers.h"
#include "tolix/mask_condition.h"
#include "tolix/mask_info.h"
#include "tolix/scheme.h"
#include "tolix/text_sizes.h"
#include "tolix/variable.h"

namespace {

// Sets up a scheme's data mask and moves mask codes between callers and the file. A condition's
// number is its position in maskInfo's list, and a mask holds that number for each point as one
// byte. ConfigureMasking has to succeed before conditions can be defined or ConfigureVarMask can
// give a scalar its mask variable. WriteVarMask and GetVarMask then find that variable through the
// id kept in the scalar, check the range with maskRange and convert between shorts and bytes in
// the buffer maskInfo shares among transfers.
constexpr const char* unit = "scheme1";

} // namespace

// Creates the mask state and defines "No_Mask" as its first condition. A second call on a
// configured scheme is refused, so the existing conditions keep their numbers.
int TXScheme::ConfigureMasking() {
    if (maskInfo)
        return ErrorHandler("Var Mask already configured", unit, __LINE__, TXAlreadyDefined);
    maskInfo.reset(new (std::nothrow) TXMaskInfo_c());
    if (!maskInfo)
        return ErrorHandler("A call to allocate memory has failed", unit, __LINE__, TXGeneralError);
    short number = -1;
    // The object has to be in maskInfo by now, because DefineMaskCondition refuses to run without
    // it. This must remain the first condition defined, as code 0 stands for an unmasked point.
    if (DefineMaskCondition("No_Mask", "Default Mask Condition",
                            "No Mask was set for the variable at this point",
                            "The default mask condition (0) indicates that no mask condition is "
                            "present",
                            0, &number) == -1) {
        // Drops the new mask state again, so that a later attempt is not turned away as already
        // configured.
        maskInfo.reset();
        return -1;
    }
    return 1;
}

// Defines a variable for the condition, attaches its texts and flag as attributes and returns the
// new condition number, or -1 on failure. The caller's number is set to -1 when masking is not
// configured, but the other failures leave it as it was.
int TXScheme::DefineMaskCondition(const char* conditionName, const char* longName,
                                  const char* message, const char* comment, short badDataFlag,
                                  short* number) {
    if (Define() == -1)
        return -1;
    if (!maskInfo) {
        if (number != nullptr)
            *number = -1;
        return ErrorHandler("MaskConditions must be configured before defined", unit, __LINE__,
                            TXNotConfigured);
    }
    std::vector<TXMaskCondition_c*>& conditions = maskInfo->Conditions();
    // The next free position becomes the number: with conditions 0, 1 and 2 in the list, the new
    // one gets 3.
    const short next = static_cast<short>(conditions.size());
    const int id = DefineVariable(conditionName, longName, NC_SHORT, 1, 0, 0, TXVarMaskCondition);
    if (id < 0)
        return -1;
    // GetVarRec hands back a general variable record; the cast gives null both for a missing
    // record and for one that is not a mask condition.
    auto* condition = dynamic_cast<TXMaskCondition_c*>(GetVarRec(id));
    if (condition == nullptr)
        return ErrorHandler("Alloc Failed", unit, __LINE__, TXGeneralError);
    condition->SetConditionNumber(next);
    condition->SetBadDataFlag(badDataFlag);
    // The variable holds its own number; the value is a short whatever the
    // record's caller type.
    if (pendingDefinitions == nullptr ||
        pendingDefinitions->AddWriteVar(writeFileID, id, 0, 0, 0, 0, 0, 0, 0, 0, 0, &next,
                                        sizeof next) == -1)
        return ErrorHandler("Unable to Malloc", unit, __LINE__, TXGeneralError);

    char field[TXFixedTextSize];
    // A null text is stored as the word "NULL", so the attribute is present either way and has the
    // same length.
    fstr(field, message != nullptr ? message : "NULL", 0, TXFixedTextSize);
    if (SetAttribute(conditionName, "Message", NC_CHAR, TXFixedTextSize, field) != 1) {
        std::printf("BADBAD Unable to add attribute");
        return -1;
    }
    if (SetAttribute(conditionName, "BadDataFlag", NC_SHORT, 1, &badDataFlag) != 1)
        return -1;
    fstr(field, comment != nullptr ? comment : "NULL", 0, TXFixedTextSize);
    if (SetAttribute(conditionName, "Comment", NC_CHAR, TXFixedTextSize, field) != 1)
        return -1;
    try {
        // Appended last, so a failure further up leaves the list unchanged and its size still
        // matches the next number. The list holds plain pointers and does not own the conditions.
        conditions.push_back(condition);
    } catch (const std::bad_alloc&) {
        return ErrorHandler("Alloc Failed", unit, __LINE__, TXGeneralError);
    }
    if (number != nullptr)
        *number = next;
    return next;
}

// Defines a condition whose bad data flag is 0, so MaskVar leaves the values of points carrying it
// as they are.
int TXScheme::DefineVisualMaskCondition(short* number) {
    // Starts at -1 because DefineMaskCondition does not set its number on every failure; the
    // caller therefore gets -1 whenever the definition fails.
    short defined = -1;
    const int result = DefineMaskCondition(
        "VisualMask", "VisualMask", "Point masked to make visualization clearer.",
        "Point's data is valid, but will not be displayed.", 0, &defined);
    if (number != nullptr)
        *number = defined;
    return result;
}

// Defines the byte variable "<name>-Mask" for a scalar and links it to that scalar. Success
// returns the scalar's own id, not the id of the mask variable.
int TXScheme::ConfigureVarMask(int varId, int timeFlag) {
    if (!maskInfo)
        return ErrorHandler("Data Mask must be configured", unit, __LINE__, TXNotConfigured);
    // An empty slot is refused like an id out of range, so the record can be used below without a
    // null test.
    if (varId < 0 || varId >= GetNumVars() || !variables[static_cast<size_t>(varId)]) {
        std::snprintf(messageText, sizeof messageText, "Variable ID %d Out of Range : %s", varId,
                      "Attempted to access a non existent entry");
        return ErrorHandler(messageText, unit, __LINE__, TXGeneralError);
    }
    TXVar_c* scalar = variables[static_cast<size_t>(varId)].get();
    if (scalar->IsScalar() == 0)
        return ErrorHandler("Var Masks only allowed for Scalars", unit, __LINE__, TXGeneralError);
    char maskName[TXDerivedNameSize];
    std::snprintf(maskName, sizeof maskName, "%s-Mask", scalar->GetVarName());
    char longName[TXDerivedNameSize];
    std::snprintf(longName, sizeof longName, "Mask Values for %s", scalar->GetVarName());
    // The mask changes with time only if the scalar does and timeFlag is exactly 1; a timeFlag of
    // 2, or a scalar fixed in time, gives one mask for all frames.
    const int timeVarying = scalar->IsTimeVar() != 0 && timeFlag == 1 ? 1 : 0;
    const int pointVar = scalar->IsFullyPointVar() != 0 ? 1 : 0;
    const int maskId =
        DefineVariable(maskName, longName, NC_BYTE, 1, timeVarying, pointVar, TXVarMaskValues);
    if (maskId < 0)
        return -1;
    TXVar_c* mask = GetVarRec(maskId);
    // Fill value 0 is the number of "No_Mask", so points whose mask was not written read as
    // unmasked.
    const signed char none = 0;
    if (mask == nullptr || mask->SetFillValue(&none) != 1)
        return -1;
    // The link is made once the mask variable is complete, since maskOf and MaskVar take a
    // non-negative id here as proof that the scalar has a mask.
    scalar->SetMaskVarID(maskId);
    maskInfo->CountMaskedScalar();
    return varId;
}

namespace {

// The mask variable of a scalar, or null with the reason on the scheme's
// stack.
TXVar_c* maskOf(TXScheme& scheme, TXMaskInfo_c* info, int varId, char* messageText, size_t size) {
    if (info == nullptr) {
        scheme.ErrorHandler("No Data Mask in scheme", unit, __LINE__, TXNotDefined);
        return nullptr;
    }
    TXVar_c* scalar = scheme.GetVarRec(varId);
    if (scalar == nullptr)
        return nullptr;
    // A negative id means no mask was configured for the scalar; it is tested first so that
    // GetVarRec is not asked for it.
    TXVar_c* mask =
        scalar->GetMaskVarID() >= 0 ? scheme.GetVarRec(scalar->GetMaskVarID()) : nullptr;
    if (mask == nullptr) {
        std::snprintf(messageText, size, "%s has no VarMask", scalar->GetVarName());
        scheme.ErrorHandler(messageText, unit, __LINE__, TXNotDefined);
    }
    return mask;
}

// Checks a range of points first..last (last TXLastIndex: the last of `points`) for a
// mask transfer and sizes the mask's byte buffer for it; the number of
// points, or -1 with the reason on the scheme's stack.  A range whose end
// lies before its start is refused rather than taken as its length, so that
// the values moved are exactly the points named.
int64_t maskRange(TXScheme& scheme, TXMaskInfo_c& info, int32_t first, int32_t& last,
                  int32_t points, const void* values) {
    // The end is resolved in the caller's variable, because WriteVarMask and GetVarMask pass it on
    // to the transfer after this check.
    if (last == TXLastIndex)
        last = points - 1;
    // Counted in 64 bits, as 0 to 2147483647 is 2147483648 points, one more than an int32_t holds.
    // For 10 to 19 the count is 10; for 5 to 4 it is 0, which is refused.
    const int64_t n = static_cast<int64_t>(last) - first + 1;
    if (first < 0 || n < 1 || n > points)
        return scheme.ErrorHandler("From/To Out of Range", unit, __LINE__, TXInvalidIdOrIndex);
    if (values == nullptr)
        return scheme.ErrorHandler("Parameter NULL", unit, __LINE__, TXNullPointer);
    if (info.AllocateSpace(static_cast<int32_t>(n)) != 1)
        return scheme.ErrorHandler("A call to allocate memory has failed", unit, __LINE__,
                                   TXGeneralError);
    return n;
}

} // namespace

int TXScheme::WriteVarMask(int varId, int32_t first, int32_t last, const short* values) {
    TXVar_c* mask = maskOf(*this, maskInfo.get(), varId, messageText, sizeof messageText);
    if (mask == nullptr)
        return -1;
    const int64_t n = maskRange(*this, *maskInfo, first, last, writeXPoints, values);
    if (n == -1)
        return -1;
    unsigned char* bytes = maskInfo->Buffer();
    // Only the low byte is stored, so numbers 0 to 255 come back unchanged, while 259 would be
    // stored as 3.
    for (int64_t i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>(values[i] & 0xff);
    return WriteVarArray(mask->GetVarID(), first, last, 0, 0, 0, 0, 0, 0, bytes);
}

// Reads a scalar's mask codes into the caller's shorts. The range is checked against readXPoints,
// where WriteVarMask uses writeXPoints, and values is not touched until the read has succeeded.
int TXScheme::GetVarMask(int varId, int32_t first, int32_t last, short* values) {
    TXVar_c* mask = maskOf(*this, maskInfo.get(), varId, messageText, sizeof messageText);
    if (mask == nullptr)
        return -1;
    const int64_t n = maskRange(*this, *maskInfo, first, last, readXPoints, values);
    if (n == -1)
        return -1;
    unsigned char* bytes = maskInfo->Buffer();
    if (GetVar(mask, first, last, 0, 0, 0, 0, 0, 0, bytes) == -1)
        return -1;
    // The bytes are unsigned, so code 200 arrives as 200 and not as -56.
    for (int64_t i = 0; i < n; ++i)
        values[i] = static_cast<short>(bytes[i]);
    return 1;
}
