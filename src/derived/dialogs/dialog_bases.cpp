#include "dialog_bases.h"

#include <QKeyEvent>
#include <QListWidget>

#include <cstdio>

#include "messages.h"
#include "ssclib/debug_log.h"

DBaseDialog_c::DBaseDialog_c(QWidget* parent, const std::string& archivePath,
                             const std::string& layoutName)
    : gui::Dialog(parent), archivePath_(archivePath), layoutName_(layoutName) {
    // An archive that cannot be read has no layout either.
    if (LoadLayout(archivePath, layoutName)) {
        loaded_ = 1;
        return;
    }
    const std::string text =
        FormatText("Error Reading the resourse file '%s'. Unable to getObject '%s'\n",
                   archivePath.c_str(), layoutName.c_str());
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    ssDebugSetSource(__FILE_NAME__, __LINE__);
    ssDebugPrintf("%.1000s", text.c_str());
}

DBaseDialog_c::~DBaseDialog_c() = default;

void DBaseDialog_c::ReportMissingControl(const std::string& name) const {
    ssDebugSetSource(__FILE_NAME__, __LINE__);
    ssDebugPrintf("Error Reading the resource file '%.500s'. Unable to find '%.200s'\n",
                  archivePath_.c_str(), name.c_str());
}

std::string DBaseDialog_c::LineText(const gui::EditLine* line) {
    return line != nullptr ? gui::TextOf(line) : std::string();
}

std::string DBaseDialog_c::SelectedText(const gui::ListBox* list) {
    const QListWidgetItem* item = list != nullptr ? list->currentItem() : nullptr;
    if (item == nullptr || !item->isSelected())
        return "";
    return item->text().toStdString();
}

DOkDialog_c::DOkDialog_c(QWidget* parent, const std::string& archivePath,
                         const std::string& layoutName)
    : DBaseDialog_c(parent, archivePath, layoutName) {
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
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (!enter || modifiers != Qt::NoModifier) {
        DBaseDialog_c::keyPressEvent(event);
        return;
    }
    if (okButton_ != nullptr)
        okButton_->click();
    event->accept();
}

void DOkDialog_c::OnWindowClose() {
    OnCancel();
}
