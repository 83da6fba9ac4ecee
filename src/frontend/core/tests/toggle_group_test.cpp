// The toggle group: one member on, dependent groups following their member,
// clicks, refreshes and replaced members.

#include "core/toggle_group.h"

#include "testing/gui_application.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWidget>

namespace {

// Exercises a toggle group on real Qt widgets. Each test builds a fresh Panel, drives the group
// through its own calls or through simulated clicks, then reads the widgets' checked and enabled
// flags. Members a and b each carry a dependent group holding one checkbox, while c has none, so
// the tests can tell a member's own state from that of its dependents. The subclass logs change
// notifications, which separates user clicks from calls made in code.
class CountingGroup : public ToggleGroup_c {
public:
    std::vector<QAbstractButton*> changed;

protected:
    void OnChanged(QAbstractButton* control) override { changed.push_back(control); }
};

// Members are destroyed in reverse order, so the groups go before the window, which then deletes
// its child controls. Keep the window first and the dependent groups ahead of the group that is
// given their addresses.
struct Panel {
    Panel() {
        a = new QRadioButton("a", &window);
        b = new QCheckBox("b", &window);
        c = new QPushButton("c", &window);
        aSub = new QCheckBox("a sub", &window);
        bSub = new QCheckBox("b sub", &window);
        aDependents.Add(aSub);
        bDependents.Add(bSub);
        group.Add(a, &aDependents);
        group.Add(b, &bDependents);
        group.Add(c);
    }
    QWidget window;
    QRadioButton* a;
    QCheckBox* b;
    QPushButton* c;
    QCheckBox* aSub;
    QCheckBox* bSub;
    ToggleGroup_c aDependents;
    ToggleGroup_c bDependents;
    CountingGroup group;
};

TEST(ToggleGroup, SetCurrentSwitchesOneOnAndTheDependentsFollow) {
    // Qt needs an application object before the first QWidget, so this precedes the Panel.
    testing_support::GuiApplication();
    Panel p;
    EXPECT_FALSE(p.aSub->isEnabled()) << "members start off, their dependents disabled";
    EXPECT_EQ(p.group.SetCurrent(p.a), 1);
    EXPECT_TRUE(p.a->isChecked());
    EXPECT_FALSE(p.b->isChecked());
    EXPECT_FALSE(p.c->isChecked());
    EXPECT_TRUE(p.aSub->isEnabled());
    EXPECT_FALSE(p.bSub->isEnabled());

    QCheckBox stranger("x");
    // The result is 1 although no member ends up on; the empty group below gives 0.
    EXPECT_EQ(p.group.SetCurrent(&stranger), 1);
    EXPECT_FALSE(p.a->isChecked()) << "a control that is not a member switches all off";
    EXPECT_FALSE(p.aSub->isEnabled());
    ToggleGroup_c empty;
    EXPECT_EQ(empty.SetCurrent(p.a), 0);
}

TEST(ToggleGroup, AClickChoosesTheMemberAndTellsTheSubclass) {
    testing_support::GuiApplication();
    Panel p;
    p.group.SetCurrent(p.a);
    QTest::mouseClick(p.c, Qt::LeftButton);
    // A QPushButton is not checkable by default and Panel leaves it so, so this also shows that
    // the group makes it checkable.
    EXPECT_TRUE(p.c->isChecked());
    EXPECT_FALSE(p.a->isChecked());
    QTest::mouseClick(p.c, Qt::LeftButton);
    EXPECT_TRUE(p.c->isChecked()) << "clicking the current member keeps it on";
    // SetCurrent left no entry, while the second click on c is reported although c was already on.
    EXPECT_EQ(p.group.changed, (std::vector<QAbstractButton*>{p.c, p.c}));
}

TEST(ToggleGroup, AddingAControlAgainReplacesItsEntry) {
    testing_support::GuiApplication();
    Panel p;
    EXPECT_EQ(p.group.Count(), 3);
    EXPECT_EQ(p.group.Add(p.b), 1);
    EXPECT_EQ(p.group.Count(), 3);
    EXPECT_EQ(p.group.IndexOf(p.b), 1);
    EXPECT_EQ(p.group.Add(nullptr), 0);
    EXPECT_EQ(p.group.IndexOf(nullptr), -1);
    // The replaced entry has no dependents any more.
    p.group.SetCurrent(p.b);
    EXPECT_FALSE(p.bSub->isEnabled());
    p.b->click();
    EXPECT_EQ(p.group.changed.size(), 1u) << "one click, one change, however often it was added";
}

TEST(ToggleGroup, RefreshRestoresTheStoredStates) {
    testing_support::GuiApplication();
    Panel p;
    p.group.SetCurrent(p.b);
    // These direct changes bypass the group, so its stored state still has b on.
    p.a->setChecked(true);
    p.b->setChecked(false);
    p.bSub->setEnabled(false);
    p.group.Refresh();
    EXPECT_FALSE(p.a->isChecked());
    EXPECT_TRUE(p.b->isChecked());
    EXPECT_TRUE(p.bSub->isEnabled());
    EXPECT_EQ(p.group.State(1), 1);
}

TEST(ToggleGroup, EnablingAMemberEnablesItsWholeDependentGroup) {
    testing_support::GuiApplication();
    Panel p;
    p.group.SetCurrent(p.b);
    EXPECT_FALSE(p.group.Disable(p.a));
    EXPECT_FALSE(p.a->isEnabled());
    EXPECT_TRUE(p.group.Enable(p.a));
    EXPECT_TRUE(p.aSub->isEnabled()) << "whatever the member's state";
    p.group.DisableAll();
    EXPECT_FALSE(p.c->isEnabled());
    EXPECT_FALSE(p.bSub->isEnabled());
    p.group.EnableAll();
    EXPECT_TRUE(p.bSub->isEnabled());
    p.group.Refresh();
    // EnableAll also enabled a's dependent; since b is the current member, Refresh disables it
    // again.
    EXPECT_FALSE(p.aSub->isEnabled()) << "a refresh brings the dependents back in line";
    EXPECT_TRUE(p.bSub->isEnabled());
}

} // namespace
