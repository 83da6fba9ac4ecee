#pragma once

// Virtual variables: read like scalars and vectors but have no record of
// their own in the scheme files.  A virtual vector keeps its global maximum
// and minimum in memory.

#include "tolix/markers.h"
#include "tolix/scalars_vectors.h"

// Kinds of a virtual scalar.
enum : int {
    // Reads the variable it was copied from (the "SubstanceField").
    TXVirtualCopied = 0,
    // A location computed from the scheme's GRIB grid description.
    TXVirtualGridLocation = 1
};

class TXVirtualScalar_c : public TXScalar_c {
public:
    TXVirtualScalar_c() = default;
    ~TXVirtualScalar_c() override;

    int GetValues(int32_t frame, int fileId, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                  int32_t fromZ, int32_t toZ, int32_t from4, int32_t to4, void* values) override;
    using TXScalar_c::GetValues;
    int NetCDFWriteVar(int fileId, int netcdfId, int recordFlag, const long* start,
                       const long* count, const void* values) override;
    int ReadMaxMin(int max, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY, int32_t fromZ,
                   int32_t toZ, float* values) override;
    int AddAttribute(const char* name, nc_type type, int32_t length, const void* data) override;
    int WriteAttributes(int ncid) override;
    int WriteFillValue(const void* value) override;
    int ShouldDoRuntimeMaxMins() override { return 1; }
    int GetGlobalMaxMin(float* max, float* min) override;
    int GetMaxMinRecordType() override {
        return kind == TXVirtualGridLocation ? TXMaxMinFromFrame : TXMaxMinGlobalOnly;
    }
    int HasGlobalMaxMin() override { return 1; }
    int HasMaxMinRecord() override { return 1; }

    void SetGlobalMax(float value) { globalMax = value; }
    void SetGlobalMin(float value) { globalMin = value; }
    float GetGlobalMax() const { return globalMax; }
    float GetGlobalMin() const { return globalMin; }
    int ConfigureRuntimeMaxMins() { return 1; }

    // TXVirtualGridLocation or TXVirtualCopied.
    void SetKind(int value) { kind = value; }
    int GetKind() const { return kind; }

private:
    int GridLocationValues(int32_t fromX, int32_t toX, int32_t fromY, int32_t toY, int32_t fromZ,
                           int32_t toZ, float* values);

    float globalMax = TXNoMaxYet;
    float globalMin = TXNoMinYet;
    int kind = TXVirtualCopied;
};

// Global max and min start at the no-value marker and its negative, so that
// the first widening takes the frame's values.
class TXVirtualVector_c : public TXVector_c {
public:
    TXVirtualVector_c() = default;
    ~TXVirtualVector_c() override = default;

    int NetCDFWriteVar(int, int, int, const long*, const long*, const void*) override { return 0; }
    int AddAttribute(const char*, nc_type, int32_t, const void*) override { return 0; }
    int ShouldDoRuntimeMaxMins() override { return 1; }

    void SetGlobalMax(float value) { globalMax = value; }
    void SetGlobalMin(float value) { globalMin = value; }
    float GetGlobalMax() const { return globalMax; }
    float GetGlobalMin() const { return globalMin; }

private:
    float globalMax = TXNoMaxYet;
    float globalMin = TXNoMinYet;
};
