/*
 * Draws the vectors at a data object's points as line arrows or wind barbs. Plot acquires
 * locations and component values, derives a common length factor from the vector's range, and
 * hands each point to the glyph functions, coloured through the operator's scale colour block if
 * asked. Options are kept per vector name, so the vector has to be set before SetOptions can store
 * anything. A registry ties the operator to its colour block, and the operator holds a use of that
 * block while it is on. LoadConfig reads back what SaveConfig writes, and the point variety
 * changes the length unit and the barbs' component mask.
 */
#include "server/arrows.h"

#include "server/arrow_glyphs.h"
#include "server/color_bar.h"
#include "server/config_blocks.h"
#include "server/coordinate_systems.h"
#include "server/data_objects.h"
#include "server/data_set.h"
#include "server/interrupt_holds.h"
#include "server/memory_manager.h"
#include "server/message_output.h"
#include "server/object_config.h"
#include "server/parameter_scaling.h"
#include "server/picking.h"
#include "server/scale_color_block.h"
#include "server/server_link.h"
#include "server/view_settings.h"

#include "link/back_messages.h"
#include "link/record_file.h"
#include "link/scene_format.h"
#include "sgl/sgl.h"
#include "ssclib/debug_log.h"
#include "ssclib/nanq.h"
#include "tolix/text_sizes.h"

#include <cmath>
#include <cstring>
#include <vector>

using namespace scene_tags;

namespace {

// A component name that stands for no scalar (a two-dimensional vector).
bool NoComponent(const char* name) {
    return name == nullptr || name[0] == '\0' || std::strcmp(name, "NULL") == 0;
}

const char* Text(const ssString& text) {
    const char* value = text;
    return value ? value : "";
}

} // namespace

Arrows_c::Arrows_c(const char* name, DataObject_c* object) : PlotOperator_c(name, object) {
    SetVariableKind(VariableVector);
    // The variable kind is set before the operator is announced. A derived class is announced with
    // this type as well, since Announce ignores later calls.
    Announce(OperatorArrows);
    TheScaleBlockRegistry().AttachDefaultBlock(this);
}

Arrows_c::~Arrows_c() {
    if (ScaleBlockRegistry_c* registry = ScaleBlockRegistryIfAny())
        registry->Detach(this);
    // The bar was constructed with a pointer to this operator, so it must not outlive it.
    if (colorBarId_ != -1) {
        try {
            delete FindColorBar(colorBarId_);
        } catch (...) {
            // A bar that is gone already needs nothing.
        }
    }
}

// Gives null when there is no registry, which callers treat like having no block.
ScaleColorBlock_c* Arrows_c::ScaleBlock() const {
    ScaleBlockRegistry_c* registry = ScaleBlockRegistryIfAny();
    return registry ? registry->BlockOf(this) : nullptr;
}

ColorBlock_c* Arrows_c::GetColorBlock() {
    return ScaleBlock();
}

// Looks the name up without inserting it, so a vector that was never given options yields the
// defaults and leaves the map unchanged. The result is a copy, which later changes to the map do
// not touch.
ArrowOptions Arrows_c::OptionsFor(const char* vector) const {
    const auto found = optionsByVector_.find(vector ? vector : "");
    return found != optionsByVector_.end() ? found->second : ArrowOptions{};
}

void Arrows_c::Enable() {
    // While the operator is on it holds a use of its block. NewColorBlock moves that use when the
    // block changes, and Disable gives it back.
    if (ScaleColorBlock_c* block = ScaleBlock())
        block->Use();
    PlotOperator_c::Enable();
}

void Arrows_c::Disable() {
    if (ScaleColorBlock_c* block = ScaleBlock())
        block->Release();
    PlotOperator_c::Disable();
}

// Needs the operator on, a vector set and stored options that ask for colour by speed. A vector
// without a stored entry counts as not scalable.
int Arrows_c::IsScalable() {
    const char* vector = Text(GetVariableName());
    if (!IsEnabled() || vector[0] == '\0')
        return 0;
    const auto found = optionsByVector_.find(vector);
    return found != optionsByVector_.end() && found->second.colorBySpeed ? 1 : 0;
}

// An id of -1 asks for a fresh block, while any other id must belong to an existing one. Asking
// for the block already bound does nothing, and an unknown id is logged and leaves the binding as
// it was.
void Arrows_c::NewColorBlock(int32_t blockId) {
    ScaleBlockRegistry_c* registry = ScaleBlockRegistryIfAny();
    ScaleColorBlock_c* current = ScaleBlock();
    if (registry == nullptr || (current != nullptr && current->BlockId() == blockId))
        return;
    ScaleColorBlock_c* block = nullptr;
    if (blockId == -1) {
        block = new ScaleColorBlock_c();
    } else {
        block = FindScaleColorBlock(blockId);
        if (block == nullptr) {
            ssDebugSetSource(__FILE__, __LINE__);
            ssDebugPrintf("NewColorBlock: Arrows_c couldn't get handle on Block %d. - Bad News.\n",
                          blockId);
            return;
        }
    }
    // An operator that is off holds no use, so there is none to move; its next Enable takes one on
    // the block bound here.
    if (IsEnabled()) {
        if (current != nullptr)
            current->Release();
        block->Use();
    }
    registry->Bind(this, block);
    // A block made here has an id that the asking side cannot know yet, so the id is sent back. A
    // block chosen by id needs no such answer.
    if (blockId == -1) {
        ColorBlockMsg message;
        message.subKind = kColorBlockOfOperator;
        message.blockId = block->BlockId();
        message.operatorId = GetId();
        SndBackMsg(message);
    }
}

// An operator has at most one bar: the old one is deleted before the new one is made.
int32_t Arrows_c::MakeColorBar(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (colorBarId_ != -1) {
        try {
            delete FindColorBar(colorBarId_);
        } catch (...) {
            // The bar is gone already: only the id is stale.
        }
        // Cleared before the new bar is constructed, so that a constructor that throws does not
        // leave the id of a deleted bar behind.
        colorBarId_ = -1;
    }
    auto* bar = new ColorBar_c(this, x0, y0, x1, y1);
    colorBarId_ = bar->GetId();
    return colorBarId_;
}

// The length drawn for the largest vector when the scales are 1. Plot also derives the barb staff
// and the bad data marker from it.
float Arrows_c::LengthUnit(DataSet*) {
    return 1.0f;
}

// Plot calls this for wind barbs only. Here the mask stays as the options set it.
void Arrows_c::AdjustComponentMask(float*, float*, float*, float*) {}

void Arrows_c::SetOptions(const OperatorOptionWords& words) {
    const char* vector = Text(GetVariableName());
    if (vector[0] == '\0')
        return;
    // The words replace the whole set stored for this vector; options of other vectors stay.
    // Without a vector there is no key to store them under, so they are dropped above.
    optionsByVector_[vector] = ReadOptions<ArrowOptions>(words);
}

void Arrows_c::SendOptions(OperatorOptionsReply& reply) {
    const char* vector = Text(GetVariableName());
    ArrowOptionsReply answer;
    // Ranges are filled in only for components that name a scalar, so a two-dimensional vector
    // keeps the reply's initial third range.
    if (vector[0] != '\0') {
        DataObject_c* object = GetDataObject();
        DataSet* dataSet = DataSet::Find(object->GetDataSetId());
        ssString names[3];
        dataSet->GetVectorComponents(vector, names[0], names[1], names[2]);
        for (size_t c = 0; c < 3; ++c)
            if (!NoComponent(Text(names[c])))
                object->GetScalarRange(Text(names[c]), &answer.maximum[c], &answer.minimum[c]);
    }
    // With no vector set this answers with the defaults, because SetOptions stores nothing under
    // an empty name.
    answer.options = OptionsFor(vector);
    WriteOptions(reply.words, answer);
    SndBackMsg(reply);
}

void Arrows_c::Plot(DataSet* dataSet, const char* vector, PassRecord& pass, int mode) {
    // Preparing goes on in any pass: it acquires the data and sets up the colours, but the point
    // loop below is skipped. Other modes are confined to pass 1.
    if (mode != OperatorPreparing && pass.pass != 1)
        return;
    DataObject_c* object = GetDataObject();
    Coord_c* coord = Coord_c::GetCurrent();
    if (coord == nullptr)
        return;

    SigHold hold;
    // Heights are stretched by hand on the base points only, so that glyph
    // lengths and directions never are. Whatever was taken for drawing is
    // given back, and the switch restored, on every way out.
    struct Taken {
        DataObject_c* object;
        int key = 0;
        int locationsIndex = 0;
        bool locations = false;
        // An index of -1 marks a component that was not acquired, so the destructor passes over
        // it.
        int values[3] = {-1, -1, -1};
        int stretch = 0;
        ~Taken() {
            for (int index : values)
                if (index >= 0)
                    object->ReleaseValues(key, index);
            if (locations)
                object->ReleaseXYZ(key, locationsIndex);
            SGLSetZStretch(stretch);
        }
    } taken{object};
    taken.stretch = SGLGetZStretch();
    SGLSetZStretch(0);

    ssString names[3];
    dataSet->GetVectorComponents(vector, names[0], names[1], names[2]);
    const int vectorIndex = dataSet->FindVectorIndex(vector);
    const ArrowOptions options = OptionsFor(vector);

    FrameList_c* frames = dataSet->GetFrameList();
    const int frame = frames != nullptr ? frames->GetCurrentIndex() : -1;
    const int key = object->DataSetIndex(dataSet->GetId());
    taken.key = key;
    taken.locationsIndex = vectorIndex;
    const float* locations = object->AcquireXYZ(key, vectorIndex);
    // Set only after the call has returned, so that nothing is released if it throws. A null
    // result still counts as taken; the point count is then 0 and the loop reads no location.
    taken.locations = true;
    const int32_t count = locations != nullptr ? object->PointCount(dataSet->GetId(), frame) : 0;

    // Switched-off components read from one shared array of zeros.
    std::vector<float> zeros;
    const float* values[3] = {nullptr, nullptr, nullptr};
    float factor[3];
    float on[3];
    float off[3];
    for (int c = 0; c < 3; ++c) {
        if (options.componentOn[c]) {
            // The factor changes the drawn length only, while on masks the value. With a length
            // scale of 2 and a component scale of 3 the component is drawn 6 times as long, but
            // the speed and its colour stay the same.
            factor[c] = options.lengthScale * options.componentScale[c];
            on[c] = 1.0f;
            off[c] = 0.0f;
        } else {
            factor[c] = 0.0f;
            on[c] = 0.0f;
            off[c] = 1.0f;
        }
        const char* name = Text(names[c]);
        if (options.componentOn[c] && !NoComponent(name)) {
            const int index = dataSet->FindScalarIndex(name);
            values[c] = object->AcquireValues(key, index);
            taken.values[c] = index;
        }
        // Reached by components that are off, have no scalar name or got no values. The array is
        // filled once and not resized afterwards, so pointers handed to earlier components stay
        // valid, and it has at least one element even for a count of 0.
        if (values[c] == nullptr) {
            if (zeros.empty())
                zeros.assign(static_cast<size_t>(count > 0 ? count : 1), 0.0f);
            values[c] = zeros.data();
        }
        // Drops the hold and takes it again between components, which leaves a gap for an
        // interrupt during the loading. What has been acquired so far is already noted in taken.
        SigRelease(hold);
        hold.Hold();
    }
    // Runs after the values are acquired. A component that the mask switches off here keeps its
    // array and is multiplied away by on in the loop.
    if (options.style == kArrowWindBarbs)
        AdjustComponentMask(off, &on[0], &on[1], &on[2]);

    float largest = 0.0f;
    float smallest = 0.0f;
    object->GetVectorRange(vector, &largest, &smallest);
    const float unit = LengthUnit(dataSet);
    // Gives the largest vector the length of one unit: with a unit of 100 and a largest speed of
    // 25, k is 4 and a speed of 10 becomes an arrow of 40. A largest speed of 0 gives 0 instead of
    // a division by zero.
    const float k = largest != 0.0f ? unit / largest : 0.0f;
    const float markerSize = unit / 12.0f;

    ScaleColorBlock_c* block = ScaleBlock();
    ColorScale_c scale(block);
    bool scaled = false;
    if (options.colorBySpeed) {
        if (block == nullptr) {
            ssDebugSetSource(__FILE__, __LINE__);
            ssDebugPrintf("ScaleColorBlock = NULL for Plot!");
            return;
        }
        scale.SetLower(smallest);
        scale.SetUpper(largest);
        if (std::shared_ptr<ScaleList_c> list = FindScaleList(vector))
            scale.AttachList(list);
        SetCurrentRamp(block->Last(), block->First());
        scaled = true;
    }

    const float stretch = ViewSettings::Current().verticalStretch;
    const bool drawing = mode == OperatorDrawing || mode == OperatorPicking;
    std::unique_ptr<PickName_c> pick;
    if (mode == OperatorPicking)
        pick = std::make_unique<PickName_c>();
    int handled = 0;
    for (int32_t i = 0; drawing && i < count; ++i) {
        // The test comes before the count goes up, so the hold is opened after kArrowPointsPerHold
        // + 1 points.
        if (handled > kArrowPointsPerHold) {
            SigRelease(hold);
            hold.Hold();
            handled = 0;
        }
        ++handled;
        float v[3] = {on[0] * values[0][i], on[1] * values[1][i], on[2] * values[2][i]};
        const float* location = locations + 3 * static_cast<size_t>(i);
        // Only the location is stretched, not the offset: a height of 2 with a stretch of 3 and an
        // offset of 1 ends up at 7.
        const SGLPoint3 base = {options.offset[0] + location[0], options.offset[1] + location[1],
                                stretch * location[2] + options.offset[2]};
        if (pick)
            pick->SetElement(i);
        // Masking keeps NaN and infinity (0 times either is NaN) but turns
        // a finite fill value into 0.
        const bool bad =
            NANQ_c::IsMissing(v[0]) || NANQ_c::IsMissing(v[1]) || NANQ_c::IsMissing(v[2]);
        if (bad) {
            if (options.markBadData)
                DrawBadDataMarker(base, markerSize, mode);
        } else {
            // Switched-off components are 0 by now and do not count: (3, 4, 12) with z off has a
            // speed of 5, not 13. The speed is taken before the scaling and rotation below, so the
            // colour follows the data.
            const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            const int colour = scaled ? scale.ColorIndex(speed) : kSingleColorArrow;
            if (options.style == kArrowLines) {
                for (int c = 0; c < 3; ++c)
                    v[c] *= factor[c];
                // Turns the x and y parts to suit the coordinate system at this point; z is not
                // passed and stays as it is.
                coord->RotateVector(base.x, base.y, base.z, v[0], v[1]);
                const SGLPoint3 tip = {base.x + k * v[0], base.y + k * v[1], base.z + k * v[2]};
                DrawLineArrow(colour, base, tip, mode);
            } else if (options.style == kArrowWindBarbs) {
                // Barbs leave out the factors, because scaling the vector would change the speed
                // that the marks show. The length scale goes into the staff length instead, and
                // the component scales have no effect.
                coord->RotateVector(base.x, base.y, base.z, v[0], v[1]);
                DrawWindBarb(colour, base, off, v, unit * options.lengthScale,
                             options.markBadData, markerSize, mode);
            }
        }
        // Runs for bad points as well, so that pick names do not pile up from point to point.
        if (pick)
            pick->PopNames();
    }
    SigRelease(hold);
}

// Operators that are off, or that the file does not include, leave no block at all.
void Arrows_c::SaveConfig(RecordFile_c& file, int context) {
    if (!file.Includes(MacroName()) || !IsEnabled())
        return;
    const char* vector = Text(GetVariableName());
    const ArrowOptions options = OptionsFor(vector);
    const int counter = file.WriteBlockStart(kOperatorBlock, OperatorArrows);
    const int32_t enabled = IsEnabled();
    // LoadConfig acts on the switch, vector, block and bar records as they come, so this order is
    // also the order of loading: the operator goes on first, then gets its vector, its colour
    // block and last its colour bar.
    file.WriteRecord(arrows::Enabled, RecordInt32, 4, &enabled);
    // The length includes the closing zero, so an empty name is still one byte.
    file.WriteRecord(arrows::Vector, RecordBytes, static_cast<int>(std::strlen(vector)) + 1,
                     vector);
    file.WriteRecord(arrows::ComponentOn, RecordInt32, 12, options.componentOn.data());
    file.WriteRecord(arrows::ComponentScale, RecordFloat, 12, options.componentScale.data());
    file.WriteRecord(arrows::Offset, RecordFloat, 12, options.offset.data());
    file.WriteRecord(arrows::LengthScale, RecordFloat, 4, &options.lengthScale);
    file.WriteRecord(arrows::ColorBySpeed, RecordInt32, 4, &options.colorBySpeed);
    file.WriteRecord(arrows::Style, RecordInt32, 4, &options.style);
    file.WriteRecord(arrows::MarkBadData, RecordInt32, 4, &options.markBadData);
    file.WriteRecord(arrows::Spare, RecordInt32, 4, &options.spare);
    ScaleColorBlock_c* block = ScaleBlock();
    // In context 1 the whole block is nested here, so its colours travel with the operator.
    // Otherwise only its id is stored; an id of -1 makes NewColorBlock create a block on loading.
    if (context == 1 && block != nullptr) {
        block->SaveConfig(file);
    } else {
        const int32_t id = block != nullptr ? block->BlockId() : -1;
        file.WriteRecord(arrows::BlockId, RecordInt32, 4, &id);
    }
    if (colorBarId_ != -1) {
        try {
            ColorBar_c* bar = FindColorBar(colorBarId_);
            if (bar != nullptr) {
                const int32_t rectangle[4] = {bar->X0(), bar->Y0(), bar->X1(), bar->Y1()};
                file.WriteRecord(arrows::ColorBar, RecordInt32, 16, rectangle);
            }
        } catch (...) {
            // No bar: no rectangle.
        }
    }
    file.WriteBlockEnd(kOperatorBlock, OperatorArrows, counter);
}

void Arrows_c::LoadConfig(RecordFile_c& file, int32_t, int) {
    // Starts from the defaults, so a record missing from the file resets that option instead of
    // keeping what the vector had before.
    ArrowOptions options;
    DataObject_c* object = GetDataObject();
    for (const RecordRead& record : BlockRecords(file)) {
        const auto& [tag, type, length, data] = record;
        // Numbers are taken by the record's code; the type is not checked. The lambda names the
        // record, not its bindings: clang before 16 refuses a lambda that names a structured
        // binding of the function around it.
        const auto ints = [&](int32_t* out, int count) {
            if (!RecordTake(RecordInt32, record.length, record.data, RecordInt32, out, count))
                file.SetErrorFlag();
        };
        switch (tag) {
        case RecordBlockStart: {
            int16_t start[3] = {0, 0, 0};
            RecordTake(type, length, data, RecordInt16, start, 3);
            if (start[0] == kOperatorColorBlock) {
                // A block stored inside the operator's (as macros store them)
                // brings its colours only: under an id of its own it leaves
                // the scene's block of the stored id as it is. Made as any new
                // block is, it is announced to the front end at once, before
                // the binding and its range name it there.
                auto* block = new ScaleColorBlock_c();
                block->LoadConfig(file, start[1], start[2], 1);
                // Binding by id takes the same path as a request from outside, so an operator that
                // is already on moves its use from the old block to this one.
                NewColorBlock(block->BlockId());
            } else {
                file.SetErrorFlag();
                msgprintf(0, 0, "Unknown Start code in arrows block of configuration file \n");
                RefuseNestedOperatorBlock(file, *this, start[0]);
            }
            break;
        }
        case arrows::Vector: {
            if (type != RecordBytes) {
                file.SetErrorFlag();
                break;
            }
            char stored[TXNameSize];
            RecordCopyText(type, length, data, stored, sizeof stored);
            DataSet* dataSet = DataSet::Find(object->GetDataSetId());
            const std::string resolved = dataSet->ResolveVectorName(stored);
            // The options gathered here are stored under this name once the last record is read.
            SetVariableName(resolved.c_str());
            SendOperatorState(*this, 1, object->GetDataSetId(), dataSet->GetVectorId(resolved.c_str()));
            break;
        }
        case arrows::Enabled: {
            int32_t on = 0;
            // Unlike the numbers read through ints, this record must also have the right type. A
            // bad one sets the error flag and leaves the operator on or off as it was.
            if (type != RecordInt32 || !RecordTake(type, length, data, RecordInt32, &on, 1)) {
                file.SetErrorFlag();
                break;
            }
            if (on)
                Enable();
            else
                Disable();
            break;
        }
        case arrows::ComponentOn:
            ints(options.componentOn.data(), 3);
            break;
        case arrows::ComponentScale:
            // Source and target both go by the integer code, so the four bytes of each float are
            // taken over as they are, with no conversion.
            ints(reinterpret_cast<int32_t*>(options.componentScale.data()), 3);
            break;
        case arrows::Offset:
            ints(reinterpret_cast<int32_t*>(options.offset.data()), 3);
            break;
        case arrows::LengthScale:
            ints(reinterpret_cast<int32_t*>(&options.lengthScale), 1);
            break;
        case arrows::ColorBySpeed:
            ints(&options.colorBySpeed, 1);
            break;
        case arrows::Style:
            ints(&options.style, 1);
            break;
        case arrows::MarkBadData:
            ints(&options.markBadData, 1);
            break;
        case arrows::Spare:
            ints(&options.spare, 1);
            break;
        case arrows::BlockId: {
            int32_t id = -1;
            ints(&id, 1);
            NewColorBlock(id);
            break;
        }
        case arrows::ColorBar: {
            int32_t rectangle[4] = {0, 0, 0, 0};
            // A bar is made only from four readable numbers that also pass the range check, and it
            // replaces any bar the operator has.
            if (!RecordTake(RecordInt32, length, data, RecordInt32, rectangle, 4))
                file.SetErrorFlag();
            else if (ColorBarInRange(file, *this, rectangle))
                MakeColorBar(rectangle[0], rectangle[1], rectangle[2], rectangle[3]);
            break;
        }
        default:
            file.SetErrorFlag();
            break;
        }
    }
    // One value out of range drops the whole set of options. The vector, on state, colour block
    // and bar were applied during the loop and stay in effect.
    if (!OperatorOptionsInRange(file, *this, options))
        return;
    OperatorOptionWords words{};
    WriteOptions(words, options);
    SetOptions(words);
}

// ---- Arrows on a set of points ---------------------------------------------------------------

PointArrows_c::PointArrows_c(const char* name, DataObject_c* points) : Arrows_c(name, points) {}

// The largest vector is 100 long at scales of 1, the barb staff 75, and the arms of the bad data
// marker reach about 8.3 along each axis.
float PointArrows_c::LengthUnit(DataSet*) {
    return 100.0f;
}

// Leaves exactly one axis in off, which BarbOffset needs as the direction that staff and barbs are
// both perpendicular to. The code adds 1, 2 and 4 for x, y and z switched off; 1, 2 and 4 alone
// already name a single axis and fall through to the default.
void PointArrows_c::AdjustComponentMask(float off[3], float*, float*, float* onZ) {
    const int code = static_cast<int>(off[0]) + 2 * static_cast<int>(off[1]) +
                     4 * static_cast<int>(off[2]);
    switch (code) {
    case 0:
        // With no component off, z is given up and the barb lies flat: (3, 4, 12) shows a speed of
        // 5. Clearing onZ makes the loop drop z from the speed too.
        off[2] = 1.0f;
        *onZ = 0.0f;
        break;
    // Of two axes that are off the earlier one is cleared: code 3 (x and y) keeps y, and codes 5
    // and 6 keep z.
    case 3:
    case 5:
        off[0] = 0.0f;
        break;
    case 6:
        off[1] = 0.0f;
        break;
    case 7:
        off[0] = 0.0f;
        off[1] = 0.0f;
        break;
    default:
        break;
    }
}
