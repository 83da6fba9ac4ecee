/*
 * Connects the OK and Cancel buttons of a loaded layout to handlers that derived dialogs can
 * override. A click on OK or a plain Enter leads to OnOk, which keeps the dialog open while Accept
 * returns false; Cancel and closing the window lead to OnCancel. Without a layout the constructor
 * stops early and both button pointers stay null.
 */
#include "dialog_bases.h"

#include <QKeyEvent>
#include <QListWidget>

#include <cstdio>

DOkDialog_c::DOkDialog_c(QWidget* parent, const std::string& archivePath,
                         const std::string& layoutName)
    : DBaseDialog_c(parent, archivePath, layoutName,
                    DBaseDialog_c::MissingLayoutReport::StandardErrorAndDebugLog) {
    if (Loaded() == 0)
        return;
    okButton_ = BindButton("OkButton", &DOkDialog_c::OnOk);
    cancelButton_ = BindButton("CancelButton", &DOkDialog_c::OnCancel);
}

gui::PushButton* DOkDialog_c::BindButton(const char* name, void (DOkDialog_c::*handler)()) {
    gui::PushButton* button = Find<gui::PushButton>(name);
    if (button == nullptr) {
        std::fprintf(stderr, "Error Reading the resource file '%s'. Unable to find '%s' for '%s'\n",
                     ArchivePath().c_str(), name, LayoutName().c_str());
        std::fflush(stderr);
        return nullptr;
    }
    // A call through a member pointer is still virtual, so an override of OnOk or OnCancel runs.
    connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    return button;
}

void DOkDialog_c::OnCancel() {
    hide();
}

void DOkDialog_c::OnOk() {
    if (Accept())
        hide();
}

void DOkDialog_c::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Keypad Enter carries KeypadModifier, which must not count; Shift+Enter still goes to the
    // base class.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (!enter || modifiers != Qt::NoModifier) {
        DBaseDialog_c::keyPressEvent(event);
        return;
    }
    // A disabled button ignores click(), but the key is consumed all the same.
    if (okButton_ != nullptr)
        okButton_->click();
    event->accept();
}

void DOkDialog_c::OnWindowClose() {
    OnCancel();
}

std::string DOkDialog_c::SelectedText(const gui::ListBox* list) {
    // A list's current item can be unselected, so both are checked.
    const QListWidgetItem* item = list != nullptr ? list->currentItem() : nullptr;
    if (item == nullptr || !item->isSelected())
        return "";
    return item->text().toStdString();
}
