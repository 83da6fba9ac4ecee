/*
 * Shows a calculation's progress in a small fixed window and passes the user's wish to stop back
 * to it. The view registers itself with the CalcStatusWindow_c in its constructor and withdraws in
 * its destructor, so that object must outlive the view.
 */
#include "status_window_view.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include "gui/application.h"
#include "link/derived_exit_codes.h"

StatusWindowView::StatusWindowView(CalcStatusWindow_c& window) : window_(window) {
    setWindowTitle("Derived Variable Calculator");
    setFixedSize(345, 110);
    move(300, 0);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(grey);
    setAutoFillBackground(true);

    auto* title = new QLabel("Calculation Status", this);
    title->setObjectName("TitleTextBox");
    title->setGeometry(15, 10, 200, 20);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    status_ = new QLabel(this);
    status_->setObjectName("StatusTextBox");
    status_->setGeometry(15, 30, 200, 23);
    progress_ = new QLabel(this);
    progress_->setObjectName("ProgressTextBox");
    progress_->setGeometry(15, 59, 200, 13);
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setObjectName("CancelButton");
    cancel_->setGeometry(235, 20, 85, 30);
    connect(cancel_, &QPushButton::clicked, this, [this] { window_.OnCancel(); });
    window_.SetDisplay(this);
}

StatusWindowView::~StatusWindowView() {
    window_.SetDisplay(nullptr);
}

void StatusWindowView::ShowStatus(const std::string& text, int steps) {
    const QString shown = QString::fromStdString(text);
    if (status_->text() != shown)
        status_->setText(shown);
    // Three steps give "***"; zero or a negative count gives an empty line.
    const QString stars(steps > 0 ? steps : 0, QChar('*'));
    if (progress_->text() != stars)
        progress_->setText(stars);
}

void StatusWindowView::ShowWindow(bool shown) {
    if (!shown) {
        hide();
        return;
    }
    show();
    raise();
    // Paints at once instead of waiting for the event loop, which a running calculation may hold
    // up.
    repaint();
}

void StatusWindowView::HandlePendingEvents() {
    gui::Application::ProcessPendingEvents();
}

void StatusWindowView::closeEvent(QCloseEvent* event) {
    // The close is refused in both cases: a calculation is asked to cancel, and otherwise the
    // event loop is told to exit.
    event->ignore();
    if (window_.Calculating()) {
        window_.OnCancel();
        return;
    }
    if (gui::Application* application = gui::Application::Instance())
        application->Exit(kExitFinished);
}
