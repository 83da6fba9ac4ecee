#include "server/data_model.h"

#include "server/data_file.h"
#include "server/time_line.h"

DataModel::DataModel() = default;

DataModel::~DataModel() {
    Clear();
}

void DataModel::Clear() {
    Use use(*this);
    // A data file leaves the loaded list in its destructor.
    while (loadedFiles.Count() > 0)
        delete loadedFiles[loadedFiles.Count() - 1];
    DeleteUserCoord();
    delete timeLine;
    timeLine = nullptr;
}
