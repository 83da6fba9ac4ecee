// The server's fuzz targets keep their scratch folders in the temporary folder (TMPDIR), where a
// run that a signal ends leaves them to its caller's cleanup, and each input takes away the scene
// it made: what an input leaves behind shows at that input.
#include "fuzz_targets.h"
#include "run_names.h"
#include "server_setup.h"

#include "platform/private_folder.h"
#include "server/data_objects.h"
#include "server/data_set.h"
#include "server/object_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The folders in the temporary folder whose names begin with the prefix.
std::vector<fs::path> FoldersIn(const fs::path& folder, const std::string& prefix) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_directory() && entry.path().filename().string().starts_with(prefix))
            found.push_back(entry.path());
    return found;
}

TEST(ServerTargets, ScratchFoldersLieInTheTemporaryFolderAndInputsLeaveNoScene) {
    const fs::path temporary = std::getenv("TMPDIR");
    const fs::path scratch = quor_fuzz::StandAloneServer();
    EXPECT_EQ(scratch.parent_path(), temporary);
    EXPECT_TRUE(scratch.filename().string().starts_with("quor-fuzz-server-"));

    const std::string garbage = "not a scene file at all";
    const struct {
        const char* target;
        int (*entry)(const uint8_t*, size_t);
    } targets[] = {
        {"config", quor_fuzz::ConfigFile},
        {"macro", quor_fuzz::MacroFile},
        {"transform", quor_fuzz::TransformFile},
        {"control", quor_fuzz::ControlFile},
    };
    for (const auto& target : targets) {
        for (const std::string& input : {std::string(), garbage}) {
            SCOPED_TRACE(std::string(target.target) + " on " + std::to_string(input.size()) +
                         " bytes");
            // The sample scene (a data file, an isosurface and a slice built by the slicer)
            // is made for the input and gone after it, the names of its objects too.
            EXPECT_EQ(target.entry(reinterpret_cast<const uint8_t*>(input.data()), input.size()),
                      0);
            EXPECT_EQ(ObjectCount(), 0);
            EXPECT_EQ(DataSet::All().Count(), 0);
            EXPECT_EQ(ONR_NameCount(), 0);
        }
    }

    // The data-file targets' sample lies there too.
    const std::vector<uint8_t> header = {'C', 'D', 'F', 1};
    quor_fuzz::Header(header.data(), header.size());
    std::vector<fs::path> samples;
    for (const fs::path& folder : FoldersIn(temporary, "quor-fuzz-"))
        if (folder != scratch)
            samples.push_back(folder);
    EXPECT_EQ(samples.size(), 1u);

    // Nothing of the targets stays in this test's temporary folder.
    for (const fs::path& folder : samples)
        platform::RemovePrivateFolder(folder.string());
    platform::RemovePrivateFolder(scratch.string());
}

// The names a target makes in /dev/shm carry the marks of the test run and of the fuzz run that
// started it, each between underscores, so that either run's end finds what a killed program left.
TEST(ServerTargets, LinkNamesCarryTheMarksOfTheRunsThatStartedThem) {
    const char* variables[] = {"QUOR_TEST_RUN", "QUOR_FUZZ_RUN"};
    std::vector<std::pair<bool, std::string>> saved;
    for (const char* variable : variables) {
        const char* value = std::getenv(variable);
        saved.emplace_back(value != nullptr, value != nullptr ? value : "");
    }
    const std::string own = "fuzz" + std::to_string(::getpid());
    const struct {
        const char* testRun;
        const char* fuzzRun;
        std::string suffix;
    } cases[] = {
        {nullptr, nullptr, "_" + own},
        {"qrunAb12", nullptr, "_qrunAb12_" + own},
        {nullptr, "quor-fuzz-run-Cd34", "_quor-fuzz-run-Cd34_" + own},
        {"qrunAb12", "quor-fuzz-run-Cd34", "_qrunAb12_quor-fuzz-run-Cd34_" + own},
        {"", "", "_" + own},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix);
        const char* values[] = {c.testRun, c.fuzzRun};
        for (int i = 0; i < 2; ++i) {
            if (values[i] != nullptr)
                setenv(variables[i], values[i], 1);
            else
                unsetenv(variables[i]);
        }
        EXPECT_EQ(quor_fuzz::OwnLinkSuffix("fuzz"), c.suffix);
    }
    for (int i = 0; i < 2; ++i) {
        if (saved[i].first)
            setenv(variables[i], saved[i].second.c_str(), 1);
        else
            unsetenv(variables[i]);
    }
}

} // namespace
