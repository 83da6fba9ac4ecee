#pragma once

// What the program looks up in its layout archives: per unit, the layouts it
// loads and the controls it finds in them by name and kind. A check loads every
// archive of every screen class against these lists, since a missing control
// only shows at run time as a line in the debug log.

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

// Each unit's list (core/, controls/, objects/, colour/, data/).
std::vector<ExpectedLayout> CoreLayouts();
std::vector<ExpectedLayout> ControlsLayouts();
std::vector<ExpectedLayout> ObjectsLayouts();
std::vector<ExpectedLayout> ColourLayouts();
std::vector<ExpectedLayout> DataLayouts();
