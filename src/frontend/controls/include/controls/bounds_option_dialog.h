#pragma once

// The bounds option dialog: the options of each data set's bounds box (box
// and ticks on or off, tick range per axis, label size and placement, the
// labelled edge per axis, units). The server announces, changes and removes
// boxes with back-message 2; Apply checks the tick values and sends every
// box's options.

#include "core/dialog_bases.h"
#include "link/back_messages.h"

#include <QPointer>

#include <array>
#include <string>
#include <vector>

class BoundsBoxes;

// Checks the three tick lines of an axis. A blank line keeps its automatic value; a line that is
// not a number, a high value below the low one, a negative interval or more than 50 ticks is
// refused with a pop-up (true). Accepted values are put into `values` (high, low, interval).
bool TickValueError(const std::string& high, const std::string& low, const std::string& interval,
                    std::array<float, 3>& values);

// Edits the boxes of `boxes`, which outlive it.
class BoundsOptionDialog : public ApplyDialog_c {
public:
    BoundsOptionDialog(QWidget* parent, const std::string& archivePath, BoundsBoxes& boxes);

    void Raise();
    // 0 (nothing sent) when the shown tick values are refused; else sends command 6 for every box.
    int Apply() override;

    void Fill();
    void UpdateEnabling();
    void ShowAxis(int axis);
    // Copies the controls into the current entry; false when its tick values are refused.
    bool SaveControls();
    void OnSelect(int index);
    void OnDefault();
    void OnFixed();
    void OnDynamic();
    void OnEdge(int axis);
    // Back-message 2 removed entry `index`.
    void EntryRemoved(int index);

    // The entry shown; -1 when the shown one was removed.
    int CurrentIndex() const { return current_; }

private:
    BoundsBoxMsg* Current();
    void CheckAxisBox(int axis);

    BoundsBoxes& boxes_;
    gui::ListBox* list_ = nullptr;
    gui::CheckBox* drawBounds_ = nullptr;
    gui::CheckBox* drawTicks_ = nullptr;
    gui::CheckBox* normal_ = nullptr;
    std::array<gui::CheckBox*, 3> axisBoxes_{};
    gui::EditLine* high_ = nullptr;
    gui::EditLine* low_ = nullptr;
    gui::EditLine* interval_ = nullptr;
    gui::TextBox* max_ = nullptr;
    gui::TextBox* min_ = nullptr;
    gui::TextBox* sizeText_ = nullptr;
    gui::ScrollBar* sizeBar_ = nullptr;
    gui::CheckBox* fixed_ = nullptr;
    gui::CheckBox* dynamic_ = nullptr;
    std::array<std::array<gui::CheckBox*, 5>, 3> edges_{};
    gui::CheckBox* showUnits_ = nullptr;

    int current_ = 0;
    int shownAxis_ = -1;
    bool filling_ = false;
};

// The bounds boxes the server announced, as edited and as last applied, one entry per box in the
// order the server announced them, and the dialog that edits them; kept by the controls unit
// (controls_unit.h). Both lists follow back-message 2 whether or not the dialog exists.
class BoundsBoxes {
public:
    std::vector<BoundsBoxMsg>& Edited() { return edited_; }
    std::vector<BoundsBoxMsg>& Applied() { return applied_; }
    BoundsOptionDialog* Dialog() const { return dialog_.data(); }

    // Makes the dialog under `parent` from `archivePath` and keeps it in place of the one kept
    // before; the caller (or the parent) owns it.
    BoundsOptionDialog* MakeDialog(QWidget* parent, const std::string& archivePath);
    // Makes the dialog on first use and raises it (the settings dialog's "BoundsOptions" button).
    void Raise(QWidget* parent, const std::string& archivePath);
    // Back-message 2: a box announced (sub-kind 1), removed (2) or changed (3).
    void Receive(const BoundsBoxMsg& message);
    // Drops every box, without the server's word (a new run of the front end's state).
    void Forget();

private:
    QPointer<BoundsOptionDialog> dialog_;
    std::vector<BoundsBoxMsg> edited_;
    std::vector<BoundsBoxMsg> applied_;
};
