// Every layout the program loads and every control it looks up exist in the
// archives of all three screen classes, with the kind the code asks for; the
// main menu carries every item id the program binds. A missing name would only
// show at run time as a line in the debug log.

#include "colour_layouts.h"
#include "controls_layouts.h"
#include "data_layouts.h"
#include "layout_expectations.h"
#include "objects_layouts.h"

#include "core/main_menu.h"

#include "gui/control_classes.h"
#include "gui/controls.h"
#include "gui/layout_archive.h"
#include "gui/own_control.h"
#include "testing/gui_application.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <algorithm>

#include <memory>

namespace {

// Loads the built layout archives of each screen class and compares them with the lists of layouts
// and controls that the units declare. Units gathers those lists, and RegisterPlaceholders has to
// run before the first layout is loaded so that own controls can be created. Two further tests
// compare the main menu's ids with the ones bound in code and check the kind test that the layout
// check relies on.
struct ScreenClass {
    const char* name;
    const char* mainArchive;
    const char* popupsArchive;
};

// The smallest class keeps its pop-ups in the main archive, so the same file is opened for both
// groups.
const ScreenClass kScreenClasses[] = {
    {"1280", "NT1280.vrf", "popups1280.vrf"},
    {"1024", "NT1024.vrf", "popups1024.vrf"},
    {"800", "NT800.vrf", "NT800.vrf"},
};

// The archives are taken from the build folder, so they have to be built before this test runs.
std::string LibPath(const char* archive) {
    return std::string(QUOR_BINARY_DIR) + "/lib/" + archive;
}

// The unit's name is carried along only so that a failure can say whose layout is affected.
std::vector<std::pair<const char*, std::vector<ExpectedLayout>>> Units() {
    return {{"core", CoreLayouts()},
            {"controls", ControlsLayouts()},
            {"objects", ObjectsLayouts()},
            {"colour", ColourLayouts()},
            {"data", DataLayouts()}};
}

// Own control classes a unit names but has not registered are made as plain own controls, so
// that the layout still loads and the control's class can be checked.
void RegisterPlaceholders() {
    // A class that already has a maker keeps it. The check is repeated for every control, so a
    // class named by several layouts is registered only once.
    for (const auto& [unit, layouts] : Units())
        for (const ExpectedLayout& layout : layouts)
            for (const ExpectedControl& control : layout.controls)
                if (control.kind == ControlKind::OwnControl &&
                    !gui::IsControlClassRegistered(control.ownClass))
                    gui::RegisterControlClass(control.ownClass, [](QWidget* parent) {
                        return new gui::OwnControl(parent);
                    });
}

TEST(LayoutCheck, EveryUnitsLayoutsAndControlsAreInEveryScreenClass) {
    testing_support::GuiApplication();
    RegisterPlaceholders();
    int checked = 0;
    for (const ScreenClass& screen : kScreenClasses) {
        const gui::LayoutArchive main(LibPath(screen.mainArchive));
        const gui::LayoutArchive popups(LibPath(screen.popupsArchive));
        // A closed archive ends the test here, as each lookup after it would fail for the same
        // reason.
        ASSERT_TRUE(main.IsOpen()) << screen.mainArchive;
        ASSERT_TRUE(popups.IsOpen()) << screen.popupsArchive;
        for (const auto& [unit, layouts] : Units()) {
            for (const ExpectedLayout& expected : layouts) {
                // The expectation says which archive holds the layout, so a layout stored in the
                // wrong one counts as missing.
                const gui::LayoutArchive& archive =
                    expected.group == ArchiveGroup::Main ? main : popups;
                const std::string where =
                    std::string(unit) + ": " + expected.layout + " in " + archive.Path();
                QWidget parent;
                QWidget* form = archive.LoadLayout(expected.layout, &parent);
                // This one is fatal because the controls are searched for inside the form.
                ASSERT_NE(form, nullptr) << where << " is missing";
                for (const ExpectedControl& control : expected.controls) {
                    // The search goes through all levels of the form and asks only for a QWidget,
                    // so a control of the wrong kind is still found and can be reported as such.
                    // Missing controls do not stop the loop, and one run lists them all.
                    const QWidget* found =
                        form->findChild<QWidget*>(QString::fromStdString(control.name));
                    EXPECT_NE(found, nullptr) << where << ": no control " << control.name;
                    // This also runs for a control that was not found: the kind test answers false
                    // for null, so such a control is reported twice.
                    EXPECT_TRUE(IsControlOfKind(found, control))
                        << where << ": " << control.name << " is of another kind";
                }
                ++checked;
            }
        }
    }
    // Without this the test would pass when the units' lists are empty and nothing was compared.
    EXPECT_GT(checked, 0);
}

TEST(LayoutCheck, TheMainMenuCarriesEveryItemTheProgramBinds) {
    testing_support::GuiApplication();
    // The menus' own ids stand in the list beside those of their items, since both are collected
    // below.
    std::vector<int> ids = {kMenuFile,
                            kItemLoadDataFile,
                            kItemLoadConfiguration,
                            kItemLoadTransforms,
                            kItemSaveTransforms,
                            kItemQuit,
                            kItemAbout,
                            kItemPrinterSetup,
                            kItemPrint,
                            kItemImport,
                            kItemSaveConfiguration,
                            kItemExport,
                            kMenuOptions,
                            kItemAnimationSpeed,
                            kItemSignificantDigits,
                            kItemBounds,
                            kItemModelSync,
                            kItemScaling,
                            kItemSwapColors,
                            kItemVerticalStretch,
                            kItemLineWidth,
                            kItemSettings,
                            kMenuUtilities,
                            kItemReservedColors,
                            kItemDerivedVariables,
                            kMenuWindow,
                            kItemControlPanel,
                            kItemDataTree,
                            kItemToolPalette,
                            kItemOperators,
                            kItemMessages,
                            kItemMacroList};
    // Sorting both lists makes the order in the menu irrelevant, while an id that is missing,
    // additional or present twice still shows as a difference.
    std::sort(ids.begin(), ids.end());
    for (const ScreenClass& screen : kScreenClasses) {
        const gui::LayoutArchive main(LibPath(screen.mainArchive));
        ASSERT_TRUE(main.HasMenu("quorMENU")) << screen.mainArchive;
        QWidget window;
        // The bar is declared after its parent window and so is deleted first. Qt then takes it
        // off the parent's list of children, and the window does not delete it again.
        std::unique_ptr<QMenuBar> bar(main.LoadMenu("quorMENU", &window));
        ASSERT_NE(bar, nullptr);
        std::vector<int> found;
        for (QAction* header : bar->actions()) {
            if (QMenu* menu = header->menu()) {
                found.push_back(menu->property("menuId").toInt());
                // Separators are skipped because they are not items to bind. The loop goes one
                // level deep, so the entries of a submenu would not be collected.
                for (QAction* item : menu->actions())
                    if (!item->isSeparator())
                        found.push_back(item->property("menuId").toInt());
            }
        }
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, ids) << screen.mainArchive;
    }
}

TEST(LayoutCheck, KindsAreToldApart) {
    testing_support::GuiApplication();
    QWidget parent;
    gui::PushButton button(&parent);
    gui::CheckBox box(&parent);
    gui::OwnControl own(&parent);
    // An own control is told from others by the class name in this property, so the same widget
    // matches "VDial" and not "Other".
    own.setProperty("controlClass", "VDial");
    EXPECT_TRUE(IsControlOfKind(&button, {"b", ControlKind::PushButton, ""}));
    EXPECT_FALSE(IsControlOfKind(&button, {"b", ControlKind::CheckBox, ""}));
    EXPECT_TRUE(IsControlOfKind(&box, {"c", ControlKind::CheckBox, ""}));
    EXPECT_TRUE(IsControlOfKind(&own, {"d", ControlKind::OwnControl, "VDial"}));
    EXPECT_FALSE(IsControlOfKind(&own, {"d", ControlKind::OwnControl, "Other"}));
    // AnyControl accepts a widget of whatever kind, but there has to be one: null is refused even
    // here.
    EXPECT_TRUE(IsControlOfKind(&box, {"c", ControlKind::AnyControl, ""}));
    EXPECT_FALSE(IsControlOfKind(nullptr, {"c", ControlKind::AnyControl, ""}));
}

} // namespace
