/*
 * Shows one annotation's text, pixel position and size for editing and sends the user's changes to
 * the server. Server messages enter through AnnotationMsg, which builds the dialog at the first
 * reported annotation and hands later ones to the same dialog. The record theAnnotation is shared
 * by all of this: messages fill it, the controls are read back into it, and Send takes the id and
 * text from it. AnnotationInit has to run before the first message, since the dialog is built from
 * what it stores.
 */
#include "controls/annotation_dialog.h"

#include "controls/log_source.h"
#include "controls/typed_numbers.h"
#include "core/front_end_windows.h"
#include "core/messages.h"
#include "core/server_link.h"
#include "link/back_messages.h"

#include <QPointer>

#include <cstdio>

namespace {

QPointer<AnnotationDialog> theDialog;
// Lives outside the dialog, so a move can still be recorded while no dialog exists.
AnnotationState theAnnotation;
QWidget* dialogParent = nullptr;
std::string dialogArchive;

std::string Scale(int32_t size) {
    char text[32];
    std::snprintf(text, sizeof text, "Scale: %d", size);
    return text;
}

} // namespace

AnnotationState& EditedAnnotation() {
    return theAnnotation;
}

AnnotationDialog::AnnotationDialog(QWidget* parent, const std::string& archivePath)
    : ApplyDialog_c(parent, archivePath, "AnnotationDialog") {
    if (!Loaded())
        return;
    const LogSource source("CONTROLS/annotate", __LINE__);
    text_ = Control<gui::EditLine>("AnnotateEditLine");
    xLine_ = Control<gui::EditLine>("XLocEditLine");
    yLine_ = Control<gui::EditLine>("YLocEditLine");
    sizeText_ = Control<gui::TextBox>("SizeTextBox");
    sizeBar_ = Control<gui::ScrollBar>("SizeScrollBar");
    if (sizeBar_)
        connect(sizeBar_, &QScrollBar::valueChanged, this, [this](int size) { OnSize(size); });
    if (auto* remove = Control<gui::PushButton>("DeleteButton"))
        connect(remove, &QPushButton::clicked, this, [this] { OnDelete(); });
    if (auto* removeAll = Control<gui::PushButton>("DeleteAllButton"))
        connect(removeAll, &QPushButton::clicked, this, [this] { OnDeleteAll(); });
}

void AnnotationDialog::ShowPlace() {
    gui::SetText(xLine_, std::to_string(theAnnotation.x));
    gui::SetText(yLine_, std::to_string(theAnnotation.y));
    gui::SetText(text_, theAnnotation.text);
}

void AnnotationDialog::Show(int32_t id, int32_t x, int32_t y, int32_t size,
                            const std::string& text) {
    theAnnotation = {id, text, x, y, size};
    gui::SetText(sizeText_, Scale(size));
    if (sizeBar_) {
        // Without the blocker setValue would call OnSize, and a size outside the bar's range would
        // come back clamped and replace the one just stored. The label is set by hand above for
        // the same reason.
        const QSignalBlocker quiet(sizeBar_);
        sizeBar_->setValue(size);
    }
    ShowPlace();
    ShowAndRaise();
    SetUp(1);
    if (text_)
        text_->setFocus();
}

void AnnotationDialog::Update(int32_t x, int32_t y, int32_t size, const std::string& text) {
    // The size is kept without moving the bar: the user may be choosing one.
    theAnnotation.size = size;
    theAnnotation.x = x;
    theAnnotation.y = y;
    theAnnotation.text = text;
    ShowPlace();
}

// Only the record and the label change here; the size reaches the server with the next command.
void AnnotationDialog::OnSize(int size) {
    theAnnotation.size = size;
    gui::SetText(sizeText_, Scale(size));
}

// Parses both numbers into local copies before storing either. If X reads 10 and Y reads abc, a
// popup appears, false is returned and the record keeps its old X as well. A line absent from the
// layout keeps its stored value.
bool AnnotationDialog::ReadTyped() {
    const std::pair<gui::EditLine*, const char*> places[] = {{xLine_, "X"}, {yLine_, "Y"}};
    int32_t values[2] = {theAnnotation.x, theAnnotation.y};
    for (size_t i = 0; i < 2; ++i) {
        if (!places[i].first)
            continue;
        const auto value = ReadTypedWholeNumber(gui::TextOf(places[i].first));
        if (!value) {
            puprintf(0, 0, kPopupError, "The %s location must be a whole number of pixels",
                     places[i].second);
            return false;
        }
        values[i] = *value;
    }
    theAnnotation.x = values[0];
    theAnnotation.y = values[1];
    if (text_)
        theAnnotation.text = gui::TextOf(text_);
    return true;
}

void AnnotationDialog::Send(short subType, int32_t x, int32_t y, int32_t size) {
    SndMsg(AnnotationCmd{.subKind = subType,
                         .id = theAnnotation.id,
                         .x = x,
                         .y = y,
                         .size = size,
                         .text = theAnnotation.text});
}

// Keeps the dialog open and asks for a confirmed set, while OK sends the plain set and closes.
// When a number is refused, both send nothing and leave the dialog as it is.
int AnnotationDialog::Apply() {
    if (!ReadTyped())
        return 0;
    Send(kAnnotationSetAndConfirm, theAnnotation.x, theAnnotation.y, theAnnotation.size);
    return 1;
}

void AnnotationDialog::OK() {
    if (!ReadTyped())
        return;
    Send(kAnnotationSet, theAnnotation.x, theAnnotation.y, theAnnotation.size);
    Close();
}

// Does not go through ReadTyped, so a mistyped position cannot hold up a delete. The position sent
// is the last one stored, while the text is the one typed.
void AnnotationDialog::OnDelete() {
    Close();
    if (text_)
        theAnnotation.text = gui::TextOf(text_);
    Send(kAnnotationDelete, theAnnotation.x, theAnnotation.y, theAnnotation.size);
}

void AnnotationDialog::OnDeleteAll() {
    Close();
    if (text_)
        theAnnotation.text = gui::TextOf(text_);
    // Position and size are sent as zeros, but Send still adds the current id and text.
    Send(kAnnotationDeleteAll, 0, 0, 0);
}

// ---- Entry points -------------------------------------------------------------------------------

AnnotationDialog* TheAnnotationDialog() {
    return theDialog.data();
}

// Only keeps the arguments; the dialog itself is made when the first annotation is reported.
void AnnotationInit(QWidget* parent, const std::string& popupsArchive) {
    dialogParent = parent;
    dialogArchive = popupsArchive;
}

void AnnotationMsg(const AnnotationItemMsg& message) {
    if (message.subKind == kAnnotationReported) {
        if (!theDialog)
            theDialog = new AnnotationDialog(dialogParent, dialogArchive);
        theDialog->Show(message.id, message.x, message.y, message.size, message.text);
    } else if (message.subKind == kAnnotationMoved && message.id == theAnnotation.id) {
        // Reached only for a move of the annotation held in the record; with id 3 held, a move of
        // id 4 changes nothing. Without a dialog the record alone is brought up to date.
        if (theDialog)
            theDialog->Update(message.x, message.y, message.size, message.text);
        else
            theAnnotation = {message.id, message.text, message.x, message.y, message.size};
    }
}
