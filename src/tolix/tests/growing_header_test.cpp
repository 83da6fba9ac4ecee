// Readers beside a running model, as other processes: a model written in C against the flat
// interface (c_caller/growing_model.c) starts outputs while it runs, so that its data file's
// header grows and netCDF moves the frame tables of the outputs written before, and readers in
// C read every frame exactly meanwhile; and a model stopped while it holds the data file's lock
// file keeps a reader waiting a second, and no longer, and is named.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data_file_fixture.h"
#include "tolix/scheme_kinds.h"
#include "tolix/tolixc.h"

namespace {

// A program of the test that runs beside it: its process, and the pipe its output goes to.
struct Program {
    pid_t pid = -1;
    int output = -1;
    bool ended = false;
    int status = -1; // the exit code once it ended; -1 when it did not exit
};

class GrowingHeader : public DataFileFixture {
protected:
    // The readers of this process open the library's own kinds of scheme.
    GrowingHeader() { TXUseLibrarySchemeKinds(); }

    ~GrowingHeader() override {
        for (Program* program : started)
            if (!program->ended) {
                ::kill(program->pid, SIGKILL);
                ::waitpid(program->pid, nullptr, 0);
            }
    }

    // Starts the model program with the words given, in the scratch folder, its output (and
    // its error stream) into a pipe.
    Program Start(const std::vector<std::string>& words) {
        Program program;
        int out[2];
        if (::pipe(out) != 0)
            return program;
        std::vector<std::string> argv{TOLIX_GROWER_PROGRAM};
        argv.insert(argv.end(), words.begin(), words.end());
        std::vector<char*> pointers;
        for (std::string& word : argv)
            pointers.push_back(word.data());
        pointers.push_back(nullptr);
        const std::string folder = path("");
        program.pid = ::fork();
        if (program.pid == 0) {
            if (::dup2(out[1], 1) < 0 || ::dup2(out[1], 2) < 0 || ::chdir(folder.c_str()) != 0)
                ::_exit(127);
            ::close(out[0]);
            ::execv(pointers[0], pointers.data());
            ::_exit(127);
        }
        ::close(out[1]);
        program.output = out[0];
        return program;
    }

    // Waits until the program stops itself (true) or ends (false).
    static bool Stops(Program& program) {
        int status = 0;
        if (program.ended || ::waitpid(program.pid, &status, WUNTRACED) != program.pid)
            return false;
        if (WIFSTOPPED(status))
            return true;
        program.ended = true;
        program.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }

    // Lets a stopped program go on until it stops again (true) or ends (false).
    static bool Continues(Program& program) {
        if (program.ended)
            return false;
        ::kill(program.pid, SIGCONT);
        return Stops(program);
    }

    // Lets the program go on to its end, however often it stops itself: all it printed (a few
    // lines, which its pipe holds meanwhile).
    static std::string Finish(Program& program) {
        while (!program.ended) {
            ::kill(program.pid, SIGCONT);
            Stops(program);
        }
        const std::string output = quor_test::ReadUntilClosed(program.output);
        ::close(program.output);
        return output;
    }

    // Reads what the program prints up to a line that holds `text`; false when it ends first.
    static bool ReadUpTo(Program& program, const std::string& text, std::string& read) {
        char c = 0;
        while (read.find(text) == std::string::npos) {
            const ssize_t got = ::read(program.output, &c, 1);
            if (got == 0)
                return false;
            if (got == 1)
                read += c;
        }
        return true;
    }

    std::vector<Program*> started;
};

// The outputs' frames read back by an outside reader: every value and time the model wrote.
std::string outsideCheck(const std::string& folder, int outputs, int steps) {
    return "import os\n"
           "import netCDF4, numpy\n"
           "os.chdir(" +
           quor_test::ShellQuoted(folder) + ")\n" + "outputs, steps = " + std::to_string(outputs) +
           ", " + std::to_string(steps) +
           "\n"
           "header = netCDF4.Dataset('Run.TLX')\n"
           "for s in range(outputs):\n"
           "    files = header.variables['Scheme-%d' % s].getncattr('FileName').rstrip(' \\0')\n"
           "    frames = header.variables['Scheme-%d' % s].getncattr('TotalFrames')\n"
           "    assert frames == (outputs - s) * steps, (s, frames)\n"
           "    data = netCDF4.Dataset(files + '.1')\n"
           "    t = data.variables['T'][:]\n"
           "    times = data.variables['Time'][:]\n"
           "    for f in range(frames):\n"
           "        want = 400000 * s + 200 * f + numpy.arange(200, dtype='f4')\n"
           "        assert (numpy.ravel(t[f]) == want).all(), (s, f)\n"
           "        assert times[f] == 60 * f, (s, f, times[f])\n"
           "print('exact')\n";
}

// Readers that opened the data file before the model started another output open the outputs
// written before and read each of their frames exactly: the model stops after each output's
// steps, each reader stops once it has opened (or synced) the data file, and the model starts
// the next output in between, so that every round reads through a header that has grown since.
TEST_F(GrowingHeader, AReaderReadsEveryFrameThroughAHeaderThatGrewSinceItOpened) {
    constexpr int outputs = 4;
    constexpr int steps = 3;
    for (const char* mode : {"open", "follow"}) {
        SCOPED_TRACE(mode);
        std::filesystem::remove_all(path(""));
        std::filesystem::create_directories(path(""));
        Program writer =
            Start({"write", "Run", std::to_string(outputs), std::to_string(steps), "0", "stop"});
        started.push_back(&writer);
        ASSERT_TRUE(Stops(writer));
        Program reader =
            Start({mode, "Run", std::to_string(outputs), std::to_string(steps), "stop"});
        started.push_back(&reader);
        ASSERT_TRUE(Stops(reader));
        for (int rounds = 0; rounds < 100; ++rounds) {
            Continues(writer);
            if (!Continues(reader))
                break;
        }
        const std::string written = Finish(writer);
        const std::string read = Finish(reader);
        started.clear();
        EXPECT_EQ(writer.status, 0) << written;
        EXPECT_NE(written.find("done\n"), std::string::npos) << written;
        EXPECT_EQ(reader.status, 0) << read;
        EXPECT_EQ(read.find("fault"), std::string::npos) << read;
        EXPECT_EQ(read.find("failed"), std::string::npos) << read;
        EXPECT_NE(read.find("rounds "), std::string::npos) << read;
        // The model's files, as an outside reader reads them, once.
        if (std::strcmp(mode, "open") == 0) {
            EXPECT_EQ(runPython(outsideCheck(path(""), outputs, steps)), "exact\n");
        }
    }
}

// A model stopped (SIGSTOP) while it holds the data file's lock file, as it changes the header:
// a reader that opens the data file, one that syncs it and one that opens an output of it wait
// a second for the lock, no longer, and fail with the model named in the error text that
// mGetError keeps (80 characters).
TEST_F(GrowingHeader, AReaderBesideAModelStoppedInItsLockWaitsASecondAndNamesIt) {
    Program writer = Start({"write", "Run", "1", "100000", "20"});
    started.push_back(&writer);
    std::string written;
    ASSERT_TRUE(ReadUpTo(writer, "started 0\n", written)) << written;
    // A reader that follows the output, and one that has the data file open, once the output
    // has frames.
    const std::string name = path("Run");
    int following = -1, listing = -1, output = -1;
    ASSERT_TRUE(quor_test::WaitUntil([&] {
        if (mOpenDataFile(name.c_str(), 0, &following) != 1)
            return false;
        if (mOpenSchemeI(following, 0, &output) == 1 && mGetNumFrames(output) > 0)
            return true;
        mCloseDataFile(following);
        return false;
    })) << mGetError();
    ASSERT_TRUE(quor_test::WaitUntil([&] {
        if (listing < 0 && mOpenDataFile(name.c_str(), 0, &listing) != 1)
            listing = -1;
        return listing >= 0;
    })) << mGetError();
    const int framesBefore = mGetNumFrames(output);

    // The model is stopped as it holds the lock file.
    const std::string lockFile = path("Run.TLX.LOCK");
    bool holding = false;
    for (int tries = 0; tries < 10000 && !holding; ++tries) {
        ASSERT_EQ(::kill(writer.pid, SIGSTOP), 0);
        ASSERT_TRUE(Stops(writer)) << Finish(writer);
        holding = std::filesystem::exists(lockFile);
        if (!holding)
            ::kill(writer.pid, SIGCONT);
    }
    ASSERT_TRUE(holding);

    const std::string holder = "Unable to Lock File: Run.TLX is locked by process " +
                               std::to_string(writer.pid) + " (tolix_grower)";
    const struct {
        const char* call;
        std::function<int()> run;
    } calls[] = {
        {"mOpenDataFile",
         [&] {
             int id = -1;
             return mOpenDataFile(name.c_str(), 0, &id);
         }},
        {"mSync", [&] { return mSync(following); }},
        {"mOpenSchemeI",
         [&] {
             int id = -1;
             return mOpenSchemeI(listing, 0, &id);
         }},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.call);
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(call.run(), -1);
        const double waited =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        const std::string text = mGetError();
        EXPECT_EQ(text, holder);
        EXPECT_LE(text.size(), 80u);
        // The wait is the lock's second, once.
        EXPECT_GE(waited, 0.9);
        EXPECT_LT(waited, 3.0);
    }

    // Once the model goes on, the readers read on.
    ::kill(writer.pid, SIGCONT);
    EXPECT_TRUE(quor_test::WaitUntil([&] {
        return mSync(following) == 1 && mGetNumFrames(output) > framesBefore;
    })) << mGetError();
    mCloseDataFile(following);
    mCloseDataFile(listing);
    ::kill(writer.pid, SIGKILL);
    Finish(writer);
    started.clear();
}

} // namespace
