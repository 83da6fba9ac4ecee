/*
 * Draws the edges of a data object as lines coloured by a scalar variable. Plot fetches the cached
 * colours for the current frame, data set and variable, lets Compute refill them when an input has
 * changed, and has Draw pair them with edges and coordinates acquired afresh. What a colour
 * belongs to depends on the scalar's location: with 1 there is one for each point and a line takes
 * one from each end, with 2 there is one for each edge. A colour of -1 marks a value not to be
 * drawn, and Draw leaves such lines out.
 */
#include "server/color_lines.h"

#include "server/data_objects.h"
#include "server/data_set.h"
#include "server/data_variables.h"
#include "server/frame_list.h"
#include "server/interrupt_holds.h"
#include "server/object_config.h"
#include "server/parameter_scaling.h"
#include "server/scale_color_block.h"
#include "server/server_errors.h"
#include "server/server_link.h"
#include "server/shape_glyphs.h"

#include "link/record_file.h"
#include "link/scene_format.h"
#include "sgl/sgl.h"
#include "ssclib/nanq.h"

#include <cmath>
#include <cstring>

using namespace scene_tags;

namespace {

constexpr int kColorLineMemoryTag = 2;
constexpr int kLinesPerHold = 5000;

// The records every colouring operator's block has.
constexpr OperatorRecordTags kCommonTags{color_lines::Variable, color_lines::Enabled,
                                         color_lines::ColorBlock, color_lines::ColorBar};

} // namespace

// Compares the options byte by byte, so a new width alone recomputes too; Draw takes the width
// from the snapshot that Compute stores. The location counts because it decides what the colours
// are indexed by.
int ColorLineData_c::IsStale(const ColorLineOptions& options, float maximum, float minimum,
                             int colourRevision, int scaleRevision, double updateTime,
                             int location) const {
    return dirty_ != 0 || std::memcmp(&options, &snapshot_, sizeof options) != 0 ||
                   ColourComputation{maximum, minimum, colourRevision, scaleRevision, updateTime} !=
                       computed_ ||
                   location != location_
               ? 1
               : 0;
}

void ColorLineData_c::Compute(const float* values, int count, const ColorLineOptions& options,
                              const ColorScale_c& scale, float maximum, float minimum,
                              int colourRevision, double updateTime, int location) {
    SigHold hold;
    // Each entry starts at -1, so null values leave nothing to draw, and a negative count gives an
    // empty array.
    colours_.assign(static_cast<size_t>(std::max(count, 0)), -1);
    for (int i = 0; i < count && values != nullptr; ++i) {
        const float v = values[i];
        // Values at a limit are left out as well: with limits of 10 and 50, the values 10, 30 and
        // 50 leave only 30 with a colour.
        if (v >= options.upper || v <= options.lower || NANQ_c::IsMissing(v))
            continue;
        colours_[static_cast<size_t>(i)] = scale.ColorIndex(v);
    }
    snapshot_ = options;
    computed_ = {maximum, minimum, colourRevision, scale.ScaleRevision(), updateTime};
    location_ = location;
    dirty_ = 0;
}

void ColorLineData_c::Draw(const DataEdges_t& edges, const float* xyz, int pointCount) const {
    SigHold hold;
    SGLSmoothShading(1);
    // A width of zero or less keeps the line width already set; 2.7 is cut to 2.
    const int width =
        snapshot_.width > 0.0f ? static_cast<int>(snapshot_.width) : SGLGetLineWidth();
    const int saved = SGLGetLineWidth();
    SGLSetLineWidth(width);
    const int colourCount = static_cast<int>(colours_.size());
    int counter = 0;
    for (int32_t i = 0; i < edges.count; ++i) {
        const int32_t a = edges.from[i];
        const int32_t b = edges.to[i];
        // Lines to points the object does not have are left out.
        if (a >= 0 && b >= 0 && a < pointCount && b < pointCount) {
            const float* pa = xyz + 3 * static_cast<size_t>(a);
            const float* pb = xyz + 3 * static_cast<size_t>(b);
            if (location_ == 1 && a < colourCount && b < colourCount) {
                const int ca = colours_[static_cast<size_t>(a)];
                const int cb = colours_[static_cast<size_t>(b)];
                // Both ends need a colour: one end outside the limits drops the whole line, not
                // half of it.
                if (ca >= 0 && cb >= 0)
                    SGLColorLine(pa[0], pa[1], pa[2], ca, pb[0], pb[1], pb[2], cb);
            } else if (location_ == 2 && i < colourCount) {
                const int c = colours_[static_cast<size_t>(i)];
                if (c >= 0) {
                    SGLSetColor(c);
                    SGLLine(pa[0], pa[1], pa[2], pb[0], pb[1], pb[2]);
                }
            }
        }
        // Edges left out count too, so a long run of them still releases the hold from time to
        // time.
        if (counter > kLinesPerHold) {
            SigRelease(hold);
            hold.Hold();
            counter = 0;
        } else {
            ++counter;
        }
    }
    SGLSetLineWidth(saved);
    SGLSmoothShading(0);
}

ColorLines_c::ColorLines_c(DataObject_c* object, const char* name)
    : ScaledPlotOperator_c(name, object, "ColorLines_c"), object_(object) {
    SetVariableKind(VariableScalar);
    AnnounceWithDefaultBlock(OperatorColorLines);
}

ColorLines_c::~ColorLines_c() = default;

void ColorLines_c::Plot(DataSet* dataSet, const char* variable, PassRecord& pass, int mode) {
    const int32_t dataSetId = dataSet->GetId();
    // Lines are drawn in pass 1 only; preparing is let through in each pass.
    if (mode != OperatorPreparing && pass.pass != 1)
        return;
    if (variable == nullptr || variable[0] == '\0')
        return;
    const int key = object_->DataSetIndex(dataSetId);
    const int s = dataSet->FindScalarIndex(variable);
    const int location = dataSet->Scalars()[s]->elementCode;
    FrameList_c* frames = dataSet->GetFrameList();
    const int frame = frames != nullptr ? frames->GetCurrentIndex() : -1;
    float maximum = 0.0f, minimum = 0.0f;
    object_->GetScalarRange(variable, &maximum, &minimum);

    // Frame, data set and variable together select the cached colours, so going back to an earlier
    // frame can reuse them.
    ArrayCacheRef_c ref(&cache_, CurrentFrameId(*dataSet), key, s);
    unsigned* slot = ref.DataSlot();
    MLHandleUnlock lock;
    auto* data = MLLockOrMakeObject<ColorLineData_c>(kColorLineMemoryTag, slot, lock);
    ColorScale_c scale(nullptr);
    if (!PrepareScale(scale, maximum, minimum, variable))
        return;
    const double updateTime = dataSet->GetVarUpdateTime(s);
    const float* xyz = object_->AcquireXYZ(0, frame);
    DataEdges_t* edges = object_->AcquireEdges(frame);
    // Declared after the lock, so edges and coordinates are given back before the cached colours
    // are unlocked, whichever way the method ends.
    struct Release {
        DataObject_c* object;
        int frame;
        ~Release() {
            object->ReleaseEdges(frame);
            object->ReleaseXYZ(0, frame);
        }
    } release{object_, frame};
    if (data->IsStale(options_, maximum, minimum, ScaledColorGeneration(), scale.ScaleRevision(),
                      updateTime, location)) {
        // The values are needed only for computing; a redraw with nothing changed does not acquire
        // them.
        const float* values = object_->AcquireValues(0, s);
        struct ReleaseValues {
            DataObject_c* object;
            int s;
            ~ReleaseValues() { object->ReleaseValues(0, s); }
        } releaseValues{object_, s};
        // Point values need as many colours as the object has points, edge values as many as it
        // has edges. Another location leaves the count at 0, and Draw has no branch for it, so
        // nothing appears.
        int count = 0;
        if (location == 1)
            count = object_->PointCount(dataSetId, frame);
        else if (location == 2)
            count = edges != nullptr ? edges->count : 0;
        data->Compute(values, count, options_, scale, maximum, minimum, ScaledColorGeneration(),
                      updateTime, location);
        MLCommitHandle(*slot);
    }
    if (mode != OperatorPreparing && edges != nullptr && xyz != nullptr)
        data->Draw(*edges, xyz, object_->PointCount(dataSetId, frame));
}

// One pair of limits serves whichever variable is shown; the next Plot notices the change through
// IsStale.
void ColorLines_c::SetOptions(const OperatorOptionWords& words) {
    options_ = ReadOptions<ColorLineOptions>(words);
}

void ColorLines_c::SendOptions(OperatorOptionsReply& reply) {
    const char* variable = GetVariableName();
    ColorLineOptionsReply answer;
    // Without a variable the range and the name in the reply keep the defaults of
    // ColorLineOptionsReply.
    if (variable[0] != '\0') {
        object_->GetScalarRange(variable, &answer.maximum, &answer.minimum);
        answer.variable = variable;
    }
    answer.options = options_;
    WriteOptions(reply.words, answer);
    SndBackMsg(reply);
}

void ColorLines_c::SaveConfig(RecordFile_c& file, int context) {
    if (!ShouldSave(file))
        return;
    const int counter = SaveOperatorStart(file, OperatorColorLines, kCommonTags);
    file.WriteRecord(color_lines::Upper, RecordFloat, 4, &options_.upper);
    file.WriteRecord(color_lines::Lower, RecordFloat, 4, &options_.lower);
    // The width's float bits, written as an int32 record.
    int32_t widthBits = 0;
    // Copied, not converted: a width of 1.0 is written as the integer 1065353216, and LoadConfig
    // takes the same four bytes back into a float.
    std::memcpy(&widthBits, &options_.width, 4);
    file.WriteRecord(color_lines::Width, RecordInt32, 4, &widthBits);
    SaveColorRecords(file, context, color_lines::ColorBlock, color_lines::ColorBar);
    file.WriteBlockEnd(OperatorColorLines, OperatorColorLines, counter);
}

void ColorLines_c::LoadConfig(RecordFile_c& file, int32_t, int) {
    ColorLineOptions record;
    // The block's own records; the common ones are read for it.
    const auto take = [&](int tag, int type, int length, const void* data) {
        switch (tag) {
        case color_lines::Width:
            // Four bytes, whichever of the two word types they came as.
            RecordTakeWord(type, length, data, &record.width);
            return true;
        case color_lines::Upper:
            RecordTake(type, length, data, RecordFloat, &record.upper, 1);
            return true;
        case color_lines::Lower:
            RecordTake(type, length, data, RecordFloat, &record.lower, 1);
            return true;
        default:
            return false;
        }
    };
    LoadOperatorRecords(file, kCommonTags,
                        "Unknown Start code in colorlines block of configuration file \n", take);
    // Records missing from the block leave the defaults in record, and a value out of range leaves
    // options_ unchanged.
    if (!OperatorOptionsInRange(file, *this, record))
        return;
    options_ = record;
}
