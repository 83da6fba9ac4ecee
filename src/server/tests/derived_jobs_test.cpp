/*
 * Exercises derived-variable jobs from the definition or request through the calculator process to
 * the merge into a loaded data set. A data file is written and loaded first. Definitions are then
 * queued and run in one call, or a request starts a worker that is waited for before its output is
 * collected and merged. The steps share the server state, a private output folder and a queue of
 * back messages. That queue is emptied just before a step so that what is read afterwards belongs
 * to that step alone.
 */
#include "tolix_fixture.h"

#include "server/command_dispatch.h"
#include "server/data_variables.h"
#include "server/derived_calculator.h"
#include "server/derived_jobs.h"
#include "server/server_state.h"

#include "link/command_messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The private folder holds nothing but the file that marks it as this
// server's.
bool HoldsNoOutput(const std::string& folder) {
    // The iterator throws on a folder that does not exist, so callers must pass a folder that has
    // already been made. A folder with no entries at all also counts as holding no output.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != "server.lock")
            return false;
    return true;
}
using namespace adapter_test;

// Builds the text of one definition: the name serves as its comment too, and the formula stands
// between the dollar sign and the hash. A name of Twice with the formula Temp[] * 2 gives a last
// part of "$Temp[] * 2#".
std::string ScalarRecord(const std::string& name, const std::string& formula) {
    return "!\n{NAME}=" + name + "[\n{UNITS}=\"u\"\n{COMMENT}=\"" + name +
           "\"\n{NUMRSCALARS}=0\n$" + formula + "#\n@\n";
}

// A file of another kind than Tolix data.
class OtherFile : public DataFile {
public:
    OtherFile(int32_t id, const char* path) : DataFile(id, path, kFileMap) {}
    void Build() override {}
};

// Gives each test an output folder under its own scratch folder and restarts the numbering of
// outputs. That is why the tests can expect the first output to be called a345.
class DerivedJobsTest : public AdapterTest {
protected:
    void SetUp() override {
        AdapterTest::SetUp();
        const char* old = std::getenv("TMPDIR");
        // Unset and set-but-empty are kept apart so that TearDown can restore either one. The
        // value is copied because a later setenv may invalidate the pointer getenv returned.
        hadTmp_ = old != nullptr;
        oldTmp_ = old ? old : "";
        // The variable has to change before the old temp folder is dropped, so that the next one
        // is made under the scratch folder.
        setenv("TMPDIR", scratch_.path().c_str(), 1);
        DerivedRemoveTempFolder();
        DerivedResetOutputCounter();
        Server().rootFolder = QUOR_BUILD_ROOT;
    }
    void TearDown() override {
        AdapterTest::TearDown();
        if (hadTmp_)
            setenv("TMPDIR", oldTmp_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    // Writes a one-grid data file and loads it under the given front-end id, which the requests
    // later use to name it. The header path stays in header_ because tests compare it with the
    // calculator's arguments or pass it on themselves. A failed load gives null, which callers
    // must check.
    TolixGrid* LoadField(int32_t frontEndId = 7) {
        TolixWriter writer(DataPath("Model"));
        writer.Grid("Field", "Atmosphere");
        writer.Close();
        header_ = writer.Header();
        if (!LoadTolix(header_, frontEndId))
            return nullptr;
        return FindSet<TolixGrid>("Field");
    }

    // A root folder of the test's own whose calculator is a shell script.
    void StandInCalculator(const std::string& body) {
        // Points the server at this root, where it looks for bin/derived. Calling it again
        // overwrites the script, so a loop can change the calculator's behaviour from case to
        // case.
        const fs::path root = scratch_.path() / "root";
        fs::create_directories(root / "bin");
        const fs::path program = root / "bin" / "derived";
        // The stream is a temporary that closes at the end of this statement. The script is
        // therefore complete, and no longer open for writing, before anything tries to execute it.
        std::ofstream(program) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(program, fs::perms::owner_all);
        Server().rootFolder = root.string();
    }

    // Names a program and an output path that the server does not use: it runs its own calculator
    // and picks its own output. Only the ids decide what is worked on.
    DerivedRequestCmd Request(int32_t fileId, int32_t dataSetId) {
        DerivedRequestCmd command;
        command.programPath = "C:\\quor\\bin\\derived.exe";
        command.programName = "derived.exe";
        command.outputPath = "C:\\Temp\\0412.tmp";
        command.fileId = fileId;
        command.dataSetId = dataSetId;
        return command;
    }

    std::string header_;
    std::string oldTmp_;
    bool hadTmp_ = false;
};

TEST_F(DerivedJobsTest, DefinitionsOfAConfigurationRunTheCalculatorAndJoinTheDataSet) {
    TolixGrid* field = LoadField();
    ASSERT_NE(field, nullptr);
    // The count and the record id are taken before the run, to show afterwards that one scalar was
    // appended and that Temp kept its record.
    const int scalarsBefore = field->Scalars().Count();
    const int temp = field->FindScalarIndex("Temp");
    const int32_t tempRecord = field->Scalars()[temp]->GetId();
    BackMessages();

    // A new scalar, and a scalar of a name the data set has.
    DerivedAddPendingScalar(field, ScalarRecord("TempF", "Temp[] * 1.8 + 32").c_str());
    DerivedAddPendingScalar(field, ScalarRecord("Temp", "Temp[] + 1").c_str());
    // Two definitions are pending but only one merge follows, because a single run takes the whole
    // queue.
    EXPECT_EQ(DerivedPendingCount(), 2);
    ASSERT_EQ(DerivedRunPending(), 0);
    EXPECT_EQ(DerivedPendingCount(), 0);
    EXPECT_EQ(DerivedMergedCount(), 1);

    const std::vector<MsgFrame_c> frames = BackMessages();
    EXPECT_TRUE(Popups(frames).empty());
    const auto scalars = Of<NewScalarMsg>(frames);
    // Only TempF is announced as new. The redefined Temp produces no such message, since the front
    // end's record for it is unchanged.
    ASSERT_EQ(scalars.size(), 1u);
    EXPECT_EQ(scalars[0].name, "TempF");
    EXPECT_EQ(scalars[0].dataSetId, field->GetId());
    const auto loaded = Of<FileLoadedMsg>(frames);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].fileId, 7);
    EXPECT_EQ(loaded[0].loaded, 1);

    ASSERT_EQ(field->Scalars().Count(), scalarsBefore + 1);
    // The new scalar sits behind the existing ones, so the old count is its index.
    DataScalar* fahrenheit = field->Scalars()[scalarsBefore];
    EXPECT_STREQ(fahrenheit->GetNameText(), "TempF");
    EXPECT_EQ(fahrenheit->derivedIndex, 0);
    EXPECT_NE(std::string(fahrenheit->definition).find("Temp[] * 1.8 + 32"), std::string::npos)
        << fahrenheit->definition;
    // The known name keeps its record, now read from the derived data.
    EXPECT_EQ(field->Scalars()[temp]->GetId(), tempRecord);
    EXPECT_EQ(field->Scalars()[temp]->derivedIndex, 0);

    // Both formulas start from the base temperature, although Temp itself is redefined in the same
    // run. A base value of 10 gives 10 * 1.8 + 32 = 50 for TempF, not 51.8, and 11 for Temp. Each
    // fetched block is released before the next is asked for.
    for (int f = 0; f < kFrames; ++f) {
        DataContainXD_c* values = field->GetScalarData(scalarsBefore, f);
        for (int p = 0; p < GN; ++p)
            ASSERT_NEAR(values->Values()[p], Temperature(f, p) * 1.8f + 32.0f, 1e-3) << p;
        field->ReleaseScalarData(scalarsBefore, f);
        values = field->GetScalarData(temp, f);
        for (int p = 0; p < GN; ++p)
            ASSERT_NEAR(values->Values()[p], Temperature(f, p) + 1.0f, 1e-4) << p;
        field->ReleaseScalarData(temp, f);
    }

    // The output lives in the server's own folder while merged; when its data
    // set goes, its files go.
    const fs::path output = fs::path(DerivedTempFolder()) / "a345.tlx";
    EXPECT_TRUE(fs::exists(output));
    EXPECT_TRUE(fs::exists(fs::path(DerivedTempFolder()) / "a345.1.1"));
    // Unloading the base file must take the merged data with it, which is why the merged count
    // falls to zero without a separate call.
    UnloadDataFile(kFileTolix, 7);
    EXPECT_EQ(DerivedMergedCount(), 0);
    EXPECT_FALSE(fs::exists(output));
    EXPECT_FALSE(fs::exists(fs::path(DerivedTempFolder()) / "a345.1.1"));
    EXPECT_FALSE(fs::exists(fs::path(DerivedTempFolder()) / "a345.1.MXM"));
}

TEST_F(DerivedJobsTest, TheWayOutRemovesEveryOutput) {
    TolixGrid* field = LoadField();
    ASSERT_NE(field, nullptr);
    DerivedAddPendingScalar(field, ScalarRecord("Twice", "Temp[] * 2").c_str());
    ASSERT_EQ(DerivedRunPending(), 0);
    ASSERT_EQ(DerivedMergedCount(), 1);
    // The path is copied before the cleanup so it can still be checked afterwards. The folder
    // itself must go, not only the files in it, even though the data set is still loaded.
    const std::string folder = DerivedTempFolder();
    EXPECT_TRUE(fs::exists(fs::path(folder) / "a345.tlx"));
    DerivedExitCleanup();
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(DerivedJobsTest, Command17RunsTheCalculatorOnAWorker) {
    TolixGrid* field = LoadField();
    ASSERT_NE(field, nullptr);
    // The calculator with its own definitions, as the user would give them in
    // its dialogs.
    const std::string definitions = scratch_.file("chosen.drvd");
    std::ofstream(definitions) << ScalarRecord("Warmer", "Temp[] + 10");
    const std::string calculator = std::string(QUOR_BUILD_ROOT) + "/bin/derived";
    const std::string seen = scratch_.file("arguments");
    // The script notes its arguments, then adds the definitions and hands over with exec. Since
    // exec replaces the shell, the exit code the server sees is the calculator's own.
    StandInCalculator("echo \"$@\" > '" + seen + "'\nexec '" + calculator + "' \"$@\" -c '" +
                      definitions + "'");
    BackMessages();
    DerivedRequest(Request(7, field->GetId()));
    DerivedWaitForWorkers();
    // A finished worker only leaves its output waiting. The merge, and the messages it sends,
    // happen in DerivedCollect.
    EXPECT_EQ(DerivedFinishedCount(), 1);
    DerivedCollect();
    EXPECT_EQ(DerivedMergedCount(), 1);
    const std::vector<MsgFrame_c> frames = BackMessages();
    EXPECT_TRUE(Popups(frames).empty());
    const auto scalars = Of<NewScalarMsg>(frames);
    ASSERT_EQ(scalars.size(), 1u);
    EXPECT_EQ(scalars[0].name, "Warmer");

    // The calculator beside the server, its output in the server's folder,
    // whatever the request named.
    std::ifstream in(seen);
    std::string arguments;
    std::getline(in, arguments);
    const std::string output = (fs::path(DerivedTempFolder()) / "a345.tlx").string();
    // The -c option is absent because the script appends it after writing this line, so these are
    // exactly the arguments the server passed.
    EXPECT_EQ(arguments, "-f " + header_ + " -o " + output + " -i 0 -m 0");
    const std::string log = Log();
    EXPECT_NE(log.find("derived ExitCode = 1"), std::string::npos);
    // The log names the program that ran, not the one the request named.
    const std::string ran = (scratch_.path() / "root" / "bin" / "derived").string();
    EXPECT_NE(log.find("calculator " + ran + ", output asked as C:\\Temp\\0412.tmp"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("derived.exe"), std::string::npos) << log;
}

TEST_F(DerivedJobsTest, Command17WithTheCalculatorsOwnDialogsNeedsAScreen) {
    TolixGrid* field = LoadField();
    ASSERT_NE(field, nullptr);
    BackMessages();
    // The real calculator, without definitions, would show its dialogs.
    DerivedRequest(Request(7, field->GetId()));
    DerivedWaitForWorkers();
    DerivedCollect();
    const std::vector<std::string> popups = Popups(BackMessages());
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0],
              "Screen resolution must be at least 800x600 to run \nthe derived variable process.");
    EXPECT_EQ(DerivedMergedCount(), 0);
    EXPECT_TRUE(HoldsNoOutput(DerivedTempFolder()));
}

// Sends requests that must leave nothing merged and no output behind, each with at most one popup.
TEST_F(DerivedJobsTest, RequestsAndRunsThatComeToNothing) {
    TolixGrid* field = LoadField();
    ASSERT_NE(field, nullptr);
    // The pointer is not kept: the request reaches this file through its id, 3.
    new OtherFile(3, "coast.dxf");
    struct Case {
        const char* what;
        std::string calculator; // stand-in body, or empty for no run
        int32_t fileId;
        std::string popup; // empty: nothing said
        bool unloadWhileRunning = false;
    };
    // The first two cases have no calculator to run, yet their popups speak of the file, so the
    // file is checked before a process is started. In the bad-definition case the arguments are
    // -f, header, -o, output; shift 3 makes the output path $1, and an empty file is created there
    // that must be removed afterwards. The killed case ends by a signal and so has no exit code.
    const Case cases[] = {
        {"unknown file", "", 99, "Unable to find data file with an id of 99"},
        {"a map file", "", 3,
         "The selected file is not a Tolix file.\nDerived variables are only available for "
         "Tolix files."},
        {"no output kept", "exit 1", 7, ""},
        {"base unreadable", "exit 2", 7,
         "The derived variable process could not read the Tolix file."},
        {"a bad definition", "shift 3; : > \"$1\"; exit 5", 7, "could not use a definition"},
        {"killed", "kill -9 $$", 7, "The derived variable process terminated abnormally."},
        {"no calculator", "", 7, "Unable to spawn process for calculating derived variables."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty body points the root at a folder that does not exist, so starting the
        // calculator would fail.
        if (!c.calculator.empty())
            StandInCalculator(c.calculator);
        else
            Server().rootFolder = scratch_.file("nowhere");
        BackMessages();
        DerivedRequest(Request(c.fileId, field->GetId()));
        DerivedWaitForWorkers();
        DerivedCollect();
        const std::vector<std::string> popups = Popups(BackMessages());
        if (c.popup.empty()) {
            EXPECT_TRUE(popups.empty());
        } else {
            ASSERT_EQ(popups.size(), 1u);
            EXPECT_NE(popups[0].find(c.popup), std::string::npos) << popups[0];
        }
        EXPECT_EQ(DerivedMergedCount(), 0);
        // Whatever the calculator left is gone.
        if (!DerivedTempFolder().empty()) {
            EXPECT_TRUE(HoldsNoOutput(DerivedTempFolder()));
        }
    }
    // Through the dispatcher, as the front end sends it.
    MsgFrame_c frame = Request(42, field->GetId()).ToFrame();
    // The dispatcher chooses the command by the frame's type, so it has to be set before the frame
    // is handed over.
    frame.type = DerivedRequestCmd::kType;
    BackMessages();
    ExecuteCommand(*scene_, frame);
    const std::vector<std::string> popups = Popups(BackMessages());
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0], "Unable to find data file with an id of 42");
}

TEST_F(DerivedJobsTest, AnOutputWhoseBaseWentOrDoesNotFitIsNotMerged) {
    TolixGrid* field = LoadField();
    ASSERT_NE(field, nullptr);
    // A calculator that leaves an output file, which the merge finds.
    StandInCalculator("shift 3; : > \"$1\"; exit 1");
    DerivedRequest(Request(7, field->GetId()));
    DerivedWaitForWorkers();
    // The output must be finished but not collected here. Unloading at this point puts the loss of
    // the base between the run and the merge.
    ASSERT_EQ(DerivedFinishedCount(), 1);
    // The data set goes while the output waits.
    UnloadDataFile(kFileTolix, 7);
    BackMessages();
    DerivedCollect();
    std::vector<std::string> popups = Popups(BackMessages());
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0], "Unable to load derived variables.  Base data is nolonger available.");
    EXPECT_TRUE(HoldsNoOutput(DerivedTempFolder()));

    // A derived grid offered to a mesh.
    TolixWriter writer(DataPath("Meshes"));
    writer.Lagoon("Deep", "Lakes", 2);
    writer.Close();
    ASSERT_NE(LoadTolix(writer.Header(), 8), nullptr);
    // Id 8 is taken by the mesh, so the grid is loaded again under 9. This also sets header_ back
    // to the grid's file for the run below.
    TolixGrid* again = LoadField(9);
    ASSERT_NE(again, nullptr);
    const std::string definitions = scratch_.file("defs.drvd");
    std::ofstream(definitions) << ScalarRecord("Twice", "Temp[] * 2");
    const std::string output = DerivedNextOutputPath();
    const DerivedRun run = DerivedRunCalculator(
        std::string(QUOR_BUILD_ROOT) + "/bin/derived",
        {"derived", "-f", header_, "-o", output, "-c", definitions, "-i", "0", "-m", "1"});
    ASSERT_EQ(run.exitCode, 1);
    // The job is filled in by hand to pair the grid's output with the mesh's ids, a mismatch that
    // an ordinary request would not produce.
    DerivedJob job;
    job.output = output;
    job.dataFileId = FindSet<TolixTIN>("Deep")->GetDataFile()->GetId();
    job.dataSetId = FindSet<TolixTIN>("Deep")->GetId();
    BackMessages();
    // Zero means nothing was merged. The popup names the derived scheme, not the mesh it was
    // offered to.
    EXPECT_EQ(job.Merge(), 0);
    popups = Popups(BackMessages());
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0], "Unable to load derived data. Derived scheme Field-derived is not a "
                         "grided scheme");
    job.Discard();
    EXPECT_FALSE(fs::exists(output));
}

} // namespace
