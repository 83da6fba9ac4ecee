#include "data/derived_dialog.h"

#include "core/front_end_windows.h"
#include "core/messages.h"
#include "core/program_globals.h"
#include "core/server_link.h"
#include "data/data_list.h"
#include "gui/file_select.h"
#include "link/back_messages.h"
#include "platform/private_folder.h"

#include <QSignalBlocker>
#include <QVariant>

#include <ctime>
#include <filesystem>

namespace {

DerivedDialog* theDerivedDialog = nullptr;

// Each name goes in with its id, by which the entry is looked up again when it is chosen.
void FillNames(gui::ComboBox* combo, const DataList_c* list) {
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (int i = 0; list && i < list->Count(); ++i)
        combo->addItem(QString::fromUtf8(static_cast<const char*>(list->GetName(i))),
                       QVariant(static_cast<int>(list->GetId(i))));
}

// Whether a file of the tree is a map: the calculator computes from the data sets of data files,
// and a map's data set is none of them.
bool IsMapFile(const DataList_c* files, int index) {
    const DataList_c* classes = files->GetChild(index);
    for (int c = 0; classes && c < classes->Count(); ++c) {
        const DataList_c* dataSets = classes->GetChild(c);
        for (int d = 0; dataSets && d < dataSets->Count(); ++d)
            if (dataSets->GetValue(d) == DataSetOfMap)
                return true;
    }
    return false;
}

// The data files of the tree, each with its id; maps are left out.
void FillDataFileNames(gui::ComboBox* combo, const DataList_c* files) {
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (int i = 0; files && i < files->Count(); ++i)
        if (!IsMapFile(files, i))
            combo->addItem(QString::fromUtf8(static_cast<const char*>(files->GetName(i))),
                           QVariant(static_cast<int>(files->GetId(i))));
}

// The id of the combo's entry at index, -1 for none.
int32_t IdAt(const gui::ComboBox* combo, int index) {
    const QVariant id = index >= 0 && index < combo->count() ? combo->itemData(index) : QVariant();
    return id.isValid() ? static_cast<int32_t>(id.toInt()) : -1;
}

// The child list of the entry with that id, or null when the list holds no such entry.
DataList_c* ChildById(const DataList_c* list, int32_t id) {
    const int index = list && id >= 0 ? list->FindIndex(id) : -1;
    return index >= 0 ? list->GetChild(index) : nullptr;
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
    // The graphics server writes the calculator's output to a file of its own, whatever the
    // request names: there is no output file to show or to choose here.
    pathLine_->setReadOnly(true);
    pathLine_->clear();
    pathLine_->setPlaceholderText("Written by the graphics server to a file of its own");
    browse->setEnabled(false);
    connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(close, &QPushButton::clicked, this, [this] { Close(); });
}

bool DerivedDialog::MakeOutputFolder() {
    // A folder of our own under the temporary folder (mode 0700, a name nobody can foresee), so
    // that no other user can place or replace an output there; it goes when the program ends.
    outputFolder_ = platform::MakePrivateTemporaryFolder("quor3D-derived-");
    return !outputFolder_.empty();
}

void DerivedDialog::NewOutputName() {
    if (outputFolder_.empty()) {
        outputPath_.clear();
        return;
    }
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

bool DerivedDialog::FillFiles() {
    fileId_ = classId_ = dataSetId_ = -1;
    const DataList_c* files = DT_GetFileList();
    if (!files || !usable_)
        return false;
    FillDataFileNames(fileCombo_, files);
    FillNames(classCombo_, nullptr);
    FillNames(dataSetCombo_, nullptr);
    EnablePair(classCombo_, classLabel_, false);
    EnablePair(dataSetCombo_, dataSetLabel_, false);
    const QSignalBlocker quiet(fileCombo_);
    fileCombo_->setCurrentIndex(-1);
    return true;
}

DataList_c* DerivedDialog::ChosenClasses() const {
    return ChildById(DT_GetFileList(), fileId_);
}

DataList_c* DerivedDialog::ChosenDataSets() const {
    return ChildById(ChosenClasses(), classId_);
}

void DerivedDialog::Show(const std::string& /*defaultFolder*/) {
    if (!FillFiles())
        return;
    // The private folder is made at the first opening, and again when it has gone since.
    std::error_code error;
    if (outputFolder_.empty() || !std::filesystem::is_directory(outputFolder_, error))
        MakeOutputFolder();
    NewOutputName();
    ShowAndRaise();
}

// The lists are the data tree's: a file may leave the tree while the dialog is open (unloaded,
// or its load failed), and with it its classes and data sets. Each choice looks its entry up by
// id; one that has gone starts the dialog again from the files the tree holds now.

void DerivedDialog::OnFileSelected(int index) {
    const int32_t fileId = IdAt(fileCombo_, index);
    const DataList_c* files = DT_GetFileList();
    const int fileIndex = files && fileId >= 0 ? files->FindIndex(fileId) : -1;
    if (fileIndex < 0) {
        FillFiles();
        return;
    }
    fileId_ = fileId;
    classId_ = dataSetId_ = -1;
    const DataList_c* classes = files->GetChild(fileIndex);
    FillNames(classCombo_, classes);
    FillNames(dataSetCombo_, nullptr);
    EnablePair(dataSetCombo_, dataSetLabel_, false);
    if (classes && classes->Count() > 0) {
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
    const int32_t classId = IdAt(classCombo_, index);
    const DataList_c* classes = ChosenClasses();
    const int classIndex = classes && classId >= 0 ? classes->FindIndex(classId) : -1;
    if (classIndex < 0) {
        FillFiles();
        return;
    }
    classId_ = classId;
    dataSetId_ = -1;
    const DataList_c* dataSets = classes->GetChild(classIndex);
    FillNames(dataSetCombo_, dataSets);
    if (dataSets && dataSets->Count() > 0) {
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
    const int32_t dataSetId = IdAt(dataSetCombo_, index);
    const DataList_c* dataSets = ChosenDataSets();
    if (!dataSets || dataSetId < 0 || dataSets->FindIndex(dataSetId) < 0) {
        FillFiles();
        return;
    }
    dataSetId_ = dataSetId;
}

void DerivedDialog::OnBrowse() {
    gui::FileSelectRequest request;
    request.mode = gui::FileSelectRequest::Mode::Save;
    request.caption = "Derived Temp File";
    request.filter = "All Files (*.*)|*.*";
    request.start = outputPath_;
    if (const std::optional<gui::FileSelection> chosen = gui::SelectFile(this, request))
        outputPath_ = chosen->path;
}

void DerivedDialog::OnOk() {
    // Nothing to compute from is said, and the dialog stays for the choice.
    if (fileId_ < 0 || classId_ < 0 || dataSetId_ < 0) {
        if (fileCombo_->count() == 0)
            puprintf(0, 0, kPopupWarning,
                     "No data file is loaded: derived variables are computed from a data set of "
                     "a loaded data file.");
        else if (fileId_ < 0)
            puprintf(0, 0, kPopupWarning,
                     "Choose the data file and the data set to compute derived variables from.");
        else
            puprintf(0, 0, kPopupWarning,
                     "The data file '%s' holds no data set to compute derived variables from.",
                     fileCombo_->currentText().toUtf8().constData());
        return;
    }
    // The chosen data set must still be in the tree.
    const DataList_c* dataSets = ChosenDataSets();
    if (!dataSets || dataSets->FindIndex(dataSetId_) < 0) {
        FillFiles();
        return;
    }
    const std::string program =
        (std::filesystem::path(RootFolder) / "bin" / "derived.exe").string();
    SndMsg(DerivedRequestCmd{.programPath = program,
                             .programName = "derived.exe",
                             .outputPath = outputPath_,
                             .fileId = fileId_,
                             .classId = classId_,
                             .dataSetId = dataSetId_});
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
