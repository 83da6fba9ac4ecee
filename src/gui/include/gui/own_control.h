#pragma once

// The base of the program's own controls: pointer presses, movements and
// releases in control pixels, painting, a preferred size, pointer capture and
// tracking.

#include <QSize>
#include <QWidget>

class QPainter;

namespace gui {

enum MouseButtons { LeftButton = 1, RightButton = 2, MiddleButton = 4 };

class OwnControl : public QWidget {
    Q_OBJECT
public:
    explicit OwnControl(QWidget* parent = nullptr);

    // Each returns whether the event was handled.
    virtual bool MouseDown(int x, int y, int buttons);
    virtual bool MouseMove(int x, int y, int buttons);
    virtual bool MouseUp(int x, int y, int buttons);
    virtual bool DoubleClick(int x, int y, int buttons) { return MouseDown(x, y, buttons); }
    virtual void Paint(QPainter& painter);
    virtual QSize PreferredSize() const { return QSize(20, 20); }

    QSize sizeHint() const override { return PreferredSize(); }

    // Pointer movements reach MouseMove with no button down while tracking is on.
    void SetTracking(bool on) { setMouseTracking(on); }
    // Sends every pointer event to this control until released.
    void CapturePointer();
    void ReleasePointer();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace gui
