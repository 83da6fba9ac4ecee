#pragma once

// TXMaskInfo_c: a scheme's data mask: its mask conditions (owned by the
// scheme's variable list), a scratch buffer for mask values and the value
// given to masked points.

#include <cstdint>
#include <memory>
#include <vector>

class TXMaskCondition_c;

class TXMaskInfo_c {
public:
    TXMaskInfo_c() { InitializeObject(); }
    virtual ~TXMaskInfo_c() = default;
    TXMaskInfo_c(const TXMaskInfo_c&) = delete;
    TXMaskInfo_c& operator=(const TXMaskInfo_c&) = delete;

    void InitializeObject();
    // Number of the first condition of that name, else -1.
    short GetConditionID(const char* name) const;
    // Makes the scratch buffer larger than n bytes (n + 10); 1, or -1.
    int AllocateSpace(int32_t n);

    unsigned char* Buffer() const { return buffer.get(); }
    void CountMaskedScalar() { ++maskedScalars; }
    std::vector<TXMaskCondition_c*>& Conditions() { return conditions; }
    float MaskedValue() const { return maskedValue; }

private:
    short maskedScalars = 0;
    int32_t size = 0;
    std::unique_ptr<unsigned char[]> buffer;
    std::vector<TXMaskCondition_c*> conditions;
    float maskedValue = 0.0f;
};
