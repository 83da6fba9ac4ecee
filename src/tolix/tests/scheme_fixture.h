#pragma once

// Set-up of the scheme tests: a data file in a scratch folder with the
// library's own scheme kinds, and the path of a scheme's base file.

#include <gtest/gtest.h>

#include <cstdio>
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

    // A scheme made by `create`, which is given the scheme's name as a
    // writable file name; the scheme as its kind, or null with the data
    // set's error shown.
    template <class Kind, class Create> Kind* MakeScheme(const char* name, Create create) {
        char file[64];
        std::snprintf(file, sizeof file, "%s", name);
        auto* scheme = dynamic_cast<Kind*>(create(file));
        EXPECT_NE(scheme, nullptr) << latestMessage(dataSet->err);
        return scheme;
    }
    TXGrid* MakeGrid(const char* name, int32_t nx, int32_t ny, int32_t nz) {
        return MakeScheme<TXGrid>(name, [&](char* file) {
            return dataSet->CreateGrid(name, file, "Atmosphere", nx, ny, nz, "Test source",
                                       "Test model");
        });
    }
    TXDiscrete* MakeDiscrete(const char* name, int32_t points) {
        return MakeScheme<TXDiscrete>(name, [&](char* file) {
            return dataSet->CreateDiscrete(name, file, "Stations", points, "Test source",
                                           "Test model");
        });
    }
    // The base data file of a scheme, from its file name.
    std::string BaseFile(TXScheme* scheme) {
        char name[TX_FILE_NAME_SIZE];
        EXPECT_EQ(scheme->FormatDataFileName(name, 0), 1);
        return path(name);
    }
};
