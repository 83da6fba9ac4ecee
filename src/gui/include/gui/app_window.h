#pragma once

// The program's main window: a frame with a title and a menu bar whose close
// box asks the program first.

#include <QMainWindow>

#include <functional>

namespace gui {

class AppWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit AppWindow(QWidget* parent = nullptr);

    // Called when the user closes the window; the window closes only when it returns true.
    void SetCloseRequestHandler(std::function<bool()> handler) {
        closeRequest_ = std::move(handler);
    }

private:
    void closeEvent(QCloseEvent* event) override;

    std::function<bool()> closeRequest_;
};

} // namespace gui
