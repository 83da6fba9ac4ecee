// Real batch runs of the program: bin/derived on the sample data set and on
// small data sets written here, its outputs read back with Python's netCDF4
// and compared with numpy, and every exit code.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "definition_files.h"
#include "derived_fixture.h"
#include "testing/shared_devices.h"
#include "tolix/record_layout.h"
#include "tolix/text_sizes.h"

namespace fs = std::filesystem;

namespace {

struct RunResult {
    int status = -1;
    std::string errors;
    std::string output;
};

class BatchRunTest : public derived_test::CalculatorTest {
protected:
    // The sample data set is written once for the suite's tests, into a folder of the suite's
    // own (made before any test's temporary folder), and copied into each test's scratch folder.
    static void SetUpTestSuite() { sampleFolder_ = std::make_unique<quor_test::ScratchDir>(); }
    static void TearDownTestSuite() { sampleFolder_.reset(); }

    void SetUp() override {
        CalculatorTest::SetUp();
        root_ = scratch_.path() / "root";
        fs::create_directories(root_ / "bin");
    }

    static std::string Quote(const std::string& text) { return "'" + text + "'"; }

    // Runs the program in the scratch folder with the scratch root, and with
    // no screen for the dialogs of a run without a batch file.
    // The words of `before` (a program and its options, quoted) go before the program's.
    RunResult Run(const std::vector<std::string>& arguments, const std::string& before = "") {
        std::string command = "cd " + Quote(scratch_.path().string()) +
                              " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM"
                              " QUOR_PATH=" +
                              Quote(root_.string()) + " " + before + Quote(DERIVED_PROGRAM);
        for (const std::string& argument : arguments)
            command += " " + Quote(argument);
        command += " 2> derived.err";
        RunResult result;
        const quor_test::CommandResult done = quor_test::runCommand(command);
        result.status = done.status;
        result.output = done.output;
        std::ifstream errors(scratch_.file("derived.err"));
        std::stringstream text;
        text << errors.rdbuf();
        result.errors = text.str();
        return result;
    }

    // Starts the program as Run does and returns at once: its process id, or -1. The words of
    // `wrapper` (a program found on the PATH and its options) go before the program's.
    pid_t Start(const std::vector<std::string>& arguments,
                const std::vector<std::string>& wrapper = {}) {
        std::vector<std::string> words = wrapper;
        words.push_back(DERIVED_PROGRAM);
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<std::string> environment{"QUOR_PATH=" + root_.string()};
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string entry = *variable;
            const std::string name = entry.substr(0, entry.find('='));
            if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM" &&
                name != "QUOR_PATH")
                environment.push_back(entry);
        }
        // Everything the child needs is made before the fork.
        std::vector<char*> argv, envp;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        const std::string folder = scratch_.path().string();
        const int errors =
            ::open(scratch_.file("derived.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const pid_t child = fork();
        if (child == 0) {
            if (errors < 0 || dup2(errors, 2) < 0 || chdir(folder.c_str()) != 0)
                _exit(127);
            execvpe(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        if (errors >= 0)
            ::close(errors);
        return child;
    }

    // Waits for the run started as `run` to end, for at most `seconds`: how it ended, as waitpid
    // gives it, or -1 where it did not end in time (it is then killed) or could not be waited for.
    static int EndOf(pid_t run, int seconds) {
        for (int hundredth = 0; run > 0 && hundredth < seconds * 100; ++hundredth) {
            int status = 0;
            const pid_t ended = waitpid(run, &status, WNOHANG);
            if (ended == run)
                return status;
            if (ended < 0)
                return -1;
            usleep(10000);
        }
        if (run > 0) {
            kill(run, SIGKILL);
            waitpid(run, nullptr, 0);
        }
        return -1;
    }

    // Runs the program as Start does under strace, which injects `inject` (a fault or a signal
    // at a system call); the words of `before` go before strace's. How the run ended, as waitpid
    // gives it (-1 when it could not be started, or did not end within two minutes), and what it
    // wrote on standard error.
    struct TracedRun {
        int waitStatus = -1;
        std::string errors;
    };
    TracedRun RunTraced(const std::vector<std::string>& arguments, const std::string& inject,
                        const std::vector<std::string>& before = {}) {
        TracedRun traced;
        traced.waitStatus = EndOf(StartTraced(arguments, inject, before), 120);
        std::stringstream errorText;
        errorText << std::ifstream(scratch_.file("derived.err")).rdbuf();
        traced.errors = errorText.str();
        return traced;
    }
    // Starts the program as RunTraced does and returns at once: the process id of strace, which
    // runs the program as its child, or -1.
    pid_t StartTraced(const std::vector<std::string>& arguments, const std::string& inject,
                      const std::vector<std::string>& before = {}) {
        std::vector<std::string> wrapper{"env"};
        wrapper.insert(wrapper.end(), before.begin(), before.end());
        // The leak check cannot work under a tracer.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        wrapper.push_back("ASAN_OPTIONS=" +
                          std::string(sanitizer != nullptr && *sanitizer != '\0'
                                          ? std::string(sanitizer) + ":"
                                          : "") +
                          "detect_leaks=0");
        wrapper.insert(wrapper.end(),
                       {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "inject=" + inject});
        return Start(arguments, wrapper);
    }

    // Every name in the scratch folder, hidden ones too, and the contents of its files, but
    // for the logs of the runs.
    std::map<std::string, std::string> Folder() const {
        std::map<std::string, std::string> all;
        for (const auto& entry : fs::directory_iterator(scratch_.path())) {
            const std::string name = entry.path().filename().string();
            if (name == "derived.log" || name == "derived.err")
                continue;
            std::string& contents = all[name];
            if (!entry.is_regular_file()) {
                contents = "(folder)";
                continue;
            }
            // In one piece: the sample's largest file holds megabytes.
            contents.resize(entry.file_size());
            std::ifstream in(entry.path(), std::ios::binary);
            in.read(contents.data(), static_cast<std::streamsize>(contents.size()));
            contents.resize(static_cast<size_t>(in.gcount()));
        }
        return all;
    }

    // Puts the files of the scratch folder back as Folder() answered them (its folders stay):
    // the names it did not hold go, and the files that changed or went are written again.
    void PutBack(const std::map<std::string, std::string>& folder) const {
        const auto now = Folder();
        for (const auto& [name, contents] : now)
            if (folder.count(name) == 0)
                fs::remove_all(scratch_.path() / name);
        for (const auto& [name, contents] : folder) {
            const auto found = now.find(name);
            if (contents != "(folder)" && (found == now.end() || found->second != contents))
                std::ofstream(scratch_.path() / name, std::ios::binary) << contents;
        }
    }

    // Puts the sample data set into the scratch folder: the files the data set maker wrote for
    // the suite's first test that needed them.
    std::string MakeSample() {
        if (!fs::exists(sampleFolder_->path() / "Sample.TLX")) {
            const auto made = quor_test::runCommand(Quote(TOLIX_SAMPLE_PROGRAM) + " " +
                                                    Quote(sampleFolder_->file("Sample")));
            EXPECT_EQ(made.status, 0) << made.output;
        }
        for (const auto& entry : fs::directory_iterator(sampleFolder_->path()))
            fs::copy_file(entry.path(), scratch_.path() / entry.path().filename());
        return scratch_.file("Sample.TLX");
    }

    void WriteText(const std::string& name, const std::string& text) {
        std::ofstream(scratch_.file(name), std::ios::binary) << text;
    }

    // Runs a Python check in the scratch folder; its output when it fails.
    std::string Python(const std::string& script) {
        WriteText("check.py", std::string(derived_test::PythonPrelude) + script);
        const auto result = quor_test::runCommand("cd " + Quote(scratch_.path().string()) + " && " +
                                                  quor_test::python() + " check.py 2>&1");
        return result.status == 0
                   ? ""
                   : result.output + " (status " + std::to_string(result.status) + ")";
    }

    // Contents of the files of the base data set, to show it untouched.
    std::map<std::string, std::string> Contents(const std::vector<std::string>& names) const {
        std::map<std::string, std::string> contents;
        for (const std::string& name : names) {
            std::ifstream in(scratch_.file(name), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            contents[name] = text.str();
        }
        return contents;
    }

    fs::path root_;

private:
    static std::unique_ptr<quor_test::ScratchDir> sampleFolder_;
};

std::unique_ptr<quor_test::ScratchDir> BatchRunTest::sampleFolder_;

// Each run starts the program, which takes a while in a sanitized build: the tests go in suites of
// related cases, each run as a test of its own.
using BatchRunResults = BatchRunTest;           // what the runs compute and report
using BatchRunInputs = BatchRunTest;            // the definitions and base data they read
using BatchRunExitCodes = BatchRunTest;         // every exit code
using BatchRunUnwritableOutputs = BatchRunTest; // outputs that cannot or may not be written
using BatchRunOutputRoom = BatchRunTest;        // a folder that runs out of room while written
using BatchRunOutputNames = BatchRunTest;       // outputs through links and of long names
using BatchRunSignals = BatchRunTest;           // runs ended by a signal
using BatchRunOutputMoves = BatchRunTest;       // a signal or a failure while the output moves
using BatchRunWorkingFolder = BatchRunTest;     // a run in a folder of another run's files
using BatchRunSharedFolders = BatchRunTest;     // outputs in folders other users may change
using BatchRunUnreadableBases = BatchRunTest;   // bases whose scheme cannot be opened
using BatchRunCutDefinitions = BatchRunTest;    // definition files that end inside a record
using BatchRunNetCDF4 = BatchRunTest;           // bases whose files are netCDF-4 files
using BatchRunDefinitionNotes = BatchRunTest;   // what a run tells of its definition file
using BatchRunFullDisks = BatchRunTest;         // outputs on a disk that fills while written

std::string ScalarRecord(const std::string& name, const std::string& formula) {
    return "!\n{NAME}=" + name + "[\n{UNITS}=\"u\"\n{COMMENT}=\"" + name +
           "\"\n{NUMRSCALARS}=0\n$" + formula + "#\n@\n";
}

std::string VectorRecord(const std::string& name, const std::string& x, const std::string& y,
                         const std::string& z) {
    return "!\n{NAME}=" + name + "[\n{UNITS}=\"\"\n{COMMENT}=\"\"\n" + x + "[] " + y + "[] " + z +
           "[] @\n";
}

// The runs a log holds, each the text between its "Debug Started:" and "Debug Ended:" lines;
// empty when a run lacks either line or text lies outside a run.
std::vector<std::string> RunsOfTheCalculatorLog(const std::string& log) {
    std::vector<std::string> runs;
    std::istringstream lines(log);
    bool inRun = false;
    std::string current;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty())
            continue;
        if (line.rfind("Debug Started:", 0) == 0) {
            if (inRun)
                return {};
            inRun = true;
            current.clear();
        } else if (line.rfind("Debug Ended:", 0) == 0) {
            if (!inRun)
                return {};
            runs.push_back(current);
            inRun = false;
        } else if (!inRun) {
            return {};
        } else {
            current += line + "\n";
        }
    }
    return inRun ? std::vector<std::string>{} : runs;
}

TEST_F(BatchRunResults, SampleOutputEqualsNumpy) {
    MakeSample();
    const std::string speed =
        "!\n{NAME}=WindSpeed[\n{UNITS}=\"m/s\"\n{COMMENT}=\"horizontal speed\"\n"
        "{NUMRSCALARS}=2\n{RSCALAR}=\"V\"\n{RSCALAR}=\"U\"\n$Sqrt(U[]^2+V[]^2)#\n@\n";
    WriteText("defs.drvd",
              speed + ScalarRecord("Change", "Temperature[] - Temperature[T-1]") +
                  ScalarRecord("Anomaly", "Temperature[] - Avg(Temperature[T1...Tn])") +
                  ScalarRecord("Warmest", "Max(Temperature[K1...Kn, T1...Tn])"));
    WriteText("speed.drvd", speed);
    const RunResult run =
        Run({"-f", "Sample", "-o", "out", "-c", "defs.drvd", "-i", "0", "-m", "1"});
    ASSERT_EQ(run.status, 1) << run.errors;
    // The one thing said: how many values of each formula are missing
    // (the first frame has no frame before it), with frames counted from 1.
    std::istringstream lines(run.errors);
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.rfind("derived: Non-finite Values: ", 0), 0u) << line;
    EXPECT_NE(run.errors.find("Non-finite Values: Change: "), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("values over 12 frames are missing"), std::string::npos)
        << run.errors;
    EXPECT_EQ(FilesNamed("out"), (std::vector<std::string>{"out.1.1", "out.1.MXM", "out.TLX"}));

    EXPECT_EQ(Python(R"(
u = usable(frames('Anomaly.1', 'U'))
v = usable(frames('Anomaly.1', 'V'))
t = usable(frames('Anomaly.1', 'Temperature'))
ok = check('WindSpeed', frames('out.1', 'WindSpeed'), np.sqrt(u * u + v * v))
change = np.full(t.shape, np.nan)
change[1:] = t[1:] - t[:-1]
ok &= check('Change', frames('out.1', 'Change'), change)
total = np.zeros(t.shape[1:])
for f in range(t.shape[0]):
    total = total + t[f]
ok &= check('Anomaly', frames('out.1', 'Anomaly'), t - total / t.shape[0])
ok &= check('Warmest', frames('out.1', 'Warmest'), np.broadcast_to(t.max(axis=0), t.shape))

d = nc.Dataset('out.1.1')
record = d.variables['WindSpeed'].DerivedVarDefinition
if record + '\n' != open('speed.drvd').read():
    print('definition record', repr(record)); ok = False
if d.variables['WindSpeed'].units != 'm/s': ok = False
if list(d.variables['Time'][:]) != [1717221600.0 + 3600.0 * f for f in range(12)]:
    print('times', d.variables['Time'][:]); ok = False
if d.DerivedFlag != 1 or d.DerivedParentDatasetName != 'Anomaly' \
        or not d.DerivedParentDataFileName.endswith('Sample.TLX'):
    print('not derived from the sample'); ok = False
h = nc.Dataset('out.TLX')
if h.variables['Scheme-0'].DerivedFlag != 1:
    print('header entry not derived'); ok = False
# A finished output says that it is not being written.
if h.variables['Scheme-0'].ModelRunning != 0 or d.ModelRunning != 0:
    print('output still running', h.variables['Scheme-0'].ModelRunning, d.ModelRunning)
    ok = False
sys.exit(0 if ok else 1)
)"),
              "");
}

TEST_F(BatchRunResults, SmallDataSetsFollowTheNaNRules) {
    // Zeros, negatives, fractions and values at and inside the fill bounds.
    const float a[] = {0.0f, -8.0f, 2.0f, -2.0f, 4.0f, 9.95e36f, 9.94e36f, -0.5f, 3.0f, 0.0f};
    const float b[] = {0.0f, 0.5f, 3.0f, 3.0f, -1.0f, 1.0f, 1.0f, 2.0f, -9.95e36f, -1.0f};
    derived_test::WriteGrid(scratch_.file("Small"), 5, 2, 3, 3,
                            {{"a", [&a](int f, int p) { return a[(p + f) % 10] * (p / 10 + 1); }},
                             {"b", [&b](int f, int p) { return b[(p + 2 * f) % 10]; }}});
    WriteText("defs.drvd",
              ScalarRecord("Quotient", "a[] / b[]") + ScalarRecord("Power", "a[] ^ b[]") +
                  ScalarRecord("Root", "Sqrt(a[])") + ScalarRecord("Negated", "- a[] * 2") +
                  ScalarRecord("LevelMax", "Max(a[K1...Kn])") +
                  ScalarRecord("Later", "b[T+1] - b[]"));
    const RunResult run = Run({"-f", "Small", "-o", "small-out", "-c", "defs.drvd", "-i", "0"});
    ASSERT_EQ(run.status, 1) << run.errors;

    EXPECT_EQ(Python(R"(
a = usable(frames('Grid.1', 'a'))
b = usable(frames('Grid.1', 'b'))
with np.errstate(all='ignore'):
    quotient = np.where(b == 0, np.nan, a / b)
    power = np.where((a == 0) & (b <= 0), np.nan,
                     np.where((a < 0) & (np.floor(b) != b), np.nan, np.power(a, b)))
    root = np.where(a < 0, np.nan, np.sqrt(a))
ok = check('Quotient', frames('small-out.1', 'Quotient'), quotient)
ok &= check('Power', frames('small-out.1', 'Power'), power)
ok &= check('Root', frames('small-out.1', 'Root'), root)
ok &= check('Negated', frames('small-out.1', 'Negated'), -a * 2)
ok &= check('LevelMax', frames('small-out.1', 'LevelMax'),
            np.broadcast_to(a.max(axis=1, keepdims=True), a.shape))
later = np.full(b.shape, np.nan)
later[:-1] = b[1:] - b[:-1]
ok &= check('Later', frames('small-out.1', 'Later'), later)
sys.exit(0 if ok else 1)
)"),
              "");
}

TEST_F(BatchRunResults, PointsAndMeshesAreWrittenByTheirPoints) {
    derived_test::WritePoints(scratch_.file("Stations"), 7, 3,
                              {{"level", [](int f, int p) { return 1.5f * p - f; }}});
    derived_test::WriteMesh(scratch_.file("Estuary"), 100, 3, 2,
                            {{"salt", [](int f, int p) { return 0.25f * p + 10.0f * f; }}});
    const struct {
        const char *base, *files, *formula, *variable;
    } cases[] = {
        {"Stations", "Points.1", "level[] * 2 + level[I+1]", "level"},
        {"Estuary", "Mesh.1", "salt[] * 2 + salt[I+1]", "salt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        WriteText("defs.drvd", ScalarRecord("Result", c.formula));
        const std::string output = std::string(c.base) + "-out";
        const RunResult run = Run({"-f", c.base, "-o", output, "-c", "defs.drvd", "-i", "0"});
        ASSERT_EQ(run.status, 1) << run.errors;
        // Points run i fastest; a mesh's nodes run layer by layer, so the node
        // after a layer's last one lies outside the layer.
        const std::string nodes = std::string(c.base) == "Estuary" ? "100" : "0";
        EXPECT_EQ(Python("x = usable(frames('" + std::string(c.files) + "', '" + c.variable +
                         "'))\ngot = frames('" + output + ".1', 'Result')\nn = " + nodes + R"(
following = np.full(x.shape, np.nan)
if n:
    layers = x.reshape(x.shape[0], -1, n)
    following.reshape(layers.shape)[:, :, :-1] = layers[:, :, 1:]
else:
    following[:, :-1] = x[:, 1:]
sys.exit(0 if check('Result', got, x * 2 + following) else 1)
)"),
                  "");
    }
}

TEST_F(BatchRunInputs, VectorsOverDerivedScalarsAndNamesGivenTwice) {
    MakeSample();
    // The vector comes first and its components are derived scalars; one of
    // them is named twice.
    WriteText("defs.drvd", VectorRecord("Flow", "Ud", "Vd", "Ud") + ScalarRecord("Ud", "U[]") +
                               ScalarRecord("Vd", "V[] * 2") + ScalarRecord("Ud", "U[]"));
    const RunResult run = Run({"-f", "Sample.TLX", "-o", "flow", "-c", "defs.drvd", "-i", "0"});
    ASSERT_EQ(run.status, 1) << run.errors;
    EXPECT_EQ(Python(R"(
d = nc.Dataset('flow.1.1')
ok = d.variables['Flow'].Xcomp == 'Ud' and d.variables['Flow'].Zcomp == 'Ud'
ok &= 'Ud' in d.variables and 'Vd' in d.variables and 'Ud_1' not in d.variables
ok &= check('Ud', frames('flow.1', 'Ud'), usable(frames('Anomaly.1', 'U')))
sys.exit(0 if ok else 1)
)"),
              "");
}

// A vector may take its components straight from the base scalars: the
// output names them and its max/min records are computed from the base's
// values, whose frames lie in several files.
TEST_F(BatchRunInputs, VectorsOverBaseScalars) {
    MakeSample();
    WriteText("defs.drvd",
              ScalarRecord("Calm", "U[] * 0") + VectorRecord("Flow", "U", "V", "Temperature"));
    const RunResult run = Run({"-f", "Sample.TLX", "-o", "flow", "-c", "defs.drvd", "-i", "0"});
    ASSERT_EQ(run.status, 1) << run.errors;
    EXPECT_EQ(run.errors.find("NetCDF"), std::string::npos) << run.errors;
    EXPECT_EQ(Python(R"(
d = nc.Dataset('flow.1.1')
ok = d.variables['Flow'].Xcomp == 'U' and d.variables['Flow'].Zcomp == 'Temperature'
speed = np.sqrt(sum(usable(frames('Anomaly.1', c)) ** 2 for c in ('U', 'V', 'Temperature')))
m = nc.Dataset('flow.1.MXM')
ok &= abs(m.getncattr('Global-Flow-max') - np.nanmax(speed)) <= 1e-5 * np.nanmax(speed)
if not ok: print(m.getncattr('Global-Flow-max'), np.nanmax(speed))
sys.exit(0 if ok else 1)
)"),
              "");
}

TEST_F(BatchRunInputs, BatchRunsReadButNeverRewriteTheDefinitionFiles) {
    MakeSample();
    const std::string saved = ScalarRecord("Speed", "U[] + V[]") + ScalarRecord("Cold", "0 - 1");
    std::ofstream(root_ / "bin" / "scalars.drvd", std::ios::binary) << saved;
    const auto stamp = fs::last_write_time(root_ / "bin" / "scalars.drvd");
    // The same name with another formula is registered as Speed_1 and
    // computed; the same record again is the saved definition.
    WriteText("defs.drvd", ScalarRecord("Speed", "U[] - V[]") + ScalarRecord("Cold", "0 - 1"));
    const RunResult run = Run({"-f", "Sample.TLX", "-o", "out", "-c", "defs.drvd", "-i", "0"});
    ASSERT_EQ(run.status, 1) << run.errors;
    EXPECT_EQ(Python(R"(
d = nc.Dataset('out.1.1')
names = [n for n in d.variables if n != 'Time']
ok = sorted(names) == ['Cold', 'Speed_1']
u = usable(frames('Anomaly.1', 'U'))
v = usable(frames('Anomaly.1', 'V'))
ok &= check('Speed_1', frames('out.1', 'Speed_1'), u - v)
if not ok: print(names)
sys.exit(0 if ok else 1)
)"),
              "");
    std::string text;
    ASSERT_TRUE(ReadTextFile((root_ / "bin" / "scalars.drvd").string(), text));
    EXPECT_EQ(text, saved);
    EXPECT_EQ(fs::last_write_time(root_ / "bin" / "scalars.drvd"), stamp);
    EXPECT_FALSE(fs::exists(root_ / "bin" / "vectors.drvd"));
}

TEST_F(BatchRunExitCodes, EveryExitCode) {
    MakeSample();
    WriteText("good.drvd", ScalarRecord("Double", "Temperature[] * 2"));
    WriteText("syntax.drvd", ScalarRecord("Broken", "Temperature[] * * 2"));
    WriteText("missing.drvd", ScalarRecord("Double", "Temperature[] * Pressure[]"));
    WriteText("flat.drvd", "!\n{NAME}=Flat[\n{UNITS}=\"\"\n{COMMENT}=\"\"\nU[] V[] @\n");
    WriteText("orphan.drvd", VectorRecord("Orphan", "U", "V", "NotThere"));
    WriteText("empty.drvd", "no definitions here\n");
    const struct {
        std::vector<std::string> arguments;
        int status;
        bool output;
        const char* message;
    } cases[] = {
        {{"-f", "Sample", "-o", "out", "-c", "good.drvd", "-i", "0", "-m", "1"}, 1, true, ""},
        // Nothing to compute: the run ends without an output.
        {{"-f", "Sample", "-o", "out", "-c", "empty.drvd", "-i", "0"}, 1, false, "no definition"},
        {{"-f", "Sample", "-o", "out", "-c", "nothing.drvd", "-i", "0"},
         1,
         false,
         "Unable to open the definition file 'nothing.drvd'"},
        {{"-f", "NoSuchFile", "-o", "out", "-c", "good.drvd", "-i", "0"},
         2,
         false,
         "Error opening file"},
        {{"-f", "Sample", "-o", "out", "-c", "good.drvd", "-i", "4"},
         2,
         false,
         "Bad Scheme id 4: ids run from 0 to 2."},
        {{"-f", "Sample", "-o", "out", "-i", "0"}, 3, false, "700 x 600"},
        {{"-f", "Sample", "-o", "out", "-c", "good.drvd"}, 4, false, "Missing Scheme Id argument"},
        {{"-f", "Sample", "-o", "out", "-c", "good.drvd", "-i", "abc"},
         4,
         false,
         "Malformed Scheme Id 'abc'"},
        // A number past the range of ids is told as such, not as no number.
        {{"-f", "Sample", "-o", "out", "-c", "good.drvd", "-i", "2147483648"},
         4,
         false,
         "Scheme Id '2147483648' out of range: ids run from 0 to 2147483647"},
        // A negative id is told as such; the usage that follows names every option.
        {{"-f", "Sample", "-o", "out", "-c", "good.drvd", "-i", "-1"},
         4,
         false,
         "Negative Scheme Id '-1': ids run from 0"},
        {{"-f", "Sample", "-c", "good.drvd", "-i", "-7"},
         4,
         false,
         "Format: derived -f BaseFilename -o OutFileName -c ConfigFilename -i SchemeId [-m Mode]"},
        {{"-f", "Sample", "-i", "0", "-c", "good.drvd", "-q"}, 4, false, "Unrecognized Argument"},
        {{}, 4, false, "Bad argument syntax"},
        // A file whose every definition is passed over.
        {{"-f", "Sample", "-o", "out", "-c", "syntax.drvd", "-i", "0"}, 5, false, "parse error"},
        {{"-f", "Sample", "-o", "out", "-c", "missing.drvd", "-i", "0"},
         5,
         false,
         "(missing: Pressure)"},
        {{"-f", "Sample", "-o", "out", "-c", "flat.drvd", "-i", "0"}, 5, false, "three components"},
        {{"-f", "Sample", "-o", "out", "-c", "orphan.drvd", "-i", "0"}, 5, false, "vector Orphan"},
        {{"-f", "Sample", "-o", "no/such/folder/out", "-c", "good.drvd", "-i", "0"},
         7,
         false,
         "Unable to create derived Tolix"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        for (const std::string& name : FilesNamed("out"))
            fs::remove(scratch_.file(name));
        const RunResult run = Run(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.errors;
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        // Only a run that computed something leaves an output.
        if (c.output)
            EXPECT_EQ(FilesNamed("out").size(), 3u);
        else
            EXPECT_EQ(FilesNamed("out"), std::vector<std::string>{});
    }
    // The log holds every run, each with its start and end lines and what it told.
    std::stringstream log;
    log << std::ifstream(scratch_.file("derived.log")).rdbuf();
    const std::vector<std::string> runs = RunsOfTheCalculatorLog(log.str());
    ASSERT_EQ(runs.size(), std::size(cases)) << log.str();
    for (size_t run = 0; run < runs.size(); ++run)
        EXPECT_NE(runs[run].find(cases[run].message), std::string::npos)
            << cases[run].message << "\n"
            << runs[run];
}

// `--help` (or `-h`) where an option word goes prints the usage line on the standard output and
// ends 0, whatever else the command line holds: nothing is read, computed or logged. A word that
// only looks like it, or `--help` as an option's value, is a malformed command line as before.
TEST_F(BatchRunExitCodes, HelpPrintsTheUsageAndDoesNothingElse) {
    MakeSample();
    WriteText("good.drvd", ScalarRecord("Double", "Temperature[] * 2"));
    const std::string usage = "Usage: derived -f BaseFilename -o OutFileName -c ConfigFilename "
                              "-i SchemeId [-m Mode]\n";
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* message; // null: the usage on the standard output and nothing on the error
    } cases[] = {
        {{"--help"}, 0, nullptr},
        {{"-h"}, 0, nullptr},
        {{"-f", "Sample", "-o", "out", "-c", "good.drvd", "-i", "0", "--help"}, 0, nullptr},
        {{"-f", "Sample", "-h", "-i", "abc"}, 0, nullptr},
        {{"--helpme"}, 4, "Bad argument syntax"},
        {{"-f", "Sample", "-i", "0", "-c", "good.drvd", "help"}, 4, "Unrecognized Argument"},
        {{"-f", "--help", "-o", "out", "-c", "good.drvd"}, 4, "Missing Scheme Id argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        fs::remove(scratch_.file("derived.log"));
        const RunResult run = Run(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.errors;
        if (c.message == nullptr) {
            EXPECT_EQ(run.output, usage);
            EXPECT_EQ(run.errors, "");
            EXPECT_FALSE(fs::exists(scratch_.file("derived.log")));
        } else {
            EXPECT_EQ(run.output, "");
            EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        }
        EXPECT_EQ(FilesNamed("out"), std::vector<std::string>{});
    }
}

TEST_F(BatchRunInputs, DefinitionsThatCannotBeUsedArePassedOverAndTheOthersComputed) {
    MakeSample();
    WriteText("defs.drvd", ScalarRecord("Double", "Temperature[] * 2") +
                               ScalarRecord("Broken", "Temperature[] * * 2") +
                               ScalarRecord("NeedsPressure", "Temperature[] * Pressure[]") +
                               "!\n{NAME}=" + std::string(1100, 'x') + "[\n$1#\n@\n" +
                               VectorRecord("Orphan", "U", "V", "NotThere") +
                               VectorRecord("Flow", "U", "V", "Double") +
                               ScalarRecord("Later", "1"));
    const RunResult run = Run({"-f", "Sample", "-o", "out", "-c", "defs.drvd", "-i", "0"});
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_EQ(FilesNamed("out"), (std::vector<std::string>{"out.1.1", "out.1.MXM", "out.TLX"}));
    for (const char* said :
         {"parse error", "is no scalar definition that can be read; it is skipped",
          "is longer than 1023 characters; it is skipped", "scalar NeedsPressure",
          "(missing: Pressure)", "vector Orphan", "(missing: NotThere)"})
        EXPECT_NE(run.errors.find(said), std::string::npos) << said << "\n" << run.errors;
    // Each problem is in the log too.
    std::ifstream logFile(scratch_.file("derived.log"));
    std::stringstream log;
    log << logFile.rdbuf();
    EXPECT_NE(log.str().find("NeedsPressure needs Pressure"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("it is skipped"), std::string::npos) << log.str();
    EXPECT_EQ(Python(R"(
names = set(nc.Dataset('out.1.1').variables)
ok = {'Double', 'Later', 'Flow'} <= names and not names & {'Broken', 'NeedsPressure', 'Orphan'}
if not ok: print(sorted(names))
sys.exit(0 if ok else 1)
)"),
              "");
}

TEST_F(BatchRunResults, NonFiniteResultsAreCounted) {
    MakeSample();
    WriteText("defs.drvd", ScalarRecord("Infinite", "U[] / 0") + ScalarRecord("Plain", "1"));
    const RunResult run = Run({"-f", "Sample", "-o", "out", "-c", "defs.drvd", "-i", "0"});
    EXPECT_EQ(run.status, 1) << run.errors;
    const std::string said = "derived: Non-finite Values: Infinite: ";
    const size_t at = run.errors.find(said);
    ASSERT_NE(at, std::string::npos) << run.errors;
    // Every value of U / 0 is NaN: as many as the whole output holds.
    long long bad = 0, all = 0;
    ASSERT_EQ(std::sscanf(run.errors.c_str() + at + said.size(), "%lld of %lld", &bad, &all), 2);
    EXPECT_EQ(bad, all);
    EXPECT_GT(all, 0);
    EXPECT_EQ(run.errors.find("Plain"), std::string::npos) << run.errors;
}

// A result at or beyond the limit of valid data (9.95e36), which every reader takes as missing,
// is written as missing (NaN) and counted with the others; one just below it is written as it is.
// Units longer than a data file keeps are told, and written cut.
TEST_F(BatchRunResults, ResultsBeyondTheLimitOfValidDataAreWrittenAsMissingAndCounted) {
    const float a[] = {1.0f, -2.0f, 1.0e30f, 9.9e29f, 0.0f};
    derived_test::WriteGrid(scratch_.file("Small"), 5, 3, 2, 2,
                            {{"a", [&a](int, int p) { return a[p % 5]; }}});
    const std::string units(40, 'K');
    const std::string computed =
        ScalarRecord("Constant", "a[] * 0 + 2.0e37") + ScalarRecord("Scaled", "a[] * 1.0e7") +
        ScalarRecord("Negated", "- a[] * 1.0e7") + ScalarRecord("AtLimit", "a[] * 0 + 9.95e36") +
        ScalarRecord("BelowLimit", "a[] * 0 + 9.94e36");
    WriteText("defs.drvd", computed + "!\n{NAME}=Units[\n{UNITS}=\"" + units +
                               "\"\n{COMMENT}=\"\"\n{NUMRSCALARS}=0\n$a[]#\n@\n");
    const RunResult run = Run({"-f", "Small", "-o", "out", "-c", "defs.drvd", "-i", "0"});
    ASSERT_EQ(run.status, 1) << run.errors;
    // 60 values over the two frames; a fifth of them 1e30, which times 1e7 is beyond the limit
    // (9.9e29 times 1e7 is not).
    const auto counted = [](const char* name, int missing) {
        return std::string("derived: Non-finite Values: ") + name + ": " + std::to_string(missing) +
               " of 60 values over 2 frames are missing, written as NaN (missing data, x/0, "
               "results at or beyond the limit of valid data, 9.95e36, and the like)\n";
    };
    EXPECT_EQ(run.errors,
              "derived: Definition Warning: the record at byte " + std::to_string(computed.size()) +
                  " of 'defs.drvd' (scalar Units) gives units of 40 characters, \"" + units +
                  "\", longer than the 30 that a data file keeps: they are "
                  "written as \"" +
                  units.substr(0, 30) + "\"\n" + counted("AtLimit", 60) + counted("Constant", 60) +
                  counted("Negated", 12) + counted("Scaled", 12));
    EXPECT_EQ(Python(R"(
a = usable(frames('Grid.1', 'a'))
ok = True
with np.errstate(all='ignore'):
    wanted = {'Constant': a * 0 + 2.0e37, 'Scaled': a * 1.0e7, 'Negated': -a * 1.0e7,
              'AtLimit': a * 0 + 9.95e36, 'BelowLimit': a * 0 + 9.94e36}
for name, want in wanted.items():
    got = frames('out.1', name)
    ok &= check(name, got, want)
    # Nothing written is a value that readers take as missing but for NaN itself.
    if np.any(np.abs(got[~np.isnan(got)]) >= 9.95e36):
        print(name, 'holds values at or beyond the limit'); ok = False
if np.count_nonzero(frames('out.1', 'BelowLimit') == np.float32(9.94e36)) != 60:
    print('BelowLimit', frames('out.1', 'BelowLimit')); ok = False
d = nc.Dataset('out.1.1')
if d.variables['Units'].units != 'K' * 30:
    print('units', repr(d.variables['Units'].units)); ok = False
sys.exit(0 if ok else 1)
)"),
              "");
}

// A data file of the base that is gone, or cut short before the end of a frame (as a full disk
// or a broken copy leaves it), ends the run at that frame, naming the file.
TEST_F(BatchRunInputs, AnUnreadableFrameEndsTheRunWithoutOutput) {
    MakeSample();
    // The frames of the first two data files, and where the second one's records begin and how
    // long one is, from its variables as netCDF's classic format lays them out: each record
    // variable's values padded to four bytes; the closed file ends with its last record.
    const auto counted = quor_test::runCommand(
        "cd " + Quote(scratch_.path().string()) + " && " + quor_test::python() + " -c \"" +
        "import netCDF4, numpy, os\n"
        "first = len(netCDF4.Dataset('Anomaly.1.1').variables['Time'])\n"
        "d = netCDF4.Dataset('Anomaly.1.2')\n"
        "records = [v for v in d.variables.values() if v.dimensions and "
        "d.dimensions[v.dimensions[0]].isunlimited()]\n"
        "record = sum((v.dtype.itemsize * int(numpy.prod(v.shape[1:])) + 3) // 4 * 4 "
        "for v in records)\n"
        "frames = len(d.variables['Time'])\n"
        "print(first, frames, os.path.getsize('Anomaly.1.2') - frames * record, record)\"");
    ASSERT_EQ(counted.status, 0) << counted.output;
    long long first = 0, second = 0, begin = 0, record = 0;
    ASSERT_EQ(std::sscanf(counted.output.c_str(), "%lld %lld %lld %lld", &first, &second, &begin,
                          &record),
              4)
        << counted.output;
    ASSERT_GE(second, 3);
    const long long length = begin + second * record;
    WriteText("defs.drvd", ScalarRecord("Double", "Temperature[] * 2"));
    const std::map<std::string, std::string> sample = Folder();
    struct Case {
        const char* what;
        long long length; // -1: the file is gone
        // The first frame the run cannot read, counted from 0; the calculator tells it counted
        // from 1, as it counts frames everywhere, and in no other numbering.
        long long frame;
    };
    const Case cases[] = {
        {"gone", -1, first},
        {"cut inside its first record", begin + record / 2, first},
        {"cut between two records", begin + 2 * record, first + 2},
        {"cut inside its last record", length - 1, first + second - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutBack(sample);
        if (c.length < 0)
            fs::remove(scratch_.path() / "Anomaly.1.2");
        else
            fs::resize_file(scratch_.path() / "Anomaly.1.2", static_cast<uintmax_t>(c.length));
        const RunResult run = Run({"-f", "Sample", "-o", "out", "-c", "defs.drvd", "-i", "0"});
        EXPECT_EQ(run.status, 6) << run.errors;
        const std::string frame = "frame " + std::to_string(c.frame + 1) + " of Temperature";
        const std::string said =
            c.length < 0 ? "Unable to find Anomaly.1.2 in " +
                               scratch_.path().lexically_normal().string() + " (" + frame + ")"
                         : "Anomaly.1.2 is cut short: " + frame + " lies past its end";
        EXPECT_NE(run.errors.find("File Read Error: Error reading tolix file: " + said + "\n"),
                  std::string::npos)
            << run.errors;
        EXPECT_EQ(FilesNamed("out"), std::vector<std::string>{});
    }
}

// A base whose scheme the data library cannot open (its first data file gone, a data file whose
// points no longer fit its header, or a header number that cannot place the data) is told in the
// library's words, as the graphics server tells it, and the run ends as for an unreadable base:
// never as though the base lacked the variables that the definitions need.
TEST_F(BatchRunUnreadableBases, ASchemeThatCannotBeOpenedIsToldInTheLibrarysWords) {
    MakeSample();
    WriteText("defs.drvd", ScalarRecord("Double", "Temperature[] * 2"));
    const std::map<std::string, std::string> sample = Folder();
    struct Case {
        const char* what;
        const char* spoil; // a shell command run in the scratch folder
        const char* said;
    };
    const Case cases[] = {
        {"its first data file gone", "rm Anomaly.1.1", "Unable to find Anomaly.1.1"},
        {"a data file of fewer points along X",
         "ncks -O -d NumberXPoints,0,38 Anomaly.1.2 cut.nc && mv cut.nc Anomaly.1.2",
         "Scheme Corrupt : frame 4 has 40 points along X where its file holds 39"},
        {"a base that is no number in its header",
         "ncdump Sample.TLX | sed 's/Scheme-0:XBase = 0\\. ;/Scheme-0:XBase = NaN ;/' > h.cdl"
         " && ncgen -k classic -o Sample.TLX h.cdl && rm h.cdl",
         "Scheme 'Anomaly' of Sample.TLX: Scheme-0:XBase is NaN, not a coordinate"},
        {"a finite base past the coordinate limit in its header",
         "ncdump Sample.TLX | sed 's/Scheme-0:YBase = 0\\. ;/Scheme-0:YBase = 1e25 ;/' > h.cdl"
         " && ncgen -k classic -o Sample.TLX h.cdl && rm h.cdl",
         "Scheme 'Anomaly' of Sample.TLX: Scheme-0:YBase is 1e+25, not a coordinate (a finite "
         "number below 1.84467441e+19 in size)"},
        {"a base at which floats step further than its locations span",
         "ncdump Sample.TLX | sed 's/Scheme-0:ZBase = 0\\. ;/Scheme-0:ZBase = 1e15 ;/' > h.cdl"
         " && ncgen -k classic -o Sample.TLX h.cdl && rm h.cdl",
         "Scheme 'Anomaly' of Sample.TLX: Scheme-0:ZBase is 1e+15, too far out for the pictures "
         "to tell the scheme's locations apart (coordinates there lie 67108864 apart; the "
         "locations span nothing along Z and 78000 along X)"},
        {"a frame count below zero in its header",
         "ncdump Sample.TLX | sed 's/Scheme-0:TotalFrames = 12 ;/Scheme-0:TotalFrames = -5 ;/'"
         " > h.cdl && ncgen -k classic -o Sample.TLX h.cdl && rm h.cdl",
         "Scheme 'Anomaly' of Sample.TLX: Scheme-0:TotalFrames is -5, not a count of frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutBack(sample);
        const auto spoiled =
            quor_test::runCommand("cd " + Quote(scratch_.path().string()) + " && " + c.spoil);
        ASSERT_EQ(spoiled.status, 0) << spoiled.output;
        const RunResult run = Run({"-f", "Sample", "-o", "out", "-c", "defs.drvd", "-i", "0"});
        EXPECT_EQ(run.status, 2) << run.errors;
        EXPECT_NE(run.errors.find("derived: File Read Error: Error reading tolix file Sample:\n"
                                  " Unable to open Scheme Anomaly:\n"),
                  std::string::npos)
            << run.errors;
        EXPECT_NE(run.errors.find(c.said), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find("Missing Scalar"), std::string::npos) << run.errors;
        EXPECT_EQ(FilesNamed("out"), std::vector<std::string>{});
    }
}

// A base given as a folder, a FIFO or a loop of links is told as what it is, never as a file that
// does not exist; nothing waits on the FIFO.  A base whose first data file is cut inside its
// locations is told so, in the calculator's numbering of frames.
TEST_F(BatchRunUnreadableBases, ABaseThatIsNoRegularFileIsToldAsWhatItIs) {
    MakeSample();
    WriteText("defs.drvd", ScalarRecord("Double", "Temperature[] * 2"));
    ASSERT_EQ(::mkfifo(scratch_.file("pipe.TLX").c_str(), 0600), 0);
    fs::create_symlink("loop.TLX", scratch_.path() / "loop.TLX");
    struct Case {
        const char* base;
        const char* said;
    };
    const Case cases[] = {
        {".", "Unable to open Datafile: . is a directory, not a data file"},
        {"pipe.TLX", "Unable to open Datafile: pipe.TLX is a FIFO, not a data file"},
        {"loop.TLX", "Unable to open Datafile: loop.TLX is a loop of symbolic links, not a data "
                     "file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        const RunResult run =
            Run({"-f", c.base, "-o", "out", "-c", "defs.drvd", "-i", "0"}, "timeout 60 ");
        EXPECT_EQ(run.status, 2) << run.errors;
        EXPECT_NE(run.errors.find(std::string("Error opening file ") + c.base + ":\n " + c.said),
                  std::string::npos)
            << run.errors;
        EXPECT_EQ(run.errors.find("does not exist"), std::string::npos) << run.errors;
    }

    // The first data file cut inside its locations: the locations are told, not a frame.
    const std::string first = scratch_.file("Anomaly.1.1");
    const int fd = ::open(first.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const std::optional<int64_t> fixedEnd = TXReadFixedDataEnd(fd);
    ::close(fd);
    ASSERT_TRUE(fixedEnd);
    fs::resize_file(first, static_cast<uintmax_t>(*fixedEnd - 4));
    const RunResult run = Run({"-f", "Sample", "-o", "out", "-c", "defs.drvd", "-i", "0"});
    EXPECT_EQ(run.status, 6) << run.errors;
    EXPECT_NE(run.errors.find("Error reading tolix file: Anomaly.1.1 is cut short: the scheme's "
                              "locations lie past its end (frame 1 of Temperature)\n"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(FilesNamed("out"), std::vector<std::string>{});
}

// A definition file that ends inside a record (a full disk, a broken copy) is refused whole, told
// with the byte where it ends and where the record it cuts begins: nothing of it is computed, and
// the run does not end as a complete output.  A file cut between two records cannot be told from
// a shorter one.
TEST_F(BatchRunCutDefinitions, AFileThatEndsInsideARecordIsRefusedWhole) {
    MakeSample();
    const std::string first = ScalarRecord("Double", "Temperature[] * 2");
    const std::string second = ScalarRecord("Triple", "Temperature[] * 3");
    const std::string vector = VectorRecord("Flow", "U", "V", "Double");
    const std::string whole = first + second + vector;
    struct Case {
        const char* what;
        size_t length; // of the file as cut
        size_t record; // where the record it cuts begins; npos: cut between records
    };
    const size_t secondAt = first.size(), vectorAt = first.size() + second.size();
    const Case cases[] = {
        {"inside the first record", first.find("$") + 5, 0},
        {"inside a later record's formula", secondAt + second.find("$") + 5, secondAt},
        {"just before a later record's @", secondAt + second.find("@"), secondAt},
        {"just after a later record's !", secondAt + 1, secondAt},
        {"inside a vector's components", vectorAt + vector.find("V[]"), vectorAt},
        {"just before the last @", whole.size() - 2, vectorAt},
        {"between two records", vectorAt, std::string::npos},
        {"just after an @", vectorAt - 1, std::string::npos},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : FilesNamed("out"))
            fs::remove(scratch_.file(name));
        WriteText("defs.drvd", whole.substr(0, c.length));
        const RunResult run = Run({"-f", "Sample", "-o", "out", "-c", "defs.drvd", "-i", "0"});
        if (c.record == std::string::npos) {
            EXPECT_EQ(run.status, 1) << run.errors;
            EXPECT_EQ(run.errors, "");
            EXPECT_EQ(FilesNamed("out").size(), 3u);
            continue;
        }
        EXPECT_EQ(run.status, 5) << run.errors;
        EXPECT_EQ(run.errors, "derived: Definition Error: The definition file 'defs.drvd' is "
                              "incomplete: it was cut short at byte " +
                                  std::to_string(c.length) +
                                  ", inside a record that begins at "
                                  "byte " +
                                  std::to_string(c.record) + ". Nothing is computed.\n");
        EXPECT_EQ(FilesNamed("out"), std::vector<std::string>{});
    }
}

// What a run tells of a definition file names what is wrong: definitions that refer to each other
// (a formula reads only scalars of the base) as the round they make, a folder given as the file as
// a folder, and a count of required scalars that does not match the names given (or that no count
// holds), which is told and then passed over as the names are what is used.
TEST_F(BatchRunDefinitionNotes, EachProblemOfADefinitionFileIsToldAsWhatItIs) {
    MakeSample();
    const auto counted = [](const std::string& count) {
        return "!\n{NAME}=Double[\n{UNITS}=\"K\"\n{COMMENT}=\"\"\n{NUMRSCALARS}=" + count +
               "\n{RSCALAR}=\"Temperature\"\n$Temperature[] * 2#\n@\n";
    };
    const std::string cannot = "derived: Missing Scalar Error: You cannot use the scalar ";
    const std::string baseOnly = ", and a formula reads only scalars of the base data file; it is "
                                 "not computed.\n";
    const auto countNote = [](const std::string& count, const std::string& beyond) {
        return "derived: Definition Warning: the record at byte 0 of 'defs.drvd' (scalar Double) "
               "gives {NUMRSCALARS}=" +
               count + beyond + " but names 1 required scalar ({RSCALAR}=); the names are used\n";
    };
    struct Case {
        const char* what;
        std::string file; // the definition file's text; empty: a folder of its name
        int status;
        bool output;
        std::string told; // the whole standard error stream
    };
    // Names that no variable of a data file may take, beside a definition that can be computed.
    const std::string windSpeed = ScalarRecord("Wind.speed", "U[] * 2");
    const std::string leading = ScalarRecord("-Lead", "U[] * 2");
    const std::string doubled = counted("1");
    const std::string badNames = windSpeed + leading + doubled + VectorRecord("a.b", "U", "V", "U");
    const auto refusedName = [](size_t at, const std::string& kind, const std::string& name) {
        return "derived: Definition Error: the record at byte " + std::to_string(at) +
               " of 'defs.drvd' names the " + kind + " '" + name +
               "', which no variable of a data file may take (a name takes letters, digits, '_' "
               "and '-', and does not begin with '-'); it is skipped\n";
    };
    // Names as long as an output's names may be, and one character longer, beside one that fits.
    const std::string longest(TXDefaultNameLength, 'L');
    const std::string tooLong = ScalarRecord(longest + "X", "U[] * 2");
    const std::string tooLongVector = VectorRecord(longest + "V", "U", "V", "U");
    const auto longName = [](size_t at, const std::string& kind, const std::string& name) {
        return "derived: Definition Error: the record at byte " + std::to_string(at) +
               " of 'defs.drvd' names the " + kind + " '" + name + "', of " +
               std::to_string(name.size()) + " characters, longer than the " +
               std::to_string(TXDefaultNameLength) +
               " that a name of the output may have; it is skipped\n";
    };
    // A record without its "!" (its text begins after the line end of the record before it).
    const std::string lost = ScalarRecord("Lost", "U[] * 3").substr(2);
    const auto noBegin = [](size_t at, size_t end) {
        return "derived: Definition Error: the record at byte " + std::to_string(at) +
               " of 'defs.drvd' has no '!' to begin it (its '@' is at byte " + std::to_string(end) +
               "); it is skipped\n";
    };
    // The same file saved with Windows line ends.
    std::string windows;
    for (const char c : doubled)
        windows += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const Case cases[] = {
        {"names no data file can hold", badNames, 1, true,
         refusedName(0, "scalar", "Wind.speed") + refusedName(windSpeed.size(), "scalar", "-Lead") +
             refusedName(windSpeed.size() + leading.size() + doubled.size(), "vector", "a.b")},
        {"names longer than an output's", tooLong + doubled + tooLongVector, 1, true,
         longName(0, "scalar", longest + "X") +
             longName(tooLong.size() + doubled.size(), "vector", longest + "V")},
        {"a name as long as an output's", ScalarRecord(longest, "U[] * 2"), 1, true, ""},
        {"a record without its '!' between two that can be computed",
         doubled + lost + ScalarRecord("Later", "1"), 1, true,
         noBegin(doubled.size(), doubled.size() + lost.size() - 2)},
        {"a file whose one record lacks its '!'", lost, 5, false,
         noBegin(0, lost.size() - 2) +
             "derived: Definition Error: none of the 1 definitions of 'defs.drvd' can be "
             "computed; nothing is written\n"},
        {"a file with Windows line ends", windows, 5, false,
         "derived: Definition Error: parse error: the line ends with a carriage return and a "
         "line feed (a Windows line end), where a definition's lines end with a line feed "
         "alone:\n!\n ^\n"
         "derived: Definition Error: the record at byte 0 of 'defs.drvd' is no scalar "
         "definition that can be read; it is skipped\n"
         "derived: Definition Error: none of the 1 definitions of 'defs.drvd' can be "
         "computed; nothing is written\n"},
        {"two scalars that refer to each other",
         ScalarRecord("A", "B[] + 1") + ScalarRecord("B", "A[] * 2"), 5, false,
         cannot + "A as defined because the scalars A and B refer to each other (A -> B -> A)" +
             baseOnly + cannot +
             "B as defined because the scalars B and A refer to each other (B -> A -> B)" +
             baseOnly +
             "derived: Definition Error: none of the 2 definitions of 'defs.drvd' can be "
             "computed; nothing is written\n"},
        {"a round of three, one of them also missing a base scalar; one that refers to itself, "
         "one to a derived scalar outside a round, and one that can be computed",
         ScalarRecord("A", "B[] + 1") + ScalarRecord("B", "C[] * 2") +
             ScalarRecord("C", "A[] + Pressure[]") + ScalarRecord("Self", "Self[T-1] + 1") +
             ScalarRecord("Twice", "A[] * 2") + ScalarRecord("Double", "Temperature[] * 2"),
         1, true,
         cannot +
             "A as defined because the scalars A, B and C refer to each other (A -> B -> C -> "
             "A)" +
             baseOnly + cannot +
             "B as defined because the scalars B, C and A refer to each other (B -> C -> A -> "
             "B)" +
             baseOnly + cannot +
             "C as defined because the scalars C, A and B refer to each other (C -> A -> B -> "
             "C), and a formula reads only scalars of the base data file; not all of the "
             "required scalars exist in the base data file (missing: Pressure); it is not "
             "computed.\n" +
             cannot + "Self as defined because it refers to itself (Self -> Self)" + baseOnly +
             cannot + "Twice as defined because it refers to the derived scalar A" + baseOnly},
        {"a folder given as the definition file", "", 1, false,
         "derived: File Read Error: Unable to open the definition file 'defs.drvd' - it is a "
         "folder; nothing is computed\n"},
        {"a count of required scalars larger than the names given", counted("3"), 1, true,
         countNote("3", "")},
        {"a count smaller than the names given", counted("0"), 1, true, countNote("0", "")},
        {"the largest count a field holds", counted("2147483647"), 1, true,
         countNote("2147483647", "")},
        {"a count beyond what the field holds", counted("99999999999"), 1, true,
         countNote("99999999999", ", more than the count holds (at most 2147483647),")},
        {"just beyond", counted("2147483648"), 1, true,
         countNote("2147483648", ", more than the count holds (at most 2147483647),")},
        {"a count that matches, written with zeros before it", counted("0001"), 1, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : FilesNamed("out"))
            fs::remove(scratch_.file(name));
        fs::remove_all(scratch_.path() / "defs.drvd");
        if (c.file.empty())
            fs::create_directory(scratch_.path() / "defs.drvd");
        else
            WriteText("defs.drvd", c.file);
        const RunResult run = Run({"-f", "Sample", "-o", "out", "-c", "defs.drvd", "-i", "0"});
        EXPECT_EQ(run.status, c.status) << run.errors;
        EXPECT_EQ(run.errors, c.told);
        EXPECT_EQ(FilesNamed("out").size(), c.output ? 3u : 0u);
    }
}

// The base's files copied into netCDF-4 (HDF5 underneath): read as the library's own, with not a
// line of HDF5's or netCDF's own on the standard error stream; one of them damaged is told by the
// run alone, naming the file.
TEST_F(BatchRunNetCDF4, ABaseOfNetCDF4FilesIsReadWithoutALineOfHDF5s) {
    MakeSample();
    const auto copied = quor_test::runCommand(
        "cd " + Quote(scratch_.path().string()) +
        " && for f in Sample.TLX Anomaly.1.*; do nccopy -k nc4 \"$f\" \"$f.nc4\" && "
        "mv \"$f.nc4\" \"$f\" || exit 1; done 2>&1 && ncdump -k Anomaly.1.2");
    ASSERT_EQ(copied.status, 0) << copied.output;
    ASSERT_EQ(copied.output, "netCDF-4\n");
    WriteText("defs.drvd", ScalarRecord("Double", "Temperature[] * 2"));
    const RunResult run = Run({"-f", "Sample", "-o", "out", "-c", "defs.drvd", "-i", "0"});
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(Python(R"(
ok = check('Double', frames('out.1', 'Double'), usable(frames('Anomaly.1', 'Temperature')) * 2)
sys.exit(0 if ok else 1)
)"),
              "");

    // A data file of it cut short: its frames cannot be read, and the run says so once.
    for (const std::string& name : FilesNamed("out"))
        fs::remove(scratch_.file(name));
    fs::resize_file(scratch_.path() / "Anomaly.1.2",
                    fs::file_size(scratch_.path() / "Anomaly.1.2") / 2);
    const RunResult damaged = Run({"-f", "Sample", "-o", "out", "-c", "defs.drvd", "-i", "0"});
    EXPECT_EQ(damaged.status, 6) << damaged.errors;
    EXPECT_EQ(damaged.errors.rfind("derived: File Read Error: Error reading tolix file: ", 0), 0u)
        << damaged.errors;
    EXPECT_NE(damaged.errors.find("Anomaly.1.2"), std::string::npos) << damaged.errors;
    EXPECT_EQ(std::count(damaged.errors.begin(), damaged.errors.end(), '\n'), 1) << damaged.errors;
    EXPECT_EQ(FilesNamed("out"), std::vector<std::string>{});
}

// An output is written beside its place and takes it only when complete: a run into a full
// folder or a read-only one leaves an older output of the name whole and nothing of its own,
// and says why.
TEST_F(BatchRunUnwritableOutputs, AFailedRunLeavesTheOlderOutputWhole) {
    MakeSample();
    WriteText("double.drvd", ScalarRecord("Double", "Temperature[] * 2"));
    WriteText("triple.drvd", ScalarRecord("Triple", "Temperature[] * 3"));
    struct Case {
        const char* name;
        void (*spoil)(quor_test::SmallFileSystem&);
        const char* said;
    };
    const Case cases[] = {
        {"full", [](quor_test::SmallFileSystem& fs) { fs.Fill(); }, "No space left on device"},
        {"read-only", [](quor_test::SmallFileSystem& fs) { fs.MakeReadOnly(); },
         "Error: Unable to create derived Tolix %s - Read-only file system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quor_test::SmallFileSystem small(4 * 1024 * 1024);
        if (!small.Mounted())
            GTEST_SKIP() << "a small file system cannot be mounted here";
        const std::string output = small.file("out");
        ASSERT_EQ(Run({"-f", "Sample", "-o", output, "-c", "double.drvd", "-i", "0"}).status, 1);
        const auto listing = [&] {
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(small.path()))
                names.push_back(entry.path().filename().string());
            std::sort(names.begin(), names.end());
            return names;
        };
        const auto contents = [&] {
            std::map<std::string, std::string> kept;
            for (const char* name : {"out.TLX", "out.1.1", "out.1.MXM"}) {
                std::ifstream in(small.file(name), std::ios::binary);
                std::stringstream text;
                text << in.rdbuf();
                kept[name] = text.str();
            }
            return kept;
        };
        ASSERT_EQ(listing(), (std::vector<std::string>{"out.1.1", "out.1.MXM", "out.TLX"}));
        const auto older = contents();
        c.spoil(small);

        const RunResult run = Run({"-f", "Sample", "-o", output, "-c", "triple.drvd", "-i", "0"});
        EXPECT_EQ(run.status, 7) << run.errors;
        char said[600];
        std::snprintf(said, sizeof said, c.said, output.c_str());
        EXPECT_NE(run.errors.find("File Write Error"), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find(said), std::string::npos) << run.errors;
        EXPECT_TRUE(contents() == older) << "the older output was changed";
        std::vector<std::string> expected{"out.1.1", "out.1.MXM", "out.TLX"};
        if (std::string(c.name) == "full")
            expected.insert(expected.begin(), "filler");
        EXPECT_EQ(listing(), expected);
        small.MakeWritable();

        // With room again the new output takes the older one's place whole.
        ASSERT_EQ(Run({"-f", "Sample", "-o", output, "-c", "triple.drvd", "-i", "0"}).status, 1);
        EXPECT_EQ(listing(), (std::vector<std::string>{"out.1.1", "out.1.MXM", "out.TLX"}));
        EXPECT_EQ(Python("d = nc.Dataset('" + small.file("out.1.1") +
                         "')\nassert 'Triple' in d.variables and 'Double' not in d.variables, "
                         "list(d.variables)\n"),
                  "");
    }
}

// A folder that runs out of room while the output is written, wherever that happens (the sizes
// below run up to the one the output needs), never leaves an output that is reported done but
// cannot be read whole: the run either keeps a whole output or fails and keeps nothing.
TEST_F(BatchRunOutputRoom, AnOutputThatRunsOutOfRoomIsNeverKeptBroken) {
    MakeSample();
    WriteText("double.drvd", ScalarRecord("Double", "Temperature[] * 2"));
    // The room the output takes, in pages of the small file system.
    size_t pages = 0;
    {
        quor_test::SmallFileSystem roomy(4 * 1024 * 1024);
        if (!roomy.Mounted())
            GTEST_SKIP() << "a small file system cannot be mounted here";
        ASSERT_EQ(
            Run({"-f", "Sample", "-o", roomy.file("out"), "-c", "double.drvd", "-i", "0"}).status,
            1);
        for (const auto& entry : fs::directory_iterator(roomy.path()))
            pages += (entry.file_size() + 4095) / 4096;
    }
    ASSERT_GT(pages, 8u);
    for (size_t room = pages - 6; room <= pages + 1; ++room) {
        SCOPED_TRACE("pages " + std::to_string(room));
        quor_test::SmallFileSystem small(room * 4096);
        const RunResult run =
            Run({"-f", "Sample", "-o", small.file("out"), "-c", "double.drvd", "-i", "0"});
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(small.path()))
            left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        if (run.status != 1) {
            EXPECT_EQ(run.status, 7) << run.errors;
            EXPECT_EQ(left, std::vector<std::string>{});
            continue;
        }
        EXPECT_EQ(left, (std::vector<std::string>{"out.1.1", "out.1.MXM", "out.TLX"}));
        EXPECT_EQ(Python("h = nc.Dataset('" + small.file("out.TLX") +
                         "')\n"
                         "m = nc.Dataset('" +
                         small.file("out.1.MXM") +
                         "')\n"
                         "d = nc.Dataset('" +
                         small.file("out.1.1") +
                         "')\n"
                         "assert d.variables['Double'].shape[0] == 12\n"),
                  "");
    }
}

// A disk that fills while the output is written ends the run (exit 7) with the calculator's words
// for what it was doing and the data library's, the output's file named where it goes (as the
// output was given, never the folder the run writes it in meanwhile) and the system's reason;
// nothing of the output is left.
TEST_F(BatchRunFullDisks, TheFileAndTheSystemsReasonAreNamed) {
    MakeSample();
    WriteText("three.drvd", ScalarRecord("D1", "Temperature[] * 2") +
                                ScalarRecord("D2", "Temperature[] * 3") +
                                ScalarRecord("D3", "Temperature[] * 4"));
    const struct {
        const char* what;
        size_t room;
        const char* scheme;
        const char* told; // %s: the output as given
    } cases[] = {
        {"no room for the output's data file", 12 * 1024, "0",
         "Unable to create derived set - Unable to Create %s.1.1 (No space left on device)"},
        {"no room for a frame as it ends", 100 * 1024, "0",
         "Unable to end current frame.  Frame 5 not published: Unable to sync file (%s.1.1: No "
         "space left on device)"},
        {"no room for a three-dimensional scheme's values", 64 * 1024, "1",
         "Unable to write scalars.  Write Failed for Var:D1 (%s.1.1: No space left on device)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        quor_test::SmallFileSystem small(c.room);
        if (!small.Mounted())
            GTEST_SKIP() << "a small file system cannot be mounted here";
        // The output is given through a link of the working folder, by a relative path.
        fs::remove(scratch_.path() / "disk");
        fs::create_directory_symlink(small.path(), scratch_.path() / "disk");
        const RunResult run =
            Run({"-f", "Sample", "-o", "disk/H", "-c", "three.drvd", "-i", c.scheme});
        EXPECT_EQ(run.status, 7) << run.errors;
        char told[400];
        std::snprintf(told, sizeof told, c.told, "disk/H");
        EXPECT_EQ(run.errors, "derived: File Write Error: Error: " + std::string(told) + "\n");
        EXPECT_EQ(fs::directory_iterator(small.path()), fs::directory_iterator())
            << "the output's folder is not empty";
        fs::remove(scratch_.path() / "disk");
    }
}

// A disk that fills as the output's max/mins are worked out and written, or as the header is
// updated, is told as any full disk is: in one message that names the output's file as given and
// says "No space left on device", with nothing more from the data library (the header or the
// max/min file it left short read back, a frame ended again); nothing of the output is left.
// The sample's ground scheme and its plume, with scalars and a vector to take max/mins of.
TEST_F(BatchRunFullDisks, AMaxMinFileOrHeaderThatFillsTheDiskIsToldOnce) {
    MakeSample();
    WriteText("vapour.drvd",
              ScalarRecord("VapourPressure",
                           "6.112 * 2.718281828459 ^ (17.67 * (Temperature[] - 273.15) / "
                           "(Temperature[] - 29.65))") +
                  ScalarRecord("Calm", "U[] * 0") + VectorRecord("Flow", "U", "V", "Calm"));
    const struct {
        const char* scheme;
        size_t room;      // the size of the small file system
        size_t freePages; // else: a larger one filled but for these pages
    } cases[] = {
        // The max/min file's records, and its layout: ground and plume.
        {"0", 144 * 1024, 0},
        {"0", 168 * 1024, 0},
        {"1", 1400 * 1024, 0},
        {"1", 1680 * 1024, 0},
        {"0", 8 << 20, 35},
        // The header as a frame ends.
        {"0", 8 << 20, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("scheme " + std::string(c.scheme) + ", " + std::to_string(c.room) +
                     " bytes, " + std::to_string(c.freePages) + " pages free");
        quor_test::SmallFileSystem small(c.room);
        if (!small.Mounted())
            GTEST_SKIP() << "a small file system cannot be mounted here";
        if (c.freePages > 0) {
            std::ofstream(small.file("spare"), std::ios::binary)
                << std::string(c.freePages * 4096, 's');
            small.Fill();
            fs::remove(small.file("spare"));
        }
        fs::remove(scratch_.path() / "disk");
        fs::create_directory_symlink(small.path(), scratch_.path() / "disk");
        const RunResult run =
            Run({"-f", "Sample", "-o", "disk/H", "-c", "vapour.drvd", "-i", c.scheme});
        EXPECT_EQ(run.status, 7) << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
        EXPECT_EQ(run.errors.rfind("derived: File Write Error: Error: ", 0), 0u) << run.errors;
        EXPECT_NE(run.errors.find("disk/H."), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find("No space left on device)\n"), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find("/proc/"), std::string::npos) << run.errors;
        // All the output may hold is netCDF's own line for the write the disk refused.
        std::istringstream printed(run.output);
        for (std::string line; std::getline(printed, line);)
            EXPECT_EQ(line, "Error 28: No space left on device");
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(small.path()))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, c.freePages > 0 ? std::vector<std::string>{"filler"}
                                        : std::vector<std::string>{});
        fs::remove(scratch_.path() / "disk");
    }
}

// Through a symbolic link the header it points at is replaced and the link stays.
TEST_F(BatchRunOutputNames, AnOutputThroughASymbolicLinkKeepsTheLink) {
    MakeSample();
    WriteText("double.drvd", ScalarRecord("Double", "Temperature[] * 2"));
    fs::create_directories(scratch_.path() / "kept");
    WriteText("kept/out.TLX", "older");
    fs::create_symlink("kept/out.TLX", scratch_.path() / "out.TLX");
    const RunResult run = Run({"-f", "Sample", "-o", "out", "-c", "double.drvd", "-i", "0"});
    ASSERT_EQ(run.status, 1) << run.errors;
    EXPECT_TRUE(fs::is_symlink(scratch_.path() / "out.TLX"));
    EXPECT_EQ(FilesNamed("out"), (std::vector<std::string>{"out.1.1", "out.1.MXM", "out.TLX"}));
    EXPECT_EQ(Python("h = nc.Dataset('out.TLX')\nd = nc.Dataset('out.1.1')\n"
                     "assert 'Double' in d.variables, list(d.variables)\n"),
              "");
    EXPECT_GT(fs::file_size(scratch_.path() / "kept" / "out.TLX"), 100u);
}

// An output whose header is a device (a link to one) is written onto it directly: the device,
// which every user shares, keeps its mode, owner, group, ACL and attributes, also as root under the
// umasks 022 and 077. A device node of the test's own stands for /dev/null.
TEST_F(BatchRunOutputNames, AnOutputWrittenOntoADeviceLeavesTheDeviceAsItWas) {
    quor_test::ScratchNullDevice device;
    if (!device.Made())
        GTEST_SKIP() << "only root may make a device node";
    MakeSample();
    WriteText("double.drvd", ScalarRecord("Double", "Temperature[] * 2"));
    fs::create_symlink(device.Path(), scratch_.path() / "out.TLX");
    for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        const quor_test::DeviceState before = quor_test::DeviceStateOf(device.Path());
        const mode_t was = ::umask(mask);
        const RunResult run = Run({"-f", "Sample", "-o", "out", "-c", "double.drvd", "-i", "0"});
        ::umask(was);
        EXPECT_EQ(run.status, 1) << run.errors;
        EXPECT_EQ(quor_test::DeviceChange(before, quor_test::DeviceStateOf(device.Path())), "");
        EXPECT_TRUE(fs::is_symlink(scratch_.path() / "out.TLX"));
    }
}

// A run ended by an interrupt, a termination request or a hang-up while it writes its output
// removes the folder it writes into and ends by the signal, as the graphics server and a shell
// expect of a program they end; the older output of the name stays as it was.
TEST_F(BatchRunSignals, ARunEndedBySignalLeavesOnlyTheOlderOutput) {
    // A base large enough that the run is still computing when the signal comes.
    derived_test::WriteGrid(
        scratch_.file("Big"), 40, 40, 20, 64,
        {{"t", [](int frame, int point) { return float(frame + point % 97); }}});
    WriteText("double.drvd", ScalarRecord("Double", "t[] * 2"));
    WriteText("slow.drvd", ScalarRecord("Slow", "Sqrt(t[]^2 + 1) * 3 + t[T+1] - t[T-1]"));
    const RunResult older = Run({"-f", "Big", "-o", "out", "-c", "double.drvd", "-i", "0"});
    ASSERT_EQ(older.status, 1) << older.errors;
    const auto before = Folder();
    ASSERT_EQ(before.count("out.TLX"), 1u);
    ASSERT_EQ(before.count("out.1.1"), 1u);

    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signalNumber));
        const pid_t run = Start({"-f", "Big", "-o", "out", "-c", "slow.drvd", "-i", "0"});
        ASSERT_GT(run, 0);
        // The signal comes once the output is being written beside its place.
        bool writing = false;
        int status = 0;
        pid_t ended = 0;
        for (int wait = 0; wait < 60000 && !writing && ended == 0; ++wait) {
            for (const auto& entry : fs::directory_iterator(scratch_.path())) {
                const std::string name = entry.path().filename().string();
                writing |= name.starts_with(".out.TLX.") && before.count(name) == 0;
            }
            if (!writing) {
                ended = waitpid(run, &status, WNOHANG);
                usleep(1000);
            }
        }
        ASSERT_TRUE(writing) << "the run made no folder for its output (status " << status << ")";
        kill(run, signalNumber);
        ASSERT_EQ(waitpid(run, &status, 0), run);
        EXPECT_TRUE(WIFSIGNALED(status)) << "exit status " << status << "; the run ended before "
                                         << "the signal came, or did not end by it";
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), signalNumber);
        }
        // Nothing of the ended run is left, and the older output is as it was.
        EXPECT_TRUE(Folder() == before) << "the folder changed";
    }
}

// No program can clean up after SIGKILL: a run killed so leaves the folder it wrote into, with the
// part of the output written so far. The next run of the same output removes it, however it ends,
// while the folder of a live run of that output (stopped, here) stays, and so does a killed run's
// folder of another output.
TEST_F(BatchRunSignals, AKilledRunsFolderGoesWithTheNextRunOfTheSameOutput) {
    derived_test::WriteGrid(
        scratch_.file("Big"), 40, 40, 20, 64,
        {{"t", [](int frame, int point) { return float(frame + point % 97); }}});
    WriteText("double.drvd", ScalarRecord("Double", "t[] * 2"));
    WriteText("slow.drvd", ScalarRecord("Slow", "Sqrt(t[]^2 + 1) * 3 + t[T+1] - t[T-1]"));
    // Starts a slow run of the output and returns once it writes into a folder of its own: the
    // run and that folder's name.
    std::set<std::string> seen;
    const auto startWriting = [&](const std::string& output) {
        const pid_t run = Start({"-f", "Big", "-o", output, "-c", "slow.drvd", "-i", "0"});
        const std::string prefix = "." + output + ".TLX.";
        for (int wait = 0; run > 0 && wait < 60000; ++wait) {
            for (const auto& entry : fs::directory_iterator(scratch_.path())) {
                const std::string name = entry.path().filename().string();
                std::error_code error;
                if (name.starts_with(prefix) && entry.is_directory() &&
                    !fs::is_empty(entry.path(), error) && seen.insert(name).second)
                    return std::make_pair(run, name);
            }
            usleep(1000);
        }
        return std::make_pair(run, std::string());
    };
    // However the test ends, the live run ends with it, until it is waited for.
    struct LiveRun {
        pid_t pid = -1;
        ~LiveRun() {
            if (pid > 0) {
                kill(pid, SIGKILL);
                kill(pid, SIGCONT);
                waitpid(pid, nullptr, 0);
            }
        }
    } live;
    const auto [started, liveFolder] = startWriting("out");
    live.pid = started;
    kill(live.pid, SIGSTOP);
    ASSERT_FALSE(liveFolder.empty()) << "the run made no folder for its output";
    // Killed as soon as they write: a run of its own, and one of another output.
    const auto startKilled = [&](const std::string& output) {
        const auto [run, folder] = startWriting(output);
        kill(run, SIGKILL);
        waitpid(run, nullptr, 0);
        return folder;
    };
    const std::string killedFolder = startKilled("out");
    const std::string otherFolder = startKilled("other");
    ASSERT_FALSE(killedFolder.empty() || otherFolder.empty()) << "a run made no folder";
    ASSERT_FALSE(fs::is_empty(scratch_.path() / killedFolder));

    const RunResult whole = Run({"-f", "Big", "-o", "out", "-c", "double.drvd", "-i", "0"});
    EXPECT_EQ(whole.status, 1) << whole.errors;
    EXPECT_FALSE(fs::exists(scratch_.path() / killedFolder)) << "the killed run's folder stayed";
    EXPECT_TRUE(fs::exists(scratch_.path() / liveFolder)) << "the live run's folder went";
    EXPECT_TRUE(fs::exists(scratch_.path() / otherFolder)) << "another output's folder went";
    EXPECT_TRUE(fs::exists(scratch_.path() / "out.TLX"));

    // The live run ends by a termination request, and takes its folder with it.
    kill(live.pid, SIGTERM);
    kill(live.pid, SIGCONT);
    int status = 0;
    ASSERT_EQ(waitpid(live.pid, &status, 0), live.pid);
    live.pid = -1;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_FALSE(fs::exists(scratch_.path() / liveFolder));
}

// No program can clean up after SIGKILL: a run killed as its output takes its place leaves, beside
// the output's places, the files its placement made there (".out.1.1.1f2e3d.saving"): the empty
// files made for them, the finished files that took their names, or an older file that left its
// place (strace kills the run as it exchanges its first file into the name made for it, as the
// first file takes its place, and as the older file is then removed). The next run of the same
// output removes them, and the folder the killed run wrote into, and puts its output in place.
TEST_F(BatchRunSignals, AKilledPlacementsFilesGoWithTheNextRunOfTheSameOutput) {
    if (quor_test::runCommand("strace -qq -o /dev/null true 2>&1").status != 0)
        GTEST_SKIP() << "strace cannot trace a program here";
    MakeSample();
    WriteText("double.drvd", ScalarRecord("Double", "Temperature[] * 2"));
    WriteText("triple.drvd", ScalarRecord("Triple", "Temperature[] * 3"));
    // Each of the three files is exchanged into the name made beside its place (exchanges 1 to
    // 3), the empty file made there then removed from the run's folder (removals 1 to 3); then
    // each takes its place (exchanges 4 to 6), and the older file, under that name now, is
    // removed (removals 4 to 6).
    const struct {
        const char* inject;
        const char* left;
    } cases[] = {
        {"renameat2:signal=SIGKILL:when=1", "the empty files made beside the places"},
        {"renameat2:signal=SIGKILL:when=4", "the finished files, under the names made for them"},
        {"unlinkat:signal=SIGKILL:when=4", "the older data file under the name made for it, and "
                                           "the other finished files"},
    };
    const RunResult older = Run({"-f", "Sample", "-o", "out", "-c", "double.drvd", "-i", "0"});
    ASSERT_EQ(older.status, 1) << older.errors;
    const auto before = Folder();
    // The files beside the output's places that a placement makes.
    const auto placementFiles = [&] {
        std::vector<std::string> files;
        for (const std::string& name : FilesNamed(".out."))
            if (name.ends_with(".saving") && fs::is_regular_file(scratch_.path() / name))
                files.push_back(name);
        return files;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inject);
        PutBack(before);
        ASSERT_TRUE(Folder() == before);
        const TracedRun killed =
            RunTraced({"-f", "Sample", "-o", "out", "-c", "triple.drvd", "-i", "0"}, c.inject);
        ASSERT_TRUE(WIFSIGNALED(killed.waitStatus) && WTERMSIG(killed.waitStatus) == SIGKILL)
            << "status " << killed.waitStatus << "\n"
            << killed.errors;
        ASSERT_EQ(placementFiles().size(), 3u) << c.left;

        const RunResult next = Run({"-f", "Sample", "-o", "out", "-c", "triple.drvd", "-i", "0"});
        EXPECT_EQ(next.status, 1) << next.errors;
        EXPECT_EQ(placementFiles(), std::vector<std::string>{}) << c.left;
        EXPECT_EQ(FilesNamed("."), std::vector<std::string>{}) << "the killed run's folder stayed";
        EXPECT_EQ(FilesNamed("out"), (std::vector<std::string>{"out.1.1", "out.1.MXM", "out.TLX"}));
        EXPECT_EQ(Python("d = nc.Dataset('out.1.1')\n"
                         "assert 'Triple' in d.variables and 'Double' not in d.variables, "
                         "list(d.variables)\n"
                         "t = frames('Anomaly.1', 'Temperature')\n"
                         "assert np.allclose(frames('out.1', 'Triple'), t * 3, equal_nan=True)\n"),
                  "");
    }
}

// On a user-space file system (bindfs), a file removed while it is still open only takes a name of
// the file system's (.fuse_hidden...) until it is closed. A run ended by a termination request
// while it writes its output there closes its files, removes the folder it writes into with them
// and ends by the signal within seconds, whenever the signal comes: as the header is first
// written, with the header and the scheme's files open, and as the last of them is written.
TEST_F(BatchRunSignals, ARunOnAUserSpaceFileSystemEndsBySignalAndLeavesNothing) {
    if (geteuid() != 0)
        GTEST_SKIP() << "bindfs is mounted as root";
    if (quor_test::runCommand("strace -qq -o /dev/null true 2>&1").status != 0)
        GTEST_SKIP() << "strace cannot trace a program here";
    quor_test::SmallFileSystem mirror(0, quor_test::FileSystemKind::ExchangesNoNames);
    if (!mirror.Mounted())
        GTEST_SKIP() << "no user-space file system can be mounted here (FUSE)";
    MakeSample();
    WriteText("vapour.drvd",
              ScalarRecord("VapourPressure", "6.112 * 2.718281828459 ^ (17.67 * (Temperature[] - "
                                             "273.15) / (Temperature[] - 29.65))"));
    const std::string output = mirror.file("Vapour");
    // A whole run writes some 360 times, the first 40 into its log; the header is written alone
    // first, then with the scheme's file.
    for (const char* when : {"41", "120", "300"}) {
        SCOPED_TRACE(std::string("at write ") + when);
        const TracedRun run =
            RunTraced({"-f", "Sample", "-o", output, "-c", "vapour.drvd", "-i", "0"},
                      std::string("write:signal=SIGTERM:when=") + when);
        ASSERT_NE(run.waitStatus, -1) << "the run did not end within two minutes\n" << run.errors;
        ASSERT_TRUE(WIFSIGNALED(run.waitStatus))
            << "exit status " << WEXITSTATUS(run.waitStatus) << "\n"
            << run.errors;
        EXPECT_EQ(WTERMSIG(run.waitStatus), SIGTERM);
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(mirror.path()))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{}) << run.errors;
        EXPECT_EQ(run.errors.find("could not be removed"), std::string::npos) << run.errors;
    }
}

// strace brings a signal, or a failure, at a chosen system call of the run. A signal that comes
// before the output begins to take its place ends the run by the signal, with the older output as
// it was; one that comes from its first move on no longer ends it: the run finishes with every new
// file in place and says so. A file that cannot be moved leaves the older output whole.
TEST_F(BatchRunOutputMoves, ASignalOrAFailureWhileTheOutputTakesItsPlace) {
    MakeSample();
    WriteText("double.drvd", ScalarRecord("Double", "Temperature[] * 2"));
    WriteText("triple.drvd", ScalarRecord("Triple", "Temperature[] * 3"));
    // Three files move: each to a new file beside its place, exchanged with the empty file made
    // there (exchanges 1 to 3), then each takes its place, exchanged with the older file there,
    // the header last (exchanges 4 to 6), all made relative to the place's folder.
    const struct {
        const char* inject;
        int signal; // the signal the run ends by, 0 for none
        int exitCode;
        bool replaced;
    } cases[] = {
        {"mkdirat:signal=SIGTERM:when=1", SIGTERM, 0, false},
        {"renameat2:signal=SIGTERM:when=1", 0, 1, true},
        {"renameat2:signal=SIGINT:when=4", 0, 1, true},
        {"renameat2:signal=SIGHUP:when=6", 0, 1, true},
        {"renameat2:signal=SIGQUIT:when=5", 0, 1, true},
        {"renameat2:error=EIO:when=3", 0, 7, false},
    };
    // The older output is made once; each case starts from the folder as it was then.
    const RunResult older = Run({"-f", "Sample", "-o", "out", "-c", "double.drvd", "-i", "0"});
    ASSERT_EQ(older.status, 1) << older.errors;
    const auto before = Folder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inject);
        PutBack(before);
        ASSERT_TRUE(Folder() == before);
        const TracedRun run =
            RunTraced({"-f", "Sample", "-o", "out", "-c", "triple.drvd", "-i", "0"}, c.inject);
        ASSERT_NE(run.waitStatus, -1) << run.errors;
        const int status = run.waitStatus;
        const std::string& errors = run.errors;
        if (c.signal != 0) {
            ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << "\n" << errors;
            EXPECT_EQ(WTERMSIG(status), c.signal);
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n"
                                           << errors;
            EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << errors;
        }
        if (!c.replaced) {
            EXPECT_TRUE(Folder() == before) << "the older output changed\n" << errors;
            continue;
        }
        EXPECT_NE(errors.find("came while the output was moved into place; the run finished "
                              "with it in place"),
                  std::string::npos)
            << errors;
        EXPECT_EQ(FilesNamed("out"), (std::vector<std::string>{"out.1.1", "out.1.MXM", "out.TLX"}));
        EXPECT_EQ(FilesNamed("."), std::vector<std::string>{}) << "the output's folder is left";
        EXPECT_EQ(Python("h = nc.Dataset('out.TLX')\nm = nc.Dataset('out.1.MXM')\n"
                         "d = nc.Dataset('out.1.1')\n"
                         "assert 'Triple' in d.variables and 'Double' not in d.variables, "
                         "list(d.variables)\n"
                         "t = frames('Anomaly.1', 'Temperature')\n"
                         "assert np.allclose(frames('out.1', 'Triple'), t * 3, equal_nan=True)\n"),
                  "");
    }
}

// A run started with the hang-up ignored (under nohup) is not ended by one, before its output
// takes its place, nor tells of one that comes while it does. (A suite of its own: the one above
// is long already.)
using BatchRunUnderNohup = BatchRunTest;

TEST_F(BatchRunUnderNohup, AHangUpIsNeitherHeededNorTold) {
    MakeSample();
    WriteText("triple.drvd", ScalarRecord("Triple", "Temperature[] * 3"));
    for (const char* inject : {"mkdir:signal=SIGHUP:when=1", "renameat2:signal=SIGHUP:when=6"}) {
        SCOPED_TRACE(inject);
        const TracedRun run =
            RunTraced({"-f", "Sample", "-o", "out", "-c", "triple.drvd", "-i", "0"}, inject,
                      {"--ignore-signal=HUP"});
        ASSERT_NE(run.waitStatus, -1) << run.errors;
        const int status = run.waitStatus;
        const std::string& errors = run.errors;
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << errors;
        EXPECT_EQ(WEXITSTATUS(status), 1) << errors;
        EXPECT_EQ(errors.find("came while"), std::string::npos) << errors;
        EXPECT_EQ(FilesNamed("out"), (std::vector<std::string>{"out.1.1", "out.1.MXM", "out.TLX"}));
        EXPECT_EQ(FilesNamed("."), std::vector<std::string>{}) << "the output's folder is left";
        EXPECT_EQ(Python("d = nc.Dataset('out.1.1')\n"
                         "assert 'Triple' in d.variables, list(d.variables)\n"),
                  "");
    }
}

// An output of a long name is written beside its place, under a folder name that fits, and
// replaces an older output of the name.
TEST_F(BatchRunOutputNames, AnOutputOfALongNameIsWrittenAndReplaced) {
    MakeSample();
    WriteText("double.drvd", ScalarRecord("Double", "Temperature[] * 2"));
    WriteText("triple.drvd", ScalarRecord("Triple", "Temperature[] * 3"));
    // The longest is the longest whose files' own temporary names fit beside them.
    for (const size_t length : {120u, 234u}) {
        const std::string output(length, 'L');
        SCOPED_TRACE("output name of " + std::to_string(length) + " bytes");
        for (const char* definitions : {"double.drvd", "triple.drvd"}) {
            const RunResult run = Run({"-f", "Sample", "-o", output, "-c", definitions, "-i", "0"});
            ASSERT_EQ(run.status, 1) << run.errors;
        }
        EXPECT_EQ(FilesNamed(output),
                  (std::vector<std::string>{output + ".1.1", output + ".1.MXM", output + ".TLX"}));
        EXPECT_EQ(FilesNamed("."), std::vector<std::string>{});
        EXPECT_EQ(Python("h = nc.Dataset('" + output + ".TLX')\nd = nc.Dataset('" + output +
                         ".1.1')\nassert 'Triple' in d.variables and 'Double' not in d.variables, "
                         "list(d.variables)\n"),
                  "");
    }
}

// An output whose header has a second hard link stays one file: both names read the new header.
TEST_F(BatchRunOutputNames, AnOutputOfTwoLinksStaysOneFile) {
    MakeSample();
    WriteText("double.drvd", ScalarRecord("Double", "Temperature[] * 2"));
    WriteText("out.TLX", "older");
    fs::create_hard_link(scratch_.path() / "out.TLX", scratch_.path() / "copy.TLX");
    const RunResult run = Run({"-f", "Sample", "-o", "out", "-c", "double.drvd", "-i", "0"});
    ASSERT_EQ(run.status, 1) << run.errors;
    EXPECT_TRUE(fs::equivalent(scratch_.path() / "out.TLX", scratch_.path() / "copy.TLX"));
    EXPECT_EQ(fs::hard_link_count(scratch_.path() / "out.TLX"), 2u);
    EXPECT_EQ(Python("h = nc.Dataset('copy.TLX')\nd = nc.Dataset('out.1.1')\n"
                     "assert 'Double' in d.variables, list(d.variables)\n"),
              "");
}

TEST_F(BatchRunUnwritableOutputs, AnOutputOverTheBaseDataIsRefused) {
    MakeSample();
    const std::vector<std::string> baseFiles = FilesNamed("Anomaly");
    std::vector<std::string> all = baseFiles;
    all.push_back("Sample.TLX");
    const auto before = Contents(all);
    WriteText("defs.drvd", ScalarRecord("Double", "Temperature[] * 2"));
    // The header itself, the name it is formed from, another name of the
    // same file, and a name whose scheme files would be the base's.
    fs::create_directories(scratch_.path() / "link");
    fs::create_symlink(scratch_.file("Sample.TLX"), scratch_.path() / "link" / "Other.TLX");
    for (const char* output : {"Sample.TLX", "Sample", "link/Other.TLX", "Anomaly.tlx"}) {
        SCOPED_TRACE(output);
        const RunResult run = Run({"-f", "Sample.TLX", "-o", output, "-c", "defs.drvd", "-i", "0"});
        EXPECT_EQ(run.status, 7) << run.errors;
        EXPECT_NE(run.errors.find("would write over"), std::string::npos) << run.errors;
        EXPECT_EQ(Contents(all), before);
        EXPECT_EQ(FilesNamed("Anomaly"), baseFiles);
    }
    // Beside the base, under a name of its own, the output is written.
    const RunResult run = Run({"-f", "Sample.TLX", "-o", "Sample2", "-c", "defs.drvd", "-i", "0"});
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_EQ(Contents(all), before);
}

// A run whose output is a data set that a model is writing (the model stopped between two of its
// frames) is refused before anything is computed, naming the data set and the model; the model
// goes on, and every frame it publishes is there, in its own files.
TEST_F(BatchRunUnwritableOutputs, AnOutputThatAModelIsWritingIsRefused) {
    derived_test::WriteGrid(scratch_.file("Base"), 3, 2, 2, 2,
                            {{"u", [](int f, int p) { return static_cast<float>(10 * f + p); }}});
    WriteText("defs.drvd", ScalarRecord("Double", "u[] * 2"));
    int output[2];
    ASSERT_EQ(::pipe(output), 0);
    const std::string folder = scratch_.path().string();
    const pid_t model = fork();
    if (model == 0) {
        if (dup2(output[1], 1) < 0 || chdir(folder.c_str()) != 0)
            _exit(127);
        execl(TOLIX_MODEL_PROGRAM, TOLIX_MODEL_PROGRAM, "create", "Out", "12", "0", "3", nullptr);
        _exit(127);
    }
    ::close(output[1]);
    int status = 0;
    ASSERT_EQ(waitpid(model, &status, WUNTRACED), model);
    ASSERT_TRUE(WIFSTOPPED(status));
    const std::vector<std::string> modelFiles = FilesNamed("Out");
    const auto written = Contents(modelFiles);

    const RunResult run = Run({"-f", "Base", "-o", "Out", "-c", "defs.drvd", "-i", "0"});
    EXPECT_EQ(run.status, 7) << run.errors;
    EXPECT_NE(run.errors.find("the output Out.TLX is being written by process " +
                              std::to_string(model) + " (tolix_model)"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(FilesNamed("Out"), modelFiles);
    EXPECT_TRUE(Contents(modelFiles) == written) << "the model's files were changed";

    kill(model, SIGCONT);
    const std::string told = quor_test::ReadUntilClosed(output[0]);
    ::close(output[0]);
    ASSERT_EQ(waitpid(model, &status, 0), model);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << told;
    EXPECT_NE(told.find("published 11\n"), std::string::npos) << told;
    const quor_test::CommandResult check = quor_test::runCommand(
        "cd " + Quote(folder) + " && " + Quote(TOLIX_MODEL_PROGRAM) + " check Out 12 0 2>&1");
    EXPECT_EQ(check.status, 0) << check.output;
}

// A data set that a model makes in the output's place while the run goes on, or writes on there,
// and ends before the run's output would take the place (the run is stopped meanwhile: strace
// stops it as it makes the folder it writes its output into) is not replaced: the run ends with
// exit code 7, names the file, and the model's data set keeps every frame, as written. One left as
// it was, or removed, is replaced, as the run's output loses nothing then.
TEST_F(BatchRunUnwritableOutputs, ADataSetMadeOrChangedInThePlaceDuringTheRunIsNotReplaced) {
    if (quor_test::runCommand("strace -qq -o /dev/null true 2>&1").status != 0)
        GTEST_SKIP() << "strace cannot trace a program here";
    derived_test::WriteGrid(scratch_.file("Base"), 3, 2, 2, 2,
                            {{"u", [](int f, int p) { return static_cast<float>(10 * f + p); }}});
    WriteText("defs.drvd", ScalarRecord("Double", "u[] * 2"));
    const std::string model = Quote(TOLIX_MODEL_PROGRAM);
    const std::string here = "cd " + Quote(scratch_.path().string()) + " && ";
    const struct {
        const char* name;
        const char* before; // the model's run before the calculator's, if any
        const char* during; // what happens while the calculator's run is stopped
        const char* told;   // the end of the message; empty where the output is placed
        const char* check;  // the frames the model's data set must hold, as `model check` takes
    } cases[] = {
        {"a data set made", "", "create Out 20 0",
         "Out.TLX was made while the run was under way, and is left as it is", "20 0"},
        {"a data set written on", "create Out 5 0", "append Out 5 50",
         "Out.TLX changed while the run was under way, and is left as it is", "5 0 5 50"},
        {"a data set left as it was", "create Out 5 0", "", "", ""},
        {"a data set removed", "create Out 5 0", "rm", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& name : FilesNamed("Out"))
            fs::remove(scratch_.path() / name);
        if (*c.before != '\0') {
            const auto made = quor_test::runCommand(here + model + " " + c.before + " 2>&1");
            ASSERT_EQ(made.status, 0) << made.output;
        }
        const pid_t tracer = StartTraced({"-f", "Base", "-o", "Out", "-c", "defs.drvd", "-i", "0"},
                                         "mkdirat:signal=SIGSTOP:when=1");
        ASSERT_GT(tracer, 0);
        // The run is stopped once it has made its folder: it is strace's child.
        pid_t run = -1;
        for (int hundredth = 0; hundredth < 12000 && run < 0; ++hundredth) {
            std::ifstream children("/proc/" + std::to_string(tracer) + "/task/" +
                                   std::to_string(tracer) + "/children");
            pid_t child = -1;
            bool made = false;
            for (const std::string& name : FilesNamed(".Out.TLX."))
                made |= fs::is_directory(scratch_.path() / name);
            if (made && children >> child)
                run = child;
            else
                usleep(10000);
        }
        ASSERT_GT(run, 0) << "the run made no folder for its output";
        if (std::string(c.during) == "rm") {
            for (const std::string& name : FilesNamed("Out"))
                fs::remove(scratch_.path() / name);
        } else if (*c.during != '\0') {
            const auto wrote = quor_test::runCommand(here + model + " " + c.during + " 2>&1");
            ASSERT_EQ(wrote.status, 0) << wrote.output;
        }
        const std::vector<std::string> modelFiles = FilesNamed("Out");
        const auto written = Contents(modelFiles);
        // Continued until it ends: a continuation that came before the stop took hold is sent
        // again.
        int status = -1;
        for (int hundredth = 0; hundredth < 12000; ++hundredth) {
            ::kill(run, SIGCONT);
            if (waitpid(tracer, &status, WNOHANG) == tracer)
                break;
            usleep(10000);
        }
        std::stringstream errorText;
        errorText << std::ifstream(scratch_.file("derived.err")).rdbuf();
        const std::string errors = errorText.str();
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "\n" << errors;
        if (*c.told == '\0') {
            EXPECT_EQ(WEXITSTATUS(status), 1) << errors;
            EXPECT_EQ(FilesNamed("Out"),
                      (std::vector<std::string>{"Out.1.1", "Out.1.MXM", "Out.TLX"}));
            EXPECT_EQ(Python("d = nc.Dataset('Out.1.1')\n"
                             "assert 'Double' in d.variables, list(d.variables)\n"),
                      "");
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 7) << errors;
            EXPECT_NE(
                errors.find("Error: Unable to write derived Tolix Out - " + std::string(c.told)),
                std::string::npos)
                << errors;
            EXPECT_EQ(FilesNamed("Out"), modelFiles);
            EXPECT_TRUE(Contents(modelFiles) == written) << "the model's files were changed";
            const auto check =
                quor_test::runCommand(here + model + " check Out " + c.check + " 2>&1");
            EXPECT_EQ(check.status, 0) << check.output;
        }
        EXPECT_EQ(FilesNamed("."), std::vector<std::string>{}) << "a file of the run's is left";
    }
}

} // namespace

// The base data set and the output named by their full paths from a folder that holds another
// run's files of the same names (the sample's, and an older output whose files are damaged):
// the run reads the base's own files, checks the output's own, and replaces the older output.
TEST_F(BatchRunWorkingFolder, ARunReadsAndChecksTheFilesOfItsDataSetsNeverTheWorkingFolders) {
    MakeSample();
    fs::create_directories(scratch_.path() / "sample");
    std::vector<std::string> decoys;
    for (const auto& entry : fs::directory_iterator(scratch_.path()))
        if (entry.is_regular_file()) {
            fs::copy_file(entry.path(), scratch_.path() / "sample" / entry.path().filename());
            decoys.push_back(entry.path().filename().string());
        }
    WriteText("defs.drvd", ScalarRecord("Double", "Temperature[] * 2"));
    const std::string base = scratch_.file("sample/Sample.TLX");
    // The same run from a folder of nothing but the definitions: what the output must hold.
    fs::create_directories(scratch_.path() / "clean");
    ASSERT_EQ(
        Run({"-f", base, "-o", scratch_.file("clean/out"), "-c", "defs.drvd", "-i", "0"}).status,
        1);

    // Another run's files here: the sample's names, and an older output's, with other bytes.
    for (const char* older : {"out.TLX", "out.1.1", "out.1.MXM"})
        decoys.push_back(older);
    for (const std::string& name : decoys)
        WriteText(name, "another run's " + name + "\n");
    const auto before = Contents(decoys);
    // Every file call of the run is traced; the leak check cannot work under a tracer.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string traced =
        "ASAN_OPTIONS=" +
        Quote((sanitizer != nullptr && *sanitizer != '\0' ? std::string(sanitizer) + ":" : "") +
              "detect_leaks=0") +
        " strace -f -qq -e trace=%file -o trace.txt ";
    const RunResult run =
        Run({"-f", base, "-o", scratch_.file("out"), "-c", "defs.drvd", "-i", "0"}, traced);
    ASSERT_EQ(run.status, 1) << run.errors;

    // The older output was replaced by one equal to the clean run's; the sample's names here
    // were neither looked at nor changed.
    EXPECT_EQ(Python(R"(
ok = check('Double', frames('out.1', 'Double'), frames('clean/out.1', 'Double'))
h = nc.Dataset('out.TLX')
sys.exit(0 if ok and h.variables['Scheme-0'].DerivedFlag == 1 else 1)
)"),
              "");
    std::ifstream trace(scratch_.file("trace.txt"));
    for (std::string line; std::getline(trace, line);)
        for (const std::string& name : decoys) {
            // A bare name is the working folder's where a call takes it as it stands or from the
            // working folder (a name beside a folder's descriptor is that folder's). The output's
            // own names are written here, through their folder, and only so.
            const bool looked = line.find("(\"" + name + "\"") != std::string::npos ||
                                line.find("AT_FDCWD, \"" + name + "\"") != std::string::npos ||
                                (name.rfind("out.", 0) != 0 &&
                                 line.find("\"" + scratch_.file(name) + "\"") != std::string::npos);
            if (looked)
                ADD_FAILURE() << "a file of the working folder was looked at: " << line;
        }
    const std::vector<std::string> sampleNames(decoys.begin(), decoys.end() - 3);
    const auto after = Contents(sampleNames);
    for (const std::string& name : sampleNames)
        EXPECT_EQ(after.at(name), before.at(name)) << name;
}

namespace {

// The names in a folder, sorted.
std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A private folder of root's holding a file of the name an output writes: what a run led
// elsewhere would truncate, write and move away.
struct PrivateFolder {
    explicit PrivateFolder(const fs::path& where) : path(where) {
        fs::create_directory(path);
        ::chmod(path.c_str(), 0700);
        std::ofstream(path / "out.1.1") << "root's own file";
    }
    bool Untouched() const {
        std::stringstream kept;
        kept << std::ifstream(path / "out.1.1").rdbuf();
        return NamesIn(path) == std::vector<std::string>{"out.1.1"} &&
               kept.str() == "root's own file";
    }
    fs::path path;
};

// Whether the run that `testProcess` started under strace (the program, a child of strace, which
// is a child of the test) is held by strace at system call `call`, at its start or its end, as a
// test's delay holds it.
bool RunHeldAt(pid_t testProcess, long call) {
    const std::string program = fs::path(DERIVED_PROGRAM).filename().string().substr(0, 15);
    std::error_code error;
    for (fs::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string id = entry->path().filename().string();
        if (id.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string name;
        std::getline(std::ifstream(entry->path() / "comm"), name);
        const auto run = name == program ? quor_test::ProcessStatusOf(std::stoi(id)) : std::nullopt;
        const auto tracer =
            run && run->state == 't' ? quor_test::ProcessStatusOf(run->parent) : std::nullopt;
        if (!tracer || tracer->parent != testProcess)
            continue;
        long held = -1;
        std::ifstream(entry->path() / "syscall") >> held;
        if (held == call)
            return true;
    }
    return false;
}

// A user (65534, or root where `user` is 0), in a process of its own, who waits until `folder`
// holds `count` names of the run's own (beginning with `prefix`, ending with ".saving") that are
// folders, or files where `files`, and until strace holds the run at system call `heldAt` (the
// delay the test asks for), then does `act` with those names once: the process id; its exit code
// tells whether the act was done (0), failed (3), or the names or the hold never came (4).
// Waiting for the hold, not only for the names, makes the act come where the test means it to,
// not in the few steps the run takes between making its names and the delayed call.
pid_t ActOnceTheRunsNamesAreMade(const fs::path& folder, const std::string& prefix, bool files,
                                 size_t count, long heldAt,
                                 const std::function<bool(const std::vector<std::string>&)>& act,
                                 uid_t user = 65534) {
    const pid_t test = ::getpid();
    const pid_t other = ::fork();
    if (other != 0)
        return other;
    // The wait reads the run's state as root; the act is the other user's.
    for (int tries = 0; tries < 60000; ++tries) {
        std::vector<std::string> names;
        std::error_code error;
        for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
             entry.increment(error)) {
            const std::string name = entry->path().filename().string();
            if (name.starts_with(prefix) && name.ends_with(".saving") &&
                entry->is_directory(error) != files)
                names.push_back(name);
        }
        if (names.size() >= count && RunHeldAt(test, heldAt)) {
            if (user != 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 ||
                              ::setresuid(user, user, user) != 0))
                ::_exit(2);
            ::_exit(act(names) ? 0 : 3);
        }
        ::usleep(1000);
    }
    ::_exit(4);
}

// Another user (65534) who waits for a run to make the folder its output is written into
// (".<header>.*.saving" in `folder`, made as strace delays the end of that mkdirat), then does
// `act` with that folder's name once, as above.
pid_t ActOnceTheOutputsFolderIsMade(const fs::path& folder, const std::string& header,
                                    const std::function<bool(const std::string&)>& act) {
    return ActOnceTheRunsNamesAreMade(
        folder, "." + header + ".", false, 1, SYS_mkdirat,
        [&](const std::vector<std::string>& names) { return act(names[0]); });
}

} // namespace

// Another user who may rename names in the output's folder (one all may write into) acts on the
// folder the run has just made for its output, while the run waits after making it (strace
// delays it there): renames it aside and puts a link to a private folder of root's in its name,
// or removes it. The run never writes through the link: it refuses to go on (exit 7), says what
// became of the folder it made (moved, and removed from there; or gone, never "left"), and the
// private folder is as it was.
TEST_F(BatchRunSharedFolders, AFolderSwappedOrRemovedAfterItIsMadeLeadsNothingElsewhere) {
    quor_test::UnprivilegedUser other(65534, 65534);
    if (!other.Switches())
        GTEST_SKIP() << "another user's link can only be made as root";
    MakeSample();
    WriteText("double.drvd", ScalarRecord("Double", "Temperature[] * 2"));
    fs::create_directory(scratch_.path() / "passage");
    other.Give(scratch_.path() / "passage");
    const PrivateFolder victim(scratch_.path() / "private");
    const fs::path open = scratch_.path() / "open";
    const struct {
        const char* name;
        bool swapped; // else removed
        // What the message says, before and after the staging folder's random part.
        const char* told;
        const char* what;
    } cases[] = {
        {"swapped for a link", true,
         "Another file took the name of the staging folder open/.out.TLX.",
         "; the folder made was moved to open/aside and was removed from there"},
        {"removed", false, "The staging folder open/.out.TLX.",
         " is gone: it was removed, or moved out of open, before it could be opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(open);
        fs::create_directory(open);
        ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
        // The other user waits for the folder to appear, then swaps or removes it.
        const pid_t actor =
            ActOnceTheOutputsFolderIsMade(open, "out.TLX", [&](const std::string& name) {
                std::error_code error;
                if (!c.swapped)
                    return ::rmdir((open / name).c_str()) == 0;
                fs::rename(open / name, open / "aside", error);
                if (!error)
                    fs::create_directory_symlink(victim.path, open / name, error);
                return !error;
            });
        const TracedRun run =
            RunTraced({"-f", "Sample", "-o", "open/out", "-c", "double.drvd", "-i", "0"},
                      "mkdirat:delay_exit=3000000:when=1");
        int acted = -1;
        ASSERT_EQ(::waitpid(actor, &acted, 0), actor);
        ASSERT_TRUE(WIFEXITED(acted) && WEXITSTATUS(acted) == 0)
            << "the other user could not act on the folder (status " << acted << ")";
        ASSERT_TRUE(WIFEXITED(run.waitStatus)) << run.errors;
        EXPECT_EQ(WEXITSTATUS(run.waitStatus), 7) << run.errors;
        EXPECT_NE(
            run.errors.find("Unable to create derived Tolix open/out - " + std::string(c.told)),
            std::string::npos)
            << run.errors;
        EXPECT_NE(run.errors.find(c.what), std::string::npos) << run.errors;
        EXPECT_TRUE(victim.Untouched()) << "the run wrote through the link";
        // The empty folder the run made goes from where the other user moved it; only the other
        // user's link is left, or nothing.
        const std::vector<std::string> left = NamesIn(open);
        ASSERT_EQ(left.size(), c.swapped ? 1u : 0u) << "left: " << left.front();
        if (c.swapped) {
            EXPECT_TRUE(fs::is_symlink(open / left.front())) << left.front();
        }
    }
}

// Another user who may rename names in the output's folder (one all may write into) moves every
// file the run made beside the output's places aside, while the first of them waits to take the
// finished file (strace delays it there). The run refuses to go on (exit 7), says of each that it
// was moved, not that another file took its name, and removes it from where it went: no file of
// the run's is left under a name the other user chose.
TEST_F(BatchRunSharedFolders, TemporaryFilesMovedAsideAreRemovedFromWhereTheyWent) {
    quor_test::UnprivilegedUser other(65534, 65534);
    if (!other.Switches())
        GTEST_SKIP() << "another user's moves are made as root";
    MakeSample();
    WriteText("double.drvd", ScalarRecord("Double", "Temperature[] * 2"));
    fs::create_directory(scratch_.path() / "passage");
    other.Give(scratch_.path() / "passage");
    const fs::path open = scratch_.path() / "open";
    fs::create_directory(open);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    // The output's three files: its scheme's two and its header.
    const pid_t mover = ActOnceTheRunsNamesAreMade(
        open, ".out.", true, 3, SYS_renameat2, [&](const std::vector<std::string>& names) {
            for (size_t k = 0; k < names.size(); ++k)
                if (::rename((open / names[k]).c_str(),
                             (open / ("aside" + std::to_string(k + 1))).c_str()) != 0)
                    return false;
            return true;
        });
    const TracedRun run =
        RunTraced({"-f", "Sample", "-o", "open/out", "-c", "double.drvd", "-i", "0"},
                  "renameat2:delay_enter=3000000:when=1");
    int moved = -1;
    ASSERT_EQ(::waitpid(mover, &moved, 0), mover);
    ASSERT_TRUE(WIFEXITED(moved) && WEXITSTATUS(moved) == 0)
        << "the other user could not move the files (status " << moved << ")";
    ASSERT_TRUE(WIFEXITED(run.waitStatus)) << run.errors;
    EXPECT_EQ(WEXITSTATUS(run.waitStatus), 7) << run.errors;
    EXPECT_EQ(run.errors.find("Another file took the name"), std::string::npos) << run.errors;
    for (const char* file : {"out.1.1", "out.1.MXM", "out.TLX"})
        EXPECT_NE(run.errors.find("The save's temporary file open/." + std::string(file) + "."),
                  std::string::npos)
            << file << "\n"
            << run.errors;
    for (int k = 1; k <= 3; ++k)
        EXPECT_NE(run.errors.find("moved to open/aside" + std::to_string(k) + ", was removed"),
                  std::string::npos)
            << k << "\n"
            << run.errors;
    EXPECT_EQ(NamesIn(open), std::vector<std::string>{});
}

// The output's folder is removed while the run is under way: as the run has just made the folder
// its output is written into, or as the finished output waits to take its place (strace delays
// the run there). The run ends with an unwritten output (exit 7) and says that the folder was
// removed, naming it as given, rather than what the library or a step of the placement met.
TEST_F(BatchRunOutputNames, AnOutputsFolderRemovedDuringTheRunIsToldAsRemoved) {
    MakeSample();
    WriteText("double.drvd", ScalarRecord("Double", "Temperature[] * 2"));
    const fs::path out = scratch_.path() / "out";
    const struct {
        const char* name;
        const char* inject;
        long delayed; // the system call `inject` delays
        bool files;   // whether the removal waits for the output's files beside their places
        const char* told;
    } cases[] = {
        {"as its folder is made", "mkdirat:delay_exit=3000000:when=1", SYS_mkdirat, false,
         "Error: Unable to create derived Tolix out/out - The folder out was removed while the "
         "run was under way\n"},
        {"as the output takes its place", "renameat2:delay_enter=3000000:when=1", SYS_renameat2,
         true,
         "Error: Unable to write derived Tolix out/out - The folder out was removed while the "
         "run was under way\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directory(out);
        const pid_t remover = ActOnceTheRunsNamesAreMade(
            out, ".out.", c.files, c.files ? 3 : 1, c.delayed,
            [&](const std::vector<std::string>&) {
                std::error_code error;
                fs::remove_all(out, error);
                return !error;
            },
            0);
        const TracedRun run =
            RunTraced({"-f", "Sample", "-o", "out/out", "-c", "double.drvd", "-i", "0"}, c.inject);
        int removed = -1;
        ASSERT_EQ(::waitpid(remover, &removed, 0), remover);
        ASSERT_TRUE(WIFEXITED(removed) && WEXITSTATUS(removed) == 0)
            << "the folder could not be removed (status " << removed << ")";
        ASSERT_TRUE(WIFEXITED(run.waitStatus)) << run.errors;
        EXPECT_EQ(WEXITSTATUS(run.waitStatus), 7) << run.errors;
        EXPECT_NE(run.errors.find(c.told), std::string::npos) << run.errors;
        EXPECT_FALSE(fs::exists(out));
    }
}

// Another user who may rename names in the folder above the output's (one all may write into)
// renames the output's folder aside once the run has made its folder in it, and puts a link in
// its name: to a private folder of root's, or to the base data set's own folder. The output goes
// into the folder the run began with, wherever that was moved: nothing in the link's folder
// changes, the base's files keep their bytes, and the run ends as one that placed its output.
TEST_F(BatchRunSharedFolders, AnOutputsFolderRenamedAndReplacedByALinkStillGetsTheOutput) {
    quor_test::UnprivilegedUser other(65534, 65534);
    if (!other.Switches())
        GTEST_SKIP() << "another user's link can only be made as root";
    MakeSample();
    WriteText("double.drvd", ScalarRecord("Double", "Temperature[] * 2"));
    fs::create_directory(scratch_.path() / "passage");
    other.Give(scratch_.path() / "passage");
    const PrivateFolder victim(scratch_.path() / "private");
    std::vector<std::string> base = FilesNamed("Anomaly");
    base.push_back("Sample.TLX");
    const auto baseBefore = Contents(base);
    const struct {
        const char* name;
        const char* output; // the output's name in its folder
        fs::path linked;    // where the other user's link leads
    } cases[] = {
        {"a link to a private folder", "out", victim.path},
        {"a link to the base's folder", "Sample", scratch_.path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path open = scratch_.path() / "open";
        fs::remove_all(open);
        fs::create_directories(open / "out");
        ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
        ASSERT_EQ(::chmod((open / "out").c_str(), 0755), 0);
        const std::string header = std::string(c.output) + ".TLX";
        const pid_t swapper = ActOnceTheOutputsFolderIsMade(open / "out", header, [&](auto&) {
            std::error_code error;
            fs::rename(open / "out", open / "out.moved", error);
            if (!error)
                fs::create_directory_symlink(c.linked, open / "out", error);
            return !error;
        });
        const TracedRun run = RunTraced({"-f", "Sample", "-o", "open/out/" + std::string(c.output),
                                         "-c", "double.drvd", "-i", "0"},
                                        "mkdirat:delay_exit=3000000:when=1");
        int swapped = -1;
        ASSERT_EQ(::waitpid(swapper, &swapped, 0), swapper);
        ASSERT_TRUE(WIFEXITED(swapped) && WEXITSTATUS(swapped) == 0)
            << "the other user could not swap the folder (status " << swapped << ")";
        ASSERT_TRUE(WIFEXITED(run.waitStatus)) << run.errors;
        EXPECT_EQ(WEXITSTATUS(run.waitStatus), 1) << run.errors;
        EXPECT_TRUE(victim.Untouched()) << "the run wrote through the link";
        EXPECT_TRUE(Contents(base) == baseBefore) << "a file of the base changed";
        EXPECT_EQ(FilesNamed("Sample"), std::vector<std::string>{"Sample.TLX"});
        EXPECT_EQ(FilesNamed("."), std::vector<std::string>{});
        const std::string output = c.output;
        EXPECT_EQ(NamesIn(open / "out.moved"),
                  (std::vector<std::string>{output + ".1.1", output + ".1.MXM", output + ".TLX"}));
        EXPECT_EQ(NamesIn(open), (std::vector<std::string>{"out", "out.moved"}));
        EXPECT_EQ(Python("d = nc.Dataset('open/out.moved/" + output +
                         ".1.1')\nassert 'Double' in d.variables, list(d.variables)\n"),
                  "");
    }
}

// The output named through another user's link in a folder with the sticky bit that all may write
// into (as /tmp), a link that leads to a private folder of root's: the run refuses before it makes
// anything there ("Permission denied", exit 7), whatever the system's protection of such links.
TEST_F(BatchRunSharedFolders, AnotherUsersLinkInAStickyFolderIsRefusedBeforeAnythingIsMade) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's link can only be made as root";
    MakeSample();
    WriteText("double.drvd", ScalarRecord("Double", "Temperature[] * 2"));
    const fs::path shared = scratch_.path() / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const PrivateFolder victim(scratch_.path() / "private");
    fs::create_directory_symlink(victim.path, shared / "lnk");
    ASSERT_EQ(::lchown((shared / "lnk").c_str(), 65534, 65534), 0);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, victim.path.c_str(),
                                  IN_CREATE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE),
              0);

    const RunResult run =
        Run({"-f", "Sample", "-o", "shared/lnk/out", "-c", "double.drvd", "-i", "0"});
    char events[4096];
    const ssize_t seen = ::read(watch, events, sizeof events);
    ::close(watch);
    EXPECT_EQ(run.status, 7) << run.errors;
    EXPECT_NE(run.errors.find("Permission denied"), std::string::npos) << run.errors;
    EXPECT_LE(seen, 0) << "the run made or changed something in the private folder";
    EXPECT_TRUE(victim.Untouched());
}
