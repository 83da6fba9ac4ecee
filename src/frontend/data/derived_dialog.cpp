#include "data/derived_dialog.h"

#include "core/front_end_windows.h"
#include "core/program_globals.h"
#include "core/server_link.h"
#include "data/data_list.h"
#include "gui/file_select.h"

#include <QSignalBlocker>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <unistd.h>

namespace {

DerivedDialog* theDerivedDialog = nullptr;

void FillNames(gui::ComboBox* combo, const DataList_c* list) {
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (int i = 0; list && i < list->Count(); ++i)
        combo->addItem(QString::fromUtf8(static_cast<const char*>(list->GetName(i))));
}

void EnablePair(gui::ComboBox* combo, gui::TextBox* label, bool on) {
    combo->setEnabled(on);
    label->setEnabled(on);
}

} // namespace

DerivedDialog::DerivedDialog(QWidget* parent, const std::string& archivePath)
    : RscDialog_c(parent, archivePath, "DerivedDialog") {
    fileCombo_ = Control<gui::ComboBox>("FileCombo");
    classCombo_ = Control<gui::ComboBox>("ClassCombo");
    dataSetCombo_ = Control<gui::ComboBox>("DataSetCombo");
    classLabel_ = Control<gui::TextBox>("SelectClassTextBox");
    dataSetLabel_ = Control<gui::TextBox>("SelectDataTextBox");
    pathLine_ = Control<gui::EditLine>("PathEditLine");
    auto* browse = Control<gui::PushButton>("BrowseButton");
    auto* ok = Control<gui::PushButton>("OkButton");
    auto* close = Control<gui::PushButton>("CloseButton");
    usable_ = Loaded() && fileCombo_ && classCombo_ && dataSetCombo_ && classLabel_ &&
              dataSetLabel_ && pathLine_ && browse && ok && close;
    if (!usable_)
        return;
    connect(fileCombo_, &QComboBox::activated, this, [this](int i) { OnFileSelected(i); });
    connect(classCombo_, &QComboBox::activated, this, [this](int i) { OnClassSelected(i); });
    connect(dataSetCombo_, &QComboBox::activated, this, [this](int i) { OnDataSetSelected(i); });
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(close, &QPushButton::clicked, this, [this] { Close(); });
}

bool DerivedDialog::MakeOutputFolder(const std::string& base) {
    // A folder of our own (mode 0700, a name nobody can foresee), so that no other user can
    // place or replace the calculator's output.
    std::string pattern = (std::filesystem::path(base) / "quor3D-derived-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return false;
    outputFolder_ = pattern;
    return true;
}

void DerivedDialog::NewOutputName() {
    const std::time_t now = std::time(nullptr);
    // The name of the time and a running count; one already there is never reused.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "%2.2d%2.2d.tmp", static_cast<int>(now % 100),
                      nameCount_++ % 100);
        const std::filesystem::path path = std::filesystem::path(outputFolder_) / name;
        std::error_code error;
        if (!std::filesystem::exists(path, error)) {
            outputPath_ = path.string();
            return;
        }
    }
    outputPath_ =
        (std::filesystem::path(outputFolder_) / ("out" + std::to_string(nameCount_++) + ".tmp"))
            .string();
}

void DerivedDialog::Show(const std::string& defaultFolder) {
    files_ = DT_GetFileList();
    classes_ = dataSets_ = nullptr;
    fileId_ = classId_ = dataSetId_ = -1;
    if (!files_ || !usable_)
        return;
    FillNames(fileCombo_, files_);
    FillNames(classCombo_, nullptr);
    FillNames(dataSetCombo_, nullptr);
    EnablePair(classCombo_, classLabel_, false);
    EnablePair(dataSetCombo_, dataSetLabel_, false);
    {
        const QSignalBlocker quiet(fileCombo_);
        fileCombo_->setCurrentIndex(-1);
    }
    if (!folderSet_) {
        const char* temp = std::getenv("Temp");
        if (!temp)
            temp = std::getenv("TMP");
        outputBase_ = temp ? temp : defaultFolder;
        folderSet_ = true;
        outputFolder_.clear();
    }
    // The private folder is made at the first opening, and again when it has gone since.
    std::error_code error;
    // When the chosen folder cannot hold it (it has gone), the machine's temporary folder does.
    if (outputFolder_.empty() || !std::filesystem::is_directory(outputFolder_, error))
        if (!MakeOutputFolder(outputBase_) &&
            !MakeOutputFolder(std::filesystem::temp_directory_path(error).string()))
            outputFolder_ = outputBase_;
    NewOutputName();
    gui::SetText(pathLine_, outputPath_);
    ShowAndRaise();
}

void DerivedDialog::OnFileSelected(int index) {
    if (!files_)
        return;
    fileId_ = files_->GetId(index);
    classes_ = files_->GetChild(index);
    dataSets_ = nullptr;
    classId_ = dataSetId_ = -1;
    FillNames(classCombo_, classes_);
    FillNames(dataSetCombo_, nullptr);
    EnablePair(dataSetCombo_, dataSetLabel_, false);
    if (classes_ && classes_->Count() > 0) {
        {
            const QSignalBlocker quiet(classCombo_);
            classCombo_->setCurrentIndex(0);
        }
        OnClassSelected(0);
        EnablePair(classCombo_, classLabel_, true);
    } else {
        EnablePair(classCombo_, classLabel_, false);
    }
}

void DerivedDialog::OnClassSelected(int index) {
    if (!classes_)
        return;
    classId_ = classes_->GetId(index);
    dataSets_ = classes_->GetChild(index);
    dataSetId_ = -1;
    FillNames(dataSetCombo_, dataSets_);
    if (dataSets_ && dataSets_->Count() > 0) {
        {
            const QSignalBlocker quiet(dataSetCombo_);
            dataSetCombo_->setCurrentIndex(0);
        }
        OnDataSetSelected(0);
        EnablePair(dataSetCombo_, dataSetLabel_, true);
    } else {
        EnablePair(dataSetCombo_, dataSetLabel_, false);
    }
}

void DerivedDialog::OnDataSetSelected(int index) {
    if (dataSets_)
        dataSetId_ = dataSets_->GetId(index);
}

void DerivedDialog::OnBrowse() {
    gui::FileSelectRequest request;
    request.mode = gui::FileSelectRequest::Mode::Save;
    request.caption = "Derived Temp File";
    request.filter = "All Files (*.*)|*.*";
    request.start = outputPath_;
    if (const std::optional<gui::FileSelection> chosen = gui::SelectFile(this, request)) {
        outputPath_ = chosen->path;
        gui::SetText(pathLine_, outputPath_);
    }
}

void DerivedDialog::OnOk() {
    if (fileId_ < 0 || classId_ < 0 || dataSetId_ < 0)
        return;
    const std::string program =
        (std::filesystem::path(RootFolder) / "bin" / "derived.exe").string();
    SndMsg(17, program, "derived.exe", outputPath_, static_cast<int>(fileId_),
           static_cast<int>(classId_), static_cast<int>(dataSetId_));
    Close();
}

DerivedDialog* DerivedWindow() {
    return theDerivedDialog;
}

void DerivedDialogRaise(QWidget* parent, const std::string& popupsArchive,
                        const std::string& outputDataPath) {
    if (!theDerivedDialog)
        theDerivedDialog = new DerivedDialog(parent, popupsArchive);
    if (theDerivedDialog->Usable())
        theDerivedDialog->Show(outputDataPath);
}
