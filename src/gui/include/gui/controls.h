#pragma once

// The control kinds that layouts hold and dialogs look up by name and kind.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeWidget>

#include <string>

namespace gui {

using TextBox = QLabel;            // a text the program sets
using EditLine = QLineEdit;        // one line the user edits
using TextEditor = QPlainTextEdit; // several lines the user edits
using PushButton = QPushButton;    // also the toggle buttons (checkable)
using BitmapButton = QToolButton;  // a button showing a picture
using CheckBox = QCheckBox;
using RadioButton = QRadioButton;
using ScrollBar = QScrollBar;
using ListBox = QListWidget;
using MultiListBox = QTreeWidget; // a list of rows with several columns
using ComboBox = QComboBox;
using GroupFrame = QGroupBox;

// Finds the child control named `name` of the given kind below the root; null when there is none
// or it is of another kind.
template <class Kind> Kind* FindControl(QWidget* root, const std::string& name) {
    if (!root)
        return nullptr;
    return root->findChild<Kind*>(QString::fromStdString(name));
}

// Text helpers that keep texts as UTF-8 std::strings at the layer's edge.
std::string TextOf(const QLineEdit* line);
std::string TextOf(const QLabel* label);
std::string TextOf(const QPlainTextEdit* editor);
void SetText(QLineEdit* line, const std::string& text);
void SetText(QLabel* label, const std::string& text);
void SetText(QPlainTextEdit* editor, const std::string& text);

} // namespace gui
