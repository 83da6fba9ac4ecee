// The conditions of a scheme's data mask: inquiries, switching them on and
// off, and rebuilding the mask of an opened scheme.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tolix/attribute.h"
#include "tolix/mask_condition.h"
#include "tolix/mask_info.h"
#include "tolix/netcdf_io.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "tolix/text_sizes.h"
#include "tolix/variable.h"

namespace {

constexpr const char* unit = "scheme1";

// A text attribute of a variable of the base file, or of the variable's
// pending attributes while its definition is not written yet, without its
// trailing blanks; false when neither has it.
bool conditionText(int ncid, TXVar_c* variable, const char* attribute, std::string& out) {
    // Cleared first, so that a caller using one string for several attributes does not get the
    // previous text when this one is missing.
    out.clear();
    bool found = false;
    if (variable->GetnetCDFVarID() >= 0) {
        SuppressOptions_c quiet(&ncopts, &ncerr);
        nc_type valueType = 0;
        int length = 0;
        if (TXAttributeInq(ncid, variable->GetnetCDFVarID(), attribute, &valueType, &length) !=
                -1 &&
            valueType == NC_CHAR && length >= 0) {
            // NetCDF text is stored by length and need not end with a null. The extra zeroed
            // character ends it, and the copy through c_str drops whatever follows the first null.
            std::string text(static_cast<size_t>(length) + 1, '\0');
            if (TXGetAttribute(ncid, variable->GetnetCDFVarID(), attribute, text.data()) != -1) {
                out = text.c_str();
                found = true;
            }
        }
    }
    // Pending attributes are searched only when the file gave no text, so a stored value wins over
    // a pending one. The first text attribute with the right name ends the search.
    for (int i = 0; !found && i < variable->GetNumPendingAttributes(); ++i) {
        const TXAttribute_c* pending = variable->GetPendingAttribute(i);
        char pendingName[TXAttribute_c::NameSize] = {};
        nc_type valueType = 0;
        int32_t length = 0;
        void* data = nullptr;
        if (pending == nullptr ||
            pending->GetAttribute(pendingName, &valueType, &length, &data) != 1 ||
            std::strcmp(pendingName, attribute) != 0 || valueType != NC_CHAR || data == nullptr)
            continue;
        out.assign(static_cast<const char*>(data), static_cast<size_t>(length));
        // Cuts the text at its first null, since the recorded length may include padding.
        out = out.c_str();
        found = true;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return found;
}

// Longer text is cut to fit TXNameSize characters with the ending null, so buffers given to the
// inquiry should have that size. A null buffer is skipped.
void copyOut(char* out, const std::string& text) {
    if (out != nullptr)
        std::snprintf(out, TXNameSize, "%s", text.c_str());
}

} // namespace

// Answers the id of the mask variable rather than a plain yes. An unknown variable and one without
// a mask both give 0.
int TXScheme::ExistsMaskforVar(int varId) {
    TXVar_c* scalar = GetVarRec(varId);
    if (scalar == nullptr)
        return 0;
    return scalar->GetMaskVarID() >= 0 ? scalar->GetMaskVarID() : 0;
}

int TXScheme::GetNumMaskConditions() const {
    return maskInfo ? static_cast<int>(maskInfo->Conditions().size()) : 0;
}

// Each output may be null and is then left out. Texts come from the file or the pending
// attributes, while the name and the stored value come from the record in memory.
int TXScheme::MaskConditionInq(int number, char* conditionName, char* longName, char* message,
                               char* comment, short* badDataFlag, short* storedValue) {
    if (!maskInfo)
        return ErrorHandler("No Data Mask in scheme", unit, __LINE__, TXNotDefined);
    const std::vector<TXMaskCondition_c*>& conditions = maskInfo->Conditions();
    if (number < 0 || static_cast<size_t>(number) >= conditions.size() ||
        conditions[static_cast<size_t>(number)] == nullptr) {
        std::snprintf(messageText, sizeof messageText, "Invalid Mask# %d : %s", number,
                      "Attempted to access a non existent entry");
        return ErrorHandler(messageText, unit, __LINE__, TXGeneralError);
    }
    TXMaskCondition_c* condition = conditions[static_cast<size_t>(number)];
    const bool visual = std::strcmp(condition->GetVarName(), "VisualMask") == 0;
    if (conditionName != nullptr)
        std::snprintf(conditionName, TXNameSize, "%s", condition->GetVarName());
    std::string text;
    if (longName != nullptr) {
        if (!conditionText(baseFileID, condition, "long_name", text))
            text = condition->GetLongName();
        copyOut(longName, text);
    }
    if (message != nullptr) {
        // The result is not tested, because a missing message is a valid case: the helper has
        // cleared text, so the caller receives an empty string and not the long name read before.
        conditionText(baseFileID, condition, "Message", text);
        copyOut(message, text);
    }
    if (comment != nullptr) {
        // A comment that exists but is empty, or holds only blanks, is treated like a missing one.
        if (!conditionText(baseFileID, condition, "Comment", text) || text.empty())
            text = "No Comment";
        copyOut(comment, text);
    }
    if (badDataFlag != nullptr) {
        // As the file holds it; the visual mask answers 2 whatever it holds.
        short stored = condition->GetBadDataFlag();
        // The value in memory is the default and is replaced only if the file has a single short
        // under this name. Checking type and length first keeps the read within fromFile.
        if (condition->GetnetCDFVarID() >= 0) {
            SuppressOptions_c quiet(&ncopts, &ncerr);
            nc_type valueType = 0;
            int length = 0;
            short fromFile = 0;
            if (TXAttributeInq(baseFileID, condition->GetnetCDFVarID(), "BadDataFlag", &valueType,
                               &length) != -1 &&
                valueType == NC_SHORT && length == 1 &&
                TXGetAttribute(baseFileID, condition->GetnetCDFVarID(), "BadDataFlag", &fromFile) !=
                    -1)
                stored = fromFile;
        }
        *badDataFlag = visual ? 2 : stored;
    }
    if (storedValue != nullptr)
        *storedValue = condition->GetStoredValue();
    return 1;
}

// Turns the name into its number and leaves the change to the other overload. A name that is not
// found gives a negative number and is reported with the name in the message.
int TXScheme::ChangeMaskCondition(const char* conditionName, short active) {
    if (!maskInfo)
        return ErrorHandler("No Mask Defined for Scheme", unit, __LINE__, TXGeneralError);
    const short number = maskInfo->GetConditionID(conditionName);
    if (number < 0) {
        std::snprintf(messageText, sizeof messageText, "Mask Condition: %s not found.",
                      conditionName != nullptr ? conditionName : "");
        return ErrorHandler(messageText, unit, __LINE__, TXGeneralError);
    }
    return ChangeMaskCondition(number, active);
}

int TXScheme::ChangeMaskCondition(short number, short active) {
    if (!maskInfo)
        return ErrorHandler("No Mask Defined for Scheme", unit, __LINE__, TXGeneralError);
    const std::vector<TXMaskCondition_c*>& conditions = maskInfo->Conditions();
    if (number < 0 || static_cast<size_t>(number) >= conditions.size() ||
        conditions[static_cast<size_t>(number)] == nullptr) {
        std::snprintf(messageText, sizeof messageText, "Invalid Mask Condition %d : %s", number,
                      "Attempted to access a non existent entry");
        return ErrorHandler(messageText, unit, __LINE__, TXGeneralError);
    }
    conditions[static_cast<size_t>(number)]->SetBadDataFlag(active);
    return 1;
}

// A scheme without a mask has nothing to switch, so this is success, unlike in
// ChangeMaskCondition, where the same state is an error.
int TXScheme::ToggleVisualMask(int active) {
    if (!maskInfo)
        return 1;
    return ChangeMaskCondition("VisualMask", static_cast<short>(active));
}

short TXScheme::GetVisualMaskID() {
    if (!maskInfo) {
        ErrorHandler("No Mask Defined for Scheme", unit, __LINE__, TXGeneralError);
        return -1;
    }
    return maskInfo->GetConditionID("VisualMask");
}

// Loads the flag and the stored value of one condition from the base file. Anything missing or of
// the wrong type is taken as 0, so only a null condition makes it fail.
int TXScheme::ReadInMaskConditionInfo(TXMaskCondition_c* condition) {
    if (condition == nullptr)
        return -1;
    SuppressOptions_c quiet(&ncopts, &ncerr);
    const int id = condition->GetnetCDFVarID();
    short flag = 0;
    nc_type valueType = 0;
    int length = 0;
    // The tests run from left to right, so the attribute is read only after it is known to be a
    // single short. The reset to 0 covers a read that failed partway.
    if (id < 0 || TXAttributeInq(baseFileID, id, "BadDataFlag", &valueType, &length) == -1 ||
        valueType != NC_SHORT || length != 1 ||
        TXGetAttribute(baseFileID, id, "BadDataFlag", &flag) == -1)
        flag = 0;
    condition->SetBadDataFlag(flag);
    short stored = 0;
    const long index[1] = {0};
    int dims = 0;
    // The stored value must be a short variable without dimensions, so there is one value to read
    // and the index has no dimension to select from.
    if (id < 0 ||
        TXVariableInq(baseFileID, id, nullptr, &valueType, &dims, nullptr, nullptr) == -1 ||
        valueType != NC_SHORT || dims != 0 || TXGetVariable1(baseFileID, id, index, &stored) == -1)
        stored = 0;
    condition->SetStoredValue(stored);
    return 1;
}

// Goes through all variables once. Conditions are gathered into a list in variable order, and each
// mask is linked to the scalar it covers, which is where ExistsMaskforVar gets its answer.
int TXScheme::ReadMaskingInfo() {
    std::vector<TXMaskCondition_c*> found;
    for (int id = 0; id < GetNumVars(); ++id) {
        TXVar_c* record = variables[static_cast<size_t>(id)].get();
        if (record == nullptr)
            continue;
        const uint32_t flags = record->GetVarFlags();
        if ((flags & TXVarMaskCondition) != 0) {
            // The flag alone does not prove the type of the record. One marked as a condition but
            // built as another class ends the call with -1.
            auto* condition = dynamic_cast<TXMaskCondition_c*>(record);
            if (condition == nullptr || ReadInMaskConditionInfo(condition) == -1)
                return -1;
            // Reads name conditions by their place in the list.
            condition->SetConditionNumber(static_cast<short>(found.size()));
            try {
                found.push_back(condition);
            } catch (const std::bad_alloc&) {
                return ErrorHandler("Alloc Failed", unit, __LINE__, TXGeneralError);
            }
            continue;
        }
        if ((flags & TXVarMaskValues) == 0)
            continue;
        // The masked scalar is named by the mask's reference attribute, or
        // by the mask's name without "-Mask".
        std::string scalarName;
        {
            SuppressOptions_c quiet(&ncopts, &ncerr);
            nc_type valueType = 0;
            int length = 0;
            const int ncId = record->GetnetCDFVarID();
            if (ncId >= 0 &&
                TXAttributeInq(baseFileID, ncId, "Reference Variable to be Masked", &valueType,
                               &length) != -1 &&
                valueType == NC_CHAR && length > 0) {
                std::string text(static_cast<size_t>(length) + 1, '\0');
                if (TXGetAttribute(baseFileID, ncId, "Reference Variable to be Masked",
                                   text.data()) != -1)
                    scalarName = text.c_str();
            }
        }
        if (scalarName.empty()) {
            scalarName = record->GetVarName();
            // A mask named Temp-Mask belongs to Temp. The size test requires something before the
            // suffix, so a variable called just -Mask keeps its name instead of becoming empty.
            if (scalarName.size() > 5 && scalarName.compare(scalarName.size() - 5, 5, "-Mask") == 0)
                scalarName.resize(scalarName.size() - 5);
        }
        // The lowest reporting bit is cleared around the lookup, as a mask whose scalar is absent
        // is simply skipped. The saved flags are put back right away, so later errors are reported
        // as before.
        const int savedFlags = errorReportFlags;
        errorReportFlags &= ~1;
        TXVar_c* scalar = GetVarRec(scalarName.c_str(), ~0u);
        errorReportFlags = savedFlags;
        if (scalar != nullptr)
            scalar->SetMaskVarID(id);
    }
    // Without conditions no mask information is created, and maskInfo stays as it was. The links
    // from scalars to their masks have been made all the same.
    if (found.empty())
        return 1;
    std::unique_ptr<TXMaskInfo_c> info(new (std::nothrow) TXMaskInfo_c());
    if (!info)
        return ErrorHandler("A call to allocate memory has failed", unit, __LINE__, TXGeneralError);
    // The list is handed over only once it is complete, so a failure above leaves the previous
    // maskInfo in place. Its entries are plain pointers to records held in variables, so those
    // records must outlive their use here.
    info->Conditions() = std::move(found);
    maskInfo = std::move(info);
    return 1;
}
