#pragma once

// The derived-variable request: the user picks a loaded file, one of its data classes and one of
// that class's data sets; OK asks the server to run the calculator on it (command 17). The
// request names a temporary output file in a private folder under TMPDIR, removed when the
// program ends; the server writes to a file of its own, so the dialog shows none.

#include "core/dialog_bases.h"
#include "gui/controls.h"

#include <string>

class DataList_c;

class DerivedDialog : public RscDialog_c {
    Q_OBJECT
public:
    DerivedDialog(QWidget* parent, const std::string& archivePath);

    // Usable: the layout and every control were found.
    bool Usable() const { return usable_; }
    void Show(const std::string& defaultFolder);
    void OnFileSelected(int index);
    void OnClassSelected(int index);
    void OnDataSetSelected(int index);
    void OnBrowse();
    void OnOk();

    // The output file the request names; empty when no private folder could be made.
    const std::string& OutputPath() const { return outputPath_; }
    // The private folder the temporary outputs are named in.
    const std::string& OutputFolder() const { return outputFolder_; }

private:
    bool MakeOutputFolder();
    void NewOutputName();
    // Fills the file combo from the data tree with nothing chosen; false without a tree.
    bool FillFiles();
    // The class and data-set lists of the chosen file and class, looked up now; null when gone.
    DataList_c* ChosenClasses() const;
    DataList_c* ChosenDataSets() const;

    bool usable_ = true;
    gui::ComboBox* fileCombo_ = nullptr;
    gui::ComboBox* classCombo_ = nullptr;
    gui::ComboBox* dataSetCombo_ = nullptr;
    gui::TextBox* classLabel_ = nullptr;
    gui::TextBox* dataSetLabel_ = nullptr;
    gui::EditLine* pathLine_ = nullptr;
    int32_t fileId_ = -1, classId_ = -1, dataSetId_ = -1;
    std::string outputFolder_;
    std::string outputPath_;
    int nameCount_ = 0;
};

DerivedDialog* DerivedWindow();

void DerivedDialogRaise(QWidget* parent, const std::string& popupsArchive,
                        const std::string& outputDataPath);
