#pragma once

// The annotation dialog: edits the text, place and size of the annotation the
// user clicked with the annotate tool, deletes it, or deletes every
// annotation. Each action is command 4 with a sub-type.

#include "core/dialog_bases.h"
#include "link/back_messages.h"

#include <cstdint>
#include <string>

// The annotation being edited, kept with or without the dialog.
struct AnnotationState {
    int32_t id = 0;
    std::string text;
    int32_t x = 0;
    int32_t y = 0;
    int32_t size = 1;
};
AnnotationState& EditedAnnotation();

class AnnotationDialog : public ApplyDialog_c {
public:
    AnnotationDialog(QWidget* parent, const std::string& archivePath);

    // Back-message 1, sub-type 1: shows the annotation for editing.
    void Show(int32_t id, int32_t x, int32_t y, int32_t size, const std::string& text);
    // Back-message 1, sub-type 2: the server moved or changed the annotation being edited.
    void Update(int32_t x, int32_t y, int32_t size, const std::string& text);
    // Sub-type 2 with the typed place and text; 0 (nothing sent) when a place is not a number.
    int Apply() override;
    // Sub-type 1, then the dialog closes.
    void OK() override;
    void OnDelete();
    void OnDeleteAll();
    void OnSize(int size);

private:
    // Reads the typed place and text into the stored annotation; false with a pop-up when a place
    // is not a whole number.
    bool ReadTyped();
    void Send(short subType, int32_t x, int32_t y, int32_t size);
    void ShowPlace();

    gui::EditLine* text_ = nullptr;
    gui::EditLine* xLine_ = nullptr;
    gui::EditLine* yLine_ = nullptr;
    gui::TextBox* sizeText_ = nullptr;
    gui::ScrollBar* sizeBar_ = nullptr;
};

AnnotationDialog* TheAnnotationDialog();

void AnnotationInit(QWidget* parent, const std::string& popupsArchive);
// Back-message 1: sub-type 1 shows the annotation, 2 updates the one being edited.
void AnnotationMsg(const AnnotationItemMsg& message);
