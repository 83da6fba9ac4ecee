// The batch code on its own: a calculation runs with no status display, and
// the definition files are written and read with no list view.  What the
// dialogs install in their place (a status display, a list view of the
// definitions) is told what changes, and nothing once it is removed.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "definition_files.h"
#include "derived_fixture.h"
#include "link/derived_exit_codes.h"
#include "selection_lists.h"

namespace fs = std::filesystem;

namespace {

using derived_test::CalculatorTest;

class RecordingDisplay : public StatusDisplay {
public:
    void ShowStatus(const std::string& text, int steps) override {
        statuses.push_back(text);
        mostSteps = std::max(mostSteps, steps);
    }
    void ShowWindow(bool) override {}
    void HandlePendingEvents() override { ++eventsHandled; }

    std::vector<std::string> statuses;
    int mostSteps = 0;
    int eventsHandled = 0;
};

class RecordingListView : public DefinitionListView {
public:
    void RefreshScalarList() override { ++scalarRefreshes; }
    void RefreshVectorList() override { ++vectorRefreshes; }

    int scalarRefreshes = 0;
    int vectorRefreshes = 0;
};

class BatchWithoutViewsTest : public CalculatorTest {
protected:
    // 600 points a frame: the calculation looks at its window during each.
    static constexpr int NX = 10, NY = 10, NZ = 6, Frames = 2;

    static float U(int f, int p) { return static_cast<float>(p + 1000 * f); }

    void SetUp() override {
        CalculatorTest::SetUp();
        fs::create_directories(scratch_.path() / "bin");
        SetDefinitionFolder((scratch_.path() / "bin").string());
    }
    void TearDown() override {
        SetDefinitionListView(nullptr);
        SetDefinitionFolder(".");
        CalculatorTest::TearDown();
    }

    // Saves a scalar "Twice" and a vector "Pair" over the base scalar u,
    // then reads both files back; the definitions read are in use.
    void SaveAndReadDefinitions() {
        ASSERT_EQ(ReadScalarRecord(ComposeScalarRecord("Twice", "m", "twice u", "u[] * 2", {"u"})),
                  "Twice")
            << Captions();
        ASSERT_EQ(ReadVectorRecord(ComposeVectorRecord("Pair", "u", "u", "Twice")), "Pair")
            << Captions();
        ASSERT_TRUE(WriteScalarDefs()) << Captions();
        ASSERT_TRUE(WriteVectorDefs()) << Captions();
        ClearDefinitions();
        ReadScalarDefs();
        ReadVectorDefs();
        ASSERT_EQ(ScalarDefs.size(), 1u) << Captions();
        ASSERT_EQ(VectorDefs.size(), 1u) << Captions();
        EXPECT_EQ(ScalarDefs.front()->name, "Twice");
        EXPECT_EQ(VectorDefs.front()->name, "Pair");
        ScalarDefs.front()->inUse = 1;
        VectorDefs.front()->inUse = 1;
    }

    // Runs the calculation into "out" and checks what it wrote.
    void CalculateAndCheck(StatusDisplay* display) {
        CalcStatusWindow_c window(scratch_.file("out"));
        window.SetDisplay(display);
        SetStatusWindow(&window);
        EXPECT_EQ(window.Calculate(), kExitFinished) << Captions();
        SetStatusWindow(nullptr);
        EXPECT_TRUE(CaughtMessages().empty()) << Captions();

        BaseDataSet_c output(scratch_.file("out.TLX"), 0);
        ASSERT_TRUE(output.IsOpen());
        BaseScalar_c* twice = output.FindScalar("Twice");
        ASSERT_NE(twice, nullptr);
        for (int f = 0; f < Frames; ++f)
            for (int p : {0, 17, NX * NY * NZ - 1})
                EXPECT_EQ(twice->ValueAt(f, p % NX, p / NX % NY, p / (NX * NY)), 2 * U(f, p))
                    << "frame " << f << " point " << p;
    }

    using CalculatorTest::Captions;
    static std::vector<derived_test::CaughtMessage>& CaughtMessages() {
        return derived_test::CaughtMessages();
    }
};

TEST_F(BatchWithoutViewsTest, CalculatesAndKeepsDefinitionsWithNothingToShowThem) {
    ASSERT_EQ(TheDefinitionListView(), nullptr);
    OpenBase(derived_test::WriteGrid(scratch_.file("Base"), NX, NY, NZ, Frames, {{"u", U}}));
    SaveAndReadDefinitions();
    CalculateAndCheck(nullptr);
}

TEST_F(BatchWithoutViewsTest, InstalledViewsAreToldUntilRemoved) {
    OpenBase(derived_test::WriteGrid(scratch_.file("Base"), NX, NY, NZ, Frames, {{"u", U}}));
    RecordingListView lists;
    SetDefinitionListView(&lists);
    SaveAndReadDefinitions();
    // Each file read rebuilds the list of its kind once.
    EXPECT_EQ(lists.scalarRefreshes, 1);
    EXPECT_EQ(lists.vectorRefreshes, 1);

    RecordingDisplay display;
    CalculateAndCheck(&display);
    ASSERT_FALSE(display.statuses.empty());
    EXPECT_EQ(display.statuses.front(), "Setting up for calculations");
    for (int f = 1; f <= Frames; ++f) {
        const std::string calculating = "Twice Frame " + std::to_string(f) + ": Calculating";
        EXPECT_NE(std::find(display.statuses.begin(), display.statuses.end(), calculating),
                  display.statuses.end())
            << calculating;
    }
    // The one look in a frame, after 500 of its 600 points: ceil(500 / 600 x 31).
    EXPECT_EQ(display.mostSteps, 26);
    EXPECT_GT(display.eventsHandled, 0);

    // Removed, the list view hears of nothing more.
    SetDefinitionListView(nullptr);
    ReadScalarDefs();
    ReadVectorDefs();
    EXPECT_EQ(lists.scalarRefreshes, 1);
    EXPECT_EQ(lists.vectorRefreshes, 1);
}

} // namespace
