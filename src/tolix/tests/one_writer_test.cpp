// One writer at a time, and locks whose holder died: models written in C
// against the flat interface (c_caller/model.c) write a data file beside
// other processes, and every frame a model was told is published is read
// back exactly.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "data_file_fixture.h"
#include "model_program.h"
#include "tolix/data_set.h"
#include "tolix/file_lock.h"

namespace {

class OneWriter : public DataFileFixture {
protected:
    // Runs the model with the words given, in the scratch folder, to its end.
    Ended Model(const std::vector<std::string>& words) const {
        return RunModelProgram(path(""), words);
    }

    // Starts the model with the words given, its output into a pipe, and
    // returns once it has stopped itself (its STOP word): its process id.
    pid_t StartStopped(const std::vector<std::string>& words, int& output) const {
        int out[2];
        if (::pipe(out) != 0)
            return -1;
        std::vector<std::string> argv{TOLIX_MODEL_PROGRAM};
        argv.insert(argv.end(), words.begin(), words.end());
        std::vector<char*> pointers;
        for (std::string& word : argv)
            pointers.push_back(word.data());
        pointers.push_back(nullptr);
        const std::string folder = path("");
        const pid_t child = ::fork();
        if (child == 0) {
            if (::dup2(out[1], 1) < 0 || ::chdir(folder.c_str()) != 0)
                ::_exit(127);
            ::close(out[0]);
            ::execv(pointers[0], pointers.data());
            ::_exit(127);
        }
        ::close(out[1]);
        output = out[0];
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, WUNTRACED) != child || !WIFSTOPPED(status)) {
            ::close(out[0]);
            return -1;
        }
        return child;
    }

    // Lets the model stopped go on to its end.
    static Ended Continue(pid_t model, int output) {
        ::kill(model, SIGCONT);
        Ended ended;
        ended.output = quor_test::ReadUntilClosed(output);
        ::close(output);
        int status = 0;
        if (::waitpid(model, &status, 0) == model && WIFEXITED(status))
            ended.status = WEXITSTATUS(status);
        return ended;
    }

    static std::string ProcessName(pid_t pid) { return "process " + std::to_string(pid); }
};

// A second model that opens the data file for writing, or creates it anew,
// while a first one writes it (stopped between two frames) is refused and
// told who writes it; readers go on reading; the first model's frames are all
// there, none mixed with the second's values.
TEST_F(OneWriter, ASecondWriterIsRefusedAndTheFirstLosesNothing) {
    const struct {
        const char* how;
        const char* call;
    } seconds[] = {{"append", "mOpenDataFile"}, {"create", "mCreateDataFile"}};
    for (const auto& second : seconds) {
        SCOPED_TRACE(second.how);
        const std::string run = std::string("Run-") + second.how;
        ASSERT_EQ(Model({"create", run, "10", "0"}).status, 0);

        int output = -1;
        const pid_t first = StartStopped({"append", run, "20", "0", "3"}, output);
        ASSERT_GT(first, 0);
        const Ended refused = Model({second.how, run, "20", "1000"});
        EXPECT_EQ(refused.status, 1) << refused.output;
        EXPECT_NE(refused.output.find(std::string("failed: ") + second.call + ": "),
                  std::string::npos)
            << refused.output;
        EXPECT_NE(refused.output.find(run + ".TLX is being written by " + ProcessName(first) +
                                      " (tolix_model)"),
                  std::string::npos)
            << refused.output;
        const Ended reader = Model({"check", run, "13", "0"});
        EXPECT_EQ(reader.status, 0) << reader.output;

        const Ended writer = Continue(first, output);
        EXPECT_EQ(writer.status, 0) << writer.output;
        EXPECT_NE(writer.output.find("published 29\n"), std::string::npos) << writer.output;
        const Ended read = Model({"check", run, "30", "0"});
        EXPECT_EQ(read.status, 0) << read.output;
    }
}

// A writer killed while it holds the data file's lock file leaves the file
// behind: the next model breaks it at once and writes on its first try.
TEST_F(OneWriter, ALockLeftByAKilledWriterIsTakenAtOnce) {
    ASSERT_EQ(Model({"create", "Run", "5", "0"}).status, 0);
    const std::string lockFile = path("Run.TLX.LOCK");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        TXDataSet writer(path("Run").c_str(), 1);
        TXFileLock lock(&writer, nullptr, 2);
        const char taken = writer.Is_Valid() == 1 && lock.LockFile() == 1 ? 'y' : 'n';
        (void)!::write(ready[1], &taken, 1);
        for (;;)
            ::pause();
    }
    char taken = 'n';
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(taken, 'y');
    ASSERT_TRUE(std::filesystem::exists(lockFile));

    const Ended next = Model({"append", "Run", "5", "0"});
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_NE(next.output.find("published 9\n"), std::string::npos) << next.output;
    EXPECT_FALSE(std::filesystem::exists(lockFile));
    for (const auto& entry : std::filesystem::directory_iterator(path("")))
        EXPECT_EQ(entry.path().filename().string().find(".LOCK."), std::string::npos)
            << entry.path();
    const Ended read = Model({"check", "Run", "10", "0"});
    EXPECT_EQ(read.status, 0) << read.output;
}

// A process that holds the lock file and still runs, though stopped, keeps
// a model out, and the model's error text says who holds the lock; once the
// holder lets it go, the model writes.
TEST_F(OneWriter, ALiveHolderKeepsTheLockAndIsNamed) {
    ASSERT_EQ(Model({"create", "Run", "5", "0"}).status, 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        int status = 1;
        {
            TXDataSet reader(path("Run").c_str(), 0);
            TXFileLock lock(&reader, nullptr, 2);
            if (lock.LockFile() == 1) {
                ::raise(SIGSTOP);
                status = 0;
            }
        }
        ::_exit(status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, WUNTRACED), holder);
    ASSERT_TRUE(WIFSTOPPED(status));

    const Ended refused = Model({"append", "Run", "5", "0"});
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find("Unable to Lock File: Run.TLX is locked by " +
                                  ProcessName(holder) + " (tolix_tests)"),
              std::string::npos)
        << refused.output;
    EXPECT_TRUE(std::filesystem::exists(path("Run.TLX.LOCK")));

    ::kill(holder, SIGCONT);
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const Ended next = Model({"append", "Run", "5", "0"});
    EXPECT_EQ(next.status, 0) << next.output;
    const Ended read = Model({"check", "Run", "10", "0"});
    EXPECT_EQ(read.status, 0) << read.output;
}

} // namespace
