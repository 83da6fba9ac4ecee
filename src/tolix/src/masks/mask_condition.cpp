// Mask-condition variables.
#include "tolix/mask_condition.h"

TXMaskCondition_c::TXMaskCondition_c() {
    TXMaskCondition_c::InitializeObject();
}

TXMaskCondition_c::~TXMaskCondition_c() {
    TXMaskCondition_c::InitializeObject();
    DeAllocateSpace();
    fill = 0;
    validMax = 0;
    validMin = 0;
}

void TXMaskCondition_c::InitializeObject() {
    badDataFlag = 0;
    // No place in a condition list yet; ReadMaskingInfo gives each condition it finds its index
    // there, starting at 0.
    conditionNumber = -1;
    storedValue = 0;
}
