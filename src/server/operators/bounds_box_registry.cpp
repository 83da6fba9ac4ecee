#include "server/bounds_box.h"

#include "bounds_box_shared.h"

#include "server/bounds_box_list.h"
#include "server/data_containers.h"
#include "server/data_grid.h"
#include "server/data_model_services.h"
#include "server/data_set.h"
#include "server/frame_list.h"
#include "server/server_errors.h"
#include "server/tolix_data_file.h"
#include "server/undrawn_parts.h"

#include <string>

using bounds_box_shared::Global;
using bounds_box_shared::List;

ssInfArray<Bounds_c*>& bounds_box_shared::List() {
    return BoundsBoxList::Current().boxes;
}

GlobalBounds_c*& bounds_box_shared::Global() {
    return BoundsBoxList::Current().global;
}

// ---- Lists and hooks --------------------------------------------------------------------------

const ssInfArray<Bounds_c*>& BoundsList() {
    return List();
}

GlobalBounds_c* GlobalBounds() {
    return Global();
}

Bounds_c* FindBounds(int32_t dataSetId) {
    const ssInfArray<Bounds_c*>& list = List();
    for (int i = 0; i < list.Count(); ++i)
        if (list[i] != Global() && list[i]->DataSetId() == dataSetId)
            return list[i];
    return nullptr;
}

void SetBoundsOptions(const BoundsOptionRecord& options, int32_t dataSetId) {
    const ssInfArray<Bounds_c*>& list = List();
    for (int i = 0; i < list.Count(); ++i) {
        if (list[i]->DataSetId() == dataSetId) {
            list[i]->ApplyOptions(options);
            return;
        }
    }
}

namespace {

// A data set gives its box its extents when its node positions are first
// read; a box still without them has its data set read them now.
void FetchMissingExtents() {
    const ssInfArray<Bounds_c*>& list = List();
    for (int i = 0; i < list.Count(); ++i) {
        Bounds_c* box = list[i];
        if (box->HasExtents() || box == Global() || box->DataSetId() < 0)
            continue;
        DataGrid* grid = nullptr;
        try {
            grid = DataGrid::Find(box->DataSetId());
        } catch (quorErr&) {
            continue;
        }
        FrameList_c* frames = grid->GetFrameList();
        // A data set whose model has not written its first frame yet has no positions to give:
        // its box waits for that frame, as its objects do.
        if (frames != nullptr && frames->GetNumFrames() == 0)
            continue;
        try {
            int frame = frames ? frames->GetCurrentIndex() : 0;
            if (frame < 0)
                frame = 0;
            grid->GetCoordinates(0, frame);
            grid->ReleaseCoordinates(0, frame);
            box->ExtentsFailure().clear();
        } catch (ssError& error) {
            // A data set that cannot give its positions leaves its box unseen; a box to be
            // drawn tells why.
            if (box->Options().drawBounds != 0)
                TellUndrawnPart(box->ExtentsFailure(),
                                std::string("the bounds box of data set '") + box->Name() + "'",
                                error);
        }
    }
}

} // namespace

void DrawBoundsBoxes(int full) {
    FetchMissingExtents();
    const ssInfArray<Bounds_c*>& list = List();
    for (int i = 0; i < list.Count(); ++i)
        list[i]->Draw(full);
}

namespace {

void DataSetMade(DataSet* dataSet) {
    if (Global() == nullptr)
        new GlobalBounds_c();
    const DataSetKind kind = dataSet->GetKind();
    if (kind == DataSetKind::Gridded || kind == DataSetKind::TIN)
        new Bounds_c(dataSet->GetId(), dataSet->GetNameText());
}

void DataSetGone(DataSet* dataSet) {
    delete FindBounds(dataSet->GetId());
    if (DataSet::All().Count() == 0)
        delete Global();
}

void SetBox(DataSet* dataSet, float xmax, float xmin, float ymax, float ymin, float zmax,
            float zmin, int, const void* container) {
    Bounds_c* box = FindBounds(dataSet->GetId());
    if (box == nullptr)
        return;
    box->SetExtents(xmax, xmin, ymax, ymin, zmax, zmin, 0,
                    static_cast<const DataContainXD_c*>(container));
}

void WidenGlobal(float xmax, float xmin, float ymax, float ymin, float zmax, float zmin, int) {
    if (GlobalBounds_c* global = Global())
        global->SetExtents(xmax, xmin, ymax, ymin, zmax, zmin, 0, nullptr);
}

} // namespace

void InstallBoundsBoxes() {
    ModelServices().dataSetMade = DataSetMade;
    ModelServices().dataSetGone = DataSetGone;
    AdapterServices().setBox = SetBox;
    AdapterServices().widenGlobal = WidenGlobal;
}
