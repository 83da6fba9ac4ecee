// A scheme's data mask.
#include "tolix/mask_info.h"

#include <cstring>
#include <new>

#include "tolix/mask_condition.h"

// Holds the mask state a scheme shares: the value given to masked points, the lookup of conditions
// by name, and a byte buffer reused between transfers.
void TXMaskInfo_c::InitializeObject() {
    maskedScalars = 0;
    size = 0;
    buffer.reset();
    // Masked points read as a quiet NaN.
    const uint32_t bits = 0x7fff0000u;
    // Copies the bits as they are; assigning the integer would convert its numeric value instead.
    std::memcpy(&maskedValue, &bits, sizeof maskedValue);
}

short TXMaskInfo_c::GetConditionID(const char* name) const {
    if (name == nullptr)
        return -1;
    for (size_t i = 0; i < conditions.size(); ++i)
        if (conditions[i] != nullptr && std::strcmp(conditions[i]->GetVarName(), name) == 0)
            return static_cast<short>(i);
    return -1;
}

// A request for 100 allocates 110 bytes, so later ones up to 109 reuse them. Growing discards the
// old contents and invalidates earlier Buffer pointers.
int TXMaskInfo_c::AllocateSpace(int32_t n) {
    if (n < size)
        return 1;
    buffer.reset();
    size = 0;
    if (n < 0 || n > INT32_MAX - 10)
        return -1;
    buffer.reset(new (std::nothrow) unsigned char[static_cast<size_t>(n) + 10]);
    if (!buffer)
        return -1;
    size = n + 10;
    return 1;
}
