/*
 * Accepts the close event when no handler is set or the handler returns true.
 */
#include "gui/app_window.h"

#include <QCloseEvent>

namespace gui {

AppWindow::AppWindow(QWidget* parent) : QMainWindow(parent) {}

void AppWindow::closeEvent(QCloseEvent* event) {
    if (closeRequest_ && !closeRequest_()) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace gui
