#pragma once

// Set-up of the scheme tests: a data file in a scratch folder with the
// library's own scheme kinds, and the path of a scheme's base file.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data_file_fixture.h"
#include "tolix/discrete.h"
#include "tolix/file_names.h"
#include "tolix/scheme_kinds.h"

struct SchemeFixture : DataFileFixture {
    std::unique_ptr<TXDataSet> dataSet;

    SchemeFixture() {
        TXUseLibrarySchemeKinds();
        dataSet = std::make_unique<TXDataSet>(path("Model").c_str(), nullptr, "Test Lab", 1);
        EXPECT_EQ(dataSet->Is_Valid(), 1);
    }

    TXGrid* MakeGrid(const char* name, int32_t nx, int32_t ny, int32_t nz) {
        char file[64];
        std::snprintf(file, sizeof file, "%s", name);
        auto* grid = dynamic_cast<TXGrid*>(
            dataSet->CreateGrid(name, file, "Atmosphere", nx, ny, nz, "Test source", "Test model"));
        EXPECT_NE(grid, nullptr) << latestMessage(dataSet->err);
        return grid;
    }
    TXDiscrete* MakeDiscrete(const char* name, int32_t points) {
        char file[64];
        std::snprintf(file, sizeof file, "%s", name);
        auto* scheme = dynamic_cast<TXDiscrete*>(
            dataSet->CreateDiscrete(name, file, "Stations", points, "Test source", "Test model"));
        EXPECT_NE(scheme, nullptr) << latestMessage(dataSet->err);
        return scheme;
    }
    // The base data file of a scheme, from its file name.
    std::string BaseFile(TXScheme* scheme) {
        char name[TX_FILE_NAME_SIZE];
        EXPECT_EQ(scheme->FormatDataFileName(name, 0), 1);
        return path(name);
    }
};
