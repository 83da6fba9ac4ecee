/*
 * Returns a fixed table of two dialog layouts, each with its archive group and its controls' names
 * and kinds. The names under DataTreeDialog are the strings its constructor looks up, so a control
 * renamed in one place has to be renamed in the other.
 */
#include "core/layout_expectations.h"

// The layouts the data unit loads and the controls it finds in them.
std::vector<ExpectedLayout> DataLayouts() {
    using K = ControlKind;
    return {
        {"DataTreeDialog",
         ArchiveGroup::Main,
         {{"FileListBox", K::ListBox, ""},
          {"ClassListBox", K::ListBox, ""},
          {"DataSetListBox", K::ListBox, ""},
          {"ScalarsListBox", K::ListBox, ""},
          {"VectorsListBox", K::ListBox, ""},
          {"LoadPushButton", K::PushButton, ""},
          {"UnloadPushButton", K::PushButton, ""}}},
        {"InspectDialog",
         ArchiveGroup::Main,
         {{"ScrollBar", K::ScrollBar, ""},
          {"CloseButton", K::PushButton, ""},
          {"DummyNameTextBox", K::TextBox, ""},
          {"DummyDescriptionTextBox", K::TextBox, ""},
          {"DummyValueTextBox", K::TextBox, ""},
          {"DummyUnitsTextBox", K::TextBox, ""},
          {"BottomShade", K::AnyControl, ""}}},
    };
}
