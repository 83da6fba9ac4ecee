#pragma once

// Set-up of the tests of the flat functions: the library's scheme kinds and a
// started library, data files in a scratch folder, and every data set and
// scheme left open closed again at the end.

#include <gtest/gtest.h>

#include <string>

#include "data_file_fixture.h"
#include "tolix/handle_tables.h"
#include "tolix/scheme_kinds.h"
#include "tolix/tolixc.h"

struct FlatFunctionsFixture : DataFileFixture {
    FlatFunctionsFixture() {
        TXUseLibrarySchemeKinds();
        InitializeTolix();
    }
    ~FlatFunctionsFixture() override {
        auto& sets = TXDataSetHandles();
        for (int id = 0; id < sets.Capacity(); ++id)
            if (sets.slots[static_cast<size_t>(id)] != nullptr)
                mCloseDataSet(id);
        auto& schemes = TXSchemeHandles();
        for (int id = 0; id < schemes.Capacity(); ++id)
            if (schemes.slots[static_cast<size_t>(id)] != nullptr)
                mCloseScheme(id);
    }
    static std::string error() { return mGetError(); }

    int createFile(const std::string& name) {
        int id = -7;
        EXPECT_EQ(mCreateDataFile(path(name).c_str(), "Test Lab", 1, &id), 1) << error();
        return id;
    }
};
