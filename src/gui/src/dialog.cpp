#include "gui/dialog.h"

#include "gui/layout_archive.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace gui {

namespace {
int32_t nextHandle = 1;
}

Dialog::Dialog(QWidget* parent) : QDialog(parent), handle_(nextHandle++) {
    setModal(false);
    // A window of its own, not a window manager's transient of the parent: minimising it
    // minimises it alone, where a transient takes its parent and every sibling along.
    // Its size is the layout's: no maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // Dialogs are made once and kept: closing one only hides it.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

Dialog::~Dialog() = default;

bool Dialog::LoadLayout(const std::string& archivePath, const std::string& layoutName) {
    LayoutArchive archive(archivePath);
    if (!archive.IsOpen())
        return false;
    QWidget* form = archive.LoadLayout(layoutName, this);
    if (!form)
        return false;
    delete form_;
    form_ = form;
    // No button is a default button: Enter in an edit line belongs to the line, and never
    // clicks a button the user did not press.
    for (QPushButton* button : form_->findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // The layout keeps its own size: the dialog is as large as the form.
    form_->move(0, 0);
    const QSize size = form_->size();
    setFixedSize(size);
    if (!form_->windowTitle().isEmpty())
        setWindowTitle(form_->windowTitle());
    return true;
}

void Dialog::SetTitle(const std::string& title) {
    setWindowTitle(QString::fromStdString(title));
}

void Dialog::ShowAndRaise() {
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void Dialog::OnWindowClose() {
    hide();
}

void Dialog::reject() {
    OnWindowClose();
}

void Dialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    OnWindowClose();
}

} // namespace gui
