// The part of a name that a test makes in the system's shared namespaces carries the test run's
// mark between underscores, so that the run's end tells it from another run's mark that it begins.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "testing/test_support.h"

namespace {

// Sets the run's mark (none for null) for the test's time.
class RunMark {
public:
    explicit RunMark(const char* mark) {
        if (const char* now = std::getenv("QUOR_TEST_RUN"))
            saved_ = now;
        Set(mark);
    }
    ~RunMark() { Set(saved_ ? saved_->c_str() : nullptr); }
    RunMark(const RunMark&) = delete;
    RunMark& operator=(const RunMark&) = delete;

private:
    static void Set(const char* mark) {
        if (mark != nullptr)
            setenv("QUOR_TEST_RUN", mark, 1);
        else
            unsetenv("QUOR_TEST_RUN");
    }
    std::optional<std::string> saved_;
};

TEST(RunNamePart, PutsTheRunsMarkBetweenUnderscores) {
    struct Case {
        const char* mark;
        const char* own;
        const char* part;
    };
    const Case cases[] = {
        {"X12", "_link7", "_X12_link7"},
        {"X1", "2_link7", "_X1_2_link7"}, // not the name that X12 makes
        {"X1", "_link7", "_X1_link7"},    // one underscore where the own part has it
        {"X1", "", "_X1_"},               // also where the own part is empty
        {"", "_link7", "_link7"},         // outside a test run
        {nullptr, "2_link7", "2_link7"},  // likewise
    };
    for (const Case& c : cases) {
        const RunMark mark(c.mark);
        EXPECT_EQ(quor_test::RunNamePart(c.own), c.part)
            << "mark " << (c.mark ? c.mark : "(none)") << ", own part " << c.own;
    }
}

} // namespace
