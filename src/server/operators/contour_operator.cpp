/*
 * Draws contour lines and filled contours of a scalar variable on a slice, and keeps their options
 * in a map by variable name. SetOptions and LoadConfig fill that map, and Plot, SendOptions and
 * SaveConfig read it. Plot takes the slice's arrays, rebuilds a cached contour list when its
 * inputs have changed, and draws from it. A preparing call goes through the same steps but stops
 * before drawing, so the list is already built when a drawing call follows with the same inputs.
 */
#include "server/contour_operator.h"

#include "server/color_fields.h"
#include "server/data_grid.h"
#include "server/interrupt_holds.h"
#include "server/memory_handles.h"
#include "server/object_config.h"
#include "server/parameter_scaling.h"
#include "server/server_link.h"
#include "server/server_state.h"
#include "server/slice.h"
#include "server/view_settings.h"

#include "link/record_file.h"
#include "link/scene_format.h"

#include <algorithm>

using namespace scene_tags;

namespace {

// The memory tag of cached contour lists.
constexpr int kContourMemoryTag = 3;

} // namespace

// Takes the slice's arrays for as long as the object lives, so that an early return in the caller
// still gives them back. The value array is taken only on request, and valuesTaken remembers this
// for the destructor.
SliceSurfaceArrays::SliceSurfaceArrays(Slice_c* s, int k, int v, bool withValues)
    : slice(s), key(k), variable(v), valuesTaken(withValues) {
    xyz = slice->AcquireXYZ(key, 0);
    if (valuesTaken)
        values = slice->AcquireValuesWithCentres(key, variable);
    triangles = slice->AcquireTriangles(key, variable);
}

// Releases in the reverse order of the constructor, with the same key and variable. Values are
// released only if they were taken.
SliceSurfaceArrays::~SliceSurfaceArrays() {
    slice->ReleaseTriangles(key, variable);
    if (valuesTaken)
        slice->ReleaseValues(key, variable);
    slice->ReleaseXYZ(key, 0);
}

// Describes the slice's surface by its axis, three corner nodes that show how the grid runs in its
// two directions, and the outline range.
ContourSurface SliceContourSurface(Slice_c* slice, DataGrid* grid, const float* xyz) {
    ContourSurface surface;
    surface.axis = slice->GetAxis();
    const int32_t m = slice->FirstCount(grid);
    const int32_t n = slice->SecondCount(grid);
    const int32_t points = slice->AllPointCount(grid->GetId(), 0);
    // Coordinates lie three floats to a point, so index 5 reads floats 15, 16 and 17. A null array
    // or an index outside the points leaves the node at its initial value.
    const auto node = [&](int32_t i, int32_t j, Point3D& out) {
        const int32_t index = slice->PointIndex(m, i, j);
        if (xyz != nullptr && index >= 0 && index < points)
            out = {xyz[3 * index], xyz[3 * index + 1], xyz[3 * index + 2]};
    };
    // With fewer than two nodes in a direction there is no neighbour to give that direction, so
    // all three nodes keep their initial values.
    if (m >= 2 && n >= 2) {
        node(0, 0, surface.node00);
        node(1, 0, surface.node10);
        node(0, 1, surface.node01);
    }
    slice->OutlineRange(&surface.extent[0], &surface.extent[1], &surface.extent[2],
                        &surface.extent[3]);
    return surface;
}

// Goes by the options of the variable each contours operator shows now, not by the other records
// it remembers. Operators of other kinds fail the cast and are skipped; a null object gives 0.
int FillingContourCount(DataObject_c* object) {
    if (object == nullptr)
        return 0;
    int count = 0;
    for (int k = 0; k < object->PlotOperators().Count(); ++k) {
        auto* contours = dynamic_cast<Contours_c*>(object->PlotOperators()[k]);
        if (contours != nullptr && contours->OptionsOf(contours->GetVariableName()).fill != 0)
            ++count;
    }
    return count;
}

Contours_c::Contours_c(Slice_c* slice, const char* name)
    : ScaledPlotOperator_c(name, slice, "Contours_c"), slice_(slice) {
    SetVariableKind(VariableScalar);
    AnnounceWithDefaultBlock(OperatorContours);
}

Contours_c::~Contours_c() = default;

// A null name is looked up as the empty string. A variable without a record gets a
// default-constructed ContourOptions, which Plot takes as the sign to work out levels from the
// data range.
ContourOptions Contours_c::OptionsOf(const char* variable) const {
    const auto at = options_.find(variable != nullptr ? variable : "");
    return at != options_.end() ? at->second : ContourOptions();
}

void Contours_c::SetRecord(const ContourOptions& record) {
    options_[static_cast<const char*>(GetVariableName())] = record;
}

void Contours_c::Plot(DataSet* dataSet, const char* variable, PassRecord& pass, int mode) {
    // The pass test is skipped when preparing, since the list has to be built whichever pass will
    // draw it.
    if (mode != OperatorPreparing && !DrawsInPass(pass, ViewSettings::Current().twoPassDrawing))
        return;
    DataGrid* grid = DataGrid::Of(dataSet);
    const int32_t dataSetId = grid->GetId();
    if (variable == nullptr || variable[0] == '\0')
        return;
    const int s = grid->FindScalarIndex(variable);
    const int key = slice_->DataSetIndex(dataSetId);
    const double stamp = grid->GetVarUpdateTime(s);
    // The cached list belongs to one combination of frame, data set and variable, so going back to
    // an earlier frame can find its list again.
    ArrayCacheRef_c ref(&cache_, CurrentFrameId(*grid), key, s);
    unsigned* slot = ref.DataSlot();
    MLHandleUnlock lock;
    ContourList_c* list = MLLockOrMakeObject<ContourList_c>(kContourMemoryTag, slot, lock);

    float maximum = 0.0f, minimum = 0.0f;
    slice_->GetScalarRange(variable, &maximum, &minimum);
    ContourOptions options = OptionsOf(variable);
    // These levels are for this call only and are not stored, so they follow the slice's range
    // until SetOptions stores a record.
    if (options == ContourOptions())
        options = DefaultContourLevels(maximum, minimum, 15);

    ColorScale_c scale(nullptr);
    const bool colours = options.colourLines != 0 || options.fill != 0;
    // A scale is needed only for coloured lines or fill. If it can't be prepared, nothing is built
    // or drawn.
    if (colours && !PrepareScale(scale, maximum, minimum, variable))
        return;

    // Must stay alive until the end of the method: Draw is given the positions and triangles
    // again, not only Build.
    SliceSurfaceArrays arrays(slice_, key, s);
    if (arrays.xyz == nullptr || arrays.values == nullptr || arrays.triangles == nullptr)
        return;
    const auto* positions = reinterpret_cast<const Point3D*>(arrays.xyz);
    const auto* triangles = reinterpret_cast<const int32_t*>(arrays.triangles);
    // Besides options, data time and range, the vertical stretch and the number format are
    // compared, so a change in either of these view or server settings can also cause a rebuild.
    if (list->IsOutOfDate(options, stamp, maximum, minimum, ViewSettings::Current().verticalStretch,
                          ServerNumberFormat())) {
        const int32_t count = slice_->TriangleCount(dataSetId, 0);
        list->Build(SliceContourSurface(slice_, grid, arrays.xyz), positions, arrays.values,
                    triangles, count, options, maximum, minimum, stamp);
        // Done only after a rebuild; a list found up to date leaves its handle as it was.
        MLCommitHandle(*slot);
    }
    if (mode == OperatorPreparing)
        return;
    // One flat colour field, reversed colours or a fill is enough to choose mode 1.
    const int lineColourMode = (SliceHasFlatColorField(slice_) ||
                                ViewSettings::Current().reversedColors != 0 || options.fill != 0)
                                   ? 1
                                   : 0;
    const float* plane = slice_->GetPlane();
    const Point3D offset{plane[0], plane[1], plane[2]};
    // The count covers all filling contours on the slice, this operator included if it fills. The
    // scale is passed as null when neither lines nor fill are coloured.
    list->Draw(lineColourMode, offset, FillingContourCount(slice_), colours ? &scale : nullptr,
               positions, triangles);
}

// Stores options for the current variable; without a variable there is no key to store them under
// and the words are ignored.
void Contours_c::SetOptions(const OperatorOptionWords& words) {
    if (GetVariableName()[0] == '\0')
        return;
    ContourOptions record = ReadOptions<ContourOptions>(words);
    // Words equal to a default record ask for default levels. They are worked out from the present
    // range and stored, so unlike those made in Plot they stay fixed when the range changes later.
    if (record == ContourOptions()) {
        float maximum = 0.0f, minimum = 0.0f;
        slice_->GetScalarRange(GetVariableName(), &maximum, &minimum);
        SetRecord(DefaultContourLevels(maximum, minimum, 15));
        colouring_ = 0;
        return;
    }
    // Keeps the count within the level array: -3 becomes 0, and anything above kMaxContourLevels
    // becomes that maximum.
    record.levelCount = std::clamp(record.levelCount, 0, kMaxContourLevels);
    SetRecord(record);
    colouring_ = record.colourLines != 0 || record.fill != 0 ? 1 : 0;
}

// Answers with the value range and the options in force. Defaults worked out here are not stored,
// so asking changes nothing, and the reply is sent even when no variable is set.
void Contours_c::SendOptions(OperatorOptionsReply& reply) {
    const char* variable = GetVariableName();
    if (variable[0] != '\0') {
        ContourOptionsReply answer;
        slice_->GetScalarRange(variable, &answer.maximum, &answer.minimum);
        const auto at = options_.find(variable);
        answer.options = at != options_.end()
                             ? at->second
                             : DefaultContourLevels(answer.maximum, answer.minimum, 15);
        WriteOptions(reply.words, answer);
    }
    SndBackMsg(reply);
}

// The records every colouring operator's block has.
constexpr OperatorRecordTags kCommonTags{contours::Variable, contours::Enabled,
                                         contours::ColorBlock, contours::ColorBar};

void Contours_c::SaveConfig(RecordFile_c& file, int context) {
    if (!ShouldSave(file))
        return;
    const ContourOptions record = OptionsOf(GetVariableName());
    const int counter = SaveOperatorStart(file, OperatorContours, kCommonTags);
    file.WriteRecord(contours::Top, RecordFloat, 4, &record.top);
    file.WriteRecord(contours::Bottom, RecordFloat, 4, &record.bottom);
    file.WriteRecord(contours::Interval, RecordFloat, 4, &record.interval);
    file.WriteRecord(contours::LineWidth, RecordInt32, 4, &record.lineWidth);
    file.WriteRecord(contours::ColourLines, RecordInt32, 4, &record.colourLines);
    file.WriteRecord(contours::Fill, RecordInt32, 4, &record.fill);
    file.WriteRecord(contours::Stipple, RecordInt32, 4, &record.stipple);
    file.WriteRecord(contours::LabelDrawSize, RecordFloat, 4, &record.labelDrawSize);
    file.WriteRecord(contours::LabelPlaceSize, RecordFloat, 4, &record.labelPlaceSize);
    // One record is written for each level up to the first unset one: levels 10, 20, unset give
    // two records, from which LoadConfig counts two levels again. The negated test also stops at a
    // NaN.
    if (record.explicitLevels != 0) {
        for (int k = 0; k < kMaxContourLevels; ++k) {
            const float level = record.levels[static_cast<size_t>(k)];
            if (!(level < kUnsetFloat))
                break;
            file.WriteRecord(contours::Level, RecordFloat, 4, &level);
        }
    }
    SaveColorRecords(file, context, contours::ColorBlock, contours::ColorBar);
    file.WriteBlockEnd(OperatorContours, OperatorContours, counter);
}

// Collects the block's records into a fresh record, checks it, and then applies it through
// SetOptions.
void Contours_c::LoadConfig(RecordFile_c& file, int32_t, int) {
    ContourOptions record;
    int explicitCount = 0;
    // The block's own records; the common ones are read for it.
    const auto take = [&](int tag, int type, int length, const void* data) {
        const auto takeInt = [&](int32_t* out) {
            RecordTake(type, length, data, RecordInt32, out, 1);
        };
        const auto takeFloat = [&](float* out) {
            RecordTake(type, length, data, RecordFloat, out, 1);
        };
        switch (tag) {
        case contours::Top:
            takeFloat(&record.top);
            return true;
        case contours::Bottom:
            takeFloat(&record.bottom);
            return true;
        case contours::Interval:
            takeFloat(&record.interval);
            return true;
        case contours::LineWidth:
            takeInt(&record.lineWidth);
            return true;
        case contours::ColourLines:
            takeInt(&record.colourLines);
            return true;
        case contours::Fill:
            takeInt(&record.fill);
            return true;
        case contours::Stipple:
            takeInt(&record.stipple);
            return true;
        case contours::LabelDrawSize:
            takeFloat(&record.labelDrawSize);
            return true;
        case contours::LabelPlaceSize:
            takeFloat(&record.labelPlaceSize);
            return true;
        case contours::Level: {
            float level = kUnsetFloat;
            // Levels beyond the array's size are passed over, and an unset level does not use up a
            // place, so the stored levels have no gaps.
            if (explicitCount < kMaxContourLevels &&
                RecordTake(type, length, data, RecordFloat, &level, 1)) {
                record.levels[static_cast<size_t>(explicitCount)] = level;
                if (level < kUnsetFloat) {
                    record.explicitLevels = 1;
                    ++explicitCount;
                }
            }
            return true;
        }
        default:
            return false;
        }
    };
    LoadOperatorRecords(file, kCommonTags,
                        "Unknown Start code in contours block of configuration file \n", take);
    // The count is not in the file; it comes from the Level records accepted, and is 0 for a block
    // without them.
    record.levelCount = explicitCount;
    if (!OperatorOptionsInRange(file, *this, record))
        return;
    // Going through the option words gives a loaded block the same clamping, default levels and
    // colouring flag as a command. SetOptions needs the variable's name by now, so this must
    // follow the reading of the records.
    OperatorOptionWords words{};
    WriteOptions(words, record);
    SetOptions(words);
}
