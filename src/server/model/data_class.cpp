/*
 * Registers each class of data with the current data model and announces it to the front end. The
 * constructor adds the object to the model's shared list and sends its ids; the destructor
 * destroys the data sets it holds and then takes it off that list. Find and All read the same
 * list. GetBounds joins the boxes of the gridded data sets.
 */
#include "server/data_class.h"

#include "server/data_file.h"
#include "server/data_grid.h"
#include "server/data_model.h"
#include "server/data_set.h"
#include "server/server_errors.h"
#include "server/server_link.h"
#include "server/view_settings.h"

#include "link/back_messages.h"

#include <algorithm>
#include <limits>

namespace {

ssInfArray<Dataclass*>& Classes() {
    return DataModel::Current().dataClasses;
}

} // namespace

Dataclass::Dataclass(const char* className, DataFile* file)
    : IdObject_c(className), dataFile_(file) {
    Classes().Append(this);
    NewDataClassMsg message;
    message.name = GetNameText();
    message.fileId = file ? file->GetFrontEndId() : -1;
    message.classId = GetId();
    SndBackMsg(message);
}

Dataclass::~Dataclass() {
    // The data sets go first, each with the data objects built on it; the
    // lists by kind only point into the list of all.
    for (int i = 0; i < dataSets.Count(); ++i)
        delete dataSets[i];
    dataSets.Clear();
    gridded.Clear();
    tins.Clear();
    discrete.Clear();
    particles.Clear();
    maps.Clear();
    ssInfArray<Dataclass*>& classes = Classes();
    for (int i = 0; i < classes.Count(); ++i) {
        if (classes[i] == this) {
            classes.RemoveAt(i);
            break;
        }
    }
}

Dataclass* Dataclass::Find(int id) {
    // A negative id is rejected without a search. The caller gets a class from the list or an
    // exception, not null.
    if (id >= 0) {
        ssInfArray<Dataclass*>& classes = Classes();
        for (int i = 0; i < classes.Count(); ++i)
            if (classes[i]->GetId() == id)
                return classes[i];
    }
    throw ErrData_NoClass(__FILE__, __LINE__, id);
}

const ssInfArray<Dataclass*>& Dataclass::All() {
    return Classes();
}

int Dataclass::GetBounds(float& xmax, float& xmin, float& ymax, float& ymin, float& zmax,
                         float& zmin) {
    // The extremes start inverted so that the first box replaces them: x ranges 0 to 10 and 5 to
    // 20 give xmin 0 and xmax 20. With no gridded set they stay inverted and the result is 0, so
    // test the count before using them.
    xmax = ymax = zmax = std::numeric_limits<float>::lowest();
    xmin = ymin = zmin = std::numeric_limits<float>::max();
    for (int i = 0; i < gridded.Count(); ++i) {
        float b[6];
        gridded[i]->GetBounds(b[0], b[1], b[2], b[3], b[4], b[5]);
        xmax = std::max(xmax, b[0]);
        xmin = std::min(xmin, b[1]);
        ymax = std::max(ymax, b[2]);
        ymin = std::min(ymin, b[3]);
        zmax = std::max(zmax, b[4]);
        zmin = std::min(zmin, b[5]);
    }
    return gridded.Count();
}

void SetCurrentDataclass(int) {
    // The slicer's selected grid is forgotten until the next command 15.
    ViewSettings::Current().selectedDataSetId = -1;
}
