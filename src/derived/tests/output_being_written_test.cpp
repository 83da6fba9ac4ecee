// An output whose place holds a data set that another writer has open for writing is never put
// in its place: the run is refused as it begins, or, where the writer began after that, as its
// complete output would take the place; the writer's data set stays as it was.
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "derived_fixture.h"
#include "link/derived_exit_codes.h"

namespace {

using derived_test::CalculatorTest;

class OutputBeingWritten : public CalculatorTest {
protected:
    static float U(int f, int p) { return static_cast<float>(10 * f + p); }

    void SetUp() override {
        CalculatorTest::SetUp();
        basePath_ = derived_test::WriteGrid(scratch_.file("Base"), 3, 2, 2, 2, {{"u", U}});
        ASSERT_EQ(ReadScalarRecord("!\n{NAME}=Double[\n{UNITS}=\"\"\n{COMMENT}=\"\"\n"
                                   "{NUMRSCALARS}=1\n{RSCALAR}=\"u\"\n$u[] * 2#\n@\n"),
                  "Double");
        ScalarDefs.back()->inUse = 1;
    }

    // The writer's own data set: its organization is the writer's.
    std::string Organization() const {
        TXDataSet reader(scratch_.file("out").c_str(), 0);
        return reader.Is_Valid() == 1 ? reader.GetOrganizationName() : "";
    }

    std::string basePath_;
};

TEST_F(OutputBeingWritten, IsRefusedAsTheRunBeginsOrAsTheOutputWouldTakeItsPlace) {
    const std::string writing =
        "out.TLX is being written by process " + std::to_string(::getpid()) + " (derived_tests)";
    CalcStatusWindow_c window(scratch_.file("out"));
    SetStatusWindow(&window);
    std::unique_ptr<BaseDataSet_c> base;
    {
        // A writer that has the output's data set open as the run begins.
        TXDataSet writer(scratch_.file("out").c_str(), nullptr, "Model", 0);
        ASSERT_EQ(writer.Is_Valid(), 1);
        EXPECT_EQ(OpenRunBase(basePath_, 0, window, base), kExitOutputUnwritable);
        ASSERT_EQ(derived_test::CaughtMessages().size(), 1u) << Captions();
        EXPECT_NE(derived_test::CaughtMessages().front().text.find(writing), std::string::npos)
            << Captions();
    }
    derived_test::CaughtMessages().clear();
    base.reset();
    SetBaseDataSet(nullptr);
    ASSERT_EQ(OpenRunBase(basePath_, 0, window, base), 0) << Captions();
    {
        // A writer that begins once the run has.
        TXDataSet writer(scratch_.file("out").c_str(), nullptr, "Model", 1);
        ASSERT_EQ(writer.Is_Valid(), 1);
        EXPECT_EQ(window.Calculate(), kExitOutputUnwritable) << Captions();
        ASSERT_EQ(derived_test::CaughtMessages().size(), 1u) << Captions();
        EXPECT_NE(derived_test::CaughtMessages().front().text.find(writing), std::string::npos)
            << Captions();
        EXPECT_EQ(Organization(), "Model");
        EXPECT_EQ(FilesNamed("out"), std::vector<std::string>{"out.TLX"});
    }
    // Once written no more, the data set is replaced.
    derived_test::CaughtMessages().clear();
    EXPECT_EQ(window.Calculate(), kExitFinished) << Captions();
    EXPECT_EQ(Organization(), "Default-Organization");
    SetStatusWindow(nullptr);
    base.reset();
}

} // namespace
