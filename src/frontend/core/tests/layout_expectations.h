#pragma once

// What the program looks up in its layout archives: per unit, the layouts it
// loads and the controls it finds in them by name and kind. A check loads every
// archive of every screen class against these lists, since a missing control
// only shows at run time as a line in the debug log. The lists are the tests'
// (quorfrontend_layout_lists): the programs carry none of them.

#include <string>
#include <vector>

class QWidget;

enum class ControlKind {
    TextBox,
    EditLine,
    TextEditor,
    PushButton,
    BitmapButton,
    CheckBox,
    RadioButton,
    ScrollBar,
    ListBox,
    MultiListBox,
    ComboBox,
    GroupFrame,
    OwnControl, // a control made by class name: ownClass names it
    AnyControl, // a placeholder whose place the program reads
};

enum class ArchiveGroup { Main, Popups };

struct ExpectedControl {
    std::string name;
    ControlKind kind;
    std::string ownClass; // OwnControl only
};

struct ExpectedLayout {
    std::string layout;
    ArchiveGroup group;
    std::vector<ExpectedControl> controls;
};

// Whether the widget is a control of that kind.
bool IsControlOfKind(const QWidget* widget, const ExpectedControl& expected);

// The core's own list (the about box and the start-up notice); each unit declares its own in its
// tests folder (<unit>_layouts.h).
std::vector<ExpectedLayout> CoreLayouts();
