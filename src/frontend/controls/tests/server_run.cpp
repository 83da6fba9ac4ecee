/*
 * Runs the real graphics server for a test and takes pictures of its window. The constructor sets
 * the program's globals and opens the link, and the destructor asks the server to quit and closes
 * it. In between, nothing arrives by itself: Pump moves messages both ways, keeps each one in
 * received and dispatches it, and the waiting methods are built on it. The picture functions work
 * on the screen through command-line tools, apart from the link.
 */
#include "server_run.h"

#include "server_answers.h"
#include "colour/colour_controls.h"
#include "command_log.h"
#include "core/front_end_windows.h"
#include "core/graphics_window.h"
#include "core/layout_archives.h"
#include "core/program_globals.h"
#include "core/server_link.h"
#include "gui/application.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace controls_test {

ServerRun::ServerRun() {
    std::filesystem::current_path(scratch_.path());
    // The process id keeps the link names of tests running at the same time apart. It has to be
    // set before InitChildConn.
    setenv("QUOR_LINK_SUFFIX",
           quor_test::RunNamePart("_controls_" + std::to_string(::getpid())).c_str(), 1);
    RootFolder = QUOR_BINARY_DIR;
    ProgramName = "quor3D";
    DebugFlags = 0;
    SetResourceFiles(MainArchive(), PopupsArchive());
    InitChildConn();
}

ServerRun::~ServerRun() {
    // Only queued here; the flush at the start of Pump sends it. The wait's result is not used, so
    // the clean-up goes on after 20 seconds even if the server has not ended.
    SndMsg(QuitCmd{});
    // The communications timer's look at the server sees it end.
    Pump(
        [] {
            CommTimerTick();
            return ServerLost();
        },
        20000);
    CloseCommLink();
    // The colour blocks the server announced for the scene end with the run.
    DeleteAllColorControls();
    unsetenv("QUOR_LINK_SUFFIX");
    // Leaves the scratch folder before scratch_ itself is destroyed.
    std::filesystem::current_path(QUOR_BINARY_DIR);
}

// The condition is tested after each pass and once more when time is up, so even a limit of 0
// tests it once. A pass may add to received, which can move its frames: pointers from Find do not
// outlast a call.
bool ServerRun::Pump(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        FlushMsgQueue();
        MsgFrame_c frame;
        while (GetBackMsg(&frame) == 1) {
            received.push_back(frame);
            DispatchBackMsg(frame);
        }
        gui::Application::ProcessPendingEvents();
        if (done())
            return true;
        ::usleep(20000);
    }
    return done();
}

bool ServerRun::Settled(int milliseconds) {
    // An index taken before sending, so that an earlier acknowledgement cannot satisfy the wait.
    const size_t from = received.size();
    SndMsg(AcknowledgeRequestCmd{});
    return Pump([&] { return front_end_test::AcknowledgedSince(received, from); }, milliseconds);
}

bool ServerRun::Drawn(int milliseconds) {
    const size_t from = received.size();
    SndMsg(RedrawCmd{});
    // Sent after the redraw, so that its answer follows the drawing request.
    SndMsg(AcknowledgeRequestCmd{});
    return Pump([&] { return front_end_test::DrawnSince(received, from); }, milliseconds);
}

const MsgFrame_c* ServerRun::Find(const std::function<bool(const MsgFrame_c&)>& test) const {
    for (const MsgFrame_c& frame : received)
        if (test(frame))
            return &frame;
    return nullptr;
}

QImage GraphicsWindowPicture(const std::string& path) {
    const std::string window =
        quor_test::runCommand("xdotool search --name '^Graphics Window$' | head -n 1").output;
    // The search prints a window id when it finds one, so output without a digit means no window,
    // and the result is a null picture.
    if (window.find_first_of("0123456789") == std::string::npos) {
        ADD_FAILURE() << "no graphics window on the screen";
        return {};
    }
    const quor_test::CommandResult grabbed =
        quor_test::runCommand("import -window " + window.substr(0, window.find('\n')) + " '" +
                              path + "' && echo grabbed");
    EXPECT_NE(grabbed.output.find("grabbed"), std::string::npos);
    return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
}

// Grabs until two pictures in a row are equal. After 30 seconds it returns the latest, steady or
// not, and a failed grab ends the loop with a null picture.
QImage SteadyGraphicsWindowPicture(const std::string& path) {
    QImage last = GraphicsWindowPicture(path);
    QElapsedTimer clock;
    clock.start();
    while (!last.isNull() && clock.elapsed() < 30000) {
        QImage now = GraphicsWindowPicture(path);
        if (now == last)
            return now;
        last = now;
    }
    return last;
}

int DifferingPixels(const QImage& a, const QImage& b) {
    // Pictures of different sizes count as wholly different: a first one of 640 by 480 gives
    // 307200.
    if (a.size() != b.size())
        return a.width() * a.height();
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++differing;
    return differing;
}

// TOLIX_SAMPLE must name the program that writes the sample. True means only that the load was
// requested; the caller waits for the FileLoadedMsg.
bool ShowSample(ServerRun& run) {
    if (!run.Pump([] { return ServerReady(); }, 60000))
        return false;
    OpenGraphicsWindow();
    const std::string sample = run.File("Sample");
    const std::string made = quor_test::runCommand("'" + std::string(std::getenv("TOLIX_SAMPLE")) +
                                                   "' '" + sample + "' > /dev/null && echo made")
                                 .output;
    if (made != "made\n")
        return false;
    SndMsg(LoadFileCmd{.kind = kFileTolix, .path = sample + ".TLX", .fileId = 1});
    return true;
}

} // namespace controls_test
