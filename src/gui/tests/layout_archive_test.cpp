/*
 * Reads the sample archive at GUI_SAMPLE_ARCHIVE by three routes: directly as a LayoutArchive, as
 * controls built into a Dialog, and as a menu bar put on a QMainWindow. The fixture first brings
 * up the application and registers a control class of the tests' own, which a dialog can then
 * build by name. Expected names, sizes and ids are those held in the archive, so a change to it
 * has to be carried over here. Absent archives, layouts and menus are expected to give false, null
 * or an empty list.
 */
#include "gui/control_classes.h"
#include "gui/dialog.h"
#include "gui/layout_archive.h"
#include "gui/menu_bar.h"
#include "gui/own_control.h"
#include "testing/gui_application.h"

#include <QButtonGroup>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A distinct type with the inherited constructors, so that Find<SampleControl> has a class of its
// own to match.
class SampleControl : public gui::OwnControl {
public:
    using gui::OwnControl::OwnControl;
};

class GuiLayouts : public ::testing::Test {
protected:
    // Qt widgets need the application object to exist first, and the class must be registered
    // before LoadLayout meets a control that names it.
    void SetUp() override {
        testing_support::GuiApplication();
        gui::RegisterControlClass("SampleControl",
                                  [](QWidget* parent) { return new SampleControl(parent); });
    }
};

TEST_F(GuiLayouts, ArchiveListsItsLayoutsAndPictures) {
    gui::LayoutArchive archive(GUI_SAMPLE_ARCHIVE);
    ASSERT_TRUE(archive.IsOpen());
    EXPECT_TRUE(archive.HasLayout("SampleDialog"));
    EXPECT_FALSE(archive.HasLayout("NoSuchDialog"));
    EXPECT_TRUE(archive.HasMenu("sampleMENU"));
    EXPECT_EQ(archive.LayoutNames(), std::vector<std::string>{"SampleDialog"});
    QImage body;
    ASSERT_TRUE(archive.LoadBitmap("CoarseBodyShadow", body));
    EXPECT_EQ(body.size(), QSize(81, 81));
    EXPECT_FALSE(archive.LoadBitmap("Nothing", body));
    // A second archive object on the same path maps nothing anew.
    gui::LayoutArchive again(GUI_SAMPLE_ARCHIVE);
    EXPECT_TRUE(again.HasLayout("SampleDialog"));
}

// Opening a missing path must leave a usable object that answers false; a dialog whose load failed
// can still be asked for controls and gives null.
TEST_F(GuiLayouts, MissingArchiveIsNotOpen) {
    gui::LayoutArchive archive("no/such/archive.vrf");
    EXPECT_FALSE(archive.IsOpen());
    EXPECT_FALSE(archive.HasLayout("SampleDialog"));
    gui::Dialog dialog;
    EXPECT_FALSE(dialog.LoadLayout("no/such/archive.vrf", "SampleDialog"));
    EXPECT_FALSE(dialog.LayoutLoaded());
    EXPECT_EQ(dialog.Find<gui::PushButton>("ApplyButton"), nullptr);
}

TEST_F(GuiLayouts, DialogFindsControlsByNameAndKind) {
    gui::Dialog dialog;
    ASSERT_TRUE(dialog.LoadLayout(GUI_SAMPLE_ARCHIVE, "SampleDialog"));
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Sample Dialog");
    EXPECT_EQ(dialog.size(), QSize(400, 300));

    struct Case {
        const char* name;
        bool (*found)(gui::Dialog&, const char*);
    };
    // The argument is a typed null pointer used for its type alone and not dereferenced. For
    // (gui::CheckBox*)nullptr, Kind becomes gui::CheckBox and the result calls
    // Find<gui::CheckBox>. The inner lambda captures nothing, so the unary plus turns it into the
    // plain function pointer that Case::found holds.
    auto is = [](auto kind) {
        using Kind = std::remove_pointer_t<decltype(kind)>;
        return +[](gui::Dialog& d, const char* n) { return d.Find<Kind>(n) != nullptr; };
    };
    const Case cases[] = {
        {"Caption", is((gui::TextBox*)nullptr)},
        {"NameLine", is((gui::EditLine*)nullptr)},
        {"Notes", is((gui::TextEditor*)nullptr)},
        {"ApplyButton", is((gui::PushButton*)nullptr)},
        {"HoldButton", is((gui::PushButton*)nullptr)},
        {"DialButton", is((gui::BitmapButton*)nullptr)},
        {"ShowBox", is((gui::CheckBox*)nullptr)},
        {"RedRadio", is((gui::RadioButton*)nullptr)},
        {"Slider", is((gui::ScrollBar*)nullptr)},
        {"Names", is((gui::ListBox*)nullptr)},
        {"Table", is((gui::MultiListBox*)nullptr)},
        {"Kinds", is((gui::ComboBox*)nullptr)},
        {"Frame", is((gui::GroupFrame*)nullptr)},
        {"Own", is((SampleControl*)nullptr)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.found(dialog, c.name)) << c.name;

    EXPECT_EQ(dialog.Find<SampleControl>("Own")->property("controlClass").toString(),
              QString("SampleControl"));

    // A control of another kind is not found under that kind.
    EXPECT_EQ(dialog.Find<gui::EditLine>("ApplyButton"), nullptr);
    EXPECT_EQ(dialog.Find<gui::CheckBox>("RedRadio"), nullptr);

    EXPECT_EQ(gui::TextOf(dialog.Find<gui::EditLine>("NameLine")), "start");
    // A label may hold '=' without being read as an option.
    EXPECT_EQ(gui::TextOf(dialog.Find<gui::TextBox>("Formula")), "Size = 1.00 ");
    EXPECT_TRUE(dialog.Find<gui::PushButton>("HoldButton")->isCheckable());
    EXPECT_EQ(dialog.Find<gui::ScrollBar>("Slider")->maximum(), 1000);
    EXPECT_EQ(dialog.Find<gui::ComboBox>("Kinds")->count(), 3);
    EXPECT_EQ(dialog.Find<gui::MultiListBox>("Table")->columnCount(), 2);
    auto* dialButton = dialog.Find<gui::BitmapButton>("DialButton");
    EXPECT_EQ(dialButton->property("picture").toString(), "CoarseThumbShadow");
    // The button shows the named picture at its own size.
    EXPECT_FALSE(dialButton->icon().isNull());
    EXPECT_EQ(dialButton->iconSize(), QSize(17, 17));
}

// QDialog by itself clicks a default or auto-default button when Return reaches it, so pressing
// Enter in a field could apply or close the dialog. The edit line must still report the key, with
// the button left alone.
TEST_F(GuiLayouts, EnterInAnEditLineClicksNoButton) {
    gui::Dialog dialog;
    ASSERT_TRUE(dialog.LoadLayout(GUI_SAMPLE_ARCHIVE, "SampleDialog"));
    dialog.show();
    auto* line = dialog.Find<gui::EditLine>("NameLine");
    auto* apply = dialog.Find<gui::PushButton>("ApplyButton");
    int clicks = 0;
    int entered = 0;
    QObject::connect(apply, &QPushButton::clicked, [&clicks] { ++clicks; });
    QObject::connect(line, &QLineEdit::returnPressed, [&entered] { ++entered; });
    line->setFocus();
    // The key event is delivered before keyClick returns, so both counters can be read without
    // running the event loop.
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(apply->isDefault());
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(GuiLayouts, GroupedRadioButtonsExcludeEachOtherAndLoneOnesDoNot) {
    gui::Dialog dialog;
    ASSERT_TRUE(dialog.LoadLayout(GUI_SAMPLE_ARCHIVE, "SampleDialog"));
    auto* red = dialog.Find<gui::RadioButton>("RedRadio");
    auto* blue = dialog.Find<gui::RadioButton>("BlueRadio");
    auto* lone = dialog.Find<gui::RadioButton>("LoneRadio");
    ASSERT_TRUE(red && blue && lone);
    ASSERT_NE(red->group(), nullptr);
    red->click();
    blue->click();
    EXPECT_FALSE(red->isChecked());
    EXPECT_TRUE(blue->isChecked());
    // The first click turns the button on and the second turns it off. In an exclusive group the
    // second click would leave it on.
    lone->click();
    lone->click();
    EXPECT_FALSE(lone->isChecked()); // a lone radio button is not kept on by any group
}

TEST_F(GuiLayouts, DialogHandlesAreDistinctAndCloseHides) {
    gui::Dialog first;
    gui::Dialog second;
    EXPECT_NE(first.Handle(), 0);
    EXPECT_NE(first.Handle(), second.Handle());
    first.ShowAndRaise();
    EXPECT_TRUE(first.isVisible());
    // The dialog lives on the stack, so closing it must hide it without deleting it.
    first.close();
    EXPECT_FALSE(first.isVisible());
}

TEST_F(GuiLayouts, MenuItemsAreReachedByIdAndKeepTheirMarks) {
    gui::LayoutArchive archive(GUI_SAMPLE_ARCHIVE);
    QMainWindow window;
    gui::MenuBar menu(archive, "sampleMENU", &window);
    ASSERT_TRUE(menu.Loaded());
    // The order counts as well as the ids: 10 comes last, so the list is not sorted by number.
    EXPECT_EQ(menu.ItemIds(), (std::vector<int>{1, 2, 6, 20, 23, 10}));
    EXPECT_EQ(window.menuBar(), menu.Bar());
    int opened = 0;
    menu.Bind(2, [&] { ++opened; });
    menu.Trigger(2);
    EXPECT_EQ(opened, 1);

    // A click on a checkable item leaves the mark to the handler.
    menu.SetChecked(23, true);
    bool seenChecked = false;
    menu.Bind(23, [&] { seenChecked = menu.IsChecked(23); });
    // The item's own QAction is looked up so that the trigger takes the path of a user's click,
    // not MenuBar::Trigger. Headers without a submenu are skipped, and an action without a menuId
    // property reads as 0, which cannot match 23.
    QAction* bounds = nullptr;
    for (QAction* header : menu.Bar()->actions())
        if (header->menu())
            for (QAction* item : header->menu()->actions())
                if (item->property("menuId").toInt() == 23)
                    bounds = item;
    ASSERT_NE(bounds, nullptr);
    // Qt flips a checkable action before it tells the handler, which would turn the true set above
    // into false. The mark must read true both inside the handler and afterwards, since neither
    // calls SetChecked.
    bounds->trigger();
    EXPECT_TRUE(seenChecked);
    EXPECT_TRUE(menu.IsChecked(23));

    menu.SetEnabled(10, false);
    EXPECT_FALSE(menu.IsEnabled(10));
    EXPECT_FALSE(menu.HasItem(99));
}

TEST_F(GuiLayouts, MissingMenuLeavesNoBar) {
    gui::LayoutArchive archive(GUI_SAMPLE_ARCHIVE);
    QMainWindow window;
    gui::MenuBar menu(archive, "noMENU", &window);
    EXPECT_FALSE(menu.Loaded());
    EXPECT_TRUE(menu.ItemIds().empty());
    menu.Trigger(2); // nothing bound, nothing happens
}

} // namespace
