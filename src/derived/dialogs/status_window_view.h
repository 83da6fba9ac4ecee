#pragma once

// The calculator's main window on the screen: a small "Calculation Status"
// window with a status line, a progress line of asterisks and a Cancel
// button.  It shows what the calculation's status window
// (CalcStatusWindow_c) tells it, and is the parent of the calculator's
// message boxes.

#include <QWidget>

#include "calculation.h"

class QLabel;
class QPushButton;

class StatusWindowView : public QWidget, public StatusDisplay {
    Q_OBJECT
public:
    // Builds the window, hidden, for the status window; attaches itself to
    // it and detaches when destroyed.
    explicit StatusWindowView(CalcStatusWindow_c& window);
    ~StatusWindowView() override;

    void ShowStatus(const std::string& text, int steps) override;
    void ShowWindow(bool shown) override;
    void HandlePendingEvents() override;

    QLabel* StatusLine() const { return status_; }
    QLabel* ProgressLine() const { return progress_; }
    QPushButton* CancelButton() const { return cancel_; }

private:
    // Closing the window cancels a calculation in progress; otherwise it ends
    // the program, as the selection dialog's Cancel does.
    void closeEvent(QCloseEvent* event) override;

    CalcStatusWindow_c& window_;
    QLabel* status_ = nullptr;
    QLabel* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
