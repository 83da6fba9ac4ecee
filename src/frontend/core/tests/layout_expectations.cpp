/*
 * Builds the core's list of expected layouts and decides whether a widget found in a layout is of
 * the listed kind. The two halves meet in ExpectedControl: CoreLayouts fills in its name and kind,
 * and IsControlOfKind compares such an entry with a widget. Neither function keeps state or loads
 * an archive.
 */
#include "layout_expectations.h"

#include "core/about_dialogs.h"

#include "gui/controls.h"

#include <QWidget>

bool IsControlOfKind(const QWidget* widget, const ExpectedControl& expected) {
    // A null widget fails for every kind, AnyControl included, so a placeholder must still exist.
    if (!widget)
        return false;
    switch (expected.kind) {
    case ControlKind::TextBox:
        // The cast also accepts classes derived from the named one, here and in the cases below.
        return qobject_cast<const gui::TextBox*>(widget) != nullptr;
    case ControlKind::EditLine:
        return qobject_cast<const gui::EditLine*>(widget) != nullptr;
    case ControlKind::TextEditor:
        return qobject_cast<const gui::TextEditor*>(widget) != nullptr;
    case ControlKind::PushButton:
        return qobject_cast<const gui::PushButton*>(widget) != nullptr;
    case ControlKind::BitmapButton:
        return qobject_cast<const gui::BitmapButton*>(widget) != nullptr;
    case ControlKind::CheckBox:
        return qobject_cast<const gui::CheckBox*>(widget) != nullptr;
    case ControlKind::RadioButton:
        return qobject_cast<const gui::RadioButton*>(widget) != nullptr;
    case ControlKind::ScrollBar:
        return qobject_cast<const gui::ScrollBar*>(widget) != nullptr;
    case ControlKind::ListBox:
        return qobject_cast<const gui::ListBox*>(widget) != nullptr;
    case ControlKind::MultiListBox:
        return qobject_cast<const gui::MultiListBox*>(widget) != nullptr;
    case ControlKind::ComboBox:
        return qobject_cast<const gui::ComboBox*>(widget) != nullptr;
    case ControlKind::GroupFrame:
        return qobject_cast<const gui::GroupFrame*>(widget) != nullptr;
    // A widget without the property yields an empty string, which matches only an empty ownClass.
    case ControlKind::OwnControl:
        // Made by the factory registered for the class the layout names.
        return widget->property("controlClass").toString().toStdString() == expected.ownClass;
    case ControlKind::AnyControl:
        return true;
    }
    return false;
}

std::vector<ExpectedLayout> CoreLayouts() {
    std::vector<ExpectedLayout> layouts;
    // Variants 0 to 3 give two layouts each, so the list holds eight entries.
    for (int variant = 0; variant <= 3; ++variant) {
        layouts.push_back({AboutLayoutName(variant),
                           ArchiveGroup::Popups,
                           {{"About_Version_ID", ControlKind::TextBox, ""},
                            {"OkButton", ControlKind::PushButton, ""}}});
        layouts.push_back({StartupNoticeLayoutName(variant),
                           ArchiveGroup::Popups,
                           {{"About_Version_ID", ControlKind::TextBox, ""}}});
    }
    return layouts;
}
