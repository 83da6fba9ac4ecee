// The front end's messages window under a chatty server: the cost of one more line once the
// window already holds many, and of a burst of lines arriving in one tick of the communications
// timer. Each line goes in through msgprintf and is counted as shown once the event loop has run
// (the window appends its lines there).
//
// The window is shown on Qt's off-screen platform unless QT_QPA_PLATFORM names another:
//   bench/messages_window_bench
//   xvfb-run -a bench/messages_window_bench   (with QT_QPA_PLATFORM=xcb)

#include "core/messages.h"

#include "run_folder.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>
#include <QWidget>

#include <cstdlib>
#include <memory>

namespace {

// The messages window's parent, gone before the application object.
std::unique_ptr<QWidget> windowParent;

// Makes the messages window, empties it and writes `lines` lines into it, all shown.
QWidget* WindowHolding(int lines) {
    if (!MessagesWindow()) {
        windowParent = std::make_unique<QWidget>();
        MessagesWindowCreate(windowParent.get(), "quor3D Messages");
        MessagesWindow()->show();
    }
    QApplication::processEvents();
    if (auto* list = MessagesWindow()->findChild<QListWidget*>("MessagesList"))
        list->clear();
    for (int i = 0; i < lines; ++i)
        msgprintf(0, 0, "quorWIN: filling line %d of the messages window\n", i);
    QApplication::processEvents();
    return MessagesWindow();
}

// One line more after `range(0)` lines, shown before the next.
void BM_OneLineAfterMany(benchmark::State& state) {
    WindowHolding(static_cast<int>(state.range(0)));
    int line = 0;
    for (auto _ : state) {
        msgprintf(0, 0, "quorWIN: Loading 'Sample.TLX' frame %d of the run\n", line++);
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OneLineAfterMany)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

// A burst of 50 lines in one tick, after `range(0)` lines.
void BM_BurstOfLinesInOneTick(benchmark::State& state) {
    WindowHolding(static_cast<int>(state.range(0)));
    int line = 0;
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i)
            msgprintf(0, 0, "quorWIN: contour level %d has no segments\n", line++);
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_BurstOfLinesInOneTick)
    ->Arg(1000)
    ->Arg(20000)
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!bench::EnterRunFolder(argc, argv))
        return 1;
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    windowParent.reset();
    return 0;
}
