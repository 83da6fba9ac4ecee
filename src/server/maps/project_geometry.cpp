/*
 * Drapes loaded maps over a slice and draws the resulting lines. The operator keeps a list of map
 * ids, which the options, a configuration block or the first enabling fill; Plot finds or makes
 * the cached projection for the frame and slice, has it updated against that list, and draws it.
 * An update computes only maps that have no finished record and drops records whose map has left
 * the list. A destroyed map is taken off every list through the hook that InstallProjectGeometry
 * sets, so that call must come before maps are deleted.
 */
#include "server/project_geometry.h"

#include "server/config_blocks.h"
#include "server/data_grid.h"
#include "server/interrupt_holds.h"
#include "server/map_object.h"
#include "server/message_output.h"
#include "server/program_name.h"
#include "server/server_errors.h"
#include "server/server_link.h"
#include "server/slice.h"
#include "server/viewer_lift.h"

#include "link/back_messages.h"
#include "link/operator_options.h"
#include "link/record_file.h"
#include "link/scene_format.h"
#include "sgl/sgl.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

using namespace scene_tags;

namespace {

// A map's name as the drape records carry it, its zero byte included.
constexpr size_t kMapNameSize = std::tuple_size_v<decltype(DrapeMapPart::name)>;

// The memory tag of cached draped maps.
constexpr int kProjectionMemoryTag = 5;
// The cache entry's kind word: one projection per frame and slice key.
constexpr int kProjectionKind = -2;
// Polylines drawn between two chances for a waiting command.
constexpr int kPolylinesPerHold = 200;

const char* kPickAMap =
    "Press the Drape Map Options button to select a map for draping from the list of maps loaded.";

bool IsMap(AnalObject_c* object) {
    return object != nullptr && object->GetObjectClass() == ObjectMap;
}

// The map object with the id, or null when no object has it or it is no map.
AnalObject_c* FindMap(int32_t id) {
    try {
        AnalObject_c* object = FindObject(id);
        return IsMap(object) ? object : nullptr;
    } catch (ErrObject_Find&) {
        return nullptr;
    }
}

// Gives the first place of the id in the list, or -1 when it is not there.
int FindInList(ssInfArray<int32_t>& list, int32_t id) {
    for (int i = 0; i < list.Count(); ++i)
        if (list[i] == id)
            return i;
    return -1;
}

} // namespace

// Gives null for an object that is not a slice, so the caller must be ready to get no operator.
Operator_c* MakeProjectGeometry(DataObject_c* object, const char* name) {
    auto* slice = dynamic_cast<Slice_c*>(object);
    return slice != nullptr ? new (ML_HERE) ProjectGeometry_c(slice, name) : nullptr;
}

// ---- Draped maps ------------------------------------------------------------------------------

void DrapedMap_t::Compute(int32_t id, Slice_c* slice, DataGrid* grid) {
    mapId = id;
    // The record counts as dirty until the end is reached. When the lookup or the draping throws,
    // the flag stays at 1 and GeoProjection_c::Update computes the map again at its next call.
    dirty = 1;
    lines.Clear();
    auto* map = dynamic_cast<MapObject_c*>(FindObject(id));
    if (map != nullptr)
        map->Drape(slice, grid, lines);
    dirty = 0;
}

// Brings the records in line with the operator's list in two steps: records of maps no longer
// listed are erased, then each listed map is checked and computed if needed. The first loop runs
// backwards so that an erased record does not shift those still to be visited. The second moves
// its index on only when the entry stays, since a removal brings the next id into the same place.
void GeoProjection_c::Update(Slice_c* slice, DataGrid* grid) {
    ssInfArray<int32_t>& list = owner_->DrapeList();
    for (size_t r = records_.size(); r-- > 0;)
        if (FindInList(list, records_[r]->mapId) < 0)
            records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(r));

    bool normalKnown = false;
    for (int i = 0; i < list.Count();) {
        const int32_t id = list[i];
        auto record = std::find_if(records_.begin(), records_.end(),
                                   [id](const auto& held) { return held->mapId == id; });
        if (FindMap(id) == nullptr) {
            // The map is gone: so is its place in the list; the next id
            // moved into this place.
            list.RemoveAt(i);
            if (record != records_.end())
                records_.erase(record);
            continue;
        }
        if (record != records_.end() && (*record)->dirty == 0) {
            ++i;
            continue;
        }
        if (!normalKnown) {
            // The normal is worked out at most once per update, and only when some map has to be
            // computed; otherwise the one kept from before serves Draw. A plane of (0, 0, 2) has
            // length 2 and gives (0, 0, 1). A zero or non-finite length gives a zero normal
            // instead of a division that yields no number.
            const float* plane = slice->GetPlane();
            const float length =
                std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
            for (int c = 0; c < 3; ++c)
                normal_[c] = length > 0.0f && std::isfinite(length) ? plane[c] / length : 0.0f;
            normalKnown = true;
        }
        auto fresh = std::make_unique<DrapedMap_t>();
        fresh->mapId = id;
        // The plain pointer is taken before the move, which leaves the unique_ptr empty. The
        // record is stored before it is computed, so a failed one remains in place and is found as
        // dirty later.
        DrapedMap_t* computing = fresh.get();
        if (record != records_.end())
            *record = std::move(fresh);
        else
            records_.push_back(std::move(fresh));
        try {
            owner_->CountComputation();
            computing->Compute(id, slice, grid);
        } catch (ssError&) {
            // Left not computed: tried again at the next draw.
        }
        ++i;
    }
}

// The offset comes from the slice's normal at each draw and is handed to every polyline, so the
// cached lines themselves are never moved.
void GeoProjection_c::Draw() const {
    const SGLPoint3 offset = LiftTowardsViewer(normal_);
    SigHold hold;
    int drawn = 0;
    for (const auto& record : records_) {
        const DrapedLineStore_c& store = record->lines;
        for (int l = 0; l < store.LineCount(); ++l) {
            const DrapedLineStore_c::Line& line = store.LineAt(l);
            SGLSetColor(line.colour);
            SGLPolyline(reinterpret_cast<const SGLPoint3*>(line.first), line.count, &offset);
            if (++drawn % kPolylinesPerHold == 0) {
                SigRelease(hold);
                hold.Hold();
            }
        }
    }
}

// ---- The operator -------------------------------------------------------------------------------

ProjectGeometry_c::ProjectGeometry_c(Slice_c* slice, const char* name)
    : PlotOperator_c(name, slice), slice_(slice) {
    SetVariableKind(VariableNone);
    Announce(OperatorProjectGeometry);
}

ProjectGeometry_c::~ProjectGeometry_c() = default;

void ProjectGeometry_c::Plot(DataSet* dataSet, const char*, PassRecord& pass, int mode) {
    if (drapeList_.Count() == 0) {
        // An emptied list makes the next Enable choose a default map again, as if the operator had
        // not been enabled before.
        firstEnable_ = 0;
        return;
    }
    if (mode != OperatorPreparing && pass.pass != 1)
        return;
    DataGrid* grid = DataGrid::Of(dataSet);
    // A static geometry shares one projection over all frames.
    const int32_t frameId = SliceGeometryFrameId(grid);
    // The cache key is the frame, the slice's place in the data set and the projection's kind, so
    // each slice and frame has a projection of its own. The entry is updated on every pass that
    // gets here, but maps already computed cost only a lookup.
    ArrayCacheRef_c ref(&cache_, frameId, slice_->DataSetIndex(grid->GetId()), kProjectionKind);
    unsigned* slot = ref.DataSlot();
    MLHandleUnlock lock;
    auto* projection = MLLockOrMakeObject<GeoProjection_c>(kProjectionMemoryTag, slot, lock, this);
    projection->Update(slice_, grid);
    MLCommitHandle(*slot);
    if (mode != OperatorPreparing)
        projection->Draw();
}

void ProjectGeometry_c::Enable() {
    PlotOperator_c::Enable();
    bool mapExists = false;
    // The flag is read before it is set, so only the first enabling, or the first after a plot
    // with an empty list, looks for a default map. Other enablings just need to know that some map
    // exists and stop at the first one.
    const bool pickDefault = firstEnable_ == 0;
    firstEnable_ = 1;
    for (int i = 0; i < ObjectCount(); ++i) {
        AnalObject_c* object = ObjectAt(i);
        if (!IsMap(object))
            continue;
        mapExists = true;
        if (!pickDefault)
            break;
        Operator_c* drawing = nullptr;
        try {
            drawing = object->FindOperatorByType(OperatorMap);
        } catch (ssError&) {
            continue;
        }
        // The default is the first map whose own map operator is enabled; a map that is loaded but
        // not shown is passed over.
        if (drawing != nullptr && drawing->IsEnabled() != 0) {
            drapeList_.Append(object->GetId());
            break;
        }
    }
    if (mapExists) {
        // Maps exist but none is chosen: the user is told to pick one, and the operator is still
        // announced as on, unlike the case without maps below.
        if (drapeList_.Count() == 0) {
            puprintf(0, 0, kServerPopupProblem, "%s", kPickAMap);
            msgprintf(0, 0, "%s\n", kPickAMap);
        }
        SendOperatorState(*this, 1);
        return;
    }
    const char* name = GetNameText() != nullptr ? GetNameText() : "";
    msgprintf(0, 0, "%s: %s: No geometry available for projection\n", ServerProgramName(), name);
    puprintf(0, 0, kServerPopupProblem, "%s: No geometry available for projection", name);
    SendOperatorState(*this, 0);
}

// A list arrives as a series of calls: kStart empties it and each kMap adds one id, while kRemove
// takes a single id out. A map is added only when it is marked selected and its id still belongs
// to a map. Every part also sets the line width, whatever its kind.
void ProjectGeometry_c::SetOptions(const OperatorOptionWords& words) {
    // The line width is kept and saved; the list's parts change the maps draped.
    const DrapeMapPart part = ReadOptions<DrapeMapPart>(words);
    mode_ = part.lineWidth;
    switch (part.part) {
    case DrapeMapPart::kStart:
        drapeList_.Clear();
        break;
    case DrapeMapPart::kMap:
        if (part.count > 0 && part.selected != 0 && FindMap(part.mapId) != nullptr)
            drapeList_.Append(part.mapId);
        break;
    case DrapeMapPart::kRemove:
        if (part.count > 0 && part.selected == 0) {
            const int at = FindInList(drapeList_, part.mapId);
            if (at >= 0)
                drapeList_.RemoveAt(at);
        }
        break;
    default:
        break;
    }
}

void ProjectGeometry_c::SendOptions(OperatorOptionsReply& reply) {
    // Each part goes in words of its own: nothing of the one before stays.
    auto send = [&](DrapeMapPart part) {
        part.lineWidth = mode_;
        std::fill(reply.words.begin(), reply.words.end(), 0);
        WriteOptions(reply.words, part);
        SndBackMsg(reply);
    };
    // The receiver gets an opening, a start, one part for each loaded map, draped or not, and an
    // end. The selected field tells which of the maps are on the list.
    send({.part = DrapeMapPart::kReplyOpening});
    send({.part = DrapeMapPart::kStart});
    for (int i = 0; i < ObjectCount(); ++i) {
        AnalObject_c* object = ObjectAt(i);
        if (!IsMap(object))
            continue;
        const char* name = object->GetNameText() != nullptr ? object->GetNameText() : "";
        send({.part = DrapeMapPart::kMap,
              .count = 1,
              .mapId = object->GetId(),
              .selected = FindInList(drapeList_, object->GetId()) >= 0 ? 1 : 0,
              .name = TextField<kMapNameSize>(name)});
    }
    send({.part = DrapeMapPart::kEnd});
}

void ProjectGeometry_c::SaveConfig(RecordFile_c& file, int) {
    if (IsEnabled() == 0 || file.Includes(MacroName()) == 0)
        return;
    const int counter = file.WriteBlockStart(kOperatorBlock, OperatorProjectGeometry);
    const int32_t enabled = 1;
    file.WriteRecord(project_geometry::Enabled, RecordInt32, 4, &enabled);
    file.WriteRecord(project_geometry::Mode, RecordInt32, 4, &mode_);
    // Maps are saved by name, and LoadConfig turns the names back into ids through the maps loaded
    // then. The length includes the zero byte, so "coast" is written as 6 bytes. An id that no
    // longer belongs to a map, or a map without a name, is left out.
    for (int i = 0; i < drapeList_.Count(); ++i) {
        AnalObject_c* map = FindMap(drapeList_[i]);
        const char* name = map != nullptr ? map->GetNameText() : nullptr;
        if (name == nullptr)
            continue;
        file.WriteRecord(project_geometry::MapName, RecordBytes,
                         static_cast<int>(std::strlen(name) + 1), name);
    }
    file.WriteBlockEnd(OperatorProjectGeometry, OperatorProjectGeometry, counter);
}

void ProjectGeometry_c::LoadConfig(RecordFile_c& file, int32_t, int) {
    int32_t enabled = 0;
    int32_t mode = 0;
    BlockRecords records(file);
    for (const auto& [tag, type, length, data] : records) {
        switch (tag) {
        case project_geometry::Enabled:
            RecordTake(type, length, data, RecordInt32, &enabled, 1);
            break;
        case project_geometry::Mode:
            if (RecordTake(type, length, data, RecordInt32, &mode, 1))
                mode_ = mode;
            break;
        case project_geometry::MapName: {
            char name[kMapNameSize];
            if (!RecordCopyText(type, length, data, name, sizeof name))
                break;
            MapObject_c* map = FindLoadedMap(name);
            DrapeMapPart part{.lineWidth = mode};
            // The map goes through SetOptions like a part sent by a client, with the width read so
            // far. SaveConfig writes the mode before the names, so that width is already the saved
            // one.
            if (map != nullptr)
                part = {.lineWidth = mode,
                        .part = DrapeMapPart::kMap,
                        .count = 1,
                        .mapId = map->GetId(),
                        .selected = 1,
                        .name = TextField<kMapNameSize>(name)};
            OperatorOptionWords words{};
            WriteOptions(words, part);
            SetOptions(words);
            break;
        }
        default:
            file.SetErrorFlag();
            break;
        }
    }
    // The state changes only when the block ended properly; after a broken end the operator stays
    // as it was, although options read until then have been taken.
    if (records.End() == RecordBlockEnd)
        enabled != 0 ? Enable() : Disable();
}

// Goes through the operators of every data object, since a map can be draped on several slices.
// Only the lists change here; cached lines of the map are dropped when the projection is next
// updated.
void ProjectGeometry_c::ForgetMap(int32_t mapObjectId) {
    for (int i = 0; i < DataObjectCount(); ++i) {
        DataObject_c* object = DataObjectAt(i);
        if (object == nullptr)
            continue;
        for (int k = 0; k < object->Operators().Count(); ++k) {
            auto* projection = dynamic_cast<ProjectGeometry_c*>(object->Operators()[k]);
            if (projection == nullptr)
                continue;
            const int at = FindInList(projection->DrapeList(), mapObjectId);
            if (at >= 0)
                projection->DrapeList().RemoveAt(at);
        }
    }
}

void InstallProjectGeometry() {
    SetMapForgetHook(ProjectGeometry_c::ForgetMap);
}
