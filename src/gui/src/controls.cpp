/*
 * Moves text between std::string, as UTF-8, and Qt line edits, labels and plain text editors; a
 * null widget reads as an empty string and ignores a write.
 */
#include "gui/controls.h"

namespace gui {

std::string TextOf(const QLineEdit* line) {
    return line ? line->text().toStdString() : std::string();
}

std::string TextOf(const QLabel* label) {
    return label ? label->text().toStdString() : std::string();
}

std::string TextOf(const QPlainTextEdit* editor) {
    return editor ? editor->toPlainText().toStdString() : std::string();
}

void SetText(QLineEdit* line, const std::string& text) {
    if (line)
        line->setText(QString::fromStdString(text));
}

void SetText(QLabel* label, const std::string& text) {
    if (label)
        label->setText(QString::fromStdString(text));
}

// Replaces the whole document, which also clears the editor's undo history.
void SetText(QPlainTextEdit* editor, const std::string& text) {
    if (editor)
        editor->setPlainText(QString::fromStdString(text));
}

} // namespace gui
