/*
 * Draws lines of constant x, y or z across a slice by treating a coordinate as a scalar on the
 * slice's triangles and contouring it. Plot picks the axes from the plane, and for a list that is
 * out of date AxisValues turns vertex positions into coordinate values, from which a contour list
 * is built. The lists are cached by frame and axis and reused until the options, data stamp, range
 * or view settings change. AxisValues also leaves the range of each axis in maximum_ and minimum_,
 * which Plot and SendOptions both read afterwards, so it has to run before default levels are
 * chosen.
 */
#include "server/reference_lines.h"

#include "server/color_fields.h"
#include "server/config_blocks.h"
#include "server/contour_operator.h"
#include "server/coordinate_systems.h"
#include "server/data_class.h"
#include "server/data_grid.h"
#include "server/empty_range.h"
#include "server/memory_handles.h"
#include "server/object_config.h"
#include "server/server_errors.h"
#include "server/server_link.h"
#include "server/server_state.h"
#include "server/slice.h"
#include "server/view_settings.h"

#include "link/record_file.h"
#include "link/scene_format.h"
#include "ssclib/angles.h"

#include <algorithm>
#include <cmath>

using namespace scene_tags;

namespace {

// The memory tag of cached reference-line lists (that of contour lists).
constexpr int kRefLinesMemoryTag = 3;

// Levels chosen for a coordinate whose record is unset: about this many
// intervals over its range.
constexpr int kDefaultIntervals = 5;

// The data set of a slice, or null when it is gone.
DataGrid* FindGrid(int32_t id) {
    const ssInfArray<DataGrid*>& grids = DataGrid::All();
    for (int k = 0; k < grids.Count(); ++k)
        if (grids[k]->GetId() == id)
            return grids[k];
    return nullptr;
}

// The stamp of the data set's first variable: a reload of the data changes it.
double DataStamp(DataGrid* grid) {
    // A data set without variables gets the constant stamp 0.0, because there is no first variable
    // to ask for its time.
    return grid->Scalars().Count() > 0 ? grid->GetVarUpdateTime(0) : 0.0;
}

// Whether lines of x, y and z apply to a slice in this plane.
std::array<int32_t, 3> AppliesTo(int axis) {
    // The flags are indexed x, y, z and agree with ReferenceLineAxes: a YZ slice draws axis 2 and
    // so reports {0, 0, 1}. An oblique plane reports all three, since which two are drawn depends
    // on its normal.
    switch (axis) {
    case SlicePlaneYZ:
    case SlicePlaneXZ:
        return {0, 0, 1};
    case SlicePlaneXY:
        return {1, 1, 0};
    default:
        return {1, 1, 1};
    }
}

// A numeric record as a float or an int, whichever it holds.
bool TakeNumber(int type, int length, const void* data, float* asFloat, int32_t* asInt) {
    // The float reading is tried first and the int reading second. Either output may be null when
    // the caller wants just one form, and both stay untouched when neither reading succeeds.
    float f = 0.0f;
    int32_t i = 0;
    if (RecordTake(type, length, data, RecordFloat, &f, 1)) {
        if (asFloat != nullptr)
            *asFloat = f;
        // Converting a NaN, an infinity or a float beyond the int range is undefined in C++, so
        // those become kUnsetInt. The limit 2.1e9 lies a little below the largest int32,
        // 2147483647. For example 3.7 gives 3, while 3e9 gives kUnsetInt.
        if (asInt != nullptr)
            *asInt =
                std::isfinite(f) && std::fabs(f) < 2.1e9f ? static_cast<int32_t>(f) : kUnsetInt;
        return true;
    }
    if (RecordTake(type, length, data, RecordInt32, &i, 1)) {
        if (asFloat != nullptr)
            *asFloat = static_cast<float>(i);
        if (asInt != nullptr)
            *asInt = i;
        return true;
    }
    return false;
}

} // namespace

// Picks the coordinates whose lines are worth drawing on the plane, as indices 0 to 2. The a, b
// and c arguments matter just for oblique planes, where they are the components of the normal.
std::vector<int> ReferenceLineAxes(int sliceKind, float a, float b, float c) {
    switch (sliceKind) {
    case SlicePlaneYZ:
    case SlicePlaneXZ:
        return {2};
    case SlicePlaneXY:
        return {1, 0};
    default: {
        // Comparing the components with their signs would keep the normal's
        // own axis for a plane that is almost level; the magnitudes tell
        // which coordinate hardly changes over the plane.
        const float ma = std::fabs(a), mb = std::fabs(b), mc = std::fabs(c);
        // The axis with the largest magnitude is left out and the other two are returned. The >=
        // tests settle ties in favour of the earlier axis: for (1, 1, 0) the first test holds and
        // the result is {1, 2}. For (0.1, 0.2, -0.9) both tests fail and the result is {0, 1}.
        if (ma >= mb && ma >= mc)
            return {1, 2};
        if (mb >= ma && mb >= mc)
            return {0, 2};
        return {0, 1};
    }
    }
}

// Gives one value per vertex, in vertex order, so that the result can be paired with the same
// triangle indices. Vertices outside the box keep NaN and do not count towards the range. If no
// vertex is inside, or count is zero or negative, the range keeps its empty marker values.
std::vector<float> ReferenceValues(const float* positions, int count, int axis,
                                   const std::array<float, 6>& box, const Coord_c& coord,
                                   bool geographic, float& maximum, float& minimum) {
    std::vector<float> values(static_cast<size_t>(count > 0 ? count : 0), NAN);
    maximum = kEmptyRangeMaximum;
    minimum = kEmptyRangeMinimum;
    for (int i = 0; i < count; ++i) {
        const float* p = positions + 3 * static_cast<size_t>(i);
        // The box holds maximum before minimum for each axis: x in 0 and 1, y in 2 and 3, z in 4
        // and 5. Points exactly on a face count as inside, and a NaN position fails the
        // comparisons and is skipped.
        const bool inside = p[0] <= box[0] && p[0] >= box[1] && p[1] <= box[2] && p[1] >= box[3] &&
                            p[2] <= box[4] && p[2] >= box[5];
        if (!inside)
            continue;
        double data[3] = {};
        coord.CubeToData(p[0], p[1], p[2], data[0], data[1], data[2]);
        double value = data[axis];
        // For geographic coordinates the first two axes come out of CubeToData as angles in
        // radians. The third is not an angle and keeps its unit.
        if (geographic && axis < 2)
            value *= kDegreesPerRadian;
        values[static_cast<size_t>(i)] = static_cast<float>(value);
        maximum = std::fmax(maximum, static_cast<float>(value));
        minimum = std::fmin(minimum, static_cast<float>(value));
    }
    // Longitudes that jump from 180 to -180 would put false contours across the seam. If no value
    // lies within 45 degrees of zero, negative ones are moved up by 360: -170 and 170 become 190
    // and 170, so the range is 170 to 190 instead of -170 to 170. When some value is near zero the
    // signed form stays, since the shift would only move the jump to zero.
    if (geographic && axis == 0) {
        bool nearZero = false;
        for (float v : values)
            if (!std::isnan(v) && v >= -45.0f && v <= 45.0f)
                nearZero = true;
        if (!nearZero) {
            // The range gathered in the first loop belongs to the unshifted values, so it is
            // started afresh here.
            maximum = kEmptyRangeMaximum;
            minimum = kEmptyRangeMinimum;
            for (float& v : values) {
                if (std::isnan(v))
                    continue;
                if (v < 0.0f)
                    v += 360.0f;
                maximum = std::fmax(maximum, v);
                minimum = std::fmin(minimum, v);
            }
        }
    }
    return values;
}

// ---- The operator ------------------------------------------------------------------------------

Operator_c* MakeRefLines(DataObject_c* object, const char* name) {
    // An object that is not a slice gets null instead of an operator.
    auto* slice = dynamic_cast<Slice_c*>(object);
    return slice != nullptr ? new (ML_HERE) RefLines_c(slice, name) : nullptr;
}

RefLines_c::RefLines_c(Slice_c* slice, const char* name)
    : PlotOperator_c(name, slice), slice_(slice) {
    SetVariableKind(VariableNone);
    Announce(OperatorRefLines);
}

RefLines_c::~RefLines_c() = default;

// Works out the values of one coordinate and, as a side effect, stores their range in maximum_ and
// minimum_ for that axis. Callers may want just the range and drop the returned values. Throws
// when there is no current coordinate system.
std::vector<float> RefLines_c::AxisValues(DataGrid* grid, const float* xyz, int count, int axis) {
    const Coord_c* coord = Coord_c::GetCurrent();
    if (coord == nullptr)
        throw ErrCoord_NullCur(__FILE__, __LINE__);
    std::array<float, 6> box{};
    Dataclass* dataClass = Dataclass::Find(slice_->GetDataClassId());
    if (dataClass->GetBounds(box[0], box[1], box[2], box[3], box[4], box[5]) == 0) {
        // A class of meshes only has no gridded box: the slice's own data
        // set bounds its surface instead.
        if (grid != nullptr)
            grid->GetBounds(box[0], box[1], box[2], box[3], box[4], box[5]);
    }
    const bool geographic = Coord_c::GetCurrentFamily() == kCoordGeographic;
    const size_t a = static_cast<size_t>(axis);
    std::vector<float> values;
    if (xyz != nullptr) {
        values =
            ReferenceValues(xyz, count, axis, box, *coord, geographic, maximum_[a], minimum_[a]);
    } else {
        // Without positions the range is reset to empty, so that one from an earlier surface does
        // not linger.
        maximum_[a] = kEmptyRangeMaximum;
        minimum_[a] = kEmptyRangeMinimum;
    }
    return values;
}

void RefLines_c::Plot(DataSet* dataSet, const char*, PassRecord& pass, int mode) {
    // The work is done in pass 1 alone, and for gridded data sets alone.
    if (pass.pass != 1)
        return;
    auto* grid = dynamic_cast<DataGrid*>(dataSet);
    if (grid == nullptr)
        return;
    const int32_t dataSetId = grid->GetId();
    const int key = slice_->DataSetIndex(dataSetId);
    // Positions and triangles do not depend on a variable; the first one's
    // are taken.
    SliceSurfaceArrays arrays(slice_, key, 0, false);
    const int32_t vertices = slice_->AllPointCount(dataSetId, 0);
    const int32_t count = slice_->TriangleCount(dataSetId, 0);
    const double stamp = DataStamp(grid);
    const int frameId = SliceFrameId(grid);
    const float* plane = slice_->GetPlane();
    const int sliceAxis = slice_->GetAxis();
    const std::vector<int> axes = ReferenceLineAxes(sliceAxis, plane[0], plane[1], plane[2]);
    const auto* positions = reinterpret_cast<const Point3D*>(arrays.xyz);
    const auto* triangles = reinterpret_cast<const int32_t*>(arrays.triangles);

    for (int axis : axes) {
        const size_t a = static_cast<size_t>(axis);
        ArrayCacheRef_c ref(&cache_, frameId, 0, axis);
        unsigned* slot = ref.DataSlot();
        MLHandleUnlock lock;
        ContourList_c* list = MLLockOrMakeObject<ContourList_c>(kRefLinesMemoryTag, slot, lock);

        // The range compared here is the one left by the latest AxisValues call for this axis,
        // which may have come from SendOptions rather than from Plot.
        if (list->IsOutOfDate(options_[a], stamp, maximum_[a], minimum_[a],
                              ViewSettings::Current().verticalStretch, ServerNumberFormat())) {
            const std::vector<float> values = AxisValues(grid, arrays.xyz, vertices, axis);
            // The defaults need the range that AxisValues has just stored, so this cannot move
            // above that call. They are kept in options_, which means later rebuilds reuse these
            // levels until SetOptions replaces them.
            if (options_[a] == ContourOptions())
                options_[a] = DefaultContourLevels(maximum_[a], minimum_[a], kDefaultIntervals);
            // If positions, triangles or values are absent, the list is built with no values and a
            // triangle count of 0.
            const bool surface = positions != nullptr && triangles != nullptr && !values.empty();
            list->Build(SliceContourSurface(slice_, grid, arrays.xyz), positions,
                        surface ? values.data() : nullptr, triangles, surface ? count : 0,
                        options_[a], maximum_[a], minimum_[a], stamp);
            MLCommitHandle(*slot);
        }
        // The preparing mode stops once the list is up to date in the cache, leaving the drawing
        // to a later call.
        if (mode == OperatorPreparing)
            continue;
        const int lineColourMode =
            SliceHasFlatColorField(slice_) || ViewSettings::Current().reversedColors != 0 ? 1 : 0;
        const Point3D offset{plane[0], plane[1], plane[2]};
        list->Draw(lineColourMode, offset, FillingContourCount(slice_), nullptr, nullptr, nullptr);
    }
}

// Replaces the options of all three axes at once. The level count arrives from outside, so it is
// held between 0 and kMaxContourLevels before anything uses it.
void RefLines_c::SetOptions(const OperatorOptionWords& words) {
    options_ = ReadOptions<ReferenceLineOptions>(words).axes;
    for (ContourOptions& axis : options_)
        axis.levelCount = std::clamp(axis.levelCount, 0, kMaxContourLevels);
}

void RefLines_c::SendOptions(OperatorOptionsReply& reply) {
    {
        // These calls are made for their effect on maximum_ and minimum_; the returned values are
        // discarded. All three axes are covered, including ones that Plot skips for this plane,
        // because the reply reports a range for each.
        const int key = slice_->DataSetIndex(slice_->GetDataSetId());
        SliceSurfaceArrays arrays(slice_, key, 0, false);
        const int32_t vertices = slice_->AllPointCount(slice_->GetDataSetId(), 0);
        DataGrid* grid = FindGrid(slice_->GetDataSetId());
        for (int axis = 0; axis < 3; ++axis)
            AxisValues(grid, arrays.xyz, vertices, axis);
    }
    ReferenceLineOptionsReply answer;
    answer.maximum = maximum_;
    answer.minimum = minimum_;
    if (const Coord_c* coord = Coord_c::GetCurrent()) {
        const ssString* units[3] = {&coord->GetXUnits(), &coord->GetYUnits(), &coord->GetZUnits()};
        for (size_t a = 0; a < 3; ++a) {
            const char* name = *units[a];
            if (name != nullptr)
                answer.units[a].text = name;
        }
    }
    answer.applies = AppliesTo(slice_->GetAxis());
    const bool unset = options_[0] == ContourOptions() && options_[1] == ContourOptions() &&
                       options_[2] == ContourOptions();
    // Defaults are offered when all three axes are still unset. They go into the reply without
    // being stored in options_.
    for (size_t a = 0; a < 3; ++a)
        answer.options.axes[a] =
            unset ? DefaultContourLevels(maximum_[a], minimum_[a], kDefaultIntervals) : options_[a];
    WriteOptions(reply.words, answer);
    SndBackMsg(reply);
}

void RefLines_c::SaveConfig(RecordFile_c& file, int) {
    // A disabled operator writes nothing, which is why the enabled record below can be the
    // constant 1.
    if (file.Includes(MacroName()) == 0 || IsEnabled() == 0)
        return;
    const int counter = file.WriteBlockStart(kOperatorBlock, OperatorRefLines);
    const int32_t enabled = 1;
    file.WriteRecord(ref_lines::Enabled, RecordInt32, 4, &enabled);
    // Three groups of four records follow in x, y, z order with no axis number. LoadConfig counts
    // the groups by their line width, so that record has to stay last in each.
    for (const ContourOptions& record : options_) {
        file.WriteRecord(ref_lines::Top, RecordFloat, 4, &record.top);
        file.WriteRecord(ref_lines::Bottom, RecordFloat, 4, &record.bottom);
        file.WriteRecord(ref_lines::Interval, RecordFloat, 4, &record.interval);
        file.WriteRecord(ref_lines::LineWidth, RecordInt32, 4, &record.lineWidth);
    }
    file.WriteBlockEnd(OperatorRefLines, OperatorRefLines, counter);
}

// Gathers the records into a fresh set of options and applies them together at the end. The
// enabled record is the exception, as it takes effect as soon as it is read.
void RefLines_c::LoadConfig(RecordFile_c& file, int32_t, int) {
    std::array<ContourOptions, 3> records;
    size_t axis = 0;
    for (const auto& [tag, type, length, data] : BlockRecords(file)) {
        ContourOptions& record = records[axis];
        switch (tag) {
        case ref_lines::Enabled: {
            int32_t on = 0;
            if (!RecordTake(type, length, data, RecordInt32, &on, 1))
                break;
            on != 0 ? Enable() : Disable();
            SendOperatorState(*this, 1, slice_->GetDataSetId(), -1);
            break;
        }
        case ref_lines::Top:
            RecordTake(type, length, data, RecordFloat, &record.top, 1);
            break;
        case ref_lines::Bottom:
            RecordTake(type, length, data, RecordFloat, &record.bottom, 1);
            break;
        case ref_lines::Interval:
            TakeNumber(type, length, data, &record.interval, nullptr);
            break;
        case ref_lines::LineWidth:
            TakeNumber(type, length, data, nullptr, &record.lineWidth);
            // The line width closes a group, so the next top, bottom and interval go to the next
            // axis. The modulo keeps the index within the array: a fourth group would overwrite
            // the first.
            axis = (axis + 1) % 3;
            break;
        default:
            file.SetErrorFlag();
            break;
        }
    }
    // If the range check refuses the values, options_ keeps what it had before the load.
    if (!OperatorOptionsInRange(file, *this, ReferenceLineOptions{records}))
        return;
    OperatorOptionWords words{};
    // Going through the option words lets SetOptions apply the same limits as it does to other
    // callers.
    WriteOptions(words, ReferenceLineOptions{records});
    SetOptions(words);
}
