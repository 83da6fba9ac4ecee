/*
 * Draws text at the points of a data object: the scalar value of each point, or the tags a data
 * set attaches to nodes. Both kinds set up font and facing with SetUpText, shift the text by
 * Offset, and borrow positions and data under an interrupt hold that is let go at intervals. One
 * set of options serves the whole operator, except that the limits are also kept per variable in a
 * map and laid over the others when plotting, replying or saving. When picking, text boxes replace
 * the text, under the element number they stand for.
 */
#include "server/value_labels.h"

#include "server/config_blocks.h"
#include "server/data_objects.h"
#include "server/data_set.h"
#include "server/data_variables.h"
#include "server/frame_list.h"
#include "server/interrupt_holds.h"
#include "server/memory_manager.h"
#include "server/object_config.h"
#include "server/picking.h"
#include "server/plot_particles.h"
#include "server/server_errors.h"
#include "server/server_link.h"
#include "server/server_state.h"
#include "server/view_settings.h"

#include "link/back_messages.h"
#include "link/record_file.h"
#include "link/scene_format.h"
#include "sgl/sgl.h"
#include "sgl/stroke_text.h"
#include "ssclib/angles.h"
#include "ssclib/nanq.h"
#include "tolix/text_sizes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace scene_tags;

namespace {

// The number of items between two releases of the interrupt hold, and also the size of a batch of
// dots.
constexpr int kYieldEvery = 2000;

int CurrentFrame(DataSet* dataSet) {
    FrameList_c* frames = dataSet->GetFrameList();
    // A data set without a frame list gives -1.
    return frames ? frames->GetCurrentIndex() : -1;
}

void Turn(float degrees, char axis) {
    // Callers give degrees and the text library takes radians, so 90 becomes about 1.571.
    STSetOrientation(static_cast<float>(degrees * kRadiansPerDegree), axis);
}

// Restores the stroke-text draw mode when the drawing ends or unwinds.
class DrawModeScope {
public:
    // The old mode is saved in the initializer, before the body overwrites it. Copying is ruled
    // out because a second destructor would restore it again.
    explicit DrawModeScope(int mode) : saved_(STDrawMode) { STDrawMode = mode; }
    ~DrawModeScope() { STRestoreMode(saved_); }
    DrawModeScope(const DrawModeScope&) = delete;
    DrawModeScope& operator=(const DrawModeScope&) = delete;

private:
    int saved_;
};

// Expects the hold to be in force and leaves it in force. With 4500 points it draws two batches of
// 2000, letting interrupts in after each, and then the remaining 500.
void DrawDots(const float* xyz, const std::vector<int>& points, SigHold& hold) {
    std::vector<SGLPoint3> batch;
    batch.reserve(kYieldEvery);
    SGLSetColor(kLabelColor);
    for (size_t n = 0; n < points.size(); ++n) {
        // Coordinates lie in triples, so point 5 starts at float 15.
        const float* p = xyz + 3 * static_cast<size_t>(points[n]);
        batch.push_back({p[0], p[1], p[2]});
        if (batch.size() == static_cast<size_t>(kYieldEvery)) {
            SGLPoints(batch.data(), static_cast<int>(batch.size()));
            // Emptied before the release, so the same vector is refilled without allocating again.
            batch.clear();
            SigRelease(hold);
            hold.Hold();
        }
    }
    if (!batch.empty())
        SGLPoints(batch.data(), static_cast<int>(batch.size()));
}

// The object's positions of the current frame, given back when the scope ends.
class Positions {
public:
    explicit Positions(DataObject_c* object) : object_(object) {
        count_ = object->PointCount(object->GetDataSetId(), 0);
        xyz_ = object->AcquireXYZ(0, 0);
    }
    // Given back even when no array was obtained; copying is ruled out so that this happens once.
    ~Positions() { object_->ReleaseXYZ(0, 0); }
    Positions(const Positions&) = delete;
    Positions& operator=(const Positions&) = delete;
    const float* xyz() const { return xyz_; }
    // A missing array counts as zero points, so a loop up to this count does not touch a null
    // pointer.
    int count() const { return xyz_ ? std::max(count_, 0) : 0; }

private:
    DataObject_c* object_;
    float* xyz_ = nullptr;
    int count_ = 0;
};

} // namespace

Labels_c::Labels_c(DataObject_c* object, const char* name, int32_t type)
    : PlotOperator_c(name, object) {
    // Tags are text rather than values, so they take no variable.
    SetVariableKind(type == OperatorShowTags ? VariableNone : VariableScalar);
    Announce(type);
}

Labels_c::~Labels_c() = default;

// Leaves both limits untouched and returns 0 when the variable has none stored, so callers put
// their fallback there first. The pair holds the upper limit first.
int Labels_c::RangeOf(const char* variable, float& upper, float& lower) const {
    const auto found = ranges_.find(variable ? variable : "");
    if (found == ranges_.end())
        return 0;
    upper = found->second.first;
    lower = found->second.second;
    return 1;
}

void Labels_c::SetOptions(const OperatorOptionWords& words) {
    options_ = ReadOptions<LabelOptions>(words);
    const char* variable = GetVariableName();
    // The other options apply whatever the variable, but the limits are filed under the current
    // one, so switching back to it brings them back.
    if (variable != nullptr && variable[0] != '\0')
        ranges_[variable] = {options_.upper, options_.lower};
}

void Labels_c::SendOptions(OperatorOptionsReply& reply) {
    // The limits shown are the variable's own, none without them.
    LabelOptionsReply answer;
    answer.maximum = -kUnsetFloat;
    answer.minimum = -kUnsetFloat;
    answer.options = options_;
    // Unset limits form the widest interval, which the variable's own limits then replace if it
    // has any.
    answer.options.upper = kUnsetFloat;
    answer.options.lower = -kUnsetFloat;
    const char* variable = GetVariableName();
    if (variable != nullptr && variable[0] != '\0') {
        RangeOf(variable, answer.options.upper, answer.options.lower);
        // With a variable the range starts inverted, maximum low and minimum high, before the
        // object is asked for it.
        answer.minimum = kUnsetFloat;
        GetDataObject()->GetScalarRange(variable, &answer.maximum, &answer.minimum);
    }
    WriteOptions(reply.words, answer);
    SndBackMsg(reply);
}

void Labels_c::SetUpText(const LabelOptions& options, int mode, bool tags) const {
    STFontSet(1);
    STSetTextDepth(0.0f);
    STSetCentered(1);
    STSetSize(0.5f * options.size);
    // Glyph boxes are switched on for picking only.
    STSetGlyphBoxes(mode == OperatorPicking ? 1 : 0);
    // Clears the transform before the turns below, so the facing does not depend on what was drawn
    // earlier.
    STResetTransform();
    STSetColor(kLabelColor);
    ServerNumberFormat().ForceSpace(0);
    // Labels turn to face +Z and -Z the other way with the invert switch on, tags with it off.
    const bool inverted = ViewSettings::Current().displaySwitches[kSwitchInvert] != 0;
    const bool flip = tags ? !inverted : inverted;
    // The order of two turns about different axes matters, so keep it when changing a case. An
    // unknown orientation is drawn unturned.
    switch (options.orientation) {
    case FacingPlusX:
        Turn(90, 'y');
        Turn(90, 'x');
        break;
    case FacingPlusY:
        Turn(90, 'x');
        Turn(180, 'z');
        break;
    case FacingPlusZ:
        if (flip)
            Turn(180, 'z');
        break;
    case FacingMinusX:
        Turn(270, 'y');
        Turn(90, 'x');
        break;
    case FacingMinusY:
        Turn(90, 'x');
        break;
    case FacingMinusZ:
        if (flip)
            Turn(180, 'z');
        Turn(180, 'y');
        break;
    default:
        break;
    }
}

// Turns the offset options, counted in label sizes, into model units. Both Plot methods call it
// after SetUpText, so font and size are already set when the sample text is measured.
void Labels_c::Offset(const LabelOptions& options, float out[3]) const {
    const float t = 2.2f * options.size;
    const float u = 0.065f * STTextWidth("12.345 units");
    // Labels facing along x run along y, so the text width becomes the y step and the height the x
    // step; otherwise it is the other way round.
    const bool across = options.orientation == FacingPlusX || options.orientation == FacingMinusX;
    const float xUnit = across ? t : u;
    const float yUnit = across ? u : t;
    const float stretch = ViewSettings::Current().verticalStretch;
    // Divided by the vertical stretch so that the stretched view does not enlarge the shift: a
    // step of 2.2 at stretch 2 becomes 1.1. A stretch of zero is not divided by.
    const float zUnit = stretch != 0.0f ? t / stretch : t;
    out[0] = options.xOffset * xUnit;
    out[1] = options.yOffset * yUnit;
    out[2] = options.zOffset * zUnit;
}

void Labels_c::Plot(DataSet* dataSet, const char* variable, PassRecord& pass, int mode) {
    if (mode != OperatorPreparing && pass.pass != 1)
        return;
    const int scalar = dataSet->FindScalarIndex(variable);
    const char* unitsText = dataSet->Scalars()[scalar]->units;
    // The units are copied into a string of their own, with null read as no units.
    const std::string units = unitsText ? unitsText : "";
    DataObject_c* object = GetDataObject();

    LabelOptions options = options_;
    // Works on a copy, so the variable's limits do not overwrite those in the shared options.
    RangeOf(variable, options.upper, options.lower);

    DrawModeScope drawMode(mode);
    SetUpText(options, mode, false);
    float offset[3];
    Offset(options, offset);

    // Declared before the borrowed arrays, so it is destroyed after they have been given back,
    // also when the drawing unwinds.
    SigHold hold;
    Positions positions(object);
    const float* values = object->AcquireValues(0, scalar);
    struct ValuesBack {
        DataObject_c* object;
        int scalar;
        ~ValuesBack() { object->ReleaseValues(0, scalar); }
    } valuesBack{object, scalar};
    const float* xyz = positions.xyz();
    const int count = positions.count();
    std::vector<int> dotted;
    if (xyz != nullptr && values != nullptr) {
        SignificantDigits_c& digits = ServerNumberFormat();
        for (int i = 0; i < count; ++i) {
            const float v = values[i];
            // A missing value needs the labelMissing option and must still lie within the limits.
            // Both ends are included: with limits 1 and 5, a value of 5 is labelled and 5.1 is
            // not.
            const bool passes = (!NANQ_c::IsMissing(v) || options.labelMissing == 1) &&
                                options.lower <= v && v <= options.upper;
            if (passes) {
                // The formatter is the server's shared one, so its text is copied out before the
                // next value is assigned.
                digits = v;
                const char* number = digits;
                char text[600];
                if (options.units != 0)
                    std::snprintf(text, sizeof text, "%s %s", number, units.c_str());
                else
                    std::snprintf(text, sizeof text, "%s", number);
                const float* p = xyz + 3 * static_cast<size_t>(i);
                STSetPosition(p[0] + offset[0], p[1] + offset[1], p[2] + offset[2]);
                if (mode == OperatorPicking) {
                    // The pick name is set before the box is drawn and lives until the end of this
                    // block; the element is the point's index.
                    PickName_c pick;
                    pick.SetElement(i);
                    STDrawTextBox(text);
                } else {
                    // Passed through a format so that a percent sign in the units is printed as it
                    // stands.
                    STPrintf("%s", text);
                }
            }
            // Lets interrupts in at points 0, 2000, 4000 and so on. Should one unwind from here,
            // the guards above give back the arrays and the draw mode.
            if (mode != OperatorPreparing && i % kYieldEvery == 0) {
                SigRelease(hold);
                hold.Hold();
            }
        }
        if (options.dots != 0 && mode != OperatorPreparing) {
            dotted.resize(static_cast<size_t>(count));
            // Dots mark every point of the object, including those whose value failed the limits.
            for (int i = 0; i < count; ++i)
                dotted[static_cast<size_t>(i)] = i;
            DrawDots(xyz, dotted, hold);
        }
    }
}

void ShowTags_c::Plot(DataSet* dataSet, const char*, PassRecord& pass, int mode) {
    if (mode != OperatorPreparing && pass.pass != 1)
        return;
    DataObject_c* object = GetDataObject();
    const LabelOptions options = options_;

    DrawModeScope drawMode(mode);
    SetUpText(options, mode, true);
    float offset[3];
    Offset(options, offset);

    SigHold hold;
    Positions positions(object);
    const int frame = CurrentFrame(dataSet);
    DataTagRecord* tags = dataSet->GetTagData(frame);
    // Gives the tags back on the early return below as well, even if none were found.
    struct TagsBack {
        DataSet* dataSet;
        int frame;
        ~TagsBack() { dataSet->ReleaseTagData(frame); }
    } tagsBack{dataSet, frame};
    const float* xyz = positions.xyz();
    const int count = positions.count();
    if (tags == nullptr || xyz == nullptr || tags->texts == nullptr || tags->nodeIds == nullptr ||
        tags->width <= 0)
        return;
    std::vector<int> dotted;
    // Tag texts are rows of fixed width that need not end in a zero, hence the extra byte. With a
    // width of 8, tag 3 starts at byte 24.
    std::vector<char> text(static_cast<size_t>(tags->width) + 1);
    int sinceYield = 0;
    for (int j = 0; j < tags->count; ++j) {
        // A tag on a node the frame does not have is left out.
        const int32_t node = tags->nodeIds[j];
        if (node >= 0 && node < count) {
            std::memcpy(text.data(), tags->texts + static_cast<size_t>(j) * tags->width,
                        static_cast<size_t>(tags->width));
            text[static_cast<size_t>(tags->width)] = '\0';
            const float* p = xyz + 3 * static_cast<size_t>(node);
            STSetPosition(p[0] + offset[0], p[1] + offset[1], p[2] + offset[2]);
            if (mode == OperatorPicking) {
                PickName_c pick;
                // The element is the tag's index, not its node, so two tags on one node can be
                // told apart.
                pick.SetElement(j);
                STDrawTextBox(text.data());
            } else {
                STPrintf("%s", text.data());
            }
            // Only nodes with a drawn tag get a dot, unlike value labels, which dot every point.
            dotted.push_back(node);
        }
        if (mode != OperatorPreparing) {
            // Counts skipped tags too, so a long run of tags on absent nodes still lets interrupts
            // in. The first release comes at the 2002nd tag.
            if (sinceYield > kYieldEvery) {
                SigRelease(hold);
                hold.Hold();
                sinceYield = 0;
            } else {
                ++sinceYield;
            }
        }
    }
    if (options.dots != 0 && mode != OperatorPreparing)
        DrawDots(xyz, dotted, hold);
}

ShowTags_c::ShowTags_c(DataObject_c* object) : Labels_c(object, "Show Tags", OperatorShowTags) {}

// ---- Configuration block ----------------------------------------------------------------------

void Labels_c::SaveConfig(RecordFile_c& file, int) {
    // A disabled operator, or one whose macro name the file does not include, leaves no block at
    // all.
    if (!file.Includes(MacroName()) || !IsEnabled())
        return;
    const int32_t type = GetType();
    const int counter = file.WriteBlockStart(kOperatorBlock, type);
    const int32_t enabled = 1;
    file.WriteRecord(labels::Enabled, RecordInt32, 4, &enabled);
    const char* variable = GetVariableName();
    if (variable == nullptr)
        variable = "";
    if (type != OperatorShowTags)
        file.WriteRecord(labels::Variable, RecordBytes, static_cast<int>(std::strlen(variable)) + 1,
                         variable);
    file.WriteRecord(labels::Size, RecordFloat, 4, &options_.size);
    // The limits written are the variable's own, or the unset pair if it has none, not those in
    // the shared options.
    float upper = kUnsetFloat, lower = -kUnsetFloat;
    RangeOf(variable, upper, lower);
    file.WriteRecord(labels::Upper, RecordFloat, 4, &upper);
    file.WriteRecord(labels::Lower, RecordFloat, 4, &lower);
    file.WriteRecord(labels::XOffset, RecordFloat, 4, &options_.xOffset);
    file.WriteRecord(labels::YOffset, RecordFloat, 4, &options_.yOffset);
    file.WriteRecord(labels::ZOffset, RecordFloat, 4, &options_.zOffset);
    // Written under consecutive tags from LabelMissing on, so this order must match the tag order
    // and the field list in LoadConfig.
    const int32_t words[5] = {options_.labelMissing, options_.dots, options_.units,
                              options_.orientation, options_.carried};
    for (int i = 0; i < 5; ++i)
        file.WriteRecord(labels::LabelMissing + i, RecordInt32, 4, &words[i]);
    file.WriteBlockEnd(type, type, counter);
}

void Labels_c::LoadConfig(RecordFile_c& file, int32_t, int) {
    LabelOptions options;
    DataObject_c* object = GetDataObject();
    DataSet* dataSet = DataSet::Find(object->GetDataSetId());
    for (const auto& [tag, type, length, data] : BlockRecords(file)) {
        switch (tag) {
        case labels::Variable: {
            char name[TXNameSize];
            // Applied at once, so the name is in place when SetOptions files the limits after the
            // loop.
            if (type == RecordBytes && RecordCopyText(type, length, data, name, sizeof name))
                SetVariableName(dataSet->ResolveScalarName(name));
            break;
        }
        case labels::Enabled: {
            int32_t on = 0;
            if (RecordTake(type, length, data, RecordInt32, &on, 1)) {
                if (on)
                    Enable();
                else
                    Disable();
            }
            break;
        }
        case labels::Size:
        case labels::Upper:
        case labels::Lower:
        case labels::XOffset:
        case labels::YOffset:
        case labels::ZOffset: {
            // Whatever the record's type, its four bytes are the float.
            float value = 0.0f;
            if (length < 4 || data == nullptr)
                break;
            std::memcpy(&value, data, sizeof value);
            // The tag's distance from Size picks the field, Upper giving 1, so the list must
            // follow the order of the tags.
            float* fields[] = {&options.size,    &options.upper,   &options.lower,
                               &options.xOffset, &options.yOffset, &options.zOffset};
            *fields[tag - labels::Size] = value;
            break;
        }
        case labels::LabelMissing:
        case labels::Dots:
        case labels::Units:
        case labels::Orientation:
        case labels::Carried: {
            int32_t* fields[] = {&options.labelMissing, &options.dots, &options.units,
                                 &options.orientation, &options.carried};
            RecordTake(type, length, data, RecordInt32, fields[tag - labels::LabelMissing], 1);
            break;
        }
        default:
            file.SetErrorFlag();
            break;
        }
    }
    int32_t variableId = -1;
    if (GetType() != OperatorShowTags) {
        // A variable the data set does not have ends the load of the object.
        const char* variable = GetVariableName();
        dataSet->FindScalarIndex(variable ? variable : "");
        variableId = dataSet->GetScalarId(variable ? variable : "");
    }
    // Sent before the range check, so the state goes out even if the options are then refused;
    // tags send -1 as variable.
    SendOperatorState(*this, 1, object->GetDataSetId(), variableId);
    if (!OperatorOptionsInRange(file, *this, options))
        return;
    OperatorOptionWords words{};
    WriteOptions(words, options);
    // Goes through SetOptions so that the loaded limits also reach the map, under the name set
    // above.
    SetOptions(words);
}

Operator_c* MakeLabels(DataObject_c* object, const char* name) {
    return new (ML_HERE) Labels_c(object, name, OperatorLabels);
}

// Tags always carry the name "Show Tags".
Operator_c* MakeShowTags(DataObject_c* object, const char*) {
    return new (ML_HERE) ShowTags_c(object);
}
