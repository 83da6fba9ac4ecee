#pragma once

// The inspection dialog: the rows of name, description, value and units the server reports for
// a probed point, shown in lines of text boxes cloned from the layout's template row, as many
// as fit above the bottom shade, with a scroll bar for the rest.

#include "core/dialog_bases.h"
#include "gui/controls.h"

#include <array>
#include <string>
#include <vector>

class InspectDialog : public RscDialog_c {
    Q_OBJECT
public:
    static constexpr int kLines = 20;

    InspectDialog(QWidget* parent, const std::string& archivePath);

    void Clear();
    void AddRow(const std::string& name, const std::string& description, const std::string& value,
                const std::string& units);
    // Re-lays the lines for the current size, shows the dialog and brings it to the top.
    void ShowRows();
    // Lines that fit between the template row and the bottom shade.
    int GetNumDisplayable() const;
    void LayoutLines();

    struct Row {
        std::array<std::string, 4> texts; // name, description, value, units, each with a blank
    };
    const std::vector<Row>& Rows() const { return rows_; }
    // The four boxes of display line `line` (0 is the template row); null when missing.
    const std::array<gui::TextBox*, 4>& Line(int line) const { return lines_[line]; }
    gui::ScrollBar* Scroll() const { return scrollBar_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<Row> rows_;
    std::array<std::array<gui::TextBox*, 4>, kLines> lines_{};
    gui::ScrollBar* scrollBar_ = nullptr;
    QWidget* bottomShade_ = nullptr;
};

// The dialog, made on first use; null before.
InspectDialog* InspectWindow();

void InspectClear(); // back-message 8
void InspectAddRow(const std::string& name, const std::string& description,
                   const std::string& value, const std::string& units);
void InspectShow();
