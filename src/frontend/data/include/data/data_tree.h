#pragma once

// The data tree dialog: five list boxes (files, classes, data sets, scalars, vectors) over the
// tree of lists, filled by the server's back-messages as it loads files, with buttons to load a
// file by kind and to unload the selected one.

#include "core/dialog_bases.h"
#include "core/front_end_windows.h"
#include "data/data_list_kinds.h"

#include <map>
#include <memory>
#include <string>

class DataTreeDialog : public RscDialog_c, public DataTreeWindow {
    Q_OBJECT
public:
    DataTreeDialog(QWidget* parent, const std::string& archivePath);
    ~DataTreeDialog() override;

    QWidget* Window() override { return this; }
    void AddFile(int32_t fileId, const std::string& path) override;
    void RemoveFile(int32_t fileId) override;
    std::string FilePath(int32_t fileId) const override;
    void AddClass(int32_t fileId, int32_t classId, const std::string& name) override;
    void AddDataSet(int32_t classId, int32_t dataSetId, const std::string& name,
                    DataSetMessageKind kind) override;
    // Back-message 33 as the reader hands it on: the value (at 388) before the scalar's id (392).
    void AddScalar(int32_t dataSetId, int32_t scalarId, int32_t word, const std::string& name,
                   const std::string& display) override;
    void AddVector(int32_t dataSetId, int32_t vectorId, const std::string& name) override;
    void RefreshLists() override;
    int32_t SelectedFileId() const override;
    void LoadFile(const std::string& path) override;
    void LoadFileDialog() override;
    void UnloadAll() override;
    void UnloadSelected();

    FileList_c* Files() const { return files_.get(); }
    const std::string& FileFolder() const { return fileFolder_; }

private:
    gui::ListBox* fileBox_ = nullptr;
    gui::ListBox* classBox_ = nullptr;
    gui::ListBox* dataSetBox_ = nullptr;
    gui::ListBox* scalarBox_ = nullptr;
    gui::ListBox* vectorBox_ = nullptr;
    std::unique_ptr<FileList_c> files_;
    std::string fileFolder_;                   // where the file selection opens
    int loadFilterIndex_ = 0;                  // the filter chosen last, for the next one
    std::map<int32_t, std::string> filePaths_; // each file's path as it was added
};

DataTreeWindow* DataTreeCreate(QWidget* parent, const std::string& mainArchive);
