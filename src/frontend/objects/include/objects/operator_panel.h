#pragma once

// The operator rows of the main window: four rows and a scroll bar showing the
// operators of the selected object, and the front end's record of one operator.

#include "objects/option_dialog.h"

#include "gui/controls.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ObjectEntry_c;
class OperatorList_c;

// The controls of one operator row.
struct OperatorRowControls {
    gui::TextBox* name = nullptr;
    gui::TextBox* variable = nullptr;
    gui::CheckBox* set = nullptr;
    gui::CheckBox* clear = nullptr;
    gui::PushButton* options = nullptr;
    gui::PushButton* add = nullptr;
    gui::PushButton* remove = nullptr;
};

// Kinds of variable an operator draws.
enum OperatorDataKind : int32_t { OperatorNoVariable = 0, OperatorScalar = 1, OperatorVector = 2 };

class OperatorEntry_c {
public:
    OperatorEntry_c(const std::string& listName, int32_t dataKind, int32_t rowMask, int32_t kind,
                    int32_t operatorId, int32_t dataSetId, ObjectEntry_c* owner);
    ~OperatorEntry_c();
    OperatorEntry_c(const OperatorEntry_c&) = delete;
    OperatorEntry_c& operator=(const OperatorEntry_c&) = delete;

    // Takes the row (null: shown in none) and refreshes it.
    void BindRow(const OperatorRowControls* row);
    void UpdateRow();
    void Set();
    void Clear();
    void Add();
    void Remove();
    // The Options button: makes the dialog on first use, raises it when the variable is set.
    void ShowOptions();
    void CreateOptionDialog();
    void SetVariable(int32_t dataSetId, int32_t variableId, int updateRow);
    void SetColorBlock(int32_t blockId) { colorBlockId_ = blockId; }
    // "object -> list name (variable)", or without the variable when there is none.
    std::string DisplayName() const;
    // Set, and its colour block has a scaled colour control.
    bool UsesScaledColours() const;

    const std::string& ListName() const { return listName_; }
    int32_t DataKind() const { return dataKind_; }
    int32_t RowMask() const { return rowMask_; }
    int32_t Kind() const { return kind_; }
    int32_t SetFlag() const { return setFlag_; }
    int32_t OperatorId() const { return operatorId_; }
    int32_t ColorBlockId() const { return colorBlockId_; }
    ObjectEntry_c* Owner() const { return owner_; }
    OptionDialog_c* OptionDialog() const { return dialog_.data(); }
    int32_t DataSetId() const { return dataSetId_; }
    int32_t VariableId() const { return variableId_; }
    const std::string& VariableName() const { return variableName_; }
    const OperatorRowControls* Row() const { return row_; }

private:
    // Command 48: switches the operator off (0) or on (1).
    void SendState(int32_t state) const;

    const OperatorRowControls* row_ = nullptr;
    std::string listName_;
    int32_t dataKind_;
    int32_t rowMask_;
    int32_t kind_;
    int32_t setFlag_ = 0;
    int32_t operatorId_;
    int32_t colorBlockId_ = -1;
    ObjectEntry_c* owner_;
    // Owned; a child of the main window, which may delete it first at the end of a run.
    QPointer<OptionDialog_c> dialog_;
    int32_t dataSetId_;
    int32_t variableId_ = -1;
    std::string variableName_;
};

using OperatorEntries = std::vector<std::unique_ptr<OperatorEntry_c>>;

class OperatorList_c : public QObject {
    Q_OBJECT
public:
    static constexpr int kRows = 4;

    // Finds the rows and the scroll bar among the main window's controls, or else among those of
    // the object window, and hides the rows.
    OperatorList_c(QWidget* mainWindow, QWidget* objectWindow, const std::string& archivePath);
    ~OperatorList_c() override;

    void SetOperators(OperatorEntries* entries, int32_t* firstRow);
    void UpdateRows();
    void ClearRows();
    // The entry goes away: no row keeps it.
    void Forget(const OperatorEntry_c* entry);

    const OperatorEntries* Shown() const { return entries_; }
    const OperatorRowControls& RowControls(int row) const { return rows_[row]; }
    OperatorEntry_c* RowEntry(int row) const { return bound_[row]; }
    gui::ScrollBar* ScrollBar() const { return scrollBar_; }

private:
    void ShowRow(int row, bool shown);

    int32_t* firstRow_ = nullptr;
    std::array<OperatorRowControls, kRows> rows_{};
    std::array<OperatorEntry_c*, kRows> bound_{};
    OperatorEntries* entries_ = nullptr;
    gui::ScrollBar* scrollBar_ = nullptr;
    bool updating_ = false;
};

// The panel of the object window, or null before it is made.
OperatorList_c* OperatorPanel();

// The operator rows follow the data tree's selection.
void OperatorRowsUpdate();
