/*
 * Shows rows of four texts in a fixed grid of text boxes, with a scroll bar that moves the grid
 * over the stored rows. InspectClear and InspectAddRow only change the stored rows and make the
 * single dialog on first use; InspectShow then lays the rows out and raises the dialog, so a
 * caller clears, adds and shows in that order. Scrolling and resizing run the same layout again.
 */
#include "data/inspect_dialog.h"

#include "core/front_end_windows.h"
#include "core/layout_archives.h"
#include "core/main_window.h"
#include "ssclib/debug_log.h"

#include <QResizeEvent>

#include <algorithm>

namespace {

InspectDialog* theInspectDialog = nullptr;

const char* const kTemplateNames[4] = {"DummyNameTextBox", "DummyDescriptionTextBox",
                                       "DummyValueTextBox", "DummyUnitsTextBox"};

// A text box of the template's style, placed directly below `above`.
gui::TextBox* CloneBelow(const gui::TextBox* above) {
    auto* box = new gui::TextBox(above->parentWidget());
    box->setFont(above->font());
    box->setFrameStyle(above->frameStyle());
    box->setAlignment(above->alignment());
    box->setStyleSheet(above->styleSheet());
    box->setAutoFillBackground(above->autoFillBackground());
    box->setPalette(above->palette());
    box->setGeometry(above->x(), above->y() + above->height(), above->width(), above->height());
    return box;
}

InspectDialog* EnsureInspectDialog() {
    if (!theInspectDialog) {
        const char* archive = GetMainRscFile();
        theInspectDialog = new InspectDialog(GetMainWindow(), archive ? archive : "");
    }
    return theInspectDialog;
}

} // namespace

InspectDialog::InspectDialog(QWidget* parent, const std::string& archivePath)
    : RscDialog_c(parent, archivePath, "InspectDialog") {
    scrollBar_ = Control<gui::ScrollBar>("ScrollBar");
    if (auto* close = Control<gui::PushButton>("CloseButton"))
        connect(close, &QPushButton::clicked, this, [this] { Close(); });
    for (int column = 0; column < 4; ++column)
        lines_[0][column] = Control<gui::TextBox>(kTemplateNames[column]);
    bottomShade_ = Control<QWidget>("BottomShade");
    for (int line = 1; line < kLines; ++line)
        for (int column = 0; column < 4; ++column)
            if (const gui::TextBox* above = lines_[line - 1][column])
                lines_[line][column] = CloneBelow(above);
    if (scrollBar_) {
        scrollBar_->setRange(0, 0);
        connect(scrollBar_, &QScrollBar::valueChanged, this, [this] { LayoutLines(); });
    }
    Clear();
}

// The boxes keep their texts until the next LayoutLines.
void InspectDialog::Clear() {
    rows_.clear();
}

void InspectDialog::AddRow(const std::string& name, const std::string& description,
                           const std::string& value, const std::string& units) {
    rows_.push_back(Row{{" " + name, " " + description, " " + value, " " + units}});
}

int InspectDialog::GetNumDisplayable() const {
    int count = 0;
    const gui::TextBox* name = lines_[0][0];
    if (name && bottomShade_ && name->height() > 0 && bottomShade_->y() > name->y())
        count = (bottomShade_->y() - name->y()) / name->height();
    ssDebugPrintf("GetNumDisplayable() %d\n", count);
    return count;
}

void InspectDialog::LayoutLines() {
    // Never more lines than were made.
    const int shown = std::min(GetNumDisplayable(), kLines);
    const int rows = static_cast<int>(rows_.size());
    int first = 0;
    if (scrollBar_) {
        // With 12 rows and 5 lines the range is 7, so the last position shows rows 7 to 11.
        const int range = rows > shown ? rows - shown : 0;
        if (scrollBar_->maximum() != range) {
            // A shrinking range can lower the bar's value, and its valueChanged would call this
            // method again in the middle of the layout.
            const QSignalBlocker quiet(scrollBar_);
            scrollBar_->setRange(0, range);
        }
        scrollBar_->setEnabled(range > 0);
        if (range > 0)
            scrollBar_->setPageStep(shown);
        // Read after the range is set, so that the value already fits the present number of rows.
        first = scrollBar_->value();
    }
    for (int line = 0; line < kLines; ++line) {
        const int row = first + line;
        const bool visible = line < shown && line < rows && row < rows;
        for (int column = 0; column < 4; ++column) {
            gui::TextBox* box = lines_[line][column];
            if (!box)
                continue;
            if (visible)
                gui::SetText(box, rows_[row].texts[column]);
            box->setVisible(visible);
        }
    }
}

void InspectDialog::ShowRows() {
    LayoutLines();
    ShowAndRaise();
}

void InspectDialog::resizeEvent(QResizeEvent* event) {
    RscDialog_c::resizeEvent(event);
    LayoutLines();
}

InspectDialog* InspectWindow() {
    return theInspectDialog;
}

void InspectClear() {
    EnsureInspectDialog()->Clear();
}

void InspectAddRow(const std::string& name, const std::string& description,
                   const std::string& value, const std::string& units) {
    EnsureInspectDialog()->AddRow(name, description, value, units);
}

// Makes no dialog: with no earlier InspectClear or InspectAddRow there is nothing to show.
void InspectShow() {
    if (theInspectDialog)
        theInspectDialog->ShowRows();
}
