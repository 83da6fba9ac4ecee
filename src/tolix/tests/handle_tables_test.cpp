/*
 * Checks how the flat C interface hands out, rejects and gives back integer ids for data sets and
 * schemes, and which error text a rejected id leaves. The id tables, the live list of schemes, the
 * error text and the netCDF error mode are shared by the whole process, so tests that change them
 * start from a known state or undo their changes. The ids are exercised by filling the slots
 * directly, without data files.
 */
#include "tolix/handle_tables.h"

#include <gtest/gtest.h>
#include <netcdf.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "test_scheme_kind.h"
#include "tolix/data_set.h"
#include "tolix/tolixc.h"

namespace {

// Stores data sets in the flat data-set table the way the create functions
// do, and empties it again at the end of a test.
struct DataSetTableFixture : testing::Test {
    // The table holds raw pointers, so the objects live here until the test ends, even after
    // close(). An index here is the order of opening and equals the id only while no id has been
    // reused.
    std::vector<std::unique_ptr<TXDataSet>> owned;
    DataSetTableFixture() {
        InitializeTolix();
        // The table starts empty and unallocated, whatever earlier tests of
        // this process left in it.
        TXDataSetHandles().slots.clear();
        TXDataSetHandles().count = 0;
    }
    // This body runs before owned is destroyed, so no slot is left pointing at a freed data set.
    ~DataSetTableFixture() override {
        auto& table = TXDataSetHandles();
        std::fill(table.slots.begin(), table.slots.end(), nullptr);
        table.count = 0;
    }
    // GetNewDataSetID only finds a free slot; the caller must fill it and raise the count. A
    // negative id is passed on with nothing stored.
    int open() {
        const int id = GetNewDataSetID();
        if (id < 0)
            return id;
        owned.push_back(std::make_unique<TXDataSet>());
        TXDataSetHandles().slots[static_cast<size_t>(id)] = owned.back().get();
        ++TXDataSetHandles().count;
        return id;
    }
    // Expects an id that is open now: nothing is checked, and closing twice would put the count
    // out of step with the slots.
    void close(int id) {
        TXDataSetHandles().slots[static_cast<size_t>(id)] = nullptr;
        --TXDataSetHandles().count;
    }
};

TEST_F(DataSetTableFixture, IdentifiersAreLowestFreeSlots) {
    EXPECT_EQ(open(), 0);
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(open(), 2);
    // Leaves a hole below 1 and 2, so the next id is 0 and not 3.
    close(0);
    EXPECT_EQ(IsDataSetIDBad(1), 0);
    EXPECT_EQ(open(), 0);
    EXPECT_EQ(IsDataSetIDBad(1), 0);
}

TEST_F(DataSetTableFixture, TableGrowsByTenAndStopsAtOneHundred) {
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(open(), i);
    EXPECT_EQ(TXDataSetHandles().Capacity(), 10);
    EXPECT_EQ(open(), 10);
    EXPECT_EQ(TXDataSetHandles().Capacity(), 20);
    // Growth must keep each pointer at its index, or ids already given out would name other data
    // sets.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(TXDataSetHandles().slots[static_cast<size_t>(i)],
                  owned[static_cast<size_t>(i)].get());
    // The fatal assertion also ends the loop: if open() failed, the count would never reach 100.
    while (TXDataSetHandles().count < 100)
        ASSERT_GE(open(), 0);
    EXPECT_EQ(GetNewDataSetID(), -1);
}

TEST_F(DataSetTableFixture, BadIdentifiersAreNamedInTheErrorText) {
    open();
    open();
    close(1);
    // One id below the range, one slot emptied by close(1), and one beyond the limit of 100.
    const struct {
        int id;
        const char* text;
    } cases[] = {{-1, "DataSet ID -1 is invalid."},
                 {1, "DataSet ID 1 is invalid."},
                 {500, "DataSet ID 500 is invalid."}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsDataSetIDBad(c.id), 1);
        EXPECT_STREQ(mGetError(), c.text);
        EXPECT_EQ(mIsDataSetIDValid(c.id), 0);
    }
    // A data set whose header is not open is there but not valid.
    EXPECT_EQ(IsDataSetIDBad(0), 0);
    EXPECT_EQ(mIsDataSetIDValid(0), 0);
}

TEST(FlatFrame, SchemeIdentifiersAndValidity) {
    InitializeTolix();
    auto& table = TXSchemeHandles();
    const int id = GetNewSchemeID();
    ASSERT_GE(id, 0);
    TestSchemeKind scheme;
    table.slots[static_cast<size_t>(id)] = &scheme;
    ++table.count;
    EXPECT_EQ(IsSchemeIDBad(id), 0);
    EXPECT_EQ(mIsSchemeIDValid(id), 0); // not attached to a data set
    EXPECT_EQ(mIsValid(id), -1);
    EXPECT_EQ(IsSchemeIDBad(id + 1), 1);
    EXPECT_STREQ(mGetError(), ("Scheme ID " + std::to_string(id + 1) + " is invalid.").c_str());
    EXPECT_EQ(mIsValid(id + 1), -1);
    EXPECT_STREQ(mGetError(), ("Scheme ID " + std::to_string(id + 1) + " is invalid.").c_str());
    // Finds the scheme by its address, so it has to run before the local object goes out of scope.
    TXForgetSchemeHandles(&scheme);
    EXPECT_EQ(IsSchemeIDBad(id), 1);
    EXPECT_EQ(table.count, 0);
}

TEST(FlatFrame, ErrorTextStartsAsNoErrorReported) {
    ASSERT_EQ(InitializeTolix(), 1);
    ASSERT_NE(TXGlobalErrorString, nullptr);
    // An empty text stands for no error; the second read shows that asking does not change the
    // answer.
    TXGlobalErrorString[0] = '\0';
    EXPECT_STREQ(mGetError(), "No Error Reported");
    EXPECT_STREQ(mGetError(), "No Error Reported");
}

// The first flat call of a process that fails on an unknown id leaves its
// text, as every later one does.  Each case runs in a new process whose error
// text is as the library starts it: not made yet.
TEST(FlatFrame, FirstFailureOfAProcessCarriesItsText) {
    const struct {
        const char* name;
        // Lambdas without captures convert to this pointer type, so differing calls fit one table.
        int (*call)();
        const char* text;
    } cases[] = {
        {"mIsValid", [] { return mIsValid(57); }, "Scheme ID 57 is invalid."},
        {"mCloseScheme", [] { return mCloseScheme(57); }, "Scheme ID 57 is invalid."},
        {"mGetNumSchemes", [] { return mGetNumSchemes(97); }, "DataSet ID 97 is invalid."},
        {"mCloseDataFile", [] { return mCloseDataFile(97); }, "DataSet ID 97 is invalid."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeEnds[0]);
            // Changes only the child's copy of the memory; the parent keeps its error text.
            TXGlobalErrorString = nullptr;
            const int result = c.call();
            const char* text = mGetError();
            const std::string report =
                std::to_string(result) + " " + (text != nullptr ? text : "<null>");
            (void)!write(pipeEnds[1], report.data(), report.size());
            // Leaves without running the exit handlers and stream flushes inherited from the test
            // runner.
            _exit(0);
        }
        // While the parent held this end open, the read loop below would never see end of file.
        close(pipeEnds[1]);
        std::string report;
        char buffer[256];
        for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            report.append(buffer, static_cast<size_t>(n));
        close(pipeEnds[0]);
        int status = -1;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(report, std::string("-1 ") + c.text);
    }
}

TEST(FlatFrame, ErrorModeSwitchesNetcdfMessages) {
    EXPECT_EQ(mSetErr(1), NC_VERBOSE);
    EXPECT_EQ(ncopts, NC_VERBOSE);
    EXPECT_EQ(mSetErr(5), 0);
    EXPECT_EQ(ncopts, 0);
    EXPECT_EQ(mSetErr(0), 0);
    // ncopts is a netCDF global, so the last mode set here would carry over into later tests.
    ncopts = NC_VERBOSE;
}

TEST(FlatFrame, SchemesBuiltDirectlyStandInTheLiveList) {
    const auto isLive = [](const TXScheme* s) {
        const auto& live = TXLiveSchemes();
        return std::find(live.begin(), live.end(), s) != live.end();
    };
    auto scheme = std::make_unique<TestSchemeKind>();
    // Compared only as an address once the scheme is gone, never dereferenced.
    const TXScheme* raw = scheme.get();
    EXPECT_TRUE(isLive(raw));
    ASSERT_NE(TXGlobalErrorString, nullptr);
    const int slot = RegisterSchemeObject(scheme.get());
    EXPECT_EQ(RegisterSchemeObject(scheme.get()), slot); // no duplicates
    scheme.reset();
    EXPECT_FALSE(isLive(raw));
    UnregisterSchemeObject(nullptr);
}

TEST(FlatFrame, LiveListHoldsAtMostOneHundredSchemes) {
    std::vector<std::unique_ptr<TestSchemeKind>> schemes;
    int listed = 0;
    for (int i = 0; i < 105; ++i) {
        schemes.push_back(std::make_unique<TestSchemeKind>());
        const auto& live = TXLiveSchemes();
        if (std::find(live.begin(), live.end(), schemes.back().get()) != live.end())
            ++listed;
    }
    EXPECT_EQ(listed, 100);
    // The last of the 105 was built but not listed, and a full list turns it away again.
    EXPECT_EQ(RegisterSchemeObject(schemes.back().get()), -1);
    schemes.clear(); // construction never failed; destruction unlists quietly
    TestSchemeKind again;
    EXPECT_GE(RegisterSchemeObject(&again), 0);
}

} // namespace
