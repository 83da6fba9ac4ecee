#include "frontend_setup.h"
#include "private_scratch.h"

#include "colour/colour_controls.h"
#include "colour/reserved_colour_editor.h"
#include "controls/controls_unit.h"
#include "core/front_end_settings.h"
#include "core/front_end_windows.h"
#include "core/layout_archives.h"
#include "core/main_menu.h"
#include "core/main_window.h"
#include "core/messages.h"
#include "core/object_names.h"
#include "core/program_globals.h"
#include "core/startup_config.h"
#include "data/inspect_dialog.h"
#include "objects/object_window.h"
#include "program/front_end_units.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QListWidget>
#include <QWidget>

#include "gui/application.h"
#include "gui/modal.h"
#include "ssclib/debug_log.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace quor_fuzz {

namespace {

std::string scratch;

// Every modal box gets the answer Enter would give it; file and list
// selections are cancelled.
gui::ModalAnswer AnswerAtOnce(const gui::ModalRequest& request) {
    gui::ModalAnswer answer;
    if (request.kind == gui::ModalRequest::Kind::MessageBox)
        answer.answer =
            request.box == gui::BoxKind::Question ? request.defaultAnswer : gui::BoxAnswer::Ok;
    return answer;
}

// What the inputs made goes before the process ends, as a reset takes it
// between inputs; the leak check then sees only what was lost.
void ClearAtExit() {
    if (DataTreeWindow* tree = DataTree())
        tree->UnloadAll();
    DeleteAllColorControls();
}

void Make() {
    static int argc = 1;
    static char name[] = "quor3D";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    scratch = MakeScratchFolder("quor-fuzz-frontend-");
    // Without a runtime folder Qt makes one in the temporary folder and leaves it there: the
    // scratch folder (the user's alone) serves, and goes with it.
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr)
        setenv("XDG_RUNTIME_DIR", scratch.c_str(), 1);
    static gui::Application* application = new gui::Application(argc, argv);
    (void)application;

    ProgramName = "quor3D";
    DebugFlags = kDebugNoServer;
    RootFolder = QUOR_FUZZ_ROOT;
    InputFolder = scratch;
    OutputFolder = scratch;
    ssDebugWriteTo("/dev/null");
    gui::SetModalAnswerer(AnswerAtOnce);
    InstallFrontEndUnits();

    const std::string mainArchive = RootFolder + "/lib/NT1280.vrf";
    const std::string popupsArchive = RootFolder + "/lib/popups1280.vrf";
    const int frame[4] = {0, 0, 1024, 200};
    // The windows live as long as the process, as they do in the program.
    auto* mainWindow = new MainAppView_c(frame);
    SetPopupParent(mainWindow);
    SetResourceFiles(mainArchive, popupsArchive);
    SetMainWindow(mainWindow);
    // The windows are made as start-up makes them.
    StartupWindows& windows = FrontEndStartupWindows();
    if (!windows.LoadPictures(mainArchive)) {
        std::fprintf(stderr, "quor fuzz: no dial pictures in %s\n", mainArchive.c_str());
        std::abort();
    }
    auto* menu = new MainMenu_c(mainWindow, mainArchive);
    windows.MakeMenuWindows(mainWindow, mainArchive);
    SetMainMenu(menu);
    MessagesWindowCreate(mainWindow, "quor3D Messages");
    if (ControlPanelWindow* panel = windows.MakeControlPanel(mainWindow, mainArchive))
        if (!ControlPanel())
            SetControlPanel(panel);
    mainWindow->show();
    if (!windows.MakeDialogs(mainWindow, popupsArchive)) {
        std::fprintf(stderr, "quor fuzz: no colour editor in %s\n", popupsArchive.c_str());
        std::abort();
    }
    ResColorEditorInit(mainWindow, popupsArchive);
    std::atexit(ClearAtExit);
}

} // namespace

const std::string& FrontEnd() {
    static const bool made = (Make(), true);
    (void)made;
    return scratch;
}

void ResetFrontEnd() {
    FrontEnd();
    // The messages window is emptied, as a run starts with it: each line it
    // holds makes the next one dearer.
    if (QWidget* messages = MessagesWindow())
        if (auto* lines = messages->findChild<QListWidget*>())
            lines->clear();
    if (DataTreeWindow* tree = DataTree())
        tree->UnloadAll();
    // What the server's messages listed for data sets the tree does not know outlives the
    // unload: objects, bounds boxes and inspected rows go too.
    ObjectWindowForgetAllObjects();
    TheControlsUnit().bounds.Forget();
    if (InspectDialog* inspect = InspectWindow())
        inspect->Clear();
    DeleteAllColorControls();
    ResetObjectNames();
    FrontEndSettings = FrontEndSettings_t{};
    TimeZoneSetting = TimeZoneSetting_t{};
    StartupSettings = StartupSettings_t{};
    TakeConfigErrorsToShow();
    // What the event loop would do between two inputs: hand on what the window system queued
    // (the activation of a window the last input raised), repaint what that input changed and
    // delete the widgets it let go. Nothing else runs that loop here, and what waits for it
    // would pile up from input to input. Timers and sockets are left alone: an input does the
    // same whatever time it takes.
    QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers |
                                    QEventLoop::ExcludeSocketNotifiers);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::string SaveInScratch(const std::string& name, const void* data, size_t size) {
    const std::string path = (fs::path(FrontEnd()) / name).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

} // namespace quor_fuzz
