#pragma once

// Index mappers: place a hyperslab of values into a variable's one-frame
// write buffer, laid out as the frame is laid out in the file (last dimension
// fastest).  One class per number of non-time dimensions, 0 to 4.

#include <cstdint>

class TXVar_c;

class TXIndex_c {
public:
    explicit TXIndex_c(TXVar_c* variable) : variable(variable) {}
    virtual ~TXIndex_c() { variable = nullptr; }
    TXIndex_c(const TXIndex_c&) = delete;
    TXIndex_c& operator=(const TXIndex_c&) = delete;

    // from, to (exclusive) and lengths hold one entry per non-time dimension;
    // values holds the hyperslab in the variable's value type.  1, or -1 when
    // a position falls outside the buffer (values before it stay stored).
    virtual int Stuff(const int32_t* from, const int32_t* to, const int32_t* lengths,
                      const void* values) = 0;

protected:
    // Stores the values of a hyperslab of `dimensions` dimensions.
    int StuffSlab(int dimensions, const int32_t* from, const int32_t* to, const int32_t* lengths,
                  const void* values);

    TXVar_c* variable = nullptr;
};

// The single value of a variable without non-time dimensions, at position 0.
class TXIndex0_c : public TXIndex_c {
public:
    using TXIndex_c::TXIndex_c;
    int Stuff(const int32_t* from, const int32_t* to, const int32_t* lengths,
              const void* values) override;
};

class TXIndex1_c : public TXIndex_c {
public:
    using TXIndex_c::TXIndex_c;
    int Stuff(const int32_t* from, const int32_t* to, const int32_t* lengths,
              const void* values) override;
};

class TXIndex2_c : public TXIndex_c {
public:
    using TXIndex_c::TXIndex_c;
    int Stuff(const int32_t* from, const int32_t* to, const int32_t* lengths,
              const void* values) override;
};

class TXIndex3_c : public TXIndex_c {
public:
    using TXIndex_c::TXIndex_c;
    int Stuff(const int32_t* from, const int32_t* to, const int32_t* lengths,
              const void* values) override;
};

class TXIndex4_c : public TXIndex_c {
public:
    using TXIndex_c::TXIndex_c;
    int Stuff(const int32_t* from, const int32_t* to, const int32_t* lengths,
              const void* values) override;
};
