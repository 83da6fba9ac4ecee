// The generated entry points called the way gfortran and a VB program call
// them, with caller buffers exactly as long as the hidden lengths say, so that
// a read or write past them shows under the address sanitizer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data_file_fixture.h"
#include "tolix/grid.h"
#include "tolix/handle_tables.h"
#include "tolix/scheme_kinds.h"
#include "tolix/tolixc.h"

extern "C" {
// Under gfortran's convention names are lower case with a trailing underscore, arguments are
// addresses, and the length of each text follows by value after the last argument, in the order of
// the texts. C linkage does not check argument types, so these declarations must match the
// definitions exactly.
int32_t initializetolix_(int32_t* status);
int32_t mcreatedataset_(const char* name, const char* organization, const int32_t* mode,
                        int32_t* id, int32_t* status, size_t nameLength, size_t organizationLength);
int32_t mclosedataset_(const int32_t* id, int32_t* status);
int32_t mcreategrid2_(const int32_t* id, const char* name, const char* path, const char* dataClass,
                      const int32_t* nx, const int32_t* ny, const int32_t* nz, const char* source,
                      const char* model, int32_t* scheme, int32_t* status, size_t, size_t, size_t,
                      size_t, size_t);
// This form differs from mcreategrid2_ by one extra address between the data class and nx. Leaving
// it out would shift the sizes after it by one place.
int32_t mcreategrid_(const int32_t* id, const char* name, const char* path, const char* dataClass,
                     const void* unused, const int32_t* nx, const int32_t* ny, const int32_t* nz,
                     const char* source, const char* model, int32_t* scheme, int32_t* status,
                     size_t, size_t, size_t, size_t, size_t);
int32_t mgetschemename_(const int32_t* id, const int32_t* index, char* name, int32_t* status,
                        size_t nameLength);
int32_t mgetmodrun_(const int32_t* id, int32_t* status, int16_t*, int16_t*, int16_t*);
// There is no status argument here, so a failure shows in the return value alone.
int32_t mgetnumpaths_(const int32_t* id, int32_t* count);
void mgeterror_(char* text, size_t length);
// The VB entry points take no hidden lengths. The caller has to provide a buffer of the fixed
// width that the function writes.
int32_t VBGetDatasetTitle(const int32_t* id, const int32_t* index, char* title);
int32_t mcreatedisc_(const int32_t* id, const char* name, const char* path, const char* dataClass,
                     const int32_t* points, const char* source, const char* model, int32_t* scheme,
                     int32_t* status, size_t, size_t, size_t, size_t, size_t);
int32_t mconfigurelocations_(const int32_t* scheme, const int32_t* type, const int32_t* system,
                             const char* units, int32_t* status, size_t);
int32_t mdefinevariable_(const int32_t* scheme, const char* name, const char* longName,
                         const int32_t* type, const int32_t* length, const int32_t* timeVarying,
                         const int32_t* pointVar, int32_t* status, size_t, size_t);
int32_t mvarinqi_(const int32_t* scheme, const int32_t* var, char* name, int32_t*, int32_t*,
                  int32_t*, int32_t*, int32_t*, uint32_t*, int32_t* status, size_t);
int32_t mdstartframewcust_(const int32_t* scheme, const int32_t* points, int32_t* status);
int32_t mdwritevarpointci_(const int32_t* scheme, const int32_t* var, const int32_t* point,
                           const int32_t* count, const char* value, int32_t* status, size_t);
int32_t mendcurrentframew_(const int32_t* scheme, int32_t* status);
int32_t msetreadframe_(const int32_t* scheme, const int32_t* frame, int32_t* status);
int32_t mdgetvari_(const int32_t* scheme, const int32_t* var, const int32_t* first,
                   const int32_t* last, const int32_t* firstElement, const int32_t* lastElement,
                   void* values, int32_t* status);
int32_t mformattagstring_(char* tags, const int32_t* count, const int32_t* width, int32_t* status,
                          size_t);
int32_t mgetframeid_(const int32_t* scheme, const double* time, int32_t* frame, int32_t* status);
int32_t mgetscalarlistid_(const int32_t* scheme, const char* name, int32_t* status, size_t);
int32_t VBSetZLocations(const int32_t* scheme, const int32_t*, const int32_t*, const int32_t*,
                        const int32_t*, const int32_t*, const int32_t*, float* z);
int32_t txssetzlocations_(const int32_t* scheme, const int32_t*, const int32_t*, const int32_t*,
                          const int32_t*, const int32_t*, const int32_t*, float* z);
}

namespace {

// A caller's CHARACTER variable: exactly its length, no NUL after it.
struct Character {
    // Text longer than the length is cut and shorter text is padded with blanks, as a Fortran
    // assignment does. A length of 0 gives an empty but valid allocation.
    Character(const std::string& text, size_t length) : bytes(new char[length]), length(length) {
        std::memset(bytes.get(), ' ', length);
        std::memcpy(bytes.get(), text.data(), std::min(text.size(), length));
    }
    // The full length is returned, with blanks and NULs kept, so a comparison sees each byte of
    // the buffer.
    std::string text() const { return std::string(bytes.get(), length); }

    std::unique_ptr<char[]> bytes;
    size_t length;
};

struct EntryPoints : DataFileFixture {
    EntryPoints() { TXUseLibrarySchemeKinds(); }
    // The handle table belongs to the process, so data sets still open would reach into the next
    // test. This runs before the destructor of the base fixture, so they are closed while that
    // part still exists.
    ~EntryPoints() override {
        auto& table = TXDataSetHandles();
        for (int id = 0; id < table.Capacity(); ++id)
            if (table.slots[static_cast<size_t>(id)] != nullptr)
                mCloseDataSet(id);
    }
    int32_t create(const std::string& name) {
        const Character file(path(name), path(name).size()), lab("Lab", 3);
        const int32_t overwrite = 1;
        // The outputs start at -5, a value none of the checks expects, so an output that was never
        // written is noticed.
        int32_t id = -5, status = -5;
        // The fatal ASSERT macros need a void function. This one returns the id, so it uses EXPECT
        // and goes on after a failure.
        EXPECT_EQ(mcreatedataset_(file.bytes.get(), lab.bytes.get(), &overwrite, &id, &status,
                                  file.length, lab.length),
                  1)
            << mGetError();
        EXPECT_EQ(status, 1);
        return id;
    }
    // A grid of nx by ny by nz points made through the Fortran entry point,
    // named by the caller's CHARACTER variable.
    static void createGrid(int32_t id, const Character& name, int32_t nx, int32_t ny, int32_t nz,
                           int32_t* scheme) {
        // The numbers 1, 3, 1, 1 that end the call below are the lengths of these four texts in
        // argument order, and must change with them. A failed ASSERT leaves only this function, so
        // callers wrap it in ASSERT_NO_FATAL_FAILURE.
        const Character blank(" ", 1), air("Air", 3), s("s", 1), m("m", 1);
        int32_t status = -5;
        ASSERT_EQ(mcreategrid2_(&id, name.bytes.get(), blank.bytes.get(), air.bytes.get(), &nx, &ny,
                                &nz, s.bytes.get(), m.bytes.get(), scheme, &status, name.length, 1,
                                3, 1, 1),
                  1)
            << mGetError();
    }
};

TEST_F(EntryPoints, FortranTextsEndAtTheirHiddenLength) {
    int32_t status = -5;
    EXPECT_EQ(initializetolix_(&status), 1);
    EXPECT_EQ(status, 1);
    const int32_t id = create("exact");
    // The buffer has neither a blank nor a NUL after the name, so only the hidden length can tell
    // the library where it ends. The suffix is added by the library.
    EXPECT_TRUE(std::filesystem::exists(path("exact.TLX")));
    // The same name in a longer variable, blank-padded as Fortran keeps it.
    const Character padded(path("padded"), path("padded").size() + 30), lab("Lab", 3);
    const int32_t overwrite = 1;
    int32_t other = -5;
    EXPECT_EQ(mcreatedataset_(padded.bytes.get(), lab.bytes.get(), &overwrite, &other, &status,
                              padded.length, lab.length),
              1);
    // The file has this name only if the 30 trailing blanks were dropped before the suffix was
    // added.
    EXPECT_TRUE(std::filesystem::exists(path("padded.TLX")));
    EXPECT_EQ(mclosedataset_(&other, &status), 1);
    // The id is no longer valid after the first close. Return value and status agree, on failure
    // as on success.
    EXPECT_EQ(mclosedataset_(&other, &status), -1);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(std::string(mGetError()), "DataSet ID " + std::to_string(other) + " is invalid.");
    // Closing the other data set leaves this one open, and it still holds no schemes.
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
    // The second form gets the same sizes without the extra argument, so both schemes must come
    // out alike.
    ASSERT_EQ(mcreategrid2_(&id, name2.bytes.get(), blank.bytes.get(), air.bytes.get(), &nx, &ny,
                            &nz, s.bytes.get(), m.bytes.get(), &second, &status, 3, 1, 3, 1, 1),
              1)
        << mGetError();
    for (const int32_t scheme : {first, second}) {
        int32_t x = 0, y = 0, z = 0;
        // A scheme handle is an index into this table. The sizes differ from one another, so a
        // swapped or shifted argument would show. An index outside the table makes at() throw
        // instead of reading past the end.
        TXSchemeHandles().slots.at(static_cast<size_t>(scheme))->GetNumPoints(0, &x, &y, &z);
        EXPECT_EQ(x, 5);
        EXPECT_EQ(y, 4);
        EXPECT_EQ(z, 3);
    }
}

TEST_F(EntryPoints, OutputsStayWithinTheCallersLength) {
    const int32_t id = create("outputs");
    int32_t scheme = -5, status = -5;
    ASSERT_NO_FATAL_FAILURE(createGrid(id, Character("Temperature", 11), 2, 2, 1, &scheme));
    // Fortran counts schemes from 1, so this names the only one.
    const int32_t first = 1;
    // Temperature has 11 characters. A length of 11 takes it whole without a NUL, and 12 adds one
    // blank. At 256 there are 11 characters, 244 blanks and a NUL in the last byte. A length of 7
    // keeps the first seven characters and fails, and 0 fails without writing.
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
    // The error still held is that of the last case, the field of length 0. This function returns
    // nothing and reports no cut, so a short buffer just gets the beginning.
    mgeterror_(error.bytes.get(), error.length);
    EXPECT_EQ(error.text(), "Argument 3 is too sh");

    // The VB form writes its fixed width of 16.
    Character title("", 16);
    // The VB form counts from 0, whereas the Fortran call above names the same scheme by 1.
    const int32_t zero = 0;
    EXPECT_EQ(VBGetDatasetTitle(&id, &zero, title.bytes.get()), 1);
    // The 16 bytes are 11 characters, 4 blanks and a closing NUL.
    EXPECT_EQ(title.text(), "Temperature    " + std::string(1, '\0'));
}

TEST_F(EntryPoints, StatusWhereTheEntryPointKeepsIt) {
    const int32_t id = create("status");
    int32_t status = -5;
    int16_t first = 7, second = 7, third = 7;
    // A result of 0 is neither the 1 of success nor the -1 of failure seen elsewhere, and the
    // status repeats it.
    EXPECT_EQ(mgetmodrun_(&id, &status, &first, &second, &third), 0);
    EXPECT_EQ(status, 0);
    int32_t count = -5;
    EXPECT_EQ(mgetnumpaths_(&id, &count), 1);
    EXPECT_EQ(count, 1);
    const int32_t bad = 77;
    // No data set has this id. The count keeps the 1 of the call before, so a caller must look at
    // the return value before using it.
    EXPECT_EQ(mgetnumpaths_(&bad, &count), -1);
    EXPECT_EQ(count, 1);
}

TEST_F(EntryPoints, DirectTextsAndCharacterValuesKeepToTheHiddenLength) {
    const int32_t id = create("direct");
    const Character name("Stations", 8), blank(" ", 1), air("Air", 3), s("s", 1), m("m", 1);
    const int32_t points = 2;
    int32_t scheme = -5, status = -5;
    // The literals 8, 1, 3, 1, 1 are the lengths of the five texts, in the order in which they are
    // passed.
    ASSERT_EQ(mcreatedisc_(&id, name.bytes.get(), blank.bytes.get(), air.bytes.get(), &points,
                           s.bytes.get(), m.bytes.get(), &scheme, &status, 8, 1, 3, 1, 1),
              1)
        << mGetError();
    const int32_t none = 0, cartesian = 1;
    const Character meters("meters", 6);
    ASSERT_EQ(mconfigurelocations_(&scheme, &none, &cartesian, meters.bytes.get(), &status, 6), 1)
        << mGetError();
    const Character label("Label", 5), text("text", 4);
    // Each point holds one value of eight characters.
    const int32_t charType = NC_CHAR, eight = 8, yes = 1;
    ASSERT_GE(mdefinevariable_(&scheme, label.bytes.get(), text.bytes.get(), &charType, &eight,
                               &yes, &yes, &status, 5, 4),
              0)
        << mGetError();
    // On success the status carries the id of the new variable and not 1. It is handed back
    // unchanged in the calls below.
    const int32_t var = status;

    // A name out as a direct text: whole with its NUL when it fits, cut
    // with a NUL and refused when it does not.
    int32_t a = 0, b = 0, c = 0, d = 0, type = 0;
    uint32_t flags = 0;
    // Label needs 6 bytes with its NUL. Six hold it, five give Labe and a NUL, and three give La
    // and a NUL. This differs from the scheme name above, where a field of exactly the text's
    // length is enough because no NUL is needed.
    Character roomy("", 6), tight("", 5), narrow("", 3);
    EXPECT_EQ(mvarinqi_(&scheme, &var, roomy.bytes.get(), &a, &b, &c, &d, &type, &flags, &status,
                        roomy.length),
              var);
    // The length is given because the literal holds a NUL, at which the string would otherwise
    // end.
    EXPECT_EQ(roomy.text(), std::string("Label\0", 6));
    EXPECT_EQ(mvarinqi_(&scheme, &var, tight.bytes.get(), &a, &b, &c, &d, &type, &flags, &status,
                        tight.length),
              -1);
    EXPECT_EQ(tight.text(), std::string("Labe\0", 5));
    // The argument is counted from 1, and the 5 characters leave out the NUL, so a buffer of 5 is
    // still too short.
    EXPECT_EQ(std::string(mGetError()), "Argument 3 is too short for a text of 5 characters.");
    EXPECT_EQ(mvarinqi_(&scheme, &var, narrow.bytes.get(), &a, &b, &c, &d, &type, &flags, &status,
                        narrow.length),
              -1);
    EXPECT_EQ(narrow.text(), std::string("La\0", 3));

    // A character value ends at its hidden length, and its count cuts it.
    ASSERT_EQ(mdstartframewcust_(&scheme, &points, &status), 1) << mGetError();
    // The shorter of count and hidden length decides. A count of 3 takes abc out of eight
    // characters, while a count of 8 takes only the two that shortValue has. Points are counted
    // from 1.
    const int32_t first = 1, second = 2, three = 3, all = 8, tooMany = 300;
    const Character value("abcdefgh", 8), shortValue("xy", 2);
    EXPECT_EQ(mdwritevarpointci_(&scheme, &var, &first, &three, value.bytes.get(), &status, 8), 1)
        << mGetError();
    EXPECT_EQ(mdwritevarpointci_(&scheme, &var, &second, &all, shortValue.bytes.get(), &status, 2),
              1)
        << mGetError();
    // A count above 255 is refused before anything is stored, so the second point keeps its xy, as
    // the read below shows.
    EXPECT_EQ(mdwritevarpointci_(&scheme, &var, &second, &tooMany, value.bytes.get(), &status, 8),
              -1);
    EXPECT_EQ(std::string(mGetError()), "Character count 300 of argument 5 is not in 0..255.");
    // The frame has to be ended and then chosen for reading before its values can be fetched.
    // Fortran calls the first frame 1.
    ASSERT_EQ(mendcurrentframew_(&scheme, &status), 1) << mGetError();
    ASSERT_EQ(msetreadframe_(&scheme, &first, &status), 1) << mGetError();
    char stored[16] = {};
    const int32_t firstElement = 1, lastElement = 8;
    ASSERT_EQ(
        mdgetvari_(&scheme, &var, &first, &second, &firstElement, &lastElement, stored, &status), 1)
        << mGetError();
    // Two points of eight characters fill the 16 bytes. The first is abc with five NULs and the
    // second xy with six, so the unused part of a value is NUL and not blank.
    EXPECT_EQ(std::string(stored, 16), std::string("abc\0\0\0\0\0xy\0\0\0\0\0\0", 16));
}

TEST_F(EntryPoints, OutputsCountedFromOneAndTagFieldsWithinTheirLength) {
    const int32_t id = create("fromone");
    int32_t scheme = -5, status = -5;
    ASSERT_NO_FATAL_FAILURE(createGrid(id, Character("G", 1), 2, 1, 1, &scheme));
    ASSERT_GE(mDefineScalar(scheme, "T", "t", "K", "c", 1), 0) << mGetError();
    // The frames get the times 0 and 100.
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_EQ(mStartFrameW(scheme), 1) << mGetError();
        ASSERT_EQ(mSetTimeStamp(scheme, 100.0 * frame), 1) << mGetError();
        ASSERT_EQ(mEndCurrentFrameW(scheme), 1) << mGetError();
    }
    int32_t frame = -5;
    const double time = 100.0;
    EXPECT_EQ(mgetframeid_(&scheme, &time, &frame, &status), 1);
    // Time 100 belongs to the second frame, which the C functions count as 1 and Fortran as 2.
    EXPECT_EQ(frame, 2);
    // A failed call leaves the frame as it was.
    const int32_t bad = 99;
    frame = 7;
    EXPECT_EQ(mgetframeid_(&bad, &time, &frame, &status), -1);
    EXPECT_EQ(frame, 7);
    const Character t("T", 1), nothing("Nothing", 7);
    const int32_t listed = mGetScalarListID(scheme, "T");
    // The C function counts the list from 0 and the Fortran form gives one more, both as its
    // result and in the status.
    EXPECT_EQ(mgetscalarlistid_(&scheme, t.bytes.get(), &status, 1), listed + 1);
    EXPECT_EQ(status, listed + 1);
    // An unknown name gives 0, which lies below the first valid Fortran id.
    EXPECT_EQ(mgetscalarlistid_(&scheme, nothing.bytes.get(), &status, 7), 0);

    // Tag fields must lie within the caller's argument.
    Character tags("ab   cd   ", 10);
    const int32_t two = 2, five = 5, three = 3;
    // Two fields of five characters fill the argument exactly. The trailing blanks of each field
    // become NULs, so each tag ends within its own field.
    EXPECT_EQ(mformattagstring_(tags.bytes.get(), &two, &five, &status, tags.length), 1);
    EXPECT_EQ(tags.text(), std::string("ab\0\0\0cd\0\0\0", 10));
    Character more("ab   cd   ", 10);
    // Three fields of five would need 15 characters where there are 10. The call is refused before
    // the first field is touched, so the text stays as it was.
    EXPECT_EQ(mformattagstring_(more.bytes.get(), &three, &five, &status, more.length), -1);
    EXPECT_EQ(more.text(), "ab   cd   ");
    EXPECT_EQ(std::string(mGetError()), "3 tags of 5 characters do not fit 10 characters.");
}

TEST_F(EntryPoints, LocationsOfOneAxisUnderBothNames) {
    const int32_t id = create("axes");
    int32_t scheme = -5;
    ASSERT_NO_FATAL_FAILURE(createGrid(id, Character("G", 1), 2, 1, 1, &scheme));
    ASSERT_EQ(mConfigureLocations(scheme, 0, 1, "meters"), 1) << mGetError();
    const int32_t zero = 0, one = 1;
    float x[2] = {1, 2}, y[2] = {3, 4}, z[2] = {5, 6}, later[2] = {7, 8};
    // The six numbers are the first and last index of x, y and z, counted from 0 with both ends
    // included. They select the two points of this 2 by 1 by 1 grid.
    ASSERT_EQ(mSetXYZLocations(scheme, 0, 1, 0, 0, 0, 0, x, y, z), 1) << mGetError();
    // The VB form takes the same zero-based ranges, but by address. It replaces z alone, so x and
    // y must keep the values set just before.
    EXPECT_EQ(VBSetZLocations(&scheme, &zero, &one, &zero, &zero, &zero, &zero, later), 1)
        << mGetError();
    float xs[2] = {}, ys[2] = {}, zs[2] = {};
    // A frame is started and ended without data so that there is one to choose for reading.
    ASSERT_EQ(mStartFrameW(scheme), 1) << mGetError();
    ASSERT_EQ(mEndCurrentFrameW(scheme), 1) << mGetError();
    ASSERT_EQ(mSetReadFrame(scheme, 0), 1) << mGetError();
    ASSERT_EQ(mGetXYZLocations(scheme, 0, 1, 0, 0, 0, 0, xs, ys, zs), 1) << mGetError();
    // Only the z values changed, from 5 and 6 to 7 and 8.
    EXPECT_EQ(std::vector<float>({xs[0], xs[1], ys[0], ys[1], zs[0], zs[1]}),
              std::vector<float>({1, 2, 3, 4, 7, 8}));
    // The scheme and the ranges are the same as above, so the null address is the sole reason for
    // the refusal.
    EXPECT_EQ(txssetzlocations_(&scheme, &zero, &one, &zero, &zero, &zero, &zero, nullptr), -1);
    EXPECT_EQ(std::string(mGetError()), "NULL pointer passed for the locations.");
}

} // namespace
