#pragma once

// A set of toggle controls (check boxes, radio buttons, toggle buttons) that
// behave as one choice: a click turns the clicked one on and every other off.
// Each member may carry a dependent group of controls that is enabled only
// while the member is on.

#include <QObject>
#include <QPointer>

#include <vector>

class QAbstractButton;

class ToggleGroup_c : public QObject {
    Q_OBJECT
public:
    ToggleGroup_c() = default;
    // Frees the table only: neither the controls nor the dependent groups.
    ~ToggleGroup_c() override = default;

    // Adds the control switched off (or replaces the entry that holds it) and binds its click.
    // 0 for a null control, else 1.
    int Add(QAbstractButton* control, ToggleGroup_c* dependents = nullptr);
    // Switches the given control on and every other member off; the control need not be a
    // member. 1 when the group had a control, else 0.
    int SetCurrent(QAbstractButton* control);
    // Sets every control again to its stored state (after controls were re-shown or re-enabled).
    void Refresh();
    // The entry holding the control; -1 when none.
    int IndexOf(const QAbstractButton* control) const;
    // Enable or disable a control; a member's dependent group follows as a whole. What the
    // control reports: whether it is enabled afterwards.
    bool Enable(QAbstractButton* control);
    bool Disable(QAbstractButton* control);
    void EnableAll();
    void DisableAll();

    int Count() const { return static_cast<int>(entries_.size()); }
    // The stored state of an entry (0 off).
    int State(int index) const;

protected:
    // After a click changed the current member; for subclasses.
    virtual void OnChanged(QAbstractButton*) {}

private:
    struct Entry {
        QPointer<QAbstractButton> control;
        int state = 0;
        ToggleGroup_c* dependents = nullptr;
    };
    void SetState(Entry& entry, int state);
    void Clicked(QAbstractButton* control);

    std::vector<Entry> entries_;
};
