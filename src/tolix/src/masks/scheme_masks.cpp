// Automatic masking of scalar reads with the scheme's data mask.
#include <cstdio>

#include "tolix/index_markers.h"
#include "tolix/mask_condition.h"
#include "tolix/mask_info.h"
#include "tolix/scheme.h"
#include "tolix/variable.h"

// Switches automatic masking and replaces masked scalar values with the mask's NaN.
// ToggleAutomaticVarMasking forces the switch to 0 without a mask, obeys modes 1 and 0, and flips
// it for other modes. MaskVar reads the codes of the current read frame into maskInfo's shared
// buffer and looks each one up in the condition list.
int TXScheme::ToggleAutomaticVarMasking(int mode) {
    if (!maskInfo)
        automaticMasking = 0;
    else if (mode == 1)
        automaticMasking = 1;
    else if (mode == 0)
        automaticMasking = 0;
    else
        automaticMasking = automaticMasking != 0 ? 0 : 1;
    return 1;
}

int TXScheme::MaskVar(int varId, int32_t from, int32_t to, float* values) {
    if (!maskInfo)
        return ErrorHandler("No Data Mask in scheme", "scheme1", __LINE__, TXNotDefined);
    TXVar_c* scalar = GetVarRec(varId);
    if (scalar == nullptr)
        return -1;
    // A scalar without a mask is not an error; its values stay as read.
    if (scalar->GetMaskVarID() < 0)
        return 1;
    TXVar_c* mask = GetVarRec(scalar->GetMaskVarID());
    if (mask == nullptr)
        return -1;

    if (to == TXLastIndex)
        to = readXPoints - 1;
    const int64_t n = static_cast<int64_t>(to) - from + 1;
    if (n < 0 || n > readXPoints) {
        std::snprintf(messageText, sizeof messageText,
                      "Unable to use Masking Info (From: %d  To: %d)", static_cast<int>(from),
                      static_cast<int>(to));
        return ErrorHandler(messageText, "scheme1", __LINE__, TXInvalidIdOrIndex);
    }
    // An empty range, such as 5 to 4, succeeds here, whereas maskRange refuses it.
    if (n == 0)
        return 1;
    if (values == nullptr || maskInfo->AllocateSpace(static_cast<int32_t>(n)) != 1)
        return ErrorHandler("A call to allocate memory has failed", "scheme1", __LINE__,
                            TXGeneralError);
    unsigned char* codes = maskInfo->Buffer();
    if (mask->GetValues(readFrame, readFileID, from, to, 0, 0, 0, 0, 0, 0, codes) == -1)
        return -1;

    const std::vector<TXMaskCondition_c*>& conditions = maskInfo->Conditions();
    bool invalid = false;
    for (int64_t j = 0; j < n; ++j) {
        const unsigned c = codes[j];
        // Codes index the list, so with two conditions 0 and 1 are valid and 2 is not. The loop
        // carries on after an invalid code: the remaining points are still masked, and the message
        // names the last invalid code found.
        if (c >= conditions.size() || conditions[c] == nullptr) {
            std::snprintf(messageText, sizeof messageText, "Invalid Mask Condition %d : %s",
                          static_cast<int>(c), scalar->GetVarName());
            invalid = true;
            continue;
        }
        if (conditions[c]->GetBadDataFlag() != 0)
            values[j] = maskInfo->MaskedValue();
    }
    if (invalid)
        return ErrorHandler(messageText, "scheme1", __LINE__, TXGeneralError);
    return 1;
}
