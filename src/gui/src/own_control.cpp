/*
 * Turns Qt's mouse and paint events into plain virtual calls with widget coordinates and button
 * bits. A mouse handler's return value decides whether the event is accepted; Qt offers a refused
 * one to the parent widget.
 */
#include "gui/own_control.h"

#include <QMouseEvent>
#include <QPainter>

namespace gui {

namespace {
int ButtonsOf(Qt::MouseButtons buttons) {
    int result = 0;
    if (buttons & Qt::LeftButton)
        result |= LeftButton;
    if (buttons & Qt::RightButton)
        result |= RightButton;
    if (buttons & Qt::MiddleButton)
        result |= MiddleButton;
    return result;
}

QPoint Where(const QMouseEvent* event) {
    return event->position().toPoint();
}
} // namespace

OwnControl::OwnControl(QWidget* parent) : QWidget(parent) {}

// The defaults refuse the event, so a control overrides only the handlers it needs.
bool OwnControl::MouseDown(int, int, int) {
    return false;
}
bool OwnControl::MouseMove(int, int, int) {
    return false;
}
bool OwnControl::MouseUp(int, int, int) {
    return false;
}
void OwnControl::Paint(QPainter&) {}

void OwnControl::CapturePointer() {
    grabMouse();
}

void OwnControl::ReleasePointer() {
    // Releases only a grab this control holds, leaving another widget's alone.
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
}

void OwnControl::mousePressEvent(QMouseEvent* event) {
    const QPoint p = Where(event);
    // A press reports all buttons held down, including the one just pressed.
    event->setAccepted(MouseDown(p.x(), p.y(), ButtonsOf(event->buttons() | event->button())));
}

void OwnControl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = Where(event);
    event->setAccepted(MouseMove(p.x(), p.y(), ButtonsOf(event->buttons())));
}

void OwnControl::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = Where(event);
    // A release reports only the button that went up, which is no longer among those held.
    event->setAccepted(MouseUp(p.x(), p.y(), ButtonsOf(event->button())));
}

void OwnControl::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint p = Where(event);
    // Qt sends this event in place of the second press, so that press does not reach
    // mousePressEvent.
    event->setAccepted(DoubleClick(p.x(), p.y(), ButtonsOf(event->buttons() | event->button())));
}

void OwnControl::paintEvent(QPaintEvent*) {
    // Lives only for this call, so Paint must not keep a reference to it.
    QPainter painter(this);
    Paint(painter);
}

} // namespace gui
