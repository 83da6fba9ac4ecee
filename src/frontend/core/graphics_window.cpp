/*
 * Asks for the graphics window once per run, placed by the layout for the screen's size and with
 * the main window as its parent. GraphicsWindowOpened is raised once the command has been handed
 * over, without waiting for an answer.
 */
#include "core/graphics_window.h"

#include "core/front_end_signals.h"
#include "core/main_window.h"
#include "core/server_link.h"

#include "gui/application.h"
#include "link/command_messages.h"
#include "link/screen_classes.h"

#include <array>

namespace {

bool graphicsWindowOpened = false;

} // namespace

void OpenGraphicsWindow() {
    if (graphicsWindowOpened)
        return;
    // Set before sending, so a call made by a receiver of the signal returns at once.
    graphicsWindowOpened = true;
    const QSize screen =
        gui::Application::Instance() ? gui::Application::Instance()->ScreenSize() : QSize();
    const std::array<int, 4>& place =
        ScreenLayoutOf(screen.width(), screen.height()).graphicsWindow;
    SndMsg(OpenWindowCmd{.kind = kGraphicsWindowId,
                         .x = place[0],
                         .y = place[1],
                         .width = place[2],
                         .height = place[3],
                         .parent = gui::Application::WindowSystemHandle(GetMainWindow())});
    GraphicsWindowOpened()();
}
