#pragma once

// TXMaskCondition_c: the variable that records one mask condition of a
// scheme's data mask, with the condition's number and bad-data flag.

#include "tolix/typed_variables.h"

class TXMaskCondition_c : public TXByteVar_c {
public:
    TXMaskCondition_c();
    ~TXMaskCondition_c() override;

    // Resets only the condition's two fields.
    void InitializeObject() override;

    short GetBadDataFlag() const { return badDataFlag; }
    void SetBadDataFlag(short flag) { badDataFlag = flag; }
    short GetConditionNumber() const { return conditionNumber; }
    void SetConditionNumber(short number) { conditionNumber = number; }

private:
    short badDataFlag = 0;
    short conditionNumber = -1;
};
