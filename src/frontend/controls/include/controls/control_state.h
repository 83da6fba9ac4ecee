#pragma once

// Small steps on controls that a layout may lack: each does nothing for a
// missing (null) control.

#include <QAbstractButton>
#include <QWidget>

#include <string>

namespace controls {

inline void SetChecked(QAbstractButton* button, bool checked) {
    if (button)
        button->setChecked(checked);
}

inline bool Checked(const QAbstractButton* button) {
    return button && button->isChecked();
}

inline void SetEnabled(QWidget* control, bool enabled) {
    if (control)
        control->setEnabled(enabled);
}

// The first `length` characters of a typed text: what a dialog reads of a line.
inline std::string Cut(const std::string& text, size_t length) {
    return text.size() > length ? text.substr(0, length) : text;
}

} // namespace controls
