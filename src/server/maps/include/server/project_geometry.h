#pragma once

// Maps draped over a slice. The geometry-projection operator ("Project
// Geometry", operator type 3) keeps a list of map objects to drape; for each
// it asks the map object to lay its lines onto the slice's surface, keeps the
// result in a purgeable cache (one copy for a static geometry, one per frame
// for one that moves) and draws the lines in their own colours, lifted a
// little towards the viewer. Main thread only.

#include "server/array_cache.h"
#include "server/draped_lines.h"
#include "server/memory_handles.h"
#include "server/operators.h"

#include "ssclib/inf_array.h"

#include <cstdint>
#include <memory>
#include <vector>

class DataGrid;
class ProjectGeometry_c;
class Slice_c;

// One map draped onto the slice.
struct DrapedMap_t {
    int32_t mapId = 0;
    int32_t dirty = 1; // 1 until the computation completes
    DrapedLineStore_c lines;

    // Drapes the map object's lines onto the slice into the store.
    void Compute(int32_t id, Slice_c* slice, DataGrid* grid);
};

// The draped maps of one cache entry.
class GeoProjection_c : public MLObject_c {
public:
    explicit GeoProjection_c(ProjectGeometry_c* owner) : owner_(owner) {}

    // Brings the records in line with the operator's drape list: records of
    // maps no longer listed go, maps not yet draped (or whose draping did not
    // complete) are draped. Listed ids that name no object leave the list.
    void Update(Slice_c* slice, DataGrid* grid);
    // Draws every record's lines in their colours, lifted along the normal.
    void Draw() const;

    const DrapedMap_t& Record(int index) const { return *records_[static_cast<size_t>(index)]; }
    const float* Normal() const { return normal_; }

private:
    float normal_[3] = {0.0f, 0.0f, 0.0f};
    std::vector<std::unique_ptr<DrapedMap_t>> records_;
    ProjectGeometry_c* owner_;
};

class ProjectGeometry_c : public PlotOperator_c {
public:
    explicit ProjectGeometry_c(Slice_c* slice, const char* name = "Project Geometry");
    ~ProjectGeometry_c() override;

    void Plot(DataSet* dataSet, const char* variable, PassRecord& pass, int mode) override;
    // Switches on; the first time since the list was empty it drapes the
    // first map whose map operator is on, and tells the user what it found.
    void Enable() override;
    void SetOptions(const OperatorOptionWords& words) override;
    void SendOptions(OperatorOptionsReply& reply) override;
    void LoadConfig(RecordFile_c& file, int32_t type, int counter) override;
    void SaveConfig(RecordFile_c& file, int context) override;

    // Every projection operator forgets the map object (its destruction).
    static void ForgetMap(int32_t mapObjectId);

    ssInfArray<int32_t>& DrapeList() { return drapeList_; }
    int32_t Mode() const { return mode_; }
    int32_t FirstEnable() const { return firstEnable_; }
    // Draping computations so far (what the cache saved shows here).
    int Computations() const { return computations_; }
    void CountComputation() { ++computations_; }

private:
    Slice_c* slice_;
    int32_t firstEnable_ = 0;
    ArrayCache_c cache_{64};
    int32_t mode_ = 0;
    ssInfArray<int32_t> drapeList_{10, 0};
    int computations_ = 0;
};
// Makes the operator on a slice under a name; named in the table of operator
// kinds.
Operator_c* MakeProjectGeometry(DataObject_c* object, const char* name);

// Lets map objects' destruction reach the operators that drape them.
void InstallProjectGeometry();
