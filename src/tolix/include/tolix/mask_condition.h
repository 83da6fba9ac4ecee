#pragma once

// TXMaskCondition_c: the variable that records one mask condition of a
// scheme's data mask, with the condition's number and bad-data flag.

#include "tolix/typed_variables.h"

class TXMaskCondition_c : public TXByteVar_c {
public:
    TXMaskCondition_c();
    ~TXMaskCondition_c() override;

    // Resets only the condition's own fields.
    void InitializeObject() override;

    short GetBadDataFlag() const { return badDataFlag; }
    void SetBadDataFlag(short flag) { badDataFlag = flag; }
    short GetConditionNumber() const { return conditionNumber; }
    void SetConditionNumber(short number) { conditionNumber = number; }
    // The value the condition's variable held in the file when the scheme was
    // opened; 0 for a condition defined since.
    short GetStoredValue() const { return storedValue; }
    void SetStoredValue(short value) { storedValue = value; }

private:
    short badDataFlag = 0;
    short conditionNumber = -1;
    short storedValue = 0;
};
