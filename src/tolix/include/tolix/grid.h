/*
 * Answers the scheme interface for data whose nodes lie on a lattice, so questions about lines or
 * a node element get fixed replies. The per-frame hooks do no work and report success. The two
 * derived classes add only constructors, so a change to a virtual method here reaches both.
 */
#pragma once

// TXGrid: the gridded scheme kind, a lattice of NumberXPoints by
// NumberYPoints (by NumberZPoints) nodes.  TXGrid2 and TXGrid3 are the two-
// and three-dimensional forms the data set builds; they behave as TXGrid.

#include "tolix/scheme.h"

class TXGrid : public TXScheme {
public:
    TXGrid();
    TXGrid(const char* name, const char* file, int32_t nx, int32_t ny, int32_t nz);
    ~TXGrid() override;

    int Create(int headerId, int schemeNumber, TXDataSet* set, char* dataClass, char* source,
               char* model) override;
    int Create(int headerId, int schemeNumber, TXDataSet* set) override;
    int Open(char* name, int headerId, int schemeNumber, char* directory, int mode,
             TXDataSet* set) override;
    int WriteDefinitions() override;
    int DoLinesExist() override { return 0; }
    int GetNodeElementID() override { return -1; }
    int IsNodeVar(TXVar_c* variable) override;
    int IsGriddedData() override { return 1; }
    // Must count the same list that GetVarIDforGridScalar indexes: every scalar counts as on the
    // grid, so i passes to GetScalarID unchanged.
    int GetNumScalarsOnGrid() override { return GetNumScalars(); }
    int GetVarIDforGridScalar(int i) override { return GetScalarID(i); }
    int EndFrame() override { return 1; }
    int FrameAlloc() override { return 1; }

protected:
    // Gives 1 whatever the arguments, so a caller testing the result carries on.
    int UpdateData(int32_t, short, int) override { return 1; }
    int CreateGrid(const char* name, const char* file, int headerId, int schemeNumber, int32_t nx,
                   int32_t ny, int32_t nz, const char* dataClass, const char* source,
                   const char* model, TXDataSet* set);
};

class TXGrid2 : public TXGrid {
public:
    TXGrid2() = default;
    // Passes nz on as given: an nz of 5 reaches TXGrid as 5, not 1.
    TXGrid2(const char* name, const char* file, int32_t nx, int32_t ny, int32_t nz)
        : TXGrid(name, file, nx, ny, nz) {}
    ~TXGrid2() override = default;
};

class TXGrid3 : public TXGrid {
public:
    TXGrid3() = default;
    TXGrid3(const char* name, const char* file, int32_t nx, int32_t ny, int32_t nz)
        : TXGrid(name, file, nx, ny, nz) {}
    ~TXGrid3() override = default;
};
