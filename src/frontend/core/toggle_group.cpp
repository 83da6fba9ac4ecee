/*
 * Keeps a set of checkable buttons of which at most one is on, and lets a button's state enable or
 * disable a dependent group. A click goes through Clicked to SetCurrent, which sets the states,
 * and then to OnChanged. Enabling and disabling run down through the dependents of dependents, so
 * the groups must not form a cycle.
 */
#include "core/toggle_group.h"

#include <QAbstractButton>

int ToggleGroup_c::Add(QAbstractButton* control, ToggleGroup_c* dependents) {
    if (!control)
        return 0;
    // The group alone decides which member is on.
    control->setCheckable(true);
    control->setAutoExclusive(false);
    Entry entry{control, 0, dependents};
    SetState(entry, 0);
    // A button added again gets a fresh entry, off and with the new dependents, but no second
    // connection: otherwise one click would be handled twice.
    const int index = IndexOf(control);
    if (index >= 0) {
        entries_[static_cast<size_t>(index)] = entry;
    } else {
        entries_.push_back(entry);
        connect(control, &QAbstractButton::clicked, this, [this, control] { Clicked(control); });
    }
    return 1;
}

int ToggleGroup_c::SetCurrent(QAbstractButton* control) {
    // Tells whether the group has a live button, not whether control is among them: a null or
    // foreign control turns the whole group off and still gives 1.
    int found = 0;
    for (Entry& entry : entries_) {
        if (!entry.control)
            continue;
        found = 1;
        SetState(entry, entry.control == control ? 1 : 0);
    }
    return found;
}

void ToggleGroup_c::Refresh() {
    for (Entry& entry : entries_)
        SetState(entry, entry.state);
}

int ToggleGroup_c::IndexOf(const QAbstractButton* control) const {
    if (!control)
        return -1;
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].control == control)
            return static_cast<int>(i);
    return -1;
}

bool ToggleGroup_c::Enable(QAbstractButton* control) {
    if (!control)
        return false;
    control->setEnabled(true);
    const int index = IndexOf(control);
    if (index >= 0 && entries_[static_cast<size_t>(index)].dependents)
        entries_[static_cast<size_t>(index)].dependents->EnableAll();
    return control->isEnabled();
}

bool ToggleGroup_c::Disable(QAbstractButton* control) {
    if (!control)
        return false;
    control->setEnabled(false);
    const int index = IndexOf(control);
    if (index >= 0 && entries_[static_cast<size_t>(index)].dependents)
        entries_[static_cast<size_t>(index)].dependents->DisableAll();
    return control->isEnabled();
}

void ToggleGroup_c::EnableAll() {
    for (size_t i = 0; i < entries_.size(); ++i)
        Enable(entries_[i].control);
}

void ToggleGroup_c::DisableAll() {
    for (size_t i = 0; i < entries_.size(); ++i)
        Disable(entries_[i].control);
}

int ToggleGroup_c::State(int index) const {
    if (index < 0 || index >= Count())
        return 0;
    return entries_[static_cast<size_t>(index)].state;
}

void ToggleGroup_c::SetState(Entry& entry, int state) {
    entry.state = state;
    if (entry.control)
        entry.control->setChecked(state != 0);
    if (entry.dependents) {
        if (state)
            entry.dependents->EnableAll();
        else
            entry.dependents->DisableAll();
    }
}

void ToggleGroup_c::Clicked(QAbstractButton* control) {
    // Qt has already toggled the button when clicked arrives. Setting the states again keeps a
    // button that was on switched on when it is clicked once more.
    SetCurrent(control);
    OnChanged(control);
}
