#pragma once

// The program's application object: the event loop, the screen, the wait
// state and the pending-event pump.

#include <QSize>

#include <cstdint>
#include <memory>

class QApplication;
class QWidget;

namespace gui {

class Application {
public:
    // Makes the Qt application; one per process. argc must outlive it.
    Application(int& argc, char** argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The application, or null before one is made.
    static Application* Instance();

    // Size of the primary screen in pixels.
    QSize ScreenSize() const;

    // Runs the event loop until Exit or the last window closes; returns the code given to Exit
    // (0 when the loop ended by itself).
    int Run();
    void Exit(int code);

    // Handles the events that are waiting, then returns (long computations call it so that
    // their windows stay alive and a Cancel button is seen).
    static void ProcessPendingEvents();

    // The wait state: a wait cursor over every window. Nested begins need as many ends.
    static void BeginWait();
    static void EndWait();
    static bool Waiting();

    // Whether a mouse button is held down now.
    static bool MouseButtonDown();

    // The window system's id of a shown top-level window (an X window), which another program
    // may use as the owner of a window of its own; 0 when there is none (off-screen runs).
    static int32_t WindowSystemHandle(QWidget* window);

private:
    std::unique_ptr<QApplication> app_;
};

} // namespace gui
