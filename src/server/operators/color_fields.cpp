/*
 * Draws a slice's triangles coloured by a scalar variable, optionally lifted out of the plane in
 * proportion to the value. Plot finds the cached field for the current frame, data set and
 * variable, has it recomputed when IsStale says so, and then draws it, draws it for picking or,
 * when preparing, only leaves it in the cache. IsStale has to run before Draw even when the cache
 * is good, since it also hands over the transparency. Colour limits are kept per variable in
 * limits_, which Plot, SendOptions and SaveConfig read in place of the limits in options_.
 */
#include "server/color_fields.h"

#include "server/data_grid.h"
#include "server/interrupt_holds.h"
#include "server/object_config.h"
#include "server/parameter_scaling.h"
#include "server/picking.h"
#include "server/scale_color_block.h"
#include "server/server_link.h"
#include "server/shape_glyphs.h"
#include "server/slice.h"
#include "server/view_settings.h"

#include "link/record_file.h"
#include "link/scene_format.h"
#include "ssclib/nanq.h"

#include <cmath>
#include <cstring>

using namespace scene_tags;

namespace {

constexpr int kColorFieldMemoryTag = 1;
// Triangles drawn between two chances for a waiting command.
constexpr int32_t kTriangleBatch = 5000;

// The records every colouring operator's block has.
constexpr OperatorRecordTags kCommonTags{color_fields::Variable, color_fields::Enabled,
                                         color_fields::ColorBlock, color_fields::ColorBar};

// Looks only at enabled colour fields; operators of other classes fail the cast and are passed
// over. A null object has none.
template <class Test> bool AnyColorField(DataObject_c* object, Test test) {
    if (object == nullptr)
        return false;
    for (int k = 0; k < object->PlotOperators().Count(); ++k) {
        auto* field = dynamic_cast<ColorFields_c*>(object->PlotOperators()[k]);
        if (field != nullptr && field->IsEnabled() && test(*field))
            return true;
    }
    return false;
}

} // namespace

// Flat means drawn without distort, so the vertices stay at the slice's own positions. One such
// field is enough, even if others on the slice are distorted.
bool SliceHasFlatColorField(DataObject_c* object) {
    return AnyColorField(object, [](const ColorFields_c& f) { return f.Options().distort == 0; });
}

// ---- Cached fields ------------------------------------------------------------------------

int ColorFieldData_c::IsStale(const ColorFieldOptions& options, float maximum, float minimum,
                              int colourRevision, int scaleRevision, double updateTime) {
    // A new transparency alone only redraws.
    snapshot_.transparency = options.transparency;
    // The limits are part of these bytes, so the caller puts the variable's own limits into the
    // options first. computed_ covers what the options do not: range, colours, scale and data
    // time.
    if (dirty_ != 0 || std::memcmp(&options, &snapshot_, sizeof options) != 0)
        return 1;
    return ColourComputation{maximum, minimum, colourRevision, scaleRevision, updateTime} !=
                   computed_
               ? 1
               : 0;
}

void ColorFieldData_c::Compute(const float* plane, const Point3D* positions, const float* values,
                               int32_t vertexCount, const SGLTriangle* triangles,
                               int32_t triangleCount, const ColorFieldOptions& options,
                               const ColorScale_c& scale, float maximum, float minimum,
                               int colourRevision, double updateTime) {
    SigHold hold;
    // A constant field has no range; dividing by 1 instead puts its vertices at minus half the
    // height.
    float range = maximum - minimum;
    if (range == 0.0f)
        range = 1.0f;
    // Sized for this computation: a slice whose counts changed gets arrays
    // that fit.
    positions_.resize(static_cast<size_t>(std::max(vertexCount, 0)));
    colours_.resize(positions_.size());
    mask_.resize(static_cast<size_t>(std::max(triangleCount, 0)));
    const float h = options.height;
    for (int32_t i = 0; i < vertexCount; ++i) {
        Point3D p = positions[i];
        if (options.distort != 0) {
            // The middle of the range stays in the plane: with height 10 and a range of 0 to 100,
            // the value 75 is lifted by 2.5, 0 by -5 and 100 by 5. The absolute plane components
            // make higher values move towards the positive axes whichever way the plane faces.
            const float lift = (values[i] - minimum) * h / range - h / 2.0f;
            if (plane[0] != 0.0f)
                p.x += lift * std::fabs(plane[0]);
            if (plane[1] != 0.0f)
                p.y += lift * std::fabs(plane[1]);
            if (plane[2] != 0.0f)
                p.z += lift * std::fabs(plane[2]);
        }
        positions_[static_cast<size_t>(i)] = p;
        colours_[static_cast<size_t>(i)] =
            NANQ_c::IsMissing(values[i]) ? -1 : scale.ColorIndex(values[i]);
    }
    for (int32_t t = 0; t < triangleCount; ++t) {
        int sum = 0;
        for (int k = 0; k < 3; ++k) {
            const float v = values[triangles[t].vertex[k]];
            sum += v <= options.lower ? -1 : v >= options.upper ? 1 : 0;
        }
        // Only a triangle with all three corners beyond the same limit is marked. Two corners at
        // or above the upper limit and one in between give 2, and corners on opposite sides cancel
        // out, so such triangles stay unmarked.
        mask_[static_cast<size_t>(t)] = sum == 3 || sum == -3 ? 1 : 0;
    }
    // Recorded from the same inputs that IsStale compares, so the next Plot with nothing changed
    // reuses the arrays.
    snapshot_ = options;
    computed_ = {maximum, minimum, colourRevision, scale.ScaleRevision(), updateTime};
    dirty_ = 0;
}

// Needs the triangles that Compute was given: mask_ holds one entry for each of them.
void ColorFieldData_c::Draw(const SGLTriangle* triangles, int32_t count) const {
    SigHold hold;
    SGLSetTransparency(snapshot_.transparency);
    SGLSmoothShading(1);
    for (int32_t start = 0; start < count; start += kTriangleBatch) {
        const int32_t n = std::min(kTriangleBatch, count - start);
        // Vertex numbers count from the start of the whole slice, so positions and colours go in
        // full with each batch; only the triangles and their mask move along. 12000 triangles go
        // out as 5000, 5000 and 2000.
        SGLColorTriangles(triangles + start, n, positions_.data(), colours_.data(),
                          mask_.data() + start);
        if (start + n < count) {
            SigRelease(hold);
            hold.Hold();
        }
    }
    SGLSmoothShading(0);
    SGLSetTransparency(0);
}

// Uses the computed positions, so a distorted field is picked where it is seen. Each triangle goes
// out under its own name, numbered from first: with 400 points before it, triangle 0 is element
// 400.
void ColorFieldData_c::DrawForPick(const SGLTriangle* triangles, int32_t count,
                                   int32_t first) const {
    SigHold hold;
    SGLSetTransparency(0);
    SGLSmoothShading(0);
    for (int32_t t = 0; t < count; ++t) {
        Point3D corners[3];
        for (int k = 0; k < 3; ++k)
            corners[k] = positions_[static_cast<size_t>(triangles[t].vertex[k])];
        PickName_c name;
        name.SetElement(first + t);
        SGLPolygon(3, corners);
        name.PopNames();
        if (t % kTriangleBatch == kTriangleBatch - 1) {
            SigRelease(hold);
            hold.Hold();
        }
    }
}

// ---- The operator -------------------------------------------------------------------------

ColorFields_c::ColorFields_c(Slice_c* slice, const char* name)
    : ScaledPlotOperator_c(name, slice, "ColorFields_c"), slice_(slice) {
    SetVariableKind(VariableScalar);
    AnnounceWithDefaultBlock(OperatorColorFields);
}

ColorFields_c::~ColorFields_c() = default;

// The pair is upper, then lower. A variable without limits of its own gets the widest ones, which
// leave ordinary values inside.
std::pair<float, float> ColorFields_c::LimitsOf(const char* variable) const {
    const auto at = limits_.find(variable != nullptr ? variable : "");
    return at != limits_.end() ? at->second : std::pair{kUnsetFloat, -kUnsetFloat};
}

void ColorFields_c::Plot(DataSet* dataSet, const char* variable, PassRecord& pass, int mode) {
    DataGrid* grid = DataGrid::Of(dataSet);
    const int32_t dataSetId = grid->GetId();
    const int key = slice_->DataSetIndex(dataSetId);
    const int s = variable != nullptr && variable[0] != '\0' ? grid->FindScalarIndex(variable) : -1;
    ColorFieldOptions options = options_;
    // Preparing ignores the passes, so the cache can be filled ahead of the pass that draws.
    if (mode != OperatorPreparing &&
        !DrawsInPass(pass, options.transparency != 0 && ViewSettings::Current().twoPassDrawing))
        return;
    if (s < 0)
        return;
    // options_ may still hold the limits of another variable, so the copy takes this variable's
    // own.
    std::tie(options.upper, options.lower) = LimitsOf(variable);
    float maximum = 0.0f, minimum = 0.0f;
    slice_->GetScalarRange(variable, &maximum, &minimum);

    ArrayCacheRef_c ref(&cache_, CurrentFrameId(*grid), key, s);
    unsigned* slot = ref.DataSlot();
    MLHandleUnlock lock;
    auto* data = MLLockOrMakeObject<ColorFieldData_c>(kColorFieldMemoryTag, slot, lock);
    ColorScale_c scale(nullptr);
    if (!PrepareScale(scale, maximum, minimum, variable))
        return;
    const SGLTriangle* triangles = slice_->AcquireTriangles(key, s);
    const int32_t count = slice_->TriangleCount(dataSetId, 0);
    // Declared before the null test, so the triangles are given back on each way out from here. As
    // a later local than the lock, it is destroyed before the cached object is unlocked.
    struct Release {
        Slice_c* slice;
        int key, s;
        ~Release() { slice->ReleaseTriangles(key, s); }
    } release{slice_, key, s};
    if (triangles == nullptr)
        return;
    const double updateTime = grid->GetVarUpdateTime(s);
    if (data->IsStale(options, maximum, minimum, ScaledColorGeneration(), scale.ScaleRevision(),
                      updateTime)) {
        const float* xyz = slice_->AcquireXYZ(key, 0);
        const float* values = slice_->AcquireValuesWithCentres(key, s);
        struct ReleaseArrays {
            Slice_c* slice;
            int key, s;
            ~ReleaseArrays() {
                slice->ReleaseValues(key, s);
                slice->ReleaseXYZ(key, 0);
            }
        } releaseArrays{slice_, key, s};
        if (xyz == nullptr || values == nullptr)
            return;
        data->Compute(slice_->GetPlane(), reinterpret_cast<const Point3D*>(xyz), values,
                      slice_->AllPointCount(dataSetId, 0), triangles, count, options, scale,
                      maximum, minimum, ScaledColorGeneration(), updateTime);
        MLCommitHandle(*slot);
    }
    if (mode == OperatorDrawing)
        data->Draw(triangles, count);
    else if (mode == OperatorPicking)
        data->DrawForPick(triangles, count, slice_->PointCount(dataSetId, 0));
}

// The limits are also filed under the current variable: set to 20 and 80 for one variable, they
// return with it after another has been shown. Without a variable only options_ changes.
void ColorFields_c::ApplyRecord(const ColorFieldOptions& record) {
    options_ = record;
    const char* variable = GetVariableName();
    if (variable[0] != '\0')
        limits_[variable] = {record.upper, record.lower};
}

void ColorFields_c::SetOptions(const OperatorOptionWords& words) {
    ApplyRecord(ReadOptions<ColorFieldOptions>(words));
}

// Without a variable both ends of the range go out as -kUnsetFloat and the limits as unset.
void ColorFields_c::SendOptions(OperatorOptionsReply& reply) {
    const char* variable = GetVariableName();
    ColorFieldOptionsReply answer;
    answer.maximum = -kUnsetFloat;
    answer.minimum = -kUnsetFloat;
    if (variable[0] != '\0') {
        slice_->GetScalarRange(variable, &answer.maximum, &answer.minimum);
        answer.variable = variable;
    }
    answer.options = options_;
    std::tie(answer.options.upper, answer.options.lower) = LimitsOf(variable);
    WriteOptions(reply.words, answer);
    SndBackMsg(reply);
}

void ColorFields_c::SaveConfig(RecordFile_c& file, int context) {
    if (!ShouldSave(file))
        return;
    const char* name = GetVariableName();
    // Only the current variable's limits are written; those kept for other variables are not
    // saved.
    const auto [upper, lower] = LimitsOf(name);
    const int counter = SaveOperatorStart(file, OperatorColorFields, kCommonTags);
    file.WriteRecord(color_fields::Upper, RecordFloat, 4, &upper);
    file.WriteRecord(color_fields::Lower, RecordFloat, 4, &lower);
    file.WriteRecord(color_fields::Height, RecordFloat, 4, &options_.height);
    file.WriteRecord(color_fields::Distort, RecordInt32, 4, &options_.distort);
    file.WriteRecord(color_fields::Transparency, RecordInt32, 4, &options_.transparency);
    SaveColorRecords(file, context, color_fields::ColorBlock, color_fields::ColorBar);
    file.WriteBlockEnd(OperatorColorFields, OperatorColorFields, counter);
}

void ColorFields_c::LoadConfig(RecordFile_c& file, int32_t, int) {
    ColorFieldOptions record;
    // The block's own records; the common ones are read for it.
    const auto take = [&](int tag, int type, int length, const void* data) {
        switch (tag) {
        case color_fields::Upper:
            RecordTake(type, length, data, RecordFloat, &record.upper, 1);
            return true;
        case color_fields::Lower:
            RecordTake(type, length, data, RecordFloat, &record.lower, 1);
            return true;
        // Records 105-107 take their word whether it was written as an
        // int or a float.
        case color_fields::Height:
            RecordTakeWord(type, length, data, &record.height);
            return true;
        case color_fields::Distort:
            RecordTakeWord(type, length, data, &record.distort);
            return true;
        case color_fields::Transparency:
            RecordTakeWord(type, length, data, &record.transparency);
            return true;
        default:
            return false;
        }
    };
    LoadOperatorRecords(file, kCommonTags,
                        "Unknown Start code in colorfields block of configuration file \n", take);
    // Records that the block lacks keep the defaults of record. If a value is out of range, the
    // options in use stay as they were.
    if (!OperatorOptionsInRange(file, *this, record))
        return;
    // Applied after the records are read, since the limits are filed under the variable name in
    // force at that moment.
    ApplyRecord(record);
}
