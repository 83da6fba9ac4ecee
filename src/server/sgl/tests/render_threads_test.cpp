/*
 * Checks that SGLChooseRenderThreads answers one thread per usable core and writes that count to
 * LP_NUM_THREADS when it is unset, and otherwise answers the value already there.
 */
#include "sgl/render_threads.h"

#include "platform/processor_cores.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Keeps LP_NUM_THREADS as it was before the test.
class KeptVariable {
public:
    KeptVariable() {
        if (const char* value = std::getenv("LP_NUM_THREADS"))
            saved_ = value;
    }
    ~KeptVariable() {
        if (saved_)
            setenv("LP_NUM_THREADS", saved_->c_str(), 1);
        else
            unsetenv("LP_NUM_THREADS");
    }

private:
    // Empty when the variable was unset, so that the destructor removes it again instead of
    // leaving it set to an empty text.
    std::optional<std::string> saved_;
};

TEST(RenderThreads, OnePerUsableCoreUnlessTheEnvironmentSays) {
    KeptVariable kept;
    unsetenv("LP_NUM_THREADS");
    const int cores = platform::UsableCores();
    EXPECT_EQ(SGLChooseRenderThreads(), cores);
    ASSERT_NE(std::getenv("LP_NUM_THREADS"), nullptr);
    EXPECT_EQ(std::string(std::getenv("LP_NUM_THREADS")), std::to_string(cores));
    setenv("LP_NUM_THREADS", "3", 1);
    EXPECT_EQ(SGLChooseRenderThreads(), 3);
    EXPECT_EQ(std::string(std::getenv("LP_NUM_THREADS")), "3") << "a given value stays";
}

} // namespace
