/*
 * Offers a list of operators that use scaled colours and sends a command for the one picked. The
 * base dialog keeps operator ids beside the list rows and turns the current row into chosen_; OK
 * calls the derived Apply and closes. One selector gives the chosen operator's colour block to the
 * operator that asked, the other has a colour bar drawn for the chosen one. Ids are kept rather
 * than pointers and looked up again on Apply, so an operator removed in the meantime is not
 * touched.
 */
#include "objects/operator_selectors.h"

#include "core/front_end_windows.h"
#include "core/messages.h"
#include "core/server_link.h"
#include "objects/object_entries.h"

#include <QPointer>

namespace {
QPointer<ShareColorsSelector_c> theShareSelector;
QPointer<ColorbarSelector_c> theColorbarSelector;
} // namespace

SelectorDialog_c::SelectorDialog_c(QWidget* parent, const std::string& archivePath,
                                   const std::string& prompt)
    : ApplyDialog_c(parent, archivePath, "SelectionListDialog") {
    if (Loaded()) {
        list_ = Control<gui::ListBox>("SelectionListBox");
        prompt_ = Control<gui::TextBox>("SelectionTextBox");
    }
    if (prompt_)
        gui::SetText(prompt_, prompt);
    if (list_) {
        // Translates the row into an operator id, with -1 for no choice. With rowIds_ holding 7
        // and 9, row 1 gives 9 and row -1 gives -1.
        connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
            chosen_ = row >= 0 && row < static_cast<int>(rowIds_.size()) ? rowIds_[row] : -1;
        });
        connect(list_, &QListWidget::itemDoubleClicked, this, [this] { OK(); });
    }
    hide();
}

SelectorDialog_c::~SelectorDialog_c() {
    if (list_)
        list_->clear();
}

void SelectorDialog_c::OK() {
    // Without a choice the dialog stays open so that the user can pick one.
    if (chosen_ == -1) {
        puprintf(0, 0, kPopupError, "No Operator Selected!");
        return;
    }
    Apply();
    RscDialog_c::Close();
}

void SelectorDialog_c::ClearRows() {
    chosen_ = -1;
    rowIds_.clear();
    if (list_) {
        // Signals are held back so that the row handler cannot run while the box and rowIds_
        // differ in length. AddRow does the same, since it extends the box before the ids.
        const QSignalBlocker block(list_);
        list_->clear();
    }
}

void SelectorDialog_c::AddRow(const std::string& text, int32_t operatorId) {
    if (!list_)
        return;
    const QSignalBlocker block(list_);
    list_->addItem(QString::fromStdString(text));
    rowIds_.push_back(operatorId);
}

void SelectorDialog_c::ShowOnTop() {
    if (isHidden())
        SetUp(1);
    ShowAndRaise();
}

ShareColorsSelector_c::ShareColorsSelector_c(QWidget* parent, const std::string& archivePath)
    : SelectorDialog_c(parent, archivePath, "Share Colors with:") {}

ShareColorsSelector_c::~ShareColorsSelector_c() = default;

// Rebuilds the offer from the operators of all objects, leaving out the one that asked. It also
// drops the current choice, so a selection made before an operator was set or destroyed has to be
// made again.
void ShareColorsSelector_c::Refresh() {
    chosen_ = -1;
    if (!list_)
        return;
    ClearRows();
    for (ObjectEntry_c* object : ObjectEntry_c::All())
        for (const auto& op : object->Operators())
            if (op->OperatorId() != requesting_ && op->UsesScaledColours())
                AddRow(op->DisplayName(), op->OperatorId());
}

void ShareColorsSelector_c::Raise(int32_t operatorId) {
    // Has to be stored before Refresh, which uses it to leave the asking operator out.
    requesting_ = operatorId;
    if (OperatorEntry_c* entry = FindOperatorEntry(operatorId))
        SetTitle(entry->DisplayName());
    Refresh();
    // With nothing to share, a message replaces the dialog.
    if (rowIds_.empty()) {
        puprintf(0, 0, kPopupError, "No other active operators to share with!");
        return;
    }
    ShowOnTop();
}

int ShareColorsSelector_c::Apply() {
    if (!list_)
        return 1;
    OperatorEntry_c* chosen = chosen_ != -1 ? FindOperatorEntry(chosen_) : nullptr;
    // The requesting operator takes the chosen operator's colour block.
    if (chosen)
        SndMsg(ColorBlockCmd{.subKind = kColorBlockForOperator,
                             .blockId = chosen->ColorBlockId(),
                             .operatorId = requesting_});
    else
        puprintf(0, 0, kPopupError, "No Operator Selected!");
    return 1;
}

ColorbarSelector_c::ColorbarSelector_c(QWidget* parent, const std::string& archivePath)
    : SelectorDialog_c(parent, archivePath, "Draw Colorbar for which Operator?") {}

ColorbarSelector_c::~ColorbarSelector_c() = default;

void ColorbarSelector_c::Raise(int32_t objectId, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // The object and the rectangle are kept from the request until Apply sends the rectangle on
    // with the chosen operator.
    objectId_ = objectId;
    place_[0] = x0;
    place_[1] = y0;
    place_[2] = x1;
    place_[3] = y1;
    ShowOnTop();
    chosen_ = -1;
    if (!list_)
        return;
    ClearRows();
    // Only operators of the requested object are listed, unlike in the share selector, which goes
    // through all objects.
    if (ObjectEntry_c* object = FindObjectEntry(objectId))
        for (const auto& op : object->Operators())
            if (op->UsesScaledColours())
                AddRow(op->DisplayName(), op->OperatorId());
}

int ColorbarSelector_c::Apply() {
    // The operator is looked up again because it may have been removed while the dialog was open.
    if (list_ && chosen_ != -1 && FindOperatorEntry(chosen_))
        SndMsg(ColorBarCmd{.operatorId = chosen_,
                           .x0 = place_[0],
                           .y0 = place_[1],
                           .x1 = place_[2],
                           .y1 = place_[3]});
    return 1;
}

ShareColorsSelector_c* ShareColorsSelector() {
    return theShareSelector.data();
}

ColorbarSelector_c* ColorbarSelector() {
    return theColorbarSelector.data();
}

void ShareColorsSelectorInit(QWidget* parent, const std::string& popupsArchive) {
    // Further calls keep the existing dialog; a new one is made only if the earlier one has been
    // destroyed.
    if (!theShareSelector)
        theShareSelector = new ShareColorsSelector_c(parent, popupsArchive);
}

void ColorbarSelectorInit(QWidget* parent, const std::string& popupsArchive) {
    if (!theColorbarSelector)
        theColorbarSelector = new ColorbarSelector_c(parent, popupsArchive);
}

void ColorbarSelectorRaise(int32_t objectId, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (theColorbarSelector)
        theColorbarSelector->Raise(objectId, x0, y0, x1, y1);
}
