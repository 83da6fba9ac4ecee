/*
 * Shows an object's operators in a fixed set of control rows and turns clicks on them into
 * commands. An OperatorEntry_c holds one operator's state: its set flag, variable, colour block
 * and option dialog. OperatorList_c owns the rows and binds a scrolled stretch of entries to them,
 * so a click goes from the row to whichever entry is bound there, which changes its state, sends
 * messages and redraws the row. Entries and panel point at each other, and whichever is destroyed
 * first clears the other's pointer. The list given to SetOperators is borrowed and has to live
 * until it is replaced or ClearRows is called.
 */
#include "objects/operator_panel.h"

#include "colour/colour_controls.h"
#include "core/messages.h"
#include "core/server_link.h"
#include "data/data_list.h"
#include "objects/object_entries.h"
#include "objects/object_window.h"
#include "objects/operator_selectors.h"
#include "objects/option_dialog.h"

#include "ssclib/debug_log.h"

#include <algorithm>

// The data set id is kept only if a scalar or vector list exists for it; otherwise -1 is stored.
OperatorEntry_c::OperatorEntry_c(const std::string& listName, int32_t dataKind, int32_t rowMask,
                                 int32_t kind, int32_t operatorId, int32_t dataSetId,
                                 ObjectEntry_c* owner)
    : listName_(listName), dataKind_(dataKind), rowMask_(rowMask), kind_(kind),
      operatorId_(operatorId), owner_(owner),
      dataSetId_(DT_FindScalarList(dataSetId) || DT_FindVectorList(dataSetId) ? dataSetId : -1) {}

OperatorEntry_c::~OperatorEntry_c() {
    // The panel may still have this entry bound to a row, and a later click there would reach a
    // destroyed object.
    if (OperatorList_c* panel = OperatorPanel())
        panel->Forget(this);
    delete dialog_.data();
    // The share selector may be offering this operator, so its rows are built again.
    if (ShareColorsSelector_c* selector = ShareColorsSelector())
        selector->Refresh();
}

// Null detaches the entry, after which its state can still change but UpdateRow touches no
// controls. The row belongs to the panel.
void OperatorEntry_c::BindRow(const OperatorRowControls* row) {
    row_ = row;
    if (row_)
        UpdateRow();
}

// Copies the entry's state to its controls. It does nothing unless a row is bound and a current
// scalar list exists.
void OperatorEntry_c::UpdateRow() {
    DataList_c* scalars = DT_CurScalarList();
    if (!row_ || !scalars)
        return;
    const int32_t bits = scalars->GetValue(scalars->GetSelected());
    if (row_->set) {
        if (row_->set->isChecked() != (setFlag_ != 0))
            row_->set->setChecked(setFlag_ != 0);
        // Set is available when the selected scalar's value shares a bit with the mask. With a
        // mask of 4, a value of 6 enables it (6 & 4 is 4) and a value of 3 does not (3 & 4 is 0).
        row_->set->setEnabled((bits & rowMask_) != 0);
    }
    if (row_->clear)
        row_->clear->setChecked(setFlag_ == 0);
    // Text is written only when it differs, which spares the control a needless change.
    if (row_->name && gui::TextOf(row_->name) != listName_)
        gui::SetText(row_->name, listName_);
    if (row_->variable && gui::TextOf(row_->variable) != variableName_)
        gui::SetText(row_->variable, variableName_);
}

void OperatorEntry_c::SendState(int32_t state) const {
    SndMsg(OperatorStateCmd{.objectClass = owner_->GetClass(),
                            .objectId = owner_->Id(),
                            .operatorId = operatorId_,
                            .state = state});
}

// Binds the operator to the variable now selected in the data lists and reports it as on. An
// operator of kind OperatorNoVariable needs no variable and goes straight to the second branch.
void OperatorEntry_c::Set() {
    if (DataList_c* sets = DT_CurDataSetList())
        dataSetId_ = sets->GetSelectedId();
    DataList_c* variables = dataKind_ == OperatorScalar   ? DT_CurScalarList()
                            : dataKind_ == OperatorVector ? DT_CurVectorList()
                                                          : nullptr;
    if (variables) {
        const int selected = variables->GetSelected();
        variableName_ = static_cast<const char*>(variables->GetName(selected));
        variableId_ = variables->GetId(selected);
    }
    if (variableId_ < 0 && dataKind_ != OperatorNoVariable) {
        setFlag_ = 0;
        puprintf(0, 0, kPopupError, "%s",
                 dataKind_ == OperatorScalar ? "No Scalar has been selected"
                                             : "No Vector has been selected");
        // Clear also sends state 0 and cancels an open option dialog, so a failed Set leaves the
        // operator off on both sides.
        Clear();
    } else {
        setFlag_ = 1;
        if (owner_) {
            const int32_t objectClass = owner_->GetClass();
            const int32_t objectId = owner_->Id();
            SndMsg(ObjectListRedrawCmd{{objectClass, objectId, -1}});
            // The variable command goes out before SendState(1), so the operator has its variable
            // by the time it is switched on. Both commands are filled with ids and carry no
            // variable name.
            if (dataKind_ == OperatorScalar)
                SndMsg(OperatorScalarCmd{
                    .objectClass = objectClass, .objectId = objectId, .operatorId = operatorId_});
            else if (dataKind_ == OperatorVector)
                SndMsg(OperatorVectorCmd{
                    .objectClass = objectClass, .objectId = objectId, .operatorId = operatorId_});
            // An operator that has just become active may now be one whose colours others can
            // share.
            if (ShareColorsSelector_c* selector = ShareColorsSelector();
                selector && UsesScaledColours())
                selector->Refresh();
            SendState(1);
        }
    }
    UpdateRow();
}

void OperatorEntry_c::Clear() {
    setFlag_ = 0;
    // Forgetting the id means the next Set has to find a selected variable again; a scalar or
    // vector operator cannot come back on with the old one.
    variableId_ = -1;
    variableName_.clear();
    UpdateRow();
    if (owner_)
        SendState(0);
    if (dialog_)
        dialog_->Cancel();
}

// Only asks for a further operator of this kind. The id is -1 because none has been given out yet;
// the entry is not created here.
void OperatorEntry_c::Add() {
    if (owner_)
        SndMsg(ObjectOperatorCmd{.subKind = kOperatorAdd,
                                 .objectClass = owner_->GetClass(),
                                 .objectId = owner_->Id(),
                                 .operatorKind = kind_,
                                 .operatorId = -1});
}

void OperatorEntry_c::Remove() {
    if (!owner_)
        return;
    // At least one operator of each kind stays on an object, so a count of 2 allows removal and a
    // count of 1 leads to the message.
    if (owner_->CountOfKind(kind_) >= 2) {
        const int32_t objectClass = owner_->GetClass();
        const int32_t objectId = owner_->Id();
        // Switched off before the removal is requested, so the state command still refers to an
        // existing operator. The entry itself is not deleted here.
        Clear();
        SndMsg(ObjectOperatorCmd{.subKind = kOperatorRemove,
                                 .objectClass = objectClass,
                                 .objectId = objectId,
                                 .operatorKind = kind_,
                                 .operatorId = operatorId_});
    } else {
        puprintf(0, 0, kPopupError, "%s not removed.  Cannot remove last operator of a given type.",
                 DisplayName().c_str());
    }
}

// The dialog is made on first use and then kept. Creation may yield none, hence the second check,
// and an operator that is not set does not show its dialog.
void OperatorEntry_c::ShowOptions() {
    if (!dialog_)
        CreateOptionDialog();
    if (dialog_ && setFlag_ == 1)
        dialog_->Raise();
}

// Takes the variable by id from a given data set instead of from the current selection as Set
// does. When a variable is held at the end, nothing is sent; otherwise Clear sends state 0.
void OperatorEntry_c::SetVariable(int32_t dataSetId, int32_t variableId, int updateRow) {
    DataList_c* variables = dataKind_ == OperatorScalar   ? DT_FindScalarList(dataSetId)
                            : dataKind_ == OperatorVector ? DT_FindVectorList(dataSetId)
                                                          : nullptr;
    if (variables) {
        const int index = variables->FindIndex(variableId);
        if (index >= 0) {
            variableName_ = static_cast<const char*>(variables->GetName(index));
            variableId_ = variableId;
        }
    }
    if (variableId_ >= 0 || dataKind_ == OperatorNoVariable) {
        setFlag_ = 1;
    } else {
        setFlag_ = 0;
        Clear();
    }
    if (updateRow)
        UpdateRow();
}

// Gives, for an object "Cut", a list name "Contours" and a variable "Temp", the text "Cut ->
// Contours (Temp)"; the bracket is left out while no variable is held.
std::string OperatorEntry_c::DisplayName() const {
    const std::string object = owner_ ? owner_->Name() : std::string();
    if (variableName_.empty())
        return object + " -> " + listName_;
    return object + " -> " + listName_ + " (" + variableName_ + ")";
}

// This is the test for being offered in the selectors: the operator must be set and its colour
// block must resolve to a scaled control.
bool OperatorEntry_c::UsesScaledColours() const {
    return setFlag_ == 1 && FindScaleColorControl(colorBlockId_) != nullptr;
}

// ---- The panel ------------------------------------------------------------------------------

OperatorList_c::OperatorList_c(QWidget* mainWindow, QWidget* objectWindow,
                               const std::string& archivePath) {
    // The first argument is always a null pointer and serves only to carry the control type. The
    // main window is searched before the object window. A control found in neither is logged and
    // stays null, so each use of a row has to check for null.
    auto find = [&](auto* kind, const std::string& name) {
        using Kind = std::remove_pointer_t<decltype(kind)>;
        Kind* control = gui::FindControl<Kind>(mainWindow, name);
        if (!control)
            control = gui::FindControl<Kind>(objectWindow, name);
        if (!control) {
            ssDebugSetSource(__FILE__, __LINE__);
            ssDebugPrintf("Error Reading the resource file '%s'. Unable to find '%s'\n",
                          archivePath.c_str(), name.c_str());
        }
        return control;
    };
    for (int r = 0; r < kRows; ++r) {
        // Control names count from 1 while rows count from 0: row 0 uses "Name1TextBox",
        // "Set1Button" and "OpAdd1".
        const std::string n = std::to_string(r + 1);
        OperatorRowControls& row = rows_[r];
        row.name = find(static_cast<gui::TextBox*>(nullptr), "Name" + n + "TextBox");
        row.variable = find(static_cast<gui::TextBox*>(nullptr), "Param" + n + "TextBox");
        row.set = find(static_cast<gui::CheckBox*>(nullptr), "Set" + n + "Button");
        row.clear = find(static_cast<gui::CheckBox*>(nullptr), "Clear" + n + "Button");
        row.options = find(static_cast<gui::PushButton*>(nullptr), "Options" + n + "Button");
        row.add = find(static_cast<gui::PushButton*>(nullptr), "OpAdd" + n);
        row.remove = find(static_cast<gui::PushButton*>(nullptr), "OpSub" + n);
        // The handler captures the row number and looks up bound_[r] at the moment of the click,
        // because scrolling changes which entry a row stands for.
        auto forward = [this, r](void (OperatorEntry_c::*handler)()) {
            return [this, r, handler] {
                if (OperatorEntry_c* entry = bound_[r])
                    (entry->*handler)();
            };
        };
        // Qt emits clicked for the user's clicks but not for setChecked, so UpdateRow can tick the
        // boxes without setting off Set or Clear again.
        if (row.set)
            connect(row.set, &QAbstractButton::clicked, this, forward(&OperatorEntry_c::Set));
        if (row.clear)
            connect(row.clear, &QAbstractButton::clicked, this, forward(&OperatorEntry_c::Clear));
        if (row.options)
            connect(row.options, &QAbstractButton::clicked, this,
                    forward(&OperatorEntry_c::ShowOptions));
        if (row.add)
            connect(row.add, &QAbstractButton::clicked, this, forward(&OperatorEntry_c::Add));
        if (row.remove)
            connect(row.remove, &QAbstractButton::clicked, this, forward(&OperatorEntry_c::Remove));
        ShowRow(r, false);
    }
    scrollBar_ = find(static_cast<gui::ScrollBar*>(nullptr), "ScrollBar");
    if (scrollBar_)
        connect(scrollBar_, &QScrollBar::valueChanged, this, [this] {
            if (!updating_)
                UpdateRows();
        });
}

OperatorList_c::~OperatorList_c() {
    ssDebugSetSource(__FILE__, __LINE__);
    ssDebugPrintf("OperatorList_c::~OperatorList_c()");
    // Entries can outlive the panel, and their row pointers lead into rows_, which is about to go.
    for (OperatorEntry_c* entry : bound_)
        if (entry)
            entry->BindRow(nullptr);
}

void OperatorList_c::ShowRow(int row, bool shown) {
    const OperatorRowControls& c = rows_[row];
    QWidget* controls[] = {c.name, c.variable, c.set, c.clear, c.options, c.add, c.remove};
    for (QWidget* control : controls) {
        if (!control)
            continue;
        if (shown) {
            if (control->isHidden())
                control->show();
            control->raise();
        } else {
            control->hide();
        }
    }
}

// Shows another object's operators, or none when entries is null. firstRow points at the caller's
// own scroll position, which is read here and written back by UpdateRows, so each list can reopen
// where it was left.
void OperatorList_c::SetOperators(OperatorEntries* entries, int32_t* firstRow) {
    entries_ = entries;
    firstRow_ = firstRow;
    if (entries_) {
        const int count = static_cast<int>(entries_->size());
        // The last useful position is the one that fills all rows. If kRows were 4, six entries
        // would give 2, and position 2 would show entries 2 to 5.
        const int maximum = count > kRows ? count - kRows : 0;
        int position = firstRow_ ? *firstRow_ : 0;
        // A remembered position can be too large after the list has shrunk; it then starts again
        // from the top.
        if (position < 0 || position > maximum)
            position = 0;
        if (scrollBar_) {
            // setRange and setValue can emit valueChanged. The flag holds back UpdateRows until
            // range and value agree; it is called once below.
            updating_ = true;
            scrollBar_->setRange(0, maximum);
            scrollBar_->setSingleStep(1);
            scrollBar_->setPageStep(kRows);
            scrollBar_->setValue(position);
            updating_ = false;
        } else if (firstRow_) {
            *firstRow_ = position;
        }
    }
    UpdateRows();
}

void OperatorList_c::UpdateRows() {
    int shown = 0;
    int first = 0;
    if (entries_) {
        const int count = static_cast<int>(entries_->size());
        shown = std::min(count, kRows);
        first = scrollBar_ ? scrollBar_->value() : (firstRow_ ? *firstRow_ : 0);
        // Keeps first + r inside the list even if entries have gone since the bar's range was set.
        first = std::clamp(first, 0, std::max(count - kRows, 0));
    }
    std::array<OperatorEntry_c*, kRows> wanted{};
    for (int r = 0; r < shown; ++r)
        wanted[r] = (*entries_)[first + r].get();
    // Every entry leaves its old row before any takes its new one: an entry that moves up a row
    // (scrolling down) must keep the row it is given, or its Set and Clear reach no controls.
    for (int r = 0; r < kRows; ++r)
        if (bound_[r] && bound_[r] != wanted[r])
            bound_[r]->BindRow(nullptr);
    for (int r = 0; r < kRows; ++r) {
        bound_[r] = wanted[r];
        ShowRow(r, wanted[r] != nullptr);
        if (wanted[r])
            wanted[r]->BindRow(&rows_[r]);
    }
    if (entries_ && firstRow_)
        *firstRow_ = first;
}

void OperatorList_c::ClearRows() {
    for (int r = 0; r < kRows; ++r)
        ShowRow(r, false);
    // Hiding alone would leave the entries bound; passing null also unbinds them and drops the
    // borrowed pointers.
    SetOperators(nullptr, nullptr);
}

// Clears the binding without calling back into the entry, which is being destroyed. The controls
// keep their look until the next UpdateRows.
void OperatorList_c::Forget(const OperatorEntry_c* entry) {
    for (OperatorEntry_c*& bound : bound_)
        if (bound == entry)
            bound = nullptr;
}

OperatorList_c* OperatorPanel() {
    ObjectWindow_c* window = ObjectWindow();
    return window ? window->Panel() : nullptr;
}

void OperatorRowsUpdate() {
    if (OperatorList_c* panel = OperatorPanel())
        panel->UpdateRows();
}
