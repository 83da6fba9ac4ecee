/*
 * Wraps the QApplication and keeps the instance pointer and wait depth at file level, where the
 * static calls reach them without an object. The pump, wait and mouse calls first check that a Qt
 * application exists.
 */
#include "gui/application.h"

#include "gui/window_placement.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace gui {

namespace {
Application* theApplication = nullptr;
// Matches the number of override cursors that BeginWait has pushed and EndWait has not yet popped.
int waitDepth = 0;
} // namespace

Application::Application(int& argc, char** argv)
    : app_(std::make_unique<QApplication>(argc, argv)) {
    theApplication = this;
    InstallWindowPlacement();
}

Application::~Application() {
    // Runs while app_ still lives: without a Qt application EndWait returns before lowering the
    // depth, and this loop would not end.
    while (waitDepth > 0)
        EndWait();
    theApplication = nullptr;
}

Application* Application::Instance() {
    return theApplication;
}

QSize Application::ScreenSize() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize(0, 0);
}

int Application::Run() {
    return QApplication::exec();
}

void Application::Exit(int code) {
    QApplication::exit(code);
}

void Application::ProcessPendingEvents() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Application::BeginWait() {
    if (!QGuiApplication::instance())
        return;
    ++waitDepth;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void Application::EndWait() {
    // A surplus end is ignored, so the depth never goes negative.
    if (waitDepth == 0 || !QGuiApplication::instance())
        return;
    --waitDepth;
    QGuiApplication::restoreOverrideCursor();
}

bool Application::Waiting() {
    return waitDepth > 0;
}

bool Application::MouseButtonDown() {
    return QGuiApplication::instance() && QGuiApplication::mouseButtons() != Qt::NoButton;
}

int32_t Application::WindowSystemHandle(QWidget* window) {
    // Only under xcb is the window id an X id.
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return 0;
    // X window ids fit in 29 bits.
    return static_cast<int32_t>(window->window()->winId());
}

} // namespace gui
