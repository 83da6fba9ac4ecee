// The main function of the test programs.  Each test runs with TMPDIR set to
// a fresh folder of its own, so that what it writes there never meets the
// files of another test, of another run of the same test, or of a run in
// parallel.  A test that leaves anything in that folder has not cleaned up:
// the program names it and fails; the folder goes all the same.  A run whose
// tests passed but some skipped ends with QUOR_TEST_SKIP_EXIT_CODE where set,
// and a run in which no test ran (a filter that selects none) fails.  The
// devices every user shares (/dev/null, /dev/zero, /dev/full) are looked at
// as each test starts and ends: a test during which one changed (its mode,
// owner, group or attributes) is named, with the change, and fails the
// program.  Tests of other programs that run at the same moment cannot be told
// apart from it, and are named too; the change is left for the end of the test
// run to see and set back (src/testing/python/run_leftovers.py).
#include "testing/shared_devices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

class TestTmpFolders : public ::testing::EmptyTestEventListener {
public:
    TestTmpFolders() {
        const char* given = std::getenv("TMPDIR");
        hadTmpDir_ = given != nullptr;
        if (hadTmpDir_)
            original_ = given;
        base_ = given != nullptr && given[0] != '\0' ? given : "/tmp";
    }

    void OnTestStart(const ::testing::TestInfo&) override {
        // A short name: some messages cut the paths they name.
        std::string pattern = (fs::path(base_) / "qt-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            folder_.clear();
            return;
        }
        folder_ = pattern;
        setenv("TMPDIR", folder_.c_str(), 1);
    }

    void OnTestEnd(const ::testing::TestInfo& test) override {
        if (hadTmpDir_)
            setenv("TMPDIR", original_.c_str(), 1);
        else
            unsetenv("TMPDIR");
        if (folder_.empty())
            return;
        std::error_code error;
        for (fs::directory_iterator entry(folder_, error), end; !error && entry != end;
             entry.increment(error))
            leftovers_.push_back(std::string(test.test_suite_name()) + "." + test.name() +
                                 " left " + entry->path().filename().string());
        fs::remove_all(folder_, error);
        folder_.clear();
    }

    const std::vector<std::string>& Leftovers() const { return leftovers_; }

private:
    bool hadTmpDir_ = false;
    std::string original_;
    std::string base_;
    std::string folder_;
    std::vector<std::string> leftovers_;
};

// Looks at the shared devices around each test, and around the program's whole run for what
// changes outside its tests.
class SharedDevices : public ::testing::EmptyTestEventListener {
public:
    explicit SharedDevices(std::string program) : program_(std::move(program)) {
        paths_ = quor_test::WatchedDevices();
        atStart_ = Read();
    }

    void OnTestStart(const ::testing::TestInfo&) override { before_ = Read(); }

    void OnTestEnd(const ::testing::TestInfo& test) override {
        Compare(before_, std::string(test.test_suite_name()) + "." + test.name());
    }

    // Called once the tests ran: what changed outside them.
    void AtEnd() {
        if (changes_.empty())
            Compare(atStart_, "(outside its tests)");
    }

    const std::vector<std::string>& Changes() const { return changes_; }

private:
    std::vector<quor_test::DeviceState> Read() const {
        std::vector<quor_test::DeviceState> states;
        for (const std::string& path : paths_)
            states.push_back(quor_test::DeviceStateOf(path));
        return states;
    }

    void Compare(const std::vector<quor_test::DeviceState>& before, const std::string& who) {
        const std::vector<quor_test::DeviceState> now = Read();
        for (size_t k = 0; k < before.size() && k < now.size(); ++k) {
            const std::string change = quor_test::DeviceChange(before[k], now[k]);
            if (change.empty())
                continue;
            const std::string line =
                program_ + " " + who + " changed " + before[k].path + ": " + change;
            changes_.push_back(line);
            quor_test::NoteDeviceChange(line);
        }
    }

    std::string program_;
    std::vector<std::string> paths_;
    std::vector<quor_test::DeviceState> atStart_;
    std::vector<quor_test::DeviceState> before_;
    std::vector<std::string> changes_;
};

// Libraries that want a per-user runtime folder (the GUI toolkit) make one in
// TMPDIR when none is set, once for the whole program, inside whichever test
// comes first.  The program gets one of its own instead, removed at its end.
class RuntimeFolder {
public:
    RuntimeFolder() {
        if (std::getenv("XDG_RUNTIME_DIR") != nullptr)
            return;
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            (fs::path(base != nullptr && base[0] != '\0' ? base : "/tmp") / "qr-XXXXXX").string();
        // mkdtemp makes it readable by its owner alone, as such a folder must be.
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        folder_ = pattern;
        setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    }
    ~RuntimeFolder() {
        if (folder_.empty())
            return;
        std::error_code error;
        fs::remove_all(folder_, error);
    }
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

private:
    std::string folder_;
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    RuntimeFolder runtime;
    auto* folders = new TestTmpFolders;
    auto* devices = new SharedDevices(fs::path(argc > 0 ? argv[0] : "").filename().string());
    // The listener list owns the listeners from here on.
    ::testing::UnitTest::GetInstance()->listeners().Append(folders);
    ::testing::UnitTest::GetInstance()->listeners().Append(devices);
    int result = RUN_ALL_TESTS();
    devices->AtEnd();
    // A filter that matches no test would otherwise pass without checking anything.
    const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
    if (!GTEST_FLAG_GET(list_tests) && tests.test_to_run_count() == 0) {
        std::fprintf(stderr, "No test ran: the filter selects none of the program's tests\n");
        result = 1;
    }
    for (const std::string& line : folders->Leftovers()) {
        std::fprintf(stderr, "%s in its temporary folder\n", line.c_str());
        result = 1;
    }
    for (const std::string& line : devices->Changes()) {
        std::fprintf(stderr, "%s\n", line.c_str());
        result = 1;
    }
    // A run of several tests in which none failed but some were skipped ends with the code the
    // caller gives for a skip, so that the skip shows; a failure always ends with 1.
    const char* skipCode = std::getenv("QUOR_TEST_SKIP_EXIT_CODE");
    if (result == 0 && skipCode != nullptr && tests.skipped_test_count() > 0)
        result = std::atoi(skipCode);
    return result;
}
