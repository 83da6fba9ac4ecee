#include "ssclib/debug_log.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A log is written only into a regular file of the user's own, or a new one, as logs lie in
// folders that others may write into too: another user's link, file or FIFO at its name is told
// once on the standard error and left as it was, and the program goes on without that log. The
// shared "DEBUG.OUT" is held to the same rule.
TEST_F(DebugLog, ALogIsWrittenOnlyIntoAFileOfTheUsersOwn) {
    struct Row {
        const char* name;
        // Puts what stands at the log's name; a FIFO's reader, else -1.
        std::function<int(const char* log)> put;
        const char* told;
        bool rootOnly = false;
    };
    const Row rows[] = {
        {"a link to a private file",
         [](const char* log) { return ::symlink("private.txt", log) - 1; },
         "it is a symbolic link"},
        {"a second name of a private file",
         [](const char* log) { return ::link("private.txt", log) - 1; }, "it is a file of 2 names"},
        {"a FIFO that is read",
         [](const char* log) {
             return ::mkfifo(log, 0666) == 0 ? ::open(log, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
         },
         "it is a FIFO"},
        {"a FIFO nobody reads", [](const char* log) { return ::mkfifo(log, 0666) - 1; },
         "it is a FIFO"},
        {"another user's file",
         [](const char* log) {
             std::ofstream(log) << "";
             return ::chown(log, 65533, 65533) - 1;
         },
         "it is another user's file (", true},
    };
    // Each opening of the log: the shared file as the first message opens it, a named one added
    // to or emptied.
    const struct {
        const char* log;
        std::function<void()> open;
    } openings[] = {
        {"DEBUG.OUT", [] { (ssDebugPrintf)("into the shared file"); }},
        {"program.log", [] { ssDebugAppendTo("program.log"); }},
        {"program.log", [] { ssDebugWriteTo("program.log"); }},
    };
    int place = 0;
    for (const Row& row : rows) {
        if (row.rootOnly && ::geteuid() != 0)
            continue; // only root makes another user's file
        for (const auto& opening : openings) {
            SCOPED_TRACE(std::string(row.name) + " at " + opening.log);
            // Each case in a folder of its own, whose log has not been told yet.
            const std::filesystem::path folder = scratch_.path() / std::to_string(++place);
            std::filesystem::create_directory(folder);
            std::filesystem::current_path(folder);
            std::ofstream("private.txt") << "private";
            const int reader = row.put(opening.log);
            struct stat before = {};
            ASSERT_EQ(::lstat(opening.log, &before), 0);
            testing::internal::CaptureStderr();
            // An alarm ends the test program should the log be waited on. Opened twice, as a
            // program may: told once.
            alarm(30);
            for (int time = 1; time <= 2; ++time) {
                opening.open();
                (ssDebugPrintf)("secret %d", time);
                ssDebugClose();
            }
            alarm(0);
            const std::string told = testing::internal::GetCapturedStderr();
            const std::string words = std::string(program_invocation_short_name) + ": the log " +
                                      opening.log + " is not written: " + row.told;
            EXPECT_EQ(told.rfind(words, 0), 0u) << told;
            EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
            struct stat after = {};
            ASSERT_EQ(::lstat(opening.log, &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_size, before.st_size);
            EXPECT_EQ(ReadFile("private.txt"), "private");
            if (reader >= 0) {
                char got[64];
                EXPECT_LE(::read(reader, got, sizeof got), 0) << "the FIFO's reader got the log";
                ::close(reader);
            }
            EXPECT_EQ(Debug_c::default_file, nullptr);
            EXPECT_EQ(Debug_c::default_instance, 0);
            // Only what the case put is there: no other log was made beside it.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                                    std::filesystem::directory_iterator{}),
                      2);
            std::filesystem::current_path(scratch_.path());
        }
    }
    // The user's own log is written as ever.
    ssDebugAppendTo("program.log");
    (ssDebugPrintf)("own");
    ssDebugClose();
    EXPECT_TRUE(Matches(ReadFile("program.log"), kStarted + "own\n" + kEnded))
        << ReadFile("program.log");
}

} // namespace
