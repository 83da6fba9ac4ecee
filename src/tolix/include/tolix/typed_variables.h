#pragma once

// The typed variables: value storage (the one-frame write buffer), fill
// value and valid range of one value type.

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "ssclib/nanq.h"
#include "tolix/variable.h"

// Storage and the type-dependent operations shared by the five classes.
template <class T> class TXTypedVar_c : public TXVar_c {
public:
    ~TXTypedVar_c() override { DeAllocateSpace(); }

    void ClearBuffer() override {
        for (int32_t i = 0; i < bufferSize && storage; ++i)
            storage[static_cast<size_t>(i)] = fill;
    }
    void Set(int32_t index, const void* value) override {
        if (!storage || index < 0 || index >= bufferSize)
            return;
        std::memcpy(&storage[static_cast<size_t>(index)], value, sizeof(T));
    }
    void* Alloc(int32_t n) override {
        if (n < 0)
            return nullptr;
        storage.reset(new (std::nothrow) T[static_cast<size_t>(n) + 1]());
        return storage.get();
    }
    void DeAlloc() override { storage.reset(); }
    int GetSizeOfData() override { return static_cast<int>(sizeof(T)); }
    void AssignFill(void* out) override {
        if (out != nullptr)
            std::memcpy(out, &fill, sizeof(T));
    }
    int SetFillValue(const void* in) override {
        if (in != nullptr)
            std::memcpy(&fill, in, sizeof(T));
        return 1;
    }
    // Sets the fill value and stores it as the variable's "_FillValue"; 1
    // whatever the file write gives.
    int WriteFillValue(const void* in) override {
        SetFillValue(in);
        TXVar_c::WriteFillValue(&fill);
        return 1;
    }
    void SetValidMax(const void* in) override {
        if (in != nullptr)
            std::memcpy(&validMax, in, sizeof(T));
    }
    void SetValidMin(const void* in) override {
        if (in != nullptr)
            std::memcpy(&validMin, in, sizeof(T));
    }

    T GetFill() const { return fill; }

protected:
    TXTypedVar_c(T initialFill, T initialMax, T initialMin)
        : fill(initialFill), validMax(initialMax), validMin(initialMin) {}
    static T ValueOf(const void* value) {
        T v;
        std::memcpy(&v, value, sizeof(T));
        return v;
    }

    std::unique_ptr<T[]> storage;
    T fill;
    T validMax;
    T validMin;
};

class TXFloatVar_c : public TXTypedVar_c<float> {
public:
    TXFloatVar_c();
    int IsValueValid(const void* value) override;
    int SetDefaultFillValue() override;
    float GetValidMax() const { return validMax; }
    float GetValidMin() const { return validMin; }
};

class TXDoubleVar_c : public TXTypedVar_c<double> {
public:
    TXDoubleVar_c();
    int IsValueValid(const void* value) override;
    int SetDefaultFillValue() override;
};

class TXLongVar_c : public TXTypedVar_c<int32_t> {
public:
    TXLongVar_c();
    int IsValueValid(const void* value) override;
    int SetDefaultFillValue() override;
};

// Fill -32767 and the whole 16-bit range valid until set.
class TXShortVar_c : public TXTypedVar_c<int16_t> {
public:
    TXShortVar_c();
    int IsValueValid(const void* value) override;
    int SetDefaultFillValue() override;
};

// Byte and character variables; fill 0 and the whole signed range valid
// until set.
class TXByteVar_c : public TXTypedVar_c<signed char> {
public:
    TXByteVar_c();
    int IsValueValid(const void* value) override;
    int SetDefaultFillValue() override;
};
