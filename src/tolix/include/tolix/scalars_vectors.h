#pragma once

// Scalars and vectors.  A scalar is a float variable over the points of a
// scheme element.  A vector stores no values: it names two or three scalars
// of its scheme as its X, Y and Z components, takes its shape from the X
// component, and reads as the magnitude of its components.

#include "tolix/text_sizes.h"
#include "tolix/typed_variables.h"

class TXScalar_c : public TXFloatVar_c {
public:
    TXScalar_c() = default;
};

class TXVector_c : public TXFloatVar_c {
public:
    TXVector_c() = default;
    ~TXVector_c() override;

    int ConfigurePacking() override { return 1; }
    nc_type GetStorageType() override;
    int GetValues(int32_t frame, int fileId, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                  int32_t fromZ, int32_t toZ, int32_t from4, int32_t to4, void* values) override;
    // The magnitudes in the scheme's current read frame.
    int GetValues(int32_t fromX, int32_t toX, int32_t fromY, int32_t toY, int32_t fromZ,
                  int32_t toZ, int32_t from4, int32_t to4, void* values) override;
    int NetCDFWriteVar(int fileId, int netcdfId, int recordFlag, const long* start,
                       const long* count, const void* values) override;
    int NetCDFReadVar(int fileId, int netcdfId, int recordFlag, const long* start,
                      const long* count, void* values) override;
    int ReadMaxMin(int max, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY, int32_t fromZ,
                   int32_t toZ, float* values) override;
    int GetElementID() override;
    int ConfigureMaxMin(int32_t frame, int32_t fromX, int32_t toX, int32_t fromY, int32_t toY,
                        int32_t fromZ, int32_t toZ, int32_t from4, int32_t to4, long* start,
                        long* count) override;
    int DoDimensionsVary() override;
    int IsTimeVar() override;
    int32_t GetMaxSizeofVarPoints() override;
    int32_t GetSizeofVarFramePoints(int32_t frame) override;
    int32_t GetSizeofVarFrameBytes(int32_t frame) override;
    int IsFullyPointVar() override;

    // 1 when the X component resolves and the Y component is set.
    int IsVecValid();
    int IsDerivedVector() const { return derivedFlag == 1 ? 1 : 0; }

    // Component names, cut to TXNameSize - 1 characters; a Z name of
    // "NULL" means there is no Z component.
    void SetXCompName(const char* text);
    void SetYCompName(const char* text);
    void SetZCompName(const char* text);
    const char* GetXCompName();
    const char* GetYCompName();
    const char* GetZCompName();

    // Component records, resolved on first use and kept; null when missing.
    TXVar_c* GetXComponent();
    TXVar_c* GetYComponent();
    TXVar_c* GetZComponent();
    int GetXcompID();
    int GetYcompID();
    int GetZcompID();
    // Sets the component records and ids (null: none, id -1); used by the
    // scheme when it binds a vector to its components.
    void SetComponents(TXVar_c* x, TXVar_c* y, TXVar_c* z);
    void SetComponentIDs(int x, int y, int z);

    int ConfigureVecPacking() { return 1; }

private:
    friend class TXScheme;

    // Resolves one component record from its id or name.
    TXVar_c* Resolve(TXVar_c*& record, int& id, const char* componentName);

    TXVar_c* xComponent = nullptr;
    TXVar_c* yComponent = nullptr;
    TXVar_c* zComponent = nullptr;
    int xComponentID = -1;
    int yComponentID = -1;
    int zComponentID = -1;
    char xName[TXNameSize] = {};
    char yName[TXNameSize] = {};
    char zName[TXNameSize] = {};
    int derivedFlag = 0;
};
