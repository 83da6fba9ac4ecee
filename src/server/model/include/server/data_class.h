#pragma once

#include "server/id_object.h"

#include "ssclib/inf_array.h"

#include <cstdint>

// A data class groups the data sets of one data file that share a class
// name. It owns them, keeps them also in lists by kind (the automatic slices
// walk its gridded and TIN lists), and tells the front end about itself.
// Main thread only.

class DataFile;
class DataSet;
class DataGridded;
class TINGrid;
class DataDiscrete;
class DataParticle;
class MapDataSet;

class Dataclass : public IdObject_c {
public:
    // Joins the list of every data class and sends back-message 7.
    Dataclass(const char* className, DataFile* file);
    // Deletes every data set of the class, then leaves the list.
    ~Dataclass() override;

    // The data class of that id; ErrData_NoClass for a negative or unknown id.
    static Dataclass* Find(int id);
    // Every data class, in creation order.
    static const ssInfArray<Dataclass*>& All();

    // The merged bounds of the gridded data sets; returns their number. With
    // none, every maximum is the lowest float and every minimum the largest.
    int GetBounds(float& xmax, float& xmin, float& ymax, float& ymin, float& zmax, float& zmin);

    int32_t GetType() const { return type_; }
    DataFile* GetDataFile() const { return dataFile_; }

    // Every data set in creation order (owned), and the lists by kind: the
    // creator of a data set appends it to the first and to its kind's list.
    ssInfArray<DataSet*> dataSets{25};
    ssInfArray<DataGridded*> gridded{25};
    ssInfArray<TINGrid*> tins{25};
    ssInfArray<DataDiscrete*> discrete{25};
    ssInfArray<DataParticle*> particles{25};
    ssInfArray<MapDataSet*> maps{10};

private:
    int32_t type_ = 1;
    DataFile* dataFile_;
};

// Command 13: the grid the slicer had selected is forgotten.
void SetCurrentDataclass(int classId);
