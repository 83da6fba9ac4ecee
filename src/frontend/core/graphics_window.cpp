#include "core/graphics_window.h"

#include "core/front_end_signals.h"
#include "core/main_window.h"
#include "core/server_link.h"

#include "gui/application.h"

namespace {

bool graphicsWindowOpened = false;

} // namespace

void OpenGraphicsWindow() {
    if (graphicsWindowOpened)
        return;
    graphicsWindowOpened = true;
    const QSize screen =
        gui::Application::Instance() ? gui::Application::Instance()->ScreenSize() : QSize();
    const int w = screen.width();
    const int h = screen.height();
    int place[4] = {140, 158, 396, 336};
    if (w >= 1200 && h >= 1000)
        place[0] = 177, place[1] = 162, place[2] = 923, place[3] = 807;
    else if (w >= 1000 && h >= 700)
        place[0] = 180, place[1] = 162, place[2] = 680, place[3] = 574;
    else if (w >= 700 && h >= 600)
        place[0] = 140, place[1] = 159, place[2] = 550, place[3] = 436;
    SndMsg(OpenWindowCmd{.kind = 1,
                         .x = place[0],
                         .y = place[1],
                         .width = place[2],
                         .height = place[3],
                         .parent = gui::Application::WindowSystemHandle(GetMainWindow())});
    GraphicsWindowOpened()();
}
