#pragma once

// txMesh_c: the mesh scheme kind.  It exists as a named kind only: it can be
// built and opened, but creates, reads and writes nothing of its own.

#include <cstdint>

#include "tolix/scheme.h"

class txMesh_c : public TXScheme {
public:
    txMesh_c() = default;
    // The arguments are not used.
    txMesh_c(const char*, const char*, int32_t) {}
    ~txMesh_c() override = default;

    int Create(int, int, TXDataSet*, char*, char*, char*) override { return 1; }
    int Create(int, int, TXDataSet*) override { return 1; }
    int Open(char*, int, int, char*, int, TXDataSet*) override { return 1; }
    int WriteDefinitions() override { return CheckBasicDefinitions() == 1 ? 1 : -1; }
    int DoLinesExist() override { return 0; }
    int GetNodeElementID() override { return -1; }
    int IsNodeVar(TXVar_c* variable) override;
    int EndFrame() override { return 1; }
    int FrameAlloc() override { return 1; }

protected:
    int UpdateData(int32_t, short, int) override { return 1; }
};
