#pragma once

// A scheme kind for tests only: it does what the data set asks of a scheme
// and records the calls, without any files of its own.

#include "tolix/scheme.h"

class TestSchemeKind : public TXScheme {
public:
    TestSchemeKind() = default;
    TestSchemeKind(const char* name, const char* file) : TXScheme(name, file) {}

    int Create(int, int, TXDataSet*, char*, char*, char*) override { return -1; }
    int Create(int, int, TXDataSet*) override { return -1; }
    int Open(char*, int, int, char*, int, TXDataSet*) override { return -1; }
    int ConfigureDatasetAsDerivedOffBaseGrid(TXScheme*) override { return 1; }
    int ConfigureDatasetAsDerivedVariables(TXScheme*) override { return 1; }
    int SyncUpdate() override { return 1; }
    int SetVL(short) override { return 1; }
    int Rename(char*, int) override { return 1; }
};
