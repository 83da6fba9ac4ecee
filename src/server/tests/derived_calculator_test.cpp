/*
 * Exercises the server's side of running an external calculator: where the program lies, the
 * private folder and file names for its outputs, the child process it runs in, and the message
 * each ending gives. Small shell scripts play the calculator, so a test decides the exit code, and
 * what the child saw comes back through a file in the scratch folder. The folder and the output
 * counter are state of the process that outlives a single test, so the fixture resets both around
 * each one. Program path and child environment follow the root folder and variant set in the
 * server's state.
 */
#include "server/derived_calculator.h"

#include "server_fixture.h"

#include "server/server_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using server_test::ServerTest;

// Keeps each test inside its own scratch folder by pointing TMPDIR there, and puts the variable
// back afterwards.
class DerivedCalculator : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        const char* old = std::getenv("TMPDIR");
        oldTmp_ = old ? old : "";
        hadTmp_ = old != nullptr;
        setenv("TMPDIR", scratch_.path().c_str(), 1);
        // The process keeps using one folder until it is removed, so a folder left from before
        // would still lie under the old TMPDIR. Removing it after the variable is set makes the
        // next use create one in the scratch folder.
        DerivedRemoveTempFolder();
        // The name tests count on the first output being a345.tlx.
        DerivedResetOutputCounter();
    }
    void TearDown() override {
        // Goes first, while TMPDIR still names the scratch folder the outputs were made in.
        DerivedRemoveTempFolder();
        if (hadTmp_)
            setenv("TMPDIR", oldTmp_.c_str(), 1);
        else
            unsetenv("TMPDIR");
        ServerTest::TearDown();
    }

    // A stand-in program: a shell script with the given body.
    std::string Script(const std::string& name, const std::string& body) {
        const std::string path = scratch_.file(name);
        // The stream is a temporary, closed at the end of this statement. The script is then
        // complete and no longer open for writing when it is run; Linux refuses to execute a file
        // that is.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }

    std::string oldTmp_;
    // Tells an unset TMPDIR from an empty one, which oldTmp_ alone cannot do.
    bool hadTmp_ = false;
};

TEST_F(DerivedCalculator, TheProgramIsBesideTheServer) {
    Server().rootFolder = "/opt/quor";
    EXPECT_EQ(DerivedProgramPath(), "/opt/quor/bin/derived");
    Server().rootFolder = "C:\\quor";
    EXPECT_EQ(DerivedProgramPath(), "C:/quor/bin/derived");
}

TEST_F(DerivedCalculator, APrivateFolderForOutputs) {
    const std::string folder = DerivedTempFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(fs::path(folder).parent_path(), fs::path(scratch_.path()));
    EXPECT_NE(fs::path(folder).filename().string().find("quorWIN-"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // The mask drops the file type bits; what is left must give the owner full access and nobody
    // else any.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(DerivedTempFolder(), folder);

    // With a file inside, the removal has to take the contents too, since a plain rmdir fails on a
    // folder that isn't empty.
    std::ofstream(fs::path(folder) / "left.tlx") << "x";
    DerivedRemoveTempFolder();
    EXPECT_FALSE(fs::exists(folder));
    // A new one is made on the next use, under another name.
    const std::string next = DerivedTempFolder();
    EXPECT_TRUE(fs::is_directory(next));
}

// The private folders of servers that ended without removing them (killed,
// say) go when the next server sweeps; those of servers that still run, of
// other users, without an owner file, or reached through a link stay.
TEST_F(DerivedCalculator, ASweepRemovesOnlyTheFoldersOfServersThatHaveEnded) {
    const fs::path base = scratch_.path();
    // Makes a folder with one output in it. A null owner leaves out server.lock, while an empty
    // string makes an empty server.lock; the sweep must keep both kinds.
    const auto folder = [&](const char* name, const char* owner) {
        fs::create_directory(base / name);
        if (owner != nullptr)
            std::ofstream(base / name / "server.lock") << owner;
        std::ofstream(base / name / "a345.tlx") << "output";
        return base / name;
    };
    const fs::path ended = folder("quorWIN-Ab12Cd", "4242\n");
    const fs::path running = folder("quorWIN-Ef34Gh", "4343\n");
    const fs::path starting = folder("quorWIN-Ij56Kl", "");
    const fs::path unowned = folder("quorWIN-Mn78Op", nullptr);
    // Has an owner file that nobody locks, like the ended one, so only its name keeps it: the part
    // after the prefix is longer than six characters.
    const fs::path otherName = folder("quorWIN-longer-name", "1\n");
    const fs::path target = folder("elsewhere", "1\n");
    // The link's own name fits the pattern and its target looks like an ended server's folder, so
    // a sweep that followed links would empty the target.
    fs::create_directory_symlink(target, base / "quorWIN-Qr90St");
    // A folder of another user, where the test may give one away.
    const bool asRoot = geteuid() == 0;
    const fs::path foreign = base / "quorWIN-Uv12Wx";
    if (asRoot) {
        folder("quorWIN-Uv12Wx", "1\n");
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    }
    // The server of this folder still runs: it holds the owner file's lock.
    const int held = open((running / "server.lock").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    // A flock belongs to the open file, not to the process, so the sweep meets this lock as a
    // foreign one although it runs in the same process.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    // This process's own folder is in use.
    const std::string own = DerivedTempFolder();
    ASSERT_FALSE(own.empty());
    EXPECT_TRUE(fs::is_regular_file(fs::path(own) / "server.lock"));

    // Only the ended folder counts.
    EXPECT_EQ(DerivedSweepTempFolders(), 1);
    EXPECT_FALSE(fs::exists(ended));
    for (const fs::path& kept : {running, starting, unowned, otherName, target})
        EXPECT_TRUE(fs::exists(kept / "a345.tlx")) << kept;
    EXPECT_TRUE(fs::is_directory(own));
    EXPECT_TRUE(fs::is_symlink(base / "quorWIN-Qr90St"));
    if (asRoot) {
        EXPECT_TRUE(fs::exists(foreign / "a345.tlx"));
    }

    // Once its server has ended, the folder goes at the next sweep.
    close(held);
    EXPECT_EQ(DerivedSweepTempFolders(), 1);
    EXPECT_FALSE(fs::exists(running));
    EXPECT_TRUE(fs::is_directory(own));
}

TEST_F(DerivedCalculator, OutputNamesAreNeverHandedOutTwice) {
    const fs::path folder = DerivedTempFolder();
    EXPECT_EQ(DerivedNextOutputPath(), (folder / "a345.tlx").string());
    // Not written yet, yet the next job gets another name.
    EXPECT_EQ(DerivedNextOutputPath(), (folder / "a346.tlx").string());
    std::ofstream(folder / "a347.tlx") << "x";
    std::ofstream(folder / "a348.tlx") << "x";
    // The counter stands at 347 here, and the files 347 and 348 exist, so both are passed over.
    EXPECT_EQ(DerivedNextOutputPath(), (folder / "a349.tlx").string());
}

TEST_F(DerivedCalculator, DeletingAnOutputTakesItsCompanions) {
    const fs::path folder = DerivedTempFolder();
    for (const char* name : {"a345.tlx", "a345.1.1", "a345.1.MXM", "a346.tlx", "a3451"})
        std::ofstream(folder / name) << "x";
    DerivedDeleteOutputFiles((folder / "a345.tlx").string());
    EXPECT_FALSE(fs::exists(folder / "a345.tlx"));
    EXPECT_FALSE(fs::exists(folder / "a345.1.1"));
    EXPECT_FALSE(fs::exists(folder / "a345.1.MXM"));
    EXPECT_TRUE(fs::exists(folder / "a346.tlx"));
    // Without a three-character extension only the file itself goes.
    std::ofstream(folder / "a3451.1") << "x";
    DerivedDeleteOutputFiles((folder / "a3451").string());
    EXPECT_FALSE(fs::exists(folder / "a3451"));
    EXPECT_TRUE(fs::exists(folder / "a3451.1"));
}

TEST_F(DerivedCalculator, ArgumentsReachTheProgramWithoutAShell) {
    const std::string seen = scratch_.file("arguments");
    const std::string program =
        Script("record", "for a in \"$@\"; do echo \"$a\" >> '" + seen + "'; done\nexit 1");
    // Words a shell would split or expand arrive as they are.
    const DerivedRun run =
        DerivedRunCalculator(program, {"derived", "-f", "my data; rm -rf x", "-o", "$HOME*"});
    EXPECT_EQ(run.started, 1);
    EXPECT_EQ(run.waited, 1);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(DerivedRunMessage(run), "");
    std::ifstream in(seen);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "-f\nmy data; rm -rf x\n-o\n$HOME*\n");
}

TEST_F(DerivedCalculator, TheCalculatorIsToldTheServersRootAndVariant) {
    // The calculator takes its root, and the user's folder it keeps definitions in, from the
    // first root variable set: the server's own variant's names the server's root, and the
    // other variants' are not passed on. The rest of the environment (HOME, XDG_DATA_HOME) is.
    const char* variables[] = {"QUOR_PATH", "ZEL_PATH", "PLIM_PATH", "MOREX_PATH"};
    const std::string seen = scratch_.file("environment");
    // The eval expands twice: first the name in v, then that variable's value. The form with
    // "-unset" prints "unset" only for a variable that is absent, so one passed on empty would
    // show as nothing after the equals sign.
    const std::string program =
        Script("record", "for v in QUOR_PATH ZEL_PATH PLIM_PATH MOREX_PATH XDG_DATA_HOME; do "
                         "eval \"echo $v=\\${$v-unset}\" >> '" +
                             seen + "'; done\nexit 1");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const std::string savedDataHome = dataHome ? dataHome : "";
    setenv("XDG_DATA_HOME", "/data/me", 1);
    // These two stand in the server's own environment with roots that no case expects, so a value
    // that leaked into the child would show in the text.
    setenv("QUOR_PATH", "/quor/root", 1);
    setenv("MOREX_PATH", "/morex/root", 1);
    const struct Case {
        int variant;
        const char* root;
        const char* expected;
    } cases[] = {
        {0, "/opt/quor", "QUOR_PATH=/opt/quor ZEL_PATH=unset PLIM_PATH=unset MOREX_PATH=unset"},
        {1, "/opt/zel", "QUOR_PATH=unset ZEL_PATH=/opt/zel PLIM_PATH=unset MOREX_PATH=unset"},
        {2, "C:\\rasko", "QUOR_PATH=unset ZEL_PATH=unset PLIM_PATH=C:/rasko MOREX_PATH=unset"},
        {3, "/opt/morex", "QUOR_PATH=unset ZEL_PATH=unset PLIM_PATH=unset MOREX_PATH=/opt/morex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        Server().variant = c.variant;
        Server().rootFolder = c.root;
        // The script appends, so lines of the case before would otherwise run into this one's.
        fs::remove(seen);
        const DerivedRun run = DerivedRunCalculator(program, {"derived"});
        ASSERT_EQ(run.exitCode, 1);
        std::ifstream in(seen);
        std::string text, line;
        while (std::getline(in, line))
            text += (text.empty() ? "" : " ") + line;
        EXPECT_EQ(text, std::string(c.expected) + " XDG_DATA_HOME=/data/me");
    }
    // The server's own environment stays as it was.
    EXPECT_STREQ(std::getenv("QUOR_PATH"), "/quor/root");
    EXPECT_STREQ(std::getenv("MOREX_PATH"), "/morex/root");
    for (const char* variable : variables)
        unsetenv(variable);
    if (dataHome)
        setenv("XDG_DATA_HOME", savedDataHome.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST_F(DerivedCalculator, EveryWayARunEndsHasItsMessage) {
    // An empty message means that nothing is to be reported; any other is a part the text must
    // contain. Exit code 1 is the only silent ending here: 0 counts as abnormal, like 9. In the
    // last case the shell kills itself, which gives signal 9 and leaves the exit code at 0.
    struct Case {
        std::string body;
        int exitCode;
        int signal;
        std::string message;
    };
    const Case cases[] = {
        {"exit 1", 1, 0, ""},
        {"exit 2", 2, 0, "The derived variable process could not read the Tolix file."},
        {"exit 3", 3, 0,
         "Screen resolution must be at least 800x600 to run \nthe derived variable process."},
        {"exit 4", 4, 0, "The derived variable process was started with a bad command line."},
        {"exit 5", 5, 0, "could not use a definition"},
        {"exit 6", 6, 0, "could not read a frame"},
        {"exit 7", 7, 0, "could not write its output"},
        {"exit 0", 0, 0, "The derived variable process terminated abnormally."},
        {"exit 9", 9, 0, "The derived variable process terminated abnormally."},
        {"kill -9 $$", 0, 9, "The derived variable process terminated abnormally."},
    };
    int n = 0;
    for (const Case& c : cases) {
        const DerivedRun run =
            DerivedRunCalculator(Script("end" + std::to_string(++n), c.body), {"derived"});
        SCOPED_TRACE(c.body);
        ASSERT_EQ(run.started, 1);
        ASSERT_EQ(run.waited, 1);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.signal, c.signal);
        const std::string message = DerivedRunMessage(run);
        // Every string contains the empty one, so the search below would pass whatever the
        // message; the silent case needs a comparison.
        if (c.message.empty())
            EXPECT_EQ(message, "");
        else
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }

    const DerivedRun missing = DerivedRunCalculator(scratch_.file("no-such-program"), {"derived"});
    EXPECT_EQ(missing.started, 0);
    // Searching backwards from position 0 can match only at the start, so the text after this
    // prefix is left open.
    EXPECT_EQ(DerivedRunMessage(missing).rfind(
                  "Unable to spawn process for calculating derived variables. ", 0),
              0u);
}

TEST_F(DerivedCalculator, RunsStillGoingAreEndedOnTheWayOut) {
    // With exec the sleep takes over the shell's process, so the signal ends the sleep itself and
    // not just a shell waiting for it.
    const std::string program = Script("slow", "exec sleep 30");
    DerivedRun run;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        run = DerivedRunCalculator(program, {"derived"});
        done = true;
    });
    const auto start = std::chrono::steady_clock::now();
    // The worker's process may take a moment to start.
    while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        // Repeated because a call made before the child exists has nothing to end.
        DerivedTerminateRuns();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The worker writes run without a lock, so it may be read only after the join. If the calls
    // had no effect, the join would wait out the 30 seconds of sleep and the 20-second limit below
    // would fail.
    worker.join();
    EXPECT_EQ(run.waited, 1);
    EXPECT_NE(run.signal, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

} // namespace
