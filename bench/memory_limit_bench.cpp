// The build's graphics server driven over the link as a user steps through
// large model output: a 512 x 512 x 64 grid over 6 frames with two scalars
// (about 1.2 GB of files), shown as an isosurface of one scalar and a slice
// with a coloured field and contours of the other, stepped frame by frame
// with a picture of the window after each (commands 25, 58 and 55). Each case
// starts a server of its own, without a memory limit or with the user's
// limit in megabytes (command 52), and reports the server's peak resident
// size over its whole run, the wall time per frame (from the step to the
// picture's end, back-message 29), the pop-ups it raised and its exit code.
//
// The data set is written once per run of the program into the run's folder
// (made in QUOR_BENCH_SCRATCH, else in the system's temporary folder), which
// is removed at the end. Run from the build's bench folder under an X display, with
// room for the data set where the run's folder is made:
//   QUOR_BENCH_SCRATCH=/some/roomy/folder
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench/memory_limit_bench

#include "core/program_globals.h"
#include "core/server_link.h"

#include "link/back_messages.h"
#include "link/command_messages.h"
#include "link/object_classes.h"
#include "link/operator_options.h"
#include "link/record_file.h"
#include "link/scene_format.h"

#include "ssclib/debug_log.h"

#include "program_runs.h"
#include "benchmark_run.h"
#include "run_folder.h"
#include "scene_records.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kNx = 512;
constexpr int kNy = 512;
constexpr int kNz = 64;
constexpr int kFrames = 6;

using scene_records::Float;
using scene_records::Int;
using scene_records::Text;
using namespace scene_tags;

void DataSetInfo(RecordFile_c& file, const char* variable) {
    const int counter = file.WriteBlockStart(kDataSetInfoBlock, 0);
    Text(file, data_set_info::DataSetName, "Volume");
    Text(file, data_set_info::DataClassName, "Model");
    Int(file, data_set_info::Kind, 1);
    Int(file, data_set_info::Characteristic, 3);
    Text(file, data_set_info::VariableName, variable);
    file.WriteBlockEnd(kDataSetInfoBlock, 0, counter);
}

// The scene: the tracer's isosurface at 50 g/kg, and a slice across the
// heights near the ground with the temperature as a coloured field under
// contours every 2 K, seen from above and aside.
bool WriteScene(const std::string& dataFile, const std::string& path) {
    scene_records::SceneWriter file;
    if (file.OpenWrite(path.c_str()) != 1)
        return false;
    int counter = file.WriteBlockStart(kDataFileBlock, kFileTolix);
    Text(file, data_file::Path, dataFile.c_str());
    file.WriteBlockEnd(kDataFileBlock, kFileTolix, counter);

    counter = file.WriteBlockStart(kDataObjectBlock, ObjectIsosurface);
    Text(file, data_object::IsosurfaceName, "Tracer surface");
    Int(file, data_object::IsosurfaceType, 0);
    DataSetInfo(file, "Tracer");
    const int surface = file.WriteBlockStart(kOperatorBlock, OperatorIsoRender);
    Int(file, iso_render::On, 1);
    Text(file, iso_render::Variable, "Tracer");
    Int(file, iso_render::Transparency, 0);
    Float(file, iso_render::IsoValue, 50.0f);
    file.WriteBlockEnd(kOperatorBlock, OperatorIsoRender, surface);
    file.WriteBlockEnd(kDataObjectBlock, ObjectIsosurface, counter);

    counter = file.WriteBlockStart(kDataObjectBlock, ObjectSlice);
    Text(file, slice::Name, "Temperature slice");
    Int(file, slice::Automatic, 0);
    Int(file, slice::Kind, 2);
    Int(file, slice::Axis, 2);
    const double position = 450.0;
    file.WriteRecord(slice::Position, RecordDouble, 8, &position);
    DataSetInfo(file, "Temperature");
    const int field = file.WriteBlockStart(kOperatorBlock, OperatorColorFields);
    Int(file, color_fields::Enabled, 1);
    Text(file, color_fields::Variable, "Temperature");
    file.WriteBlockEnd(kOperatorBlock, OperatorColorFields, field);
    const int lines = file.WriteBlockStart(kOperatorBlock, OperatorContours);
    Int(file, contours::Enabled, 1);
    Text(file, contours::Variable, "Temperature");
    Float(file, contours::Top, 292.0f);
    Float(file, contours::Bottom, 278.0f);
    Float(file, contours::Interval, 2.0f);
    Int(file, contours::LineWidth, 1);
    file.WriteBlockEnd(kOperatorBlock, OperatorContours, lines);
    file.WriteBlockEnd(kDataObjectBlock, ObjectSlice, counter);

    // Turned 20 degrees about z, tilted back 55 degrees, moved away from the
    // eye, the heights stretched twenty times (the grid is 511 km wide and
    // 6.3 km high).
    float model[16];
    float tilt[16];
    float turn[16];
    scene_records::Rotation(0, -55.0, tilt);
    scene_records::Rotation(2, 20.0, turn);
    scene_records::Multiply(tilt, turn, model);
    model[14] = -2800.0f;
    const float view[6] = {0.0f, 0.0f, -2800.0f, 305.0f, 0.0f, 20.0f};
    counter = file.WriteBlockStart(kViewStateBlock, 0);
    file.WriteRecord(view_state::View, RecordFloat, sizeof view, view);
    file.WriteRecord(view_state::ModelMatrix, RecordFloat, sizeof model, model);
    Float(file, view_state::VerticalStretch, 20.0f);
    file.WriteBlockEnd(kViewStateBlock, 0, counter);
    return file.Close() == 1;
}

// The scratch folder with the data set and the scene, made once; removed
// when the program ends.
class Scratch {
public:
    Scratch() {
        folder_ = (std::filesystem::temp_directory_path() /
                   ("quor-memory-bench-" + std::to_string(QCoreApplication::applicationPid())))
                      .string();
        std::filesystem::create_directories(folder_);
        const std::string maker = std::string(QUOR_BINARY_DIR) + "/data/sample/tolix_frames_sample";
        if (bench::RunProgram({maker, folder_ + "/Frames", std::to_string(kNx), std::to_string(kNy),
                               std::to_string(kNz), std::to_string(kFrames)}) != 0)
            return;
        scene_ = folder_ + "/frames.cfg";
        ready_ = WriteScene(folder_ + "/Frames.TLX", scene_);
        // The front end's log, and the servers' logs and pictures, go there.
        ssDebugWriteTo((folder_ + "/quor3D.log").c_str());
        std::error_code error;
        std::filesystem::current_path(folder_, error);
    }
    ~Scratch() {
        ssDebugClose();
        std::error_code error;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), error);
        std::filesystem::remove_all(folder_, error);
    }
    bool Ready() const { return ready_; }
    const std::string& Folder() const { return folder_; }
    const std::string& Scene() const { return scene_; }

private:
    std::string folder_;
    std::string scene_;
    bool ready_ = false;
};

Scratch& Data() {
    static Scratch scratch;
    return scratch;
}

// What one linked run saw.
struct Run {
    bool started = false;
    bool drawn = false; // every picture came
    std::vector<std::string> popups;
    std::vector<double> frameSeconds;
    int exitCode = -1;
    long peakKilobytes = 0;
};

// Whether the process runs (and has not ended as a zombie).
bool Running(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Reads back-messages until one of the type has come (the server's ready
// message is handed to the link); pop-ups are kept. False after the time-out
// or when the server has ended.
bool WaitFor(int type, Run& run, std::chrono::seconds timeout) {
    const auto deadline = Clock::now() + timeout;
    MsgFrame_c frame;
    while (Clock::now() < deadline) {
        while (GetBackMsg(&frame) == 1) {
            if (frame.type == ServerReadyMsg::kType)
                DispatchBackMsg(frame);
            else if (frame.type == PopupMsg::kType)
                run.popups.push_back(PopupMsg::From(frame).text);
            if (frame.type == type)
                return true;
        }
        if (!Running(ServerProcessId()))
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// A server of its own with the limit (0: none) steps through every frame.
Run SteppedRun(int megabytes) {
    Run run;
    const std::string suffix = "_memory_bench_" +
                               std::to_string(QCoreApplication::applicationPid()) + "_" +
                               std::to_string(megabytes);
    setenv("QUOR_LINK_SUFFIX", suffix.c_str(), 1);
    InitChildConn();
    const int pid = ServerProcessId();
    if (pid <= 0)
        return run;
    run.started = WaitFor(ServerReadyMsg::kType, run, std::chrono::seconds(60)) && ServerReady();
    if (run.started) {
        // The front end's initial settings: the user's limit in bytes, or -1.
        const int limit = megabytes > 0 ? megabytes * (1 << 20) : -1;
        SndMsg(
            InitialSettingsCmd{.memoryMaximum = limit, .clipTop = 3.4e38f, .clipBottom = -3.4e38f});
        SndMsg(OpenWindowCmd{.kind = 1, .x = 177, .y = 162, .width = 923, .height = 807});
        SndMsg(LoadFileCmd{.kind = kFileConfiguration, .path = Data().Scene()});
        SndMsg(AcknowledgeRequestCmd{});
        run.drawn = WaitFor(AcknowledgeMsg::kType, run, std::chrono::seconds(600));
        const std::string picture = Data().Folder() + "/frame.gif";
        for (int f = 0; run.drawn && f < kFrames; ++f) {
            const auto start = Clock::now();
            SndMsg(FrameStepCmd{f == 0 ? kStepFirst : kStepForward});
            SndMsg(RedrawCmd{});
            SndMsg(DumpImageCmd{.kind = 0, .fileName = picture});
            run.drawn = WaitFor(PrintFinishedMsg::kType, run, std::chrono::seconds(600));
            run.frameSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
        if (run.drawn)
            SndMsg(QuitCmd{});
    }
    // The server's own end when it quit or failed; otherwise it is ended.
    int status = 0;
    rusage usage{};
    const auto waitEnd = Clock::now() + std::chrono::seconds(30);
    pid_t ended = 0;
    while ((ended = wait4(pid, &status, WNOHANG, &usage)) == 0 && Clock::now() < waitEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (ended == 0) {
        kill(pid, SIGKILL);
        ended = wait4(pid, &status, 0, &usage);
    }
    if (ended == pid) {
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        run.peakKilobytes = usage.ru_maxrss;
    }
    CloseCommLink();
    return run;
}

// One run per case: the limit in megabytes, 0 for none.
void BM_SteppedLargeFrames(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    if (!Data().Ready()) {
        state.SkipWithError("the data set or the scene could not be written");
        return;
    }
    const int megabytes = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const Run run = SteppedRun(megabytes);
        double total = 0.0;
        for (double seconds : run.frameSeconds)
            total += seconds;
        state.SetIterationTime(total > 0.0 ? total : 1e-9);
        state.counters["frames"] = static_cast<double>(run.frameSeconds.size());
        state.counters["ms_per_frame"] =
            run.frameSeconds.empty() ? 0.0 : 1000.0 * total / run.frameSeconds.size();
        state.counters["peak_rss_MB"] = run.peakKilobytes / 1024.0;
        state.counters["popups"] = static_cast<double>(run.popups.size());
        state.counters["exit_code"] = run.exitCode;
        std::string told;
        for (const std::string& text : run.popups)
            told += (told.empty() ? "" : " | ") + text;
        if (!run.started)
            state.SkipWithError("the server did not start");
        else if (!run.drawn || run.exitCode != 0)
            state.SkipWithError(("the run ended early, exit code " + std::to_string(run.exitCode) +
                                 (told.empty() ? "" : ": ") + told)
                                    .c_str());
        else if (!told.empty())
            state.SetLabel(told);
    }
}
BENCHMARK(BM_SteppedLargeFrames)
    ->Arg(0)
    ->Arg(512)
    ->Arg(768)
    ->Arg(1024)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!bench::EnterRunFolder(argc, argv))
        return 1;
    RootFolder = QUOR_BINARY_DIR;
    return bench::RunBenchmarks(argc, argv);
}
