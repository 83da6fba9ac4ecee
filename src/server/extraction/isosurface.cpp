// The isosurface data object: its surfaces cached per frame and variable,
// the read-outs of a picked triangle and its configuration block.

#include "server/isosurface.h"

#include "server/config_blocks.h"
#include "server/data_class.h"
#include "server/data_file.h"
#include "server/data_grid.h"
#include "server/interrupt_holds.h"
#include "server/message_output.h"
#include "server/object_config.h"
#include "server/object_names.h"
#include "server/operators.h"
#include "server/server_errors.h"
#include "server/server_link.h"

#include "link/back_messages.h"
#include "link/command_messages.h"
#include "link/record_file.h"
#include "link/scene_format.h"
#include "ssclib/debug_log.h"
#include "tolix/text_sizes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <sys/time.h>

using namespace scene_tags;

namespace {

constexpr int kServerArea = 10;

// Releases what a data set handed out when the extraction leaves, also by
// an error or an interrupt.
struct ScopeExit {
    // Left empty when there was nothing to hand back, in which case the destructor does nothing.
    // Several of these in one function run in reverse order of declaration, so what was taken last
    // is released first.
    std::function<void()> run;
    ~ScopeExit() {
        if (run)
            run();
    }
};

} // namespace

AnalObject_c* MakeGridIsosurface(const CreateObjectCmd& request) {
    return new GridIsosurface(request);
}

AnalObject_c* MakeTINIsosurface(const CreateObjectCmd& request) {
    return new TINIsosurface(request);
}

// ---- Construction ---------------------------------------------------------------------------

Isosurface::Isosurface(const CreateObjectCmd& request)
    : DataObject_c(request.name.c_str(), request.dataClassId, ObjectIsosurface, request.dataSetId) {
    // The object is announced before its render operator is made, since that operator announces
    // itself as part of an object that has to be known by then. A virtual call made here reaches
    // this class's version, not one in a derived class.
    Announce();
    // The render operator, made by its registered maker, attaches and
    // announces itself; the object owns it.
    MakeNamedOperator(this, OperatorIsoRender, nullptr);
}

Isosurface::~Isosurface() {
    // The probe goes first because dropping it gives coordinates back to the data set, and the
    // lock on the current surface goes before the cache that holds the surface is destroyed with
    // the members.
    DropProbe();
    ReleaseIsoData();
    // The operators go before the cache of the surfaces they drew.
    DestroyOperators();
}

void Isosurface::Announce() {
    NewObjectMsg message;
    message.name = GetNameText();
    message.objectClass = ObjectIsosurface;
    message.objectId = GetId();
    message.dataSetId = GetDataSetId();
    message.pointSetId = -1;
    SndBackMsg(message);
    DataObject_c::Announce();
}

// ---- Surfaces -------------------------------------------------------------------------------

void Isosurface::CurrentFrame(DataGrid* grid, int* position, int* frameId) {
    *position = -1;
    *frameId = 0;
    // Without a frame list the outputs stay at -1 and 0. The position selects the frame when data
    // is read from the grid, while the frame id is the key under which a surface is cached, so the
    // two must not be swapped.
    if (FrameList_c* frames = grid->GetFrameList()) {
        *position = frames->GetCurrentIndex();
        FrameId id = 0;
        frames->GetFrameId(&id, *position);
        *frameId = id;
    }
}

// Looks for a cached surface that still fits and returns it locked, or returns null with nothing
// locked. The iso value is not part of the cache key, so a slot can hold a surface made for
// another value; that is why the surface's own iso value and variable are compared as well as the
// stamp.
IsoData_c* Isosurface::Reuse(ArrayCacheRef_c& ref, double stamp) {
    // At most one surface is locked per object. The previous lock is given up first, so pointers
    // from an earlier call must not be used after this one.
    ReleaseIsoData();
    const unsigned number = ref.GetData();
    if (number == 0)
        return nullptr;
    IsoData_c* candidate = MLLockObject<IsoData_c>(kIsoHandleTag, number);
    if (candidate == nullptr)
        return nullptr;
    // The lock is recorded before the checks so that ReleaseIsoData can undo it when the surface
    // turns out to be stale.
    lockedHandle_ = number;
    locked_ = candidate;
    // The same iso value compares equal; NaN never does, so a surface made
    // for no value is made again.
    if (ref.ValueDiffers(stamp) || !(candidate->isoValue == isoValue) ||
        candidate->variable != variable) {
        ReleaseIsoData();
        return nullptr;
    }
    return candidate;
}

// Takes ownership of the result, puts it in the cache slot of ref and leaves it locked as the
// current surface, the same state Reuse leaves on a hit. The stamp must belong to the values the
// surface was made from, because the next Reuse compares it with the variable's update time.
IsoData_c* Isosurface::Store(ArrayCacheRef_c& ref, IsoData_c* result, double stamp, int priority) {
    std::unique_ptr<IsoData_c> owned(result);
    result->isoValue = isoValue;
    result->variable = variable;
    // The result is complete before it goes into the handle, and the handle
    // is committed inside the same hold: an interrupt can only come after.
    SigHold hold;
    unsigned* slot = ref.DataSlot();
    MLPrepareHandle(slot, kIsoHandleTag, nullptr);
    // Ownership passes from the unique_ptr to the handle here; the plain result pointer stays
    // usable because the handle is locked before the hold ends.
    MLSetHandleObject(*slot, owned.release());
    ref.SetValue(stamp);
    MLCommitHandle(*slot);
    // A priority of 0 leaves the handle's purge priority as it is. Gridded surfaces are stored
    // with MLPurgeFirst, layered mesh surfaces with 0.
    if (priority > 0)
        MLSetPurgePriority(*slot, priority);
    MLLock(kIsoHandleTag, *slot);
    lockedHandle_ = *slot;
    locked_ = result;
    SigRelease(hold);
    return result;
}

// Hands out pointers into the cached surface, not copies. They hold only while the surface is
// locked, so the caller reads them and then calls ReleaseIsoData. With no variable chosen the
// outputs stay null and zero and no extraction is started.
void Isosurface::GetIsoTriangles(IsoTriangle** triangles, float** vertices, float** normals,
                                 int* vertexCount, int* triangleCount) {
    *triangles = nullptr;
    *vertices = nullptr;
    *normals = nullptr;
    *vertexCount = 0;
    *triangleCount = 0;
    if (variable < 0)
        return;
    IsoData_c* data = GetIsoData(vertexCount, triangleCount);
    if (data == nullptr)
        return;
    *triangles = data->triangles;
    *vertices = data->vertices;
    *normals = data->normals;
}

// Gives up the lock but does not delete the surface, which stays in the cache for a later Reuse. A
// handle of 0 means nothing is locked, so calling this twice in a row does no harm.
void Isosurface::ReleaseIsoData() {
    if (lockedHandle_ != 0)
        MLUnlock(lockedHandle_);
    lockedHandle_ = 0;
    locked_ = nullptr;
}

// Returns the surface of the current frame and variable, extracting it only when Reuse finds none
// that fits. Either way the surface is locked on return and the caller ends that with
// ReleaseIsoData.
IsoData_c* GridIsosurface::GetIsoData(int* vertexCount, int* triangleCount) {
    DataGridded* grid = DataGridded::Find(GetDataSetId());
    int frame = -1;
    int frameId = 0;
    CurrentFrame(grid, &frame, &frameId);
    // There is one slot per frame and variable. A surface extracted for a new iso value therefore
    // replaces the one made for the old value in the same slot.
    ArrayCacheRef_c ref(&cache_, frameId, 0, variable);
    const double stamp = grid->GetVarUpdateTime(variable);
    IsoData_c* result = Reuse(ref, stamp);
    if (result == nullptr) {
        // The probe was built for a triangle of the surface being replaced, and the same index can
        // mean another triangle in the new one.
        DropProbe();
        DataContainXD_c* coordinates = grid->GetCoordinates(variable, frame);
        // Armed only when coordinates were handed out, and before the type check below, so that
        // they are also given back when that check throws. A null block makes the dynamic_cast
        // null too and ends in the same error.
        ScopeExit releaseCoordinates;
        if (coordinates != nullptr)
            releaseCoordinates.run = [&] { grid->ReleaseCoordinates(variable, frame); };
        auto* points = dynamic_cast<DataPoints_c*>(coordinates);
        if (points == nullptr)
            throw ErrIso_NoGrid(__FILE__, __LINE__, GetNameText());
        DataContainXD_c* block = grid->GetScalarData(variable, frame);
        ScopeExit releaseValues;
        if (block != nullptr)
            releaseValues.run = [&] { grid->ReleaseScalarData(variable, frame); };
        auto* values = dynamic_cast<DataValues_c*>(block);
        if (values == nullptr)
            throw ErrIso_NoData(__FILE__, __LINE__, GetNameText());
        std::unique_ptr<IsoData_c> made(ISOExtractGrid(*points, *values, isoValue));
        ++extractions_;
        // Reading the frame may have stamped the variable: the result goes
        // with the stamp of the values it was made from.
        const double madeStamp = grid->GetVarUpdateTime(variable);
        result = Store(ref, made.release(), madeStamp, MLPurgeFirst);
    }
    *vertexCount = result->vertexCount;
    *triangleCount = result->triangleCount;
    return result;
}

namespace {

// The seconds are scaled before the microsecond parts are subtracted, so a negative difference in
// the latter comes out right: from 10 s 900000 to 12 s 100000 gives 2000000 - 800000 = 1200000.
long Microseconds(const timeval& from, const timeval& to) {
    return (to.tv_sec - from.tv_sec) * 1000000L + (to.tv_usec - from.tv_usec);
}

// Both printed numbers come from the truncated milliseconds, so the last three digits of the
// microseconds are zero: 1234567 becomes 1234 ms and prints as 1 sec 234000 usec.
void TimingLine(const char* label, const timeval& from, const timeval& to) {
    const long us = Microseconds(from, to);
    // Whole milliseconds, as the report has always counted.
    const long ms = us / 1000;
    ssDebugPrintf("    %s %ld sec %ld usec", label, ms / 1000, (ms % 1000) * 1000);
}

} // namespace

// Follows the same steps as the gridded version, but the extraction also needs the mesh's
// triangles, prisms and edges. Each is checked out separately and timed for the debug log; a
// cached surface skips all of it, timing lines included.
IsoData_c* TINIsosurface::GetIsoData(int* vertexCount, int* triangleCount) {
    TINGrid* mesh = TINGrid::Find(GetDataSetId());
    int frame = -1;
    int frameId = 0;
    CurrentFrame(mesh, &frame, &frameId);
    ArrayCacheRef_c ref(&cache_, frameId, 0, variable);
    const double stamp = mesh->GetVarUpdateTime(variable);
    IsoData_c* result = Reuse(ref, stamp);
    if (result == nullptr) {
        DropProbe();
        ssDebugSetSource(__FILE__, __LINE__);
        ssDebugPrintf("GetIsoData has to calculate again: MemUsed = %d",
                      static_cast<int>(MLGetAllocated()));
        timeval t0{}, t1{}, t2{}, t3{}, t4{}, t5{}, t6{};
        gettimeofday(&t0, nullptr);
        const int key = variable;
        DataContainXD_c* coordinates = mesh->GetCoordinates(key, frame);
        ScopeExit releaseCoordinates;
        if (coordinates != nullptr)
            releaseCoordinates.run = [&] { mesh->ReleaseCoordinates(key, frame); };
        gettimeofday(&t1, nullptr);
        int triangleTotal = 0;
        TINTriangle* triangles = mesh->GetTriangles(key, frame, triangleTotal);
        ScopeExit releaseTriangles;
        if (triangles != nullptr)
            releaseTriangles.run = [&] { mesh->ReleaseTriangles(key, frame); };
        gettimeofday(&t2, nullptr);
        int prismCount = 0;
        int edgeCount = 0;
        TINEdge* edges = nullptr;
        // Prisms and edges come from one call and go back together through the single
        // ReleaseIsoData of the mesh, which is not the method of the same name in this class.
        TINPrism* prisms = mesh->GetIsoData(key, frame, prismCount, &edges, edgeCount);
        ScopeExit releasePrisms;
        if (prisms != nullptr)
            releasePrisms.run = [&] { mesh->ReleaseIsoData(key, frame); };
        gettimeofday(&t3, nullptr);
        auto* nodes = dynamic_cast<DataPoints_c*>(coordinates);
        // The check waits until everything has been requested. Whatever was handed out by then has
        // its release armed, so a missing part does not leave the others checked out.
        if (nodes == nullptr || triangles == nullptr || prisms == nullptr)
            throw ErrIso_NoGrid(__FILE__, __LINE__, GetNameText());
        DataContainXD_c* block = mesh->GetScalarData(variable, frame);
        ScopeExit releaseValues;
        if (block != nullptr)
            releaseValues.run = [&] { mesh->ReleaseScalarData(variable, frame); };
        gettimeofday(&t4, nullptr);
        auto* values = dynamic_cast<DataValues_c*>(block);
        if (values == nullptr)
            throw ErrIso_NoData(__FILE__, __LINE__, GetNameText());
        IsoData_c* made = ISOExtractTIN(*nodes, *values, triangles, triangleTotal, prisms,
                                        prismCount, edges, edgeCount, isoValue);
        ++extractions_;
        // The update time is asked for again instead of reusing the earlier stamp, because
        // GetScalarData may have changed it. With the older stamp the next Reuse would reject a
        // surface that is still good.
        result = Store(ref, made, mesh->GetVarUpdateTime(variable), 0);
        gettimeofday(&t5, nullptr);
        gettimeofday(&t6, nullptr);
        ssDebugSetSource(__FILE__, __LINE__);
        ssDebugPrintf("============ Calc IsoTIN Timing Info ==============");
        TimingLine("CheckOutLocations Time", t0, t1);
        TimingLine("CheckOutTriangles Time", t1, t2);
        TimingLine("CheckOutPrisms    Time", t2, t3);
        TimingLine("CheckOutData      Time", t3, t4);
        TimingLine("Calc Isosurface   Time", t4, t5);
        TimingLine("Total Time -----------", t0, t6);
        ssDebugPrintf("====================================================\n");
    }
    *vertexCount = result->vertexCount;
    *triangleCount = result->triangleCount;
    return result;
}

// ---- Read-outs ------------------------------------------------------------------------------

void Isosurface::GetDataXYZ(int32_t index, float xyz[3]) {
    DataSet::Find(GetDataSetId());
    const float nan = std::nanf("");
    xyz[0] = xyz[1] = xyz[2] = nan;
    IsoTriangle* triangles = nullptr;
    float* vertices = nullptr;
    float* normals = nullptr;
    int vertexCount = 0;
    int triangleCount = 0;
    try {
        GetIsoTriangles(&triangles, &vertices, &normals, &vertexCount, &triangleCount);
    } catch (...) {
        ReleaseIsoData();
        throw;
    }
    if (triangles != nullptr && index >= 0 && index < triangleCount) {
        float sum[3] = {0.0f, 0.0f, 0.0f};
        // Vertices are packed as x, y, z, so corner v starts at 3 * v. Corners with x of 0, 3 and
        // 6 sum to 9 and give a centre x of 3.
        for (int32_t v : triangles[index].vertex)
            for (int c = 0; c < 3; ++c)
                sum[c] += vertices[3 * v + c];
        for (int c = 0; c < 3; ++c)
            xyz[c] = sum[c] * 0.33333334f;
    }
    ReleaseIsoData();
}

// The outputs start as an inverted range, with max at the lowest float and min at the highest, so
// that the first value compared with them replaces both.
void Isosurface::GetScalarRange(const char* name, float* max, float* min) {
    *max = std::numeric_limits<float>::lowest();
    *min = std::numeric_limits<float>::max();
    DataGrid* grid = DataGrid::Find(GetDataSetId());
    const int index = grid->FindScalarIndex(name);
    grid->GetScalarGlobalMaxMin(index, *max, *min);
}

// ---- Probe ---------------------------------------------------------------------------------

void Isosurface::DropProbe() {
    probe_.reset();
    pickedTriangle_ = -1;
    if (!probeHoldsGrid_)
        return;
    // Cleared before the data set is looked up, so that the early return for a vanished data set
    // does not leave a hold recorded.
    probeHoldsGrid_ = false;
    // The data set may have gone before the object: then nothing is held.
    DataGrid* grid = nullptr;
    try {
        grid = DataGrid::Find(GetDataSetId());
    } catch (quorErr&) {
        return;
    }
    grid->ReleaseCoordinates(0, probeFrame_);
}

// Returns the interpolator for the centre of a triangle, or null when the grid is of neither kind
// handled below or has no coordinates. The object owns it, and it lasts until the next DropProbe,
// which a new extraction also triggers.
InterpValues_c* Isosurface::Probe(int32_t index, DataGrid* grid, int frame) {
    float centre[3];
    // This comes first because it may extract the surface anew, which drops the probe. The test
    // below then finds none and a new one is made.
    GetDataXYZ(index, centre);
    ssDebugSetSource(__FILE__, __LINE__);
    ssDebugPrintf("Interpolate = %lX",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(probe_.get())));
    // The interpolator is kept for the same triangle of the same surface:
    // another index, another frame or a surface extracted anew (whose
    // triangle of that index lies elsewhere) needs a new one.
    if (probe_ && (index != pickedTriangle_ || frame != probeFrame_ ||
                   std::memcmp(centre, probePoint_, sizeof centre) != 0)) {
        DropProbe();
        ssDebugPrintf("Check");
    }
    pickedTriangle_ = index;
    if (probe_)
        return probe_.get();

    const float nan = NANQ_c::NaN.f;
    float xmax = nan, xmin = nan, ymax = nan, ymin = nan, zmax = nan, zmin = nan;
    grid->GetBounds(xmax, xmin, ymax, ymin, zmax, zmin);
    const DVec3 low{xmin, ymin, zmin};
    const DVec3 high{xmax, ymax, zmax};
    // Point and frame are recorded before anything is made: the interpolators are given
    // probePoint_ itself, and DropProbe needs probeFrame_ if construction fails.
    std::memcpy(probePoint_, centre, sizeof centre);
    probeFrame_ = frame;
    if (grid->GetKind() == DataSetKind::TIN) {
        if (auto* mesh = dynamic_cast<TINGrid*>(grid))
            probe_ = std::make_unique<TINValueInterp_c>(low, high, mesh, probePoint_, 1);
    } else if (grid->GetKind() == DataSetKind::Gridded) {
        DataContainXD_c* coordinates = grid->GetCoordinates(0, frame);
        if (coordinates == nullptr)
            return nullptr;
        // Set as soon as the coordinates are held, so that DropProbe in the handler below gives
        // them back. On success they stay held for as long as the probe lives.
        probeHoldsGrid_ = true;
        try {
            probe_ = std::make_unique<GridValueInterp_c>(low, high, coordinates, probePoint_, 1);
        } catch (...) {
            DropProbe();
            throw;
        }
    }
    pickedTriangle_ = index;
    ssDebugPrintf("Check");
    return probe_.get();
}

// The parameter hides the member of the same name: the triangle comes from the surface of the
// object's own variable, while the value is read from the variable asked for. This allows one
// variable to be read on the isosurface of another. The result is NaN whenever a step has nothing
// to offer.
float Isosurface::GetValueAt(int, int variable, int32_t index) {
    DataGrid* grid = DataGrid::Find(GetDataSetId());
    int frame = -1;
    int frameId = 0;
    CurrentFrame(grid, &frame, &frameId);
    InterpValues_c* probe = Probe(index, grid, frame);
    float result = NANQ_c::NaN.f;
    if (probe == nullptr || variable < 0 || variable >= grid->Scalars().Count())
        return result;
    DataContainXD_c* block = grid->GetScalarData(variable, frame);
    if (block == nullptr)
        return result;
    ScopeExit releaseValues{[&] { grid->ReleaseScalarData(variable, frame); }};
    // The records index the grid's nodes: values that do not cover them all
    // are not read.
    int64_t nodes = 0;
    // Probe makes just two kinds of interpolator, and the other one only for a grid that is a
    // TINGrid, so the static_cast in the else branch holds.
    if (auto* regular = dynamic_cast<GridValueInterp_c*>(probe))
        nodes = regular->nodeCount;
    else
        nodes = static_cast<TINGrid*>(grid)->GetNumNodes(0, frame);
    const float* values = block->Values();
    if (values != nullptr && block->Count() >= nodes)
        probe->Values(values, &result);
    return result;
}

// Gives the position of a triangle's centre in grid indices, counted from 1 and usually
// fractional, as the weighted mean of the indices of the four nodes that enclose it.
void Isosurface::GetIJKdata(int32_t index, IJKRow_t rows[3]) {
    ssDebugSetSource(__FILE__, __LINE__);
    ssDebugPrintf("Isosurface::GetIJKdata() index = %d", index);
    static const char* const labels[3] = {"I-index", "J-index", "K-index"};
    static const char* const descriptions[3] = {"'I' dataset index", "'J' dataset index",
                                                "'K' dataset index"};
    // The rows are filled completely before the probe is asked for, so a caller can show them as
    // they are when there is no probe.
    for (int n = 0; n < 3; ++n) {
        rows[n].value = NANQ_c::NaN.f;
        rows[n].name = labels[n];
        rows[n].units = "N/A";
        rows[n].description = descriptions[n];
    }
    DataGrid* grid = DataGrid::Find(GetDataSetId());
    int frame = -1;
    int frameId = 0;
    CurrentFrame(grid, &frame, &frameId);
    InterpValues_c* probe = Probe(index, grid, frame);
    if (probe == nullptr)
        return;
    const Enclosure_t record = dynamic_cast<Interpolate_c*>(probe)->GetEnclosure(0);
    double sum[3] = {0.0, 0.0, 0.0};
    for (int n = 0; n < 4; ++n) {
        int i = 0, j = 0, k = 0;
        grid->SplitPointIndex(record.ref[n], frame, i, j, k);
        const float oneBased[3] = {static_cast<float>(i + 1), static_cast<float>(j + 1),
                                   static_cast<float>(k + 1)};
        ssDebugPrintf("olocs[%d] = %d(%f, %f, %f)", n, record.ref[n], oneBased[0], oneBased[1],
                      oneBased[2]);
        for (int c = 0; c < 3; ++c)
            sum[c] += static_cast<double>(record.w[n]) * oneBased[c];
    }
    for (int n = 0; n < 4; ++n)
        ssDebugPrintf("Weight[%d] = %f", n, record.w[n]);
    for (int c = 0; c < 3; ++c)
        rows[c].value = static_cast<float>(sum[c]);
    // A layered mesh numbers its nodes by position in the layer and layer.
    if (grid->GetKind() == DataSetKind::TIN)
        rows[1].value = NANQ_c::NaN.f;
}

// ---- Configuration --------------------------------------------------------------------------

void Isosurface::SaveConfig(RecordFile_c& file, int context) {
    if (!file.Includes(MacroName()))
        return;
    const SchemeInfo_c info = SchemeInfo_c::Of(this);
    const int counter = file.WriteBlockStart(kDataObjectBlock, ObjectIsosurface);
    const char* name = GetNameText();
    // The length includes the terminating zero, so a name of three letters is written as four
    // bytes.
    file.WriteRecord(data_object::IsosurfaceName, RecordBytes,
                     static_cast<int>(std::strlen(name) + 1), name);
    const int32_t type = 0;
    file.WriteRecord(data_object::IsosurfaceType, RecordInt32, 4, &type);
    info.SaveConfig(file);
    for (int n = 0; n < Operators().Count(); ++n)
        Operators()[n]->SaveConfig(file, context);
    file.WriteBlockEnd(kDataObjectBlock, ObjectIsosurface, counter);
}

// Reads one object block and makes an isosurface for every data set that matches the stored
// description. Objects are made only on reaching an operator block, so a block without one creates
// nothing.
void Isosurface::LoadConfig(RecordFile_c& file, int32_t objectClass, int counter,
                            DataFile* dataFile) {
    // Declared outside the try block because the handler names the object in its messages.
    std::string baseName;
    SchemeInfo_c info;
    ssInfArray<DataSet*> matches(10);
    bool described = false;
    try {
        for (const auto& [tag, type, length, data] : BlockRecords(file)) {
            if (tag == data_object::IsosurfaceName && type == RecordBytes) {
                char text[TXNameSize] = {};
                RecordCopyText(type, length, data, text, sizeof text);
                baseName.assign(text, strnlen(text, kLoadedObjectNameLength));
                continue;
            }
            if (tag != RecordBlockStart)
                continue;
            int16_t start[3] = {0, 0, 0};
            if (!RecordTake(type, length, data, RecordInt16, start, 3))
                continue;
            if (start[0] == kDataSetInfoBlock) {
                info.LoadConfig(file, baseName.c_str());
                info.FindDataSets(dataFile, matches, baseName.c_str());
                described = true;
                continue;
            }
            if (start[0] != kOperatorBlock) {
                RefuseNestedBlock(file, baseName.c_str(), start[0]);
                return;
            }
            if (!KnownOperatorBlock(file, baseName.c_str(), start[1], ObjectIsosurface))
                return;
            // Without a match there is nothing to attach the operator to. The error carries the
            // unmatched text when a description was read, and an empty string when none came
            // before the operator.
            if (!described || matches.Count() == 0)
                throw ErrSaveConf_NoScheme(__FILE__, __LINE__,
                                           described ? info.unmatched : std::string());
            // Each matching data set gets its own object, and each object reads the same operator
            // settings, so the reader goes back to this position for every one of them.
            const size_t after = file.ReadPosition();
            // Where the operator block ends, once a made object has read it.
            size_t end = RecordFile_c::NoPosition;
            for (int m = 0; m < matches.Count(); ++m) {
                DataSet* dataSet = matches[m];
                file.SetReadPosition(after);
                std::string candidate = baseName;
                // The number is added to the base name each time, not to the last attempt: if
                // "iso" and "iso1" are taken, the object becomes "iso2".
                for (int g = 1; !ONR_IsObjectNameUnique(candidate.c_str()); ++g)
                    candidate = baseName + std::to_string(g);
                CreateObjectCmd request;
                request.name = candidate;
                request.objectClass = ObjectIsosurface;
                request.dataClassId =
                    dataSet->GetDataClass() ? dataSet->GetDataClass()->GetId() : 0;
                request.dataSetId = dataSet->GetId();
                AnalObject_c* object = CreateObject(request);
                if (object == nullptr)
                    continue;
                file.NoteNewObject(object->GetId());
                Operator_c* target = OperatorForBlock(object, start[1], {}, true);
                if (target != nullptr)
                    target->LoadConfig(file, start[1], start[2]);
                else
                    SkipBlock(file, kOperatorBlock, start[1], start[2]);
                // Recorded whether the operator read its block or the block was skipped, so that
                // the loop over the records resumes after it.
                end = file.ReadPosition();
            }
            // An operator block that no made object read is passed over whole,
            // so that its end never ends the object block.
            if (end == RecordFile_c::NoPosition) {
                file.SetReadPosition(after);
                SkipBlock(file, kOperatorBlock, start[1], start[2]);
            } else {
                file.SetReadPosition(end);
            }
        }
    } catch (quorErr& error) {
        // Moves past the rest of this object block, matched by its class and counter, so that an
        // object that fails to load does not keep the following blocks from being read.
        file.SkipToBlockEnd(kDataObjectBlock, objectClass, counter);
        file.SetErrorFlag();
        quorMsgErr(__FILE__, __LINE__, kServerArea, 67,
                   ssFormatError(ServerMessageTable, 67, baseName.c_str(), file.Path()))
            .Report();
        error.Report();
        TellObjectLeftOut(file, baseName, error);
    }
}
