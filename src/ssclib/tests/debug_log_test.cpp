#include "ssclib/debug_log.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

// ctime's date and time without its newline, e.g. "Thu Dec 12 13:37:00 2024".
const std::string kTime = "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}";
// Every record ends with a line end; the start stamp has a blank line before.
const std::string kStarted = "\nDebug Started: " + kTime + "\n";
const std::string kEnded = "Debug Ended:   " + kTime + "\n";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool Matches(const std::string& text, const std::string& pattern) {
    return std::regex_match(text, std::regex(pattern));
}

// Runs a test inside a scratch folder (the shared log lands in the working
// folder) and leaves the channel closed and without a recorded source.
class DebugLog : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(scratch_.path());
        ssDebugClose();
        ssDebugSetSource(nullptr, 0);
        ssDebugKeepSource(nullptr, 0);
    }
    void TearDown() override {
        ssDebugClose();
        ssDebugSetSource(nullptr, 0);
        ssDebugKeepSource(nullptr, 0);
        std::filesystem::current_path(previous_);
    }

    quor_test::ScratchDir scratch_;
    std::filesystem::path previous_;
};

TEST_F(DebugLog, FirstMessageOpensTheSharedFile) {
    (ssDebugPrintf)("hello %d", 5);
    ssDebugClose();
    EXPECT_TRUE(Matches(ReadFile("DEBUG.OUT"), kStarted + "hello 5\n" + kEnded))
        << ReadFile("DEBUG.OUT");
    EXPECT_EQ(Debug_c::default_file, nullptr);
    EXPECT_EQ(Debug_c::default_instance, 0);

    // A later run appends.
    (ssDebugPrintf)("again");
    ssDebugClose();
    EXPECT_TRUE(Matches(ReadFile("DEBUG.OUT"),
                        kStarted + "hello 5\n" + kEnded + kStarted + "again\n" + kEnded));
}

// Every message names the statement that writes it; a source recorded with ssDebugSetSource
// serves the next message only, and one kept serves every message until it is kept no more.
TEST_F(DebugLog, EachMessageNamesItsOwnSource) {
    const int here = __LINE__;
    ssDebugPrintf("own");
    ssDebugSetSource("memory.cpp", 120);
    ssDebugPrintf("first");
    ssDebugPrintf("second");
    ssDebugKeepSource("controls", 121);
    ssDebugPrintf("kept");
    ssDebugSetSource("comm.cpp", 7);
    ssDebugPrintf("recorded");
    ssDebugPrintf("kept again");
    ssDebugKeepSource(nullptr, 0);
    ssDebugPrintf("own again");
    (ssDebugPrintf)("plain");
    ssDebugClose();
    const auto at = [](int offset) {
        return "debug_log_test.cpp\\(" + std::to_string(here + offset) + "\\): ";
    };
    EXPECT_TRUE(Matches(ReadFile("DEBUG.OUT"), kStarted + at(1) + "own\n" +
                                                   "memory.cpp\\(120\\): first\n" + at(4) +
                                                   "second\n"
                                                   "controls\\(121\\): kept\n"
                                                   "comm.cpp\\(7\\): recorded\n"
                                                   "controls\\(121\\): kept again\n" +
                                                   at(11) + "own again\n" + "plain\n" + kEnded))
        << ReadFile("DEBUG.OUT");
}

// Records name their source file without the folders it was compiled from,
// and every record ends its line.
TEST_F(DebugLog, SourcesAreNamedWithoutTheirFolders) {
    ssDebugSetSource("/home/build/src/server/objects/operator_factory.cpp", 113);
    ssDebugPrintf("traced");
    ssDebugSetSource("..\\src\\comm.cpp", 7);
    ssDebugPrintf("windows");
    {
        Debug_c log("named.log", Debug_c::Write);
        log.dprintf("../../src/a/b.cpp", 9, "direct");
    }
    ssDebugClose();
    EXPECT_TRUE(Matches(ReadFile("DEBUG.OUT"), kStarted +
                                                   "operator_factory.cpp\\(113\\): traced\n"
                                                   "comm.cpp\\(7\\): windows\n" +
                                                   kEnded))
        << ReadFile("DEBUG.OUT");
    EXPECT_NE(ReadFile("named.log").find("\nb.cpp(9): direct\n"), std::string::npos);
}

TEST_F(DebugLog, FormattedTextIsWrittenUnchanged) {
    ssDebugSetSource("x.cpp", 1);
    ssDebugPrintf("%s", "100%d %s");
    ssDebugClose();
    EXPECT_NE(ReadFile("DEBUG.OUT").find("\nx.cpp(1): 100%d %s"), std::string::npos);
}

TEST_F(DebugLog, LongTextsAreCut) {
    const std::string longText(3000, 'z');
    (ssDebugPrintf)("%s", longText.c_str());
    ssDebugClose();
    const std::string content = ReadFile("DEBUG.OUT");
    EXPECT_NE(content.find("\n" + std::string(1023, 'z') + "\nDebug Ended"), std::string::npos);
    EXPECT_EQ(content.find(std::string(1024, 'z')), std::string::npos);
}

TEST_F(DebugLog, TwoLogsShareTheFileUntilTheLastCloses) {
    auto* first = new Debug_c();
    auto* second = new Debug_c(Debug_c::Append);
    EXPECT_EQ(Debug_c::default_instance, 2);
    first->dprintf("from first");
    second->dprintf("source.cpp", 9, "from %s", "second");
    delete first;
    EXPECT_NE(Debug_c::default_file, nullptr);
    EXPECT_EQ(Debug_c::default_instance, 1);
    second->dprintf("still open");
    delete second;
    EXPECT_EQ(Debug_c::default_file, nullptr);
    EXPECT_EQ(Debug_c::default_instance, 0);
    EXPECT_TRUE(Matches(ReadFile("DEBUG.OUT"), kStarted + kStarted +
                                                   "from first\n"
                                                   "source.cpp\\(9\\): from second\n" +
                                                   kEnded + "still open\n" + kEnded))
        << ReadFile("DEBUG.OUT");
}

TEST_F(DebugLog, WriteToEmptiesAndAppendToKeeps) {
    {
        std::ofstream old("program.log");
        old << "old contents";
    }
    ssDebugAppendTo("program.log");
    (ssDebugPrintf)("appended");
    ssDebugClose();
    EXPECT_TRUE(
        Matches(ReadFile("program.log"), "old contents" + kStarted + "appended\n" + kEnded));

    ssDebugWriteTo("program.log");
    (ssDebugPrintf)("fresh");
    ssDebugWriteTo("program.log");
    (ssDebugPrintf)("fresher");
    ssDebugClose();
    EXPECT_TRUE(Matches(ReadFile("program.log"), kStarted + "fresher\n" + kEnded));
    EXPECT_FALSE(std::filesystem::exists("DEBUG.OUT"));
}

TEST_F(DebugLog, AlwaysFlushMakesMessagesVisibleAtOnce) {
    ssDebugWriteTo("flushed.log");
    ssDebugAlwaysFlush(1);
    (ssDebugPrintf)("visible");
    ssDebugTimeStamp("Now: ");
    EXPECT_TRUE(Matches(ReadFile("flushed.log"), kStarted + "visible\nNow: " + kTime + "\n"));
}

TEST_F(DebugLog, UnopenableFileWritesNothing) {
    std::filesystem::create_directory("folder");
    Debug_c log("folder", Debug_c::Write);
    EXPECT_FALSE(log.isOpen());
    log.dprintf("lost");
    log.timeStamp("lost");
    log.flush();
    EXPECT_EQ(Debug_c::default_file, nullptr);
}

TEST_F(DebugLog, StreamLogWritesStampsAndClosesTheStream) {
    std::FILE* stream = std::fopen("stream.log", "w");
    ASSERT_NE(stream, nullptr);
    {
        Debug_c log(stream);
        log.dprintf(static_cast<const char*>(nullptr));
        log.dprintf("one");
    }
    EXPECT_TRUE(Matches(ReadFile("stream.log"), kStarted + "one\n" + kEnded));
}

} // namespace
