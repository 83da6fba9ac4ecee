/*
 * Runs the dialog in which data files are loaded, selected and unloaded, and owns the tree its
 * five list boxes show. LoadFile identifies a file, enters it in the tree under a new id and sends
 * the load command; AddClass, AddDataSet, AddScalar and AddVector then fill the levels below by
 * id. A choice in a box goes through Bind to the list shown there. One dialog is registered at a
 * time, and the DT_ functions reach its tree or give null when there is none.
 */
#include "data/data_tree.h"

#include "core/file_type.h"
#include "core/messages.h"
#include "core/program_globals.h"
#include "core/server_link.h"
#include "core/startup_config.h"
#include "core/wait_state.h"
#include "gui/file_select.h"
#include "gui/message_box.h"
#include "gui/window_placement.h"
#include "ssclib/debug_log.h"

#include <QTimer>

#include <filesystem>
#include <memory>

namespace {

// Set only after the constructor has returned, so a list box signal during construction finds no
// list and does nothing.
DataTreeDialog* theDataTree = nullptr;
// Each file loaded from the dialog takes the next id.
int32_t nextFileId = 0;

constexpr const char* kLoadFilter =
    "Tolix Files (*.T*L*X)|*.T*L*X|Map Files (*.map)|*.map|Autocad DXF r12 (*.dxf)|*.dxf|"
    "USGS Digital Line Graph (*.dlg)|*.dlg|All Files (*.*)|*.*";

// The part of a path after its last "/", ":" or "\".
std::string BaseName(const std::string& path) {
    // "C:\maps\a.map" gives "a.map", and a path that ends in a separator gives an empty name.
    const size_t cut = path.find_last_of("/:\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A list box's selection goes to the list it shows. A press on the entry already selected
// selects it again (which announces it once more to the server); a press that changed the
// selection has already done so, within the same event.
void Bind(gui::ListBox* box, DataList_c* (*current)()) {
    // current is a function and not a list because every box but the files' shows a different list
    // as the selection above it changes; it is asked again at each event.
    if (!box)
        return;
    // Shared by both handlers and the timer, which run long after Bind has returned.
    auto changedNow = std::make_shared<bool>(false);
    QObject::connect(box, &QListWidget::currentRowChanged, box, [current, changedNow](int row) {
        *changedNow = true;
        // The timer fires once control is back in the event loop. Qt emits pressed after the row
        // change of the same mouse press, so that handler still sees true and does not select a
        // second time.
        QTimer::singleShot(0, [changedNow] { *changedNow = false; });
        if (DataList_c* list = current())
            list->SelectByIndex(row);
    });
    QObject::connect(box, &QAbstractItemView::pressed, box,
                     [current, changedNow](const QModelIndex& index) {
                         if (*changedNow || !index.isValid())
                             return;
                         if (DataList_c* list = current())
                             list->SelectByIndex(index.row());
                     });
}

} // namespace

DataTreeDialog::DataTreeDialog(QWidget* parent, const std::string& archivePath)
    : RscDialog_c(parent, archivePath, "DataTreeDialog") {
    fileBox_ = Control<gui::ListBox>("FileListBox");
    classBox_ = Control<gui::ListBox>("ClassListBox");
    dataSetBox_ = Control<gui::ListBox>("DataSetListBox");
    scalarBox_ = Control<gui::ListBox>("ScalarsListBox");
    vectorBox_ = Control<gui::ListBox>("VectorsListBox");
    Bind(fileBox_, [] { return DT_GetFileList(); });
    Bind(classBox_, [] { return DT_CurClassList(); });
    Bind(dataSetBox_, [] { return DT_CurDataSetList(); });
    Bind(scalarBox_, [] { return DT_CurScalarList(); });
    Bind(vectorBox_, [] { return DT_CurVectorList(); });
    if (auto* load = Control<gui::PushButton>("LoadPushButton"))
        connect(load, &QPushButton::clicked, this, [this] { LoadFileDialog(); });
    if (auto* unload = Control<gui::PushButton>("UnloadPushButton"))
        connect(unload, &QPushButton::clicked, this, [this] { UnloadSelected(); });

    // Data files are the user's: the dialog opens in the input folder, never in the program's own
    // "data" folder of layouts and fonts.
    fileFolder_ = InputFolder;

    files_ = std::make_unique<FileList_c>();
    // Only the top list gets its box here. The lists below get theirs when AddFile, AddClass and
    // AddDataSet create them.
    files_->SetListBox(fileBox_);
    RefreshLists();
    // At the screen's top right, clear of the middle of the graphics window.
    gui::PlaceAtScreenCorner(this, Qt::AlignTop | Qt::AlignRight);
    ShowAndRaise();
}

DataTreeDialog::~DataTreeDialog() {
    // The pointer held through SetDataTree is cleared together with the local one, so neither
    // outlives the dialog.
    if (theDataTree == this) {
        theDataTree = nullptr;
        SetDataTree(nullptr);
    }
}

void DataTreeDialog::RefreshLists() {
    for (gui::ListBox* box : {fileBox_, classBox_, dataSetBox_, scalarBox_, vectorBox_})
        if (box) {
            const QSignalBlocker quiet(box);
            box->clear();
        }
    // Redraws from the files down along the selections. Where a level has no selection the walk
    // ends, and the boxes below stay empty as cleared above.
    files_->Redraw(true);
}

int32_t DataTreeDialog::SelectedFileId() const {
    return files_->GetSelectedId();
}

void DataTreeDialog::AddFile(int32_t fileId, const std::string& path) {
    filePaths_[fileId] = path;
    // For "C:\maps\a.map" the name is "a.map", and the box shows "a.map - C:\maps\a.map".
    const std::string name = BaseName(path);
    const std::string text = name + " - " + path;
    const int index = files_->AddEntry(name.c_str(), text.c_str(), -1, fileId);
    if (DataList_c* classes = files_->GetChild(index))
        classes->SetListBox(classBox_);
    // Without notify only the file box is refilled; the boxes below are left alone and nothing is
    // announced.
    files_->Redraw(false);
}

void DataTreeDialog::RemoveFile(int32_t fileId) {
    // The lists below the files show the selected file's entries. Removing a file selects the
    // first remaining one, which redraws only as far down as it has selections: whatever the
    // removed file showed below that would stay behind, so those boxes start empty.
    if (files_->FindIndex(fileId) >= 0)
        for (gui::ListBox* box : {classBox_, dataSetBox_, scalarBox_, vectorBox_})
            if (box) {
                const QSignalBlocker quiet(box);
                box->clear();
            }
    files_->RemoveById(fileId);
    filePaths_.erase(fileId);
    // RemoveById has normally selected the first file already, and then this changes nothing. With
    // no file left GetId gives -1, which is not found.
    files_->SelectById(files_->GetId(0));
    // The file list box never keeps a file the tree no longer holds.
    files_->Redraw(false);
}

std::string DataTreeDialog::FilePath(int32_t fileId) const {
    const auto found = filePaths_.find(fileId);
    return found == filePaths_.end() ? std::string() : found->second;
}

void DataTreeDialog::AddClass(int32_t fileId, int32_t classId, const std::string& name) {
    // A class whose file is no longer in the tree is dropped.
    DataList_c* classes = DL_FindClassList(files_.get(), fileId);
    if (!classes)
        return;
    const int index = classes->AddEntry(name.c_str(), name.c_str(), -1, classId);
    if (DataList_c* sets = classes->GetChild(index))
        sets->SetListBox(dataSetBox_);
}

void DataTreeDialog::AddDataSet(int32_t classId, int32_t dataSetId, const std::string& name,
                                DataSetMessageKind kind) {
    // The cast is needed for GetVectorList. The kind is stored as the entry's value, by which the
    // derived variables dialog tells maps from data files.
    auto* sets = dynamic_cast<DataSetList_c*>(DL_FindDataSetList(files_.get(), classId));
    if (!sets)
        return;
    const int index = sets->AddEntry(name.c_str(), name.c_str(), kind, dataSetId);
    if (DataList_c* scalars = sets->GetChild(index))
        scalars->SetListBox(scalarBox_);
    if (DataList_c* vectors = sets->GetVectorList(index))
        vectors->SetListBox(vectorBox_);
}

// The name is what the server is sent when the scalar is selected, and display is what the box
// shows. AddEntry changes only the tree, so the box shows the scalar at its next Redraw.
void DataTreeDialog::AddScalar(int32_t dataSetId, int32_t scalarId, int32_t word,
                               const std::string& name, const std::string& display) {
    if (DataList_c* scalars = DL_FindScalarList(files_.get(), dataSetId))
        scalars->AddEntry(name.c_str(), display.c_str(), word, scalarId);
}

void DataTreeDialog::AddVector(int32_t dataSetId, int32_t vectorId, const std::string& name) {
    if (DataList_c* vectors = DL_FindVectorList(files_.get(), dataSetId))
        vectors->AddEntry(name.c_str(), name.c_str(), -1, vectorId);
}

void DataTreeDialog::LoadFileDialog() {
    gui::FileSelectRequest request;
    request.mode = gui::FileSelectRequest::Mode::Open;
    request.caption = "Load File";
    request.filter = kLoadFilter;
    request.start = fileFolder_;
    request.filterIndex = loadFilterIndex_;
    const std::optional<gui::FileSelection> chosen = gui::SelectFile(this, request);
    // A cancelled choice keeps the remembered folder and filter.
    if (!chosen) {
        ssDebugPrintf("FILESELECT::DIALOG failed\n");
        return;
    }
    loadFilterIndex_ = chosen->filterIndex;
    const std::filesystem::path folder = std::filesystem::path(chosen->path).parent_path();
    // A bare file name has no folder, and the previous one is kept for the next opening.
    if (!folder.empty())
        fileFolder_ = folder.string();
    LoadFile(chosen->path);
}

void DataTreeDialog::LoadFile(const std::string& path) {
    FileType_c type(path);
    type.Identify();
    if (type.Error()) {
        puprintf(0, 0, kPopupError, "%s", type.ErrorText().c_str());
        return;
    }
    switch (type.GetKind()) {
    // A configuration gets no id and no entry in the tree.
    case FileType_c::kConfiguration:
        if (gui::ShowMessageBox(this, gui::BoxKind::Question, "",
                                "Loading a new configuration will unload all current data.  Do "
                                "you want to continue?") == gui::BoxAnswer::Yes)
            LoadConfigFile(path);
        return;
    case FileType_c::kMap:
    case FileType_c::kNetCDF:
    case FileType_c::kDataFile:
    case FileType_c::kParticles: {
        // The id is used up even if the load comes to nothing, so no two files share one. The file
        // is entered before the command is sent, so that classes arriving under this id find it.
        const int32_t id = nextFileId++;
        AddFile(id, path);
        BeginWait();
        SndMsg(LoadFileCmd{.kind = type.GetKind(), .path = path, .fileId = id});
        return;
    }
    default:
        puprintf(0, 0, kPopupError, "'%s' is not a known file type", path.c_str());
        return;
    }
}

void DataTreeDialog::UnloadSelected() {
    const int selected = files_->GetSelected();
    if (selected < 0)
        return;
    const ssString name = files_->GetName(selected);
    const std::string question = std::string("Unload '") + static_cast<const char*>(name) + "'";
    if (gui::ShowMessageBox(this, gui::BoxKind::Question, "File Unload", question) !=
        gui::BoxAnswer::Yes)
        return;
    const int32_t id = files_->GetId(selected);
    // The server is told by id, and only then does the file leave the tree. The same kind is sent
    // whatever type the file has.
    SndMsg(UnloadFileCmd{.kind = kFileTolix, .fileId = id});
    RemoveFile(id);
    RefreshLists();
}

void DataTreeDialog::UnloadAll() {
    // RemoveFile selects the first remaining file, so the loop takes one file per pass and ends
    // when the selection is -1: three files take three passes.
    while (files_->GetSelected() >= 0) {
        const int32_t id = files_->GetSelectedId();
        SndMsg(UnloadFileCmd{.kind = kFileTolix, .fileId = id});
        RemoveFile(id);
    }
}

DataTreeWindow* DataTreeCreate(QWidget* parent, const std::string& mainArchive) {
    // When a dialog exists it is returned as it is, and both arguments are ignored.
    if (!theDataTree) {
        theDataTree = new DataTreeDialog(parent, mainArchive);
        SetDataTree(theDataTree);
    }
    return theDataTree;
}

// Null without a dialog, which the DL_ functions accept and return as null.
DataList_c* DT_GetFileList() {
    return theDataTree ? theDataTree->Files() : nullptr;
}
DataList_c* DT_CurClassList() {
    return DL_CurClassList(DT_GetFileList());
}
DataList_c* DT_CurDataSetList() {
    return DL_CurDataSetList(DT_GetFileList());
}
DataList_c* DT_CurScalarList() {
    return DL_CurScalarList(DT_GetFileList());
}
DataList_c* DT_CurVectorList() {
    return DL_CurVectorList(DT_GetFileList());
}
DataList_c* DT_FindDataSetList(int32_t classId) {
    return DL_FindDataSetList(DT_GetFileList(), classId);
}
DataList_c* DT_FindScalarList(int32_t dataSetId) {
    return DL_FindScalarList(DT_GetFileList(), dataSetId);
}
DataList_c* DT_FindVectorList(int32_t dataSetId) {
    return DL_FindVectorList(DT_GetFileList(), dataSetId);
}
void DT_UnloadAll() {
    if (theDataTree)
        theDataTree->UnloadAll();
}
