/*
 * Keeps the program's main window and turns a request to close it into an orderly end: ask the
 * user, send the quit command, hide the other windows, then end the program. The window is held by
 * a guarded pointer, so GetMainWindow gives null once the window is destroyed.
 */
#include "core/main_window.h"

#include "core/exit_codes.h"
#include "core/front_end_start.h"
#include "core/program_globals.h"
#include "core/server_link.h"

#include "gui/message_box.h"

#include <QMenuBar>
#include <QPointer>

#include <chrono>
#include <thread>

namespace {
constexpr int kQuitPauseMs = 250;

QPointer<QWidget> mainWindow;
} // namespace

QWidget* GetMainWindow() {
    return mainWindow;
}

void SetMainWindow(QWidget* window) {
    mainWindow = window;
}

MainAppView_c::MainAppView_c(const int frame[4]) {
    setObjectName("quor3D");
    setCentralWidget(new QWidget(this));
    move(frame[0], frame[1]);
    resize(frame[2], frame[3]);
    SetCloseRequestHandler([this] { return CloseRequest(); });
}

bool MainAppView_c::CloseRequest() {
    // After a Yes, a repeated request is granted without a second question or a second quit
    // command.
    if (quitting_)
        return true;
    if (gui::ShowMessageBox(this, gui::BoxKind::Question, "Quitting " + ProgramName,
                            "Are you ready to quit " + ProgramName + "?") != gui::BoxAnswer::Yes)
        return false;
    SndMsg(QuitCmd{});
    quitting_ = true;
    // Blocks this thread, event loop included, after the command was handed over.
    std::this_thread::sleep_for(std::chrono::milliseconds(kQuitPauseMs));
    // The windows over the main window go; they are destroyed with it when start-up returns.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isWindow())
            child->hide();
    EndProgram(kExitNormal);
    return true;
}
