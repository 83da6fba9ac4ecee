// The generated entry points called the way gfortran and a VB program call
// them, with caller buffers exactly as long as the hidden lengths say, so that
// a read or write past them shows under the address sanitizer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "data_file_fixture.h"
#include "tolix/grid.h"
#include "tolix/handle_tables.h"
#include "tolix/tolixc.h"
#include "tolix/scheme_kinds.h"

extern "C" {
int32_t initializetolix_(int32_t* status);
int32_t mcreatedataset_(const char* name, const char* organization, const int32_t* mode,
                        int32_t* id, int32_t* status, size_t nameLength, size_t organizationLength);
int32_t mclosedataset_(const int32_t* id, int32_t* status);
int32_t mcreategrid2_(const int32_t* id, const char* name, const char* path, const char* dataClass,
                      const int32_t* nx, const int32_t* ny, const int32_t* nz, const char* source,
                      const char* model, int32_t* scheme, int32_t* status, size_t, size_t, size_t,
                      size_t, size_t);
int32_t mcreategrid_(const int32_t* id, const char* name, const char* path, const char* dataClass,
                     const void* unused, const int32_t* nx, const int32_t* ny, const int32_t* nz,
                     const char* source, const char* model, int32_t* scheme, int32_t* status,
                     size_t, size_t, size_t, size_t, size_t);
int32_t mgetschemename_(const int32_t* id, const int32_t* index, char* name, int32_t* status,
                        size_t nameLength);
int32_t mgetmodrun_(const int32_t* id, int32_t* status, int16_t*, int16_t*, int16_t*);
int32_t mgetnumpaths_(const int32_t* id, int32_t* count);
void mgeterror_(char* text, size_t length);
int32_t VBGetDatasetTitle(const int32_t* id, const int32_t* index, char* title);
}

namespace {

// A caller's CHARACTER variable: exactly its length, no NUL after it.
struct Character {
    Character(const std::string& text, size_t length) : bytes(new char[length]), length(length) {
        std::memset(bytes.get(), ' ', length);
        std::memcpy(bytes.get(), text.data(), std::min(text.size(), length));
    }
    std::string text() const { return std::string(bytes.get(), length); }

    std::unique_ptr<char[]> bytes;
    size_t length;
};

struct EntryPoints : DataFileFixture {
    EntryPoints() { TXUseLibrarySchemeKinds(); }
    ~EntryPoints() override {
        auto& table = TXDataSetHandles();
        for (int id = 0; id < table.Capacity(); ++id)
            if (table.slots[static_cast<size_t>(id)] != nullptr)
                mCloseDataSet(id);
    }
    int32_t create(const std::string& name) {
        const Character file(path(name), path(name).size()), lab("Lab", 3);
        const int32_t overwrite = 1;
        int32_t id = -5, status = -5;
        EXPECT_EQ(mcreatedataset_(file.bytes.get(), lab.bytes.get(), &overwrite, &id, &status,
                                  file.length, lab.length),
                  1)
            << mGetError();
        EXPECT_EQ(status, 1);
        return id;
    }
};

TEST_F(EntryPoints, FortranTextsEndAtTheirHiddenLength) {
    int32_t status = -5;
    EXPECT_EQ(initializetolix_(&status), 1);
    EXPECT_EQ(status, 1);
    const int32_t id = create("exact");
    EXPECT_TRUE(std::filesystem::exists(path("exact.TLX")));
    // The same name in a longer variable, blank-padded as Fortran keeps it.
    const Character padded(path("padded"), path("padded").size() + 30), lab("Lab", 3);
    const int32_t overwrite = 1;
    int32_t other = -5;
    EXPECT_EQ(mcreatedataset_(padded.bytes.get(), lab.bytes.get(), &overwrite, &other, &status,
                              padded.length, lab.length),
              1);
    EXPECT_TRUE(std::filesystem::exists(path("padded.TLX")));
    EXPECT_EQ(mclosedataset_(&other, &status), 1);
    EXPECT_EQ(mclosedataset_(&other, &status), -1);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(std::string(mGetError()), "DataSet ID " + std::to_string(other) + " is invalid.");
    EXPECT_EQ(mGetNumSchemes(id), 0);
}

TEST_F(EntryPoints, UnusedGridArgumentIsNeverRead) {
    const int32_t id = create("grids");
    const Character name2("Two", 3), name1("One", 3), blank(" ", 1), air("Air", 3), s("s", 1),
        m("m", 1);
    const int32_t nx = 5, ny = 4, nz = 3;
    int32_t first = -5, second = -5, status = -5;
    // A null address in the unused place would fault if it were read.
    ASSERT_EQ(mcreategrid_(&id, name1.bytes.get(), blank.bytes.get(), air.bytes.get(), nullptr, &nx,
                           &ny, &nz, s.bytes.get(), m.bytes.get(), &first, &status, 3, 1, 3, 1, 1),
              1)
        << mGetError();
    ASSERT_EQ(mcreategrid2_(&id, name2.bytes.get(), blank.bytes.get(), air.bytes.get(), &nx, &ny,
                            &nz, s.bytes.get(), m.bytes.get(), &second, &status, 3, 1, 3, 1, 1),
              1)
        << mGetError();
    for (const int32_t scheme : {first, second}) {
        int32_t x = 0, y = 0, z = 0;
        TXSchemeHandles().slots.at(static_cast<size_t>(scheme))->GetNumPoints(0, &x, &y, &z);
        EXPECT_EQ(x, 5);
        EXPECT_EQ(y, 4);
        EXPECT_EQ(z, 3);
    }
}

TEST_F(EntryPoints, OutputsStayWithinTheCallersLength) {
    const int32_t id = create("outputs");
    const Character name("Temperature", 11), blank(" ", 1), air("Air", 3), s("s", 1), m("m", 1);
    const int32_t nx = 2, ny = 2, nz = 1;
    int32_t scheme = -5, status = -5;
    ASSERT_EQ(mcreategrid2_(&id, name.bytes.get(), blank.bytes.get(), air.bytes.get(), &nx, &ny,
                            &nz, s.bytes.get(), m.bytes.get(), &scheme, &status, 11, 1, 3, 1, 1),
              1);
    const int32_t first = 1;
    const struct {
        size_t length;
        int32_t result;
        std::string text;
    } cases[] = {
        {256, 1, "Temperature" + std::string(244, ' ') + std::string(1, '\0')},
        {11, 1, "Temperature"},
        {12, 1, "Temperature "},
        {7, -1, "Tempera"},
        {0, -1, ""},
    };
    for (const auto& c : cases) {
        Character field("", c.length);
        EXPECT_EQ(mgetschemename_(&id, &first, field.bytes.get(), &status, field.length), c.result)
            << c.length;
        EXPECT_EQ(status, c.result);
        EXPECT_EQ(field.text(), c.text) << c.length;
    }
    // Twenty bytes hold the error text's start, without its NUL.
    Character error("", 20);
    mgeterror_(error.bytes.get(), error.length);
    EXPECT_EQ(error.text(), "Argument 3 is too sh");

    // The VB form writes its fixed width of 16.
    Character title("", 16);
    const int32_t zero = 0;
    EXPECT_EQ(VBGetDatasetTitle(&id, &zero, title.bytes.get()), 1);
    EXPECT_EQ(title.text(), "Temperature    " + std::string(1, '\0'));
}

TEST_F(EntryPoints, StatusWhereTheEntryPointKeepsIt) {
    const int32_t id = create("status");
    int32_t status = -5;
    int16_t first = 7, second = 7, third = 7;
    EXPECT_EQ(mgetmodrun_(&id, &status, &first, &second, &third), 0);
    EXPECT_EQ(status, 0);
    int32_t count = -5;
    EXPECT_EQ(mgetnumpaths_(&id, &count), 1);
    EXPECT_EQ(count, 1);
    const int32_t bad = 77;
    EXPECT_EQ(mgetnumpaths_(&bad, &count), -1);
    EXPECT_EQ(count, 1);
}

} // namespace
