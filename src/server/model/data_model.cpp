#include "server/data_model.h"

#include "server/data_file.h"
#include "server/time_line.h"

namespace {

DataModel* inUse = nullptr;

} // namespace

DataModel::DataModel() = default;

DataModel::~DataModel() {
    Clear();
}

DataModel& DataModel::Current() {
    if (inUse == nullptr) {
        // Kept to the end of the process: items made outside any scene join it.
        static DataModel* const unscoped = new DataModel;
        return *unscoped;
    }
    return *inUse;
}

DataModel::Use::Use(DataModel& model) : before_(inUse) {
    inUse = &model;
}

DataModel::Use::~Use() {
    inUse = before_;
}

void DataModel::Clear() {
    Use use(*this);
    // A data file leaves the loaded list in its destructor.
    while (loadedFiles.Count() > 0)
        delete loadedFiles[loadedFiles.Count() - 1];
    delete timeLine;
    timeLine = nullptr;
}
