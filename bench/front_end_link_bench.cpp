// The front end's end of the link against the real graphics server of the
// build: the round trip of a command and its answer (command 21, back-message
// 32) and how many commands per second the front end queues while the server
// draws (the rotations of a dial drag over the sample's scene).
//
// Run from the build's bench folder under an X display for the drawing case:
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench/front_end_link_bench

#include "core/front_end_windows.h"
#include "core/program_globals.h"
#include "core/server_link.h"
#include "program/front_end_units.h"

#include "program_runs.h"
#include "ssclib/calendar_time.h"
#include "ssclib/debug_log.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The server is woken by the link event only while a control panel exists.
class PanelStandIn : public ControlPanelWindow {
public:
    QWidget* Window() override { return nullptr; }
    void SetView(float, float, float, float, float, float) override {}
    void ShowStatus(const std::string&) override {}
    void SetFrameTime(double) override {}
    void ApplyTimeZone(int, const char*) override {}
    void ShowDateTime() override {}
    void AnimateForward() override {}
    void AnimateBackward() override {}
    void StopAnimation() override {}
    const ssCTime& FrameTime() const override { return time_; }

private:
    ssCTime time_;
};

// Reads back-messages until one of the type has come; false after the time-out.
bool WaitForBackMessage(int type, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    MsgFrame_c frame;
    while (Clock::now() < deadline) {
        while (GetBackMsg(&frame) == 1) {
            DispatchBackMsg(frame);
            if (frame.type == type)
                return true;
        }
        std::this_thread::yield();
    }
    return false;
}

// One server for the whole program, linked and ready.
class LinkedServer {
public:
    LinkedServer() {
        const std::string scratch =
            (std::filesystem::temp_directory_path() /
             ("quor-link-bench-" + std::to_string(QCoreApplication::applicationPid())))
                .string();
        std::filesystem::create_directories(scratch);
        std::filesystem::current_path(scratch);
        folder_ = scratch;
        setenv("QUOR_LINK_SUFFIX",
               ("_link_bench_" + std::to_string(QCoreApplication::applicationPid())).c_str(), 1);
        ssDebugWriteTo("quor3D.log");
        RootFolder = QUOR_BINARY_DIR;
        InstallFrontEndUnits();
        SetControlPanel(&panel_);
        InitChildConn();
        ready_ = ServerProcessId() > 0 && WaitForServerReady();
    }
    ~LinkedServer() {
        if (ready_) {
            SndMsg(QuitCmd{});
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        CloseCommLink();
        SetControlPanel(nullptr);
        ssDebugClose();
        std::error_code error;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), error);
        std::filesystem::remove_all(folder_, error);
    }
    bool Ready() const { return ready_; }
    const std::string& Folder() const { return folder_; }

    // The sample's scene in a graphics window, drawn once; false when it cannot be had.
    bool SceneShown() {
        if (sceneTried_)
            return sceneShown_;
        sceneTried_ = true;
        if (!std::getenv("DISPLAY"))
            return false;
        const std::string bin = std::string(QUOR_BINARY_DIR) + "/bin/";
        if (bench::RunProgram({bin + "quor-sample-data", folder_ + "/Sample"}) != 0 ||
            bench::RunProgram(
                {bin + "quor-sample-scene", folder_ + "/Sample.TLX", folder_ + "/scene.cfg"}) != 0)
            return false;
        SndMsg(OpenWindowCmd{.kind = 1, .x = 177, .y = 162, .width = 923, .height = 807});
        SndMsg(LoadFileCmd{.kind = kFileConfiguration, .path = folder_ + "/scene.cfg"});
        SndMsg(AcknowledgeRequestCmd{});
        sceneShown_ = WaitForBackMessage(32, std::chrono::seconds(120));
        return sceneShown_;
    }

private:
    bool WaitForServerReady() {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (!ServerReady() && Clock::now() < deadline) {
            DispatchBackMsgs();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return ServerReady();
    }

    PanelStandIn panel_;
    std::string folder_;
    bool ready_ = false;
    bool sceneTried_ = false;
    bool sceneShown_ = false;
};

LinkedServer& Server() {
    static LinkedServer server;
    return server;
}

double Percentile(std::vector<double> samples, double fraction) {
    if (samples.empty())
        return 0.0;
    std::sort(samples.begin(), samples.end());
    const size_t index = std::min(
        samples.size() - 1, static_cast<size_t>(fraction * static_cast<double>(samples.size())));
    return samples[index];
}

// Command 21 sent, back-message 32 read: p50 and p99 of the round trip.
void BM_AcknowledgeRoundTrip(benchmark::State& state) {
    if (!Server().Ready()) {
        state.SkipWithError("the server did not start");
        return;
    }
    std::vector<double> microseconds;
    for (auto _ : state) {
        const auto start = Clock::now();
        SndMsg(AcknowledgeRequestCmd{});
        if (!WaitForBackMessage(32, std::chrono::seconds(10))) {
            state.SkipWithError("no back-message 32");
            return;
        }
        const double elapsed =
            std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        microseconds.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e6);
    }
    state.counters["p50_us"] = Percentile(microseconds, 0.50);
    state.counters["p99_us"] = Percentile(microseconds, 0.99);
}
BENCHMARK(BM_AcknowledgeRoundTrip)
    ->UseManualTime()
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

// A dial drag: rotations sent one after another while the server redraws the scene at each
// (the mode flag asks for redraws at once); back-messages are read as the timer would.
void BM_QueueWhileTheServerDraws(benchmark::State& state) {
    if (!Server().Ready()) {
        state.SkipWithError("the server did not start");
        return;
    }
    if (!Server().SceneShown()) {
        state.SkipWithError("no display or no scene: run under xvfb-run");
        return;
    }
    SndMsg(ModeFlagCmd{1});
    double angle = 0.0;
    int64_t sent = 0;
    auto lastRead = Clock::now();
    for (auto _ : state) {
        angle += 0.5;
        SndMsg(RotateCmd{.angle = static_cast<float>(angle), .axis = 'y'});
        ++sent;
        if (Clock::now() - lastRead > std::chrono::milliseconds(200)) {
            DispatchBackMsgs();
            lastRead = Clock::now();
        }
    }
    SndMsg(ModeFlagCmd{0});
    SndMsg(AcknowledgeRequestCmd{});
    WaitForBackMessage(32, std::chrono::seconds(60));
    state.SetItemsProcessed(sent);
}
BENCHMARK(BM_QueueWhileTheServerDraws)->MinTime(3.0)->Unit(benchmark::kMicrosecond);

} // namespace
