/*
 * Draws stream lines of a vector variable over a slice and keeps a separate set of options for
 * each variable. Plot looks up the line set cached for the current frame, data set and vector,
 * creates it if there is none, rebuilds it when options, data or vertical stretch call for it, and
 * then renders it. SetOptions, SendOptions, Plot and the configuration methods share one option
 * map keyed by variable name. The name must therefore be set before options are stored, which is
 * why LoadConfig applies the name as it reads it and the options last.
 */
#include "server/stream_lines_operator.h"

#include "server/color_fields.h"
#include "server/config_blocks.h"
#include "server/coordinate_systems.h"
#include "server/data_grid.h"
#include "server/interrupt_holds.h"
#include "server/memory_handles.h"
#include "server/memory_manager.h"
#include "server/object_config.h"
#include "server/server_errors.h"
#include "server/server_link.h"
#include "server/slice.h"
#include "server/view_settings.h"

#include "link/record_file.h"
#include "link/scene_format.h"
#include "sgl/sgl.h"
#include "tolix/text_sizes.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace scene_tags;

namespace {

// Contrast colours of lines over slices: over an inverted background or a
// coloured field, and otherwise.
constexpr int kContrastOverField = 27;
constexpr int kContrastPlain = 28;

// Null becomes the empty string, so callers can test the first character or take the length
// without a null check.
const char* Text(const ssString& text) {
    const char* value = text;
    return value ? value : "";
}

// The literal word NULL counts as an absent component, just like an empty name, so it is not
// looked up as a scalar.
bool NoComponent(const char* name) {
    return name == nullptr || name[0] == '\0' || std::strcmp(name, "NULL") == 0;
}

} // namespace

StreamLines_c::StreamLines_c(const char* name, Slice_c* slice)
    : PlotOperator_c(name, slice), slice_(slice) {
    SetVariableKind(VariableVector);
    Announce(OperatorStreamLines);
}

StreamLines_c::~StreamLines_c() = default;

// A null name is looked up as the empty one, under which SetOptions stores nothing, so it yields
// the unset options. Plot and SendOptions normalize the result for the slice axes, while
// SaveConfig writes it as stored.
StreamOptions StreamLines_c::OptionsFor(const char* variable) const {
    const auto found = optionsByVariable_.find(variable ? variable : "");
    return found != optionsByVariable_.end() ? found->second : UnsetStreamOptions();
}

// Gives the two in-plane axes as component indexes 0 to 2 and the slice normal. For a plane along
// no axis both indexes are 3, which is outside a three-element array, so test the kind before
// indexing with u or v.
void StreamLines_c::GetSliceAxes(int kind, int& u, int& v, float normal[3]) {
    normal[0] = normal[1] = normal[2] = 0.0f;
    switch (kind) {
    case SlicePlaneYZ:
        u = 1;
        v = 2;
        normal[0] = 1.0f;
        return;
    case SlicePlaneXZ:
        u = 0;
        v = 2;
        normal[1] = 1.0f;
        return;
    case SlicePlaneXY:
        u = 0;
        v = 1;
        normal[2] = 1.0f;
        return;
    default: {
        u = v = 3;
        const float* plane = slice_->GetPlane();
        const float length =
            std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
        // Scales the plane's coefficients to unit length: (0, 3, 4) has length 5 and gives (0,
        // 0.6, 0.8). A zero or non-finite length leaves them undivided.
        for (int c = 0; c < 3; ++c)
            normal[c] = length != 0.0f && std::isfinite(length) ? plane[c] / length : plane[c];
        return;
    }
    }
}

void StreamLines_c::SetOptions(const OperatorOptionWords& words) {
    const char* variable = Text(GetVariableName());
    // Without a current variable there is no key to store under, so the words are dropped.
    if (variable[0] == '\0')
        return;
    optionsByVariable_[variable] = ReadOptions<StreamOptions>(words);
}

void StreamLines_c::SendOptions(OperatorOptionsReply& reply) {
    StreamOptionsReply answer;
    // The ranges start inverted, with the lowest float as maximum, so that a component nobody
    // fills in can be recognised below.
    for (StreamComponentRange& component : answer.components) {
        component.maximum = std::numeric_limits<float>::lowest();
        component.minimum = std::numeric_limits<float>::max();
    }
    const char* variable = Text(GetVariableName());
    StreamOptions options = UnsetStreamOptions();
    int u = 3;
    int v = 3;
    if (variable[0] != '\0') {
        options = OptionsFor(variable);
        DataGrid* grid = DataGrid::Find(slice_->GetDataSetId());
        ssString names[3];
        grid->GetVectorComponents(variable, names[0], names[1], names[2]);
        float normal[3];
        const int kind = slice_->GetAxis();
        GetSliceAxes(kind, u, v, normal);
        for (int c = 0; c < 3; ++c) {
            // An axis-aligned slice reports its two in-plane components only. With u = 0 and v = 2
            // on an XZ slice, component 1 is skipped; a turned slice reports all three.
            const bool reported = kind == SlicePlaneTurned || c == u || c == v;
            if (!reported || NoComponent(Text(names[c])))
                continue;
            StreamComponentRange& component = answer.components[static_cast<size_t>(c)];
            component.present = 1;
            slice_->GetScalarRange(Text(names[c]), &component.maximum, &component.minimum);
        }
    }
    // A maximum still at its starting value belongs to a component without a range and is sent as
    // zero.
    for (StreamComponentRange& component : answer.components)
        if (component.maximum == std::numeric_limits<float>::lowest())
            component.maximum = 0.0f;
    // Works on a copy, so the reply carries the resolved options while the map keeps what was
    // stored. Without a variable both axes are still 3 here.
    NormalizeStreamOptions(u, v, options);
    answer.options = options;
    WriteOptions(reply.words, answer);
    SndBackMsg(reply);
}

void StreamLines_c::Plot(DataSet* dataSet, const char* variable, PassRecord& pass, int mode) {
    // Lines are drawn in pass 1 only, but preparing goes on in whatever pass it is called, to fill
    // the cache ahead of drawing.
    if (mode != OperatorPreparing && pass.pass != 1)
        return;
    StreamOptions options = UnsetStreamOptions();
    DataGrid* grid = DataGrid::Of(dataSet);
    const int32_t dataSetId = grid->GetId();
    if (variable == nullptr || variable[0] == '\0')
        return;

    ssString names[3];
    grid->GetVectorComponents(variable, names[0], names[1], names[2]);
    const int vectorIndex = grid->FindVectorIndex(variable);
    // An index of -1 marks an absent component; it is tested before update times or values are
    // fetched.
    int indexes[3] = {-1, -1, -1};
    for (int c = 0; c < 3; ++c)
        if (!NoComponent(Text(names[c])))
            indexes[c] = grid->FindScalarIndex(Text(names[c]));

    FrameList_c* frames = grid->GetFrameList();
    int frameId = 0;
    if (frames != nullptr) {
        FrameId id = 0;
        frames->GetFrameId(&id, frames->GetCurrentIndex());
        frameId = id;
    }
    const int key = slice_->DataSetIndex(dataSetId);
    // Declared before the guard below, so it is destroyed after it and the unlock still goes
    // through a live slot reference.
    ArrayCacheRef_c ref(&cache_, frameId, key, vectorIndex);
    unsigned* slot = ref.DataSlot();

    // The handle stays locked while the set is built and drawn; the line
    // width and every taken array come back on any way out.
    struct Held {
        unsigned* slot;
        // Both flags start false, so an early exit undoes only what has been done by then.
        bool locked = false;
        int savedWidth = 0;
        bool widthSet = false;
        ~Held() {
            if (widthSet)
                SGLSetLineWidth(savedWidth);
            // The slot is read again at this point, so a handle that has become zero in the
            // meantime is not unlocked.
            if (locked && *slot != 0)
                MLUnlock(*slot);
        }
    } held{slot};

    StreamLineSet_c* set = nullptr;
    if (*slot != 0) {
        set = MLLockObject<StreamLineSet_c>(kStreamLineMemoryTag, *slot);
        // A non-zero handle can still yield no object; the set is then made anew below.
        held.locked = set != nullptr;
    }
    if (set == nullptr) {
        // Made before the handle is prepared. Until MLSetHandleObject attaches it, this pointer is
        // the only reference to it, so the catch block must delete it.
        auto* made = new (ML_HERE) StreamLineSet_c;
        SigHold hold;
        try {
            MLPrepareHandle(slot, kStreamLineMemoryTag, nullptr);
        } catch (...) {
            delete made;
            SigReleaseWithoutInterrupt(hold);
            throw;
        }
        MLSetHandleObject(*slot, made);
        // The new handle counts as locked without a separate lock call, so the guard unlocks it
        // just as it does a cached one.
        held.locked = true;
        set = made;
        SigRelease(hold);
    }

    const int kind = slice_->GetAxis();
    int u = 3;
    int v = 3;
    float normal[3];
    GetSliceAxes(kind, u, v, normal);
    // An axis-aligned slice cannot do without either in-plane component. A turned slice lets a
    // missing one through, with its index left at -1.
    if (kind != SlicePlaneTurned) {
        for (int axis : {u, v})
            if (NoComponent(Text(names[axis])))
                throw ErrSlice_BadVector(__FILE__, __LINE__, slice_->GetNameText());
    }
    options = OptionsFor(variable);
    NormalizeStreamOptions(u, v, options);

    held.savedWidth = SGLGetLineWidth();
    held.widthSet = true;
    // A width below 1 keeps the current one: with an option of 0 and a current width of 2, the
    // lines are drawn at 2.
    SGLSetLineWidth(options.lineWidth >= 1 ? options.lineWidth : held.savedWidth);

    // The summed update times act as one stamp for the data. The component across an axis-aligned
    // slice is left out, so a change to it alone does not alter the stamp.
    double stampSum = 0.0;
    for (int c = 0; c < 3; ++c)
        if ((kind == SlicePlaneTurned || c == u || c == v) && indexes[c] >= 0)
            stampSum += grid->GetVarUpdateTime(indexes[c]);

    const float stretch = ViewSettings::Current().verticalStretch;
    if (set->NeedsRebuild(options, stampSum, stretch)) {
        // What the build reads of the slice is given back on every way out.
        struct Taken {
            Slice_c* slice;
            int key;
            // Here -1 means not taken. Values go back first, then positions, then triangles, the
            // reverse of the order in which they are acquired.
            int triangles = -1;
            int locations = -1;
            int values[3] = {-1, -1, -1};
            ~Taken() {
                for (int index : values)
                    if (index >= 0)
                        slice->ReleaseValues(key, index);
                if (locations >= 0)
                    slice->ReleaseXYZ(key, locations);
                if (triangles >= 0)
                    slice->ReleaseTriangles(key, triangles);
            }
        } taken{slice_, key};
        // Triangles and positions are acquired under the first component present, so indexes of
        // -1, 4 and 7 use 4. The release has to name the same index.
        const int first =
            indexes[0] >= 0 ? indexes[0] : (indexes[1] >= 0 ? indexes[1] : indexes[2]);
        StreamSurface surface;
        surface.triangles = slice_->AcquireTriangles(key, first);
        // Recorded only once the acquire has returned, so that a throw from it does not lead to a
        // release of something never taken.
        taken.triangles = first;
        surface.positions = slice_->AcquireXYZ(key, first);
        taken.locations = first;
        const int frame = frames != nullptr ? frames->GetCurrentIndex() : -1;
        surface.vertexCount = slice_->AllPointCount(dataSetId, frame);
        surface.triangleCount = slice_->TriangleCount(dataSetId, frame);
        for (int c = 0; c < 3; ++c) {
            if (indexes[c] < 0)
                continue;
            surface.components[c] = slice_->AcquireValuesWithCentres(key, indexes[c]);
            taken.values[c] = indexes[c];
        }
        surface.axis = kind;
        const int32_t m = slice_->FirstCount(grid);
        surface.cornerVertices[0] = slice_->PointIndex(m, 0, 0);
        surface.cornerVertices[1] = slice_->PointIndex(m, 1, 0);
        surface.cornerVertices[2] = slice_->PointIndex(m, 0, 1);
        float xmax = 0.0f, xmin = 0.0f, ymax = 0.0f, ymin = 0.0f, zmax = 0.0f, zmin = 0.0f;
        grid->GetBounds(xmax, xmin, ymax, ymin, zmax, zmin);
        // Only the x and y bounds enter the length unit.
        surface.lengthUnit = StreamLengthUnit(xmax, xmin, ymax, ymin);
        surface.coord = Coord_c::GetCurrent();
        // With either array missing both counts become zero, so Build is still called but has no
        // geometry to walk.
        if (surface.triangles == nullptr || surface.positions == nullptr)
            surface.triangleCount = surface.vertexCount = 0;
        set->Build(surface, options, stampSum, normal, stretch);
        MLCommitHandle(*slot);
    }
    if (mode != OperatorPreparing) {
        const bool overField =
            ViewSettings::Current().reversedColors || SliceHasFlatColorField(slice_);
        const int colour = overField ? kContrastOverField : kContrastPlain;
        set->Render(normal, colour);
    }
}

void StreamLines_c::SaveConfig(RecordFile_c& file, int) {
    if (!file.Includes(MacroName()) || !IsEnabled())
        return;
    const char* variable = Text(GetVariableName());
    const StreamOptions options = OptionsFor(variable);
    const int counter = file.WriteBlockStart(kOperatorBlock, OperatorStreamLines);
    const int32_t enabled = IsEnabled();
    file.WriteRecord(stream_lines::Enabled, RecordInt32, 4, &enabled);
    // The length includes the terminating zero, so a three-letter name is written as 4 bytes.
    file.WriteRecord(stream_lines::Variable, RecordBytes,
                     static_cast<int>(std::strlen(variable)) + 1, variable);
    file.WriteRecord(stream_lines::MultiplierX, RecordFloat, 4, &options.multiplier[0]);
    file.WriteRecord(stream_lines::MultiplierY, RecordFloat, 4, &options.multiplier[1]);
    file.WriteRecord(stream_lines::MultiplierZ, RecordFloat, 4, &options.multiplier[2]);
    file.WriteRecord(stream_lines::Quality, RecordInt32, 4, &options.quality);
    file.WriteRecord(stream_lines::LineWidth, RecordInt32, 4, &options.lineWidth);
    file.WriteRecord(stream_lines::Density, RecordFloat, 4, &options.density);
    file.WriteRecord(stream_lines::Reserved, RecordInt32, 4, &options.reserved);
    // The search stops one short of the array's end, so text without a terminator is not read past
    // it; the string copy then supplies the zero that is written.
    const size_t textLength = strnlen(options.text.data(), sizeof options.text - 1);
    std::string text(options.text.data(), textLength);
    file.WriteRecord(stream_lines::Text, RecordBytes, static_cast<int>(textLength) + 1,
                     text.c_str());
    file.WriteBlockEnd(OperatorStreamLines, OperatorStreamLines, counter);
}

void StreamLines_c::LoadConfig(RecordFile_c& file, int32_t, int) {
    // Starts from the defaults, which stay in force for records the block lacks. Options are
    // gathered in the loop and stored after it, so the variable record may come before or after
    // them.
    StreamOptions options = DefaultStreamOptions();
    for (const auto& [tag, type, length, data] : BlockRecords(file)) {
        switch (tag) {
        case stream_lines::Variable: {
            if (type != RecordBytes)
                break;
            char stored[TXNameSize];
            RecordCopyText(type, length, data, stored, sizeof stored);
            DataSet* dataSet = DataSet::Find(slice_->GetDataSetId());
            // The name in the file is resolved against the slice's own data set, and the resolved
            // name is the one that later keys the options.
            const std::string resolved = dataSet->ResolveVectorName(stored);
            SetVariableName(resolved.c_str());
            SendOperatorState(*this, 1, slice_->GetDataSetId(),
                              dataSet->GetVectorId(resolved.c_str()));
            break;
        }
        case stream_lines::Enabled: {
            int32_t on = 0;
            if (type == RecordInt32 && RecordTake(type, length, data, RecordInt32, &on, 1)) {
                if (on)
                    Enable();
                else
                    Disable();
            }
            break;
        }
        case stream_lines::MultiplierX:
        case stream_lines::MultiplierY:
        case stream_lines::MultiplierZ:
            if (type == RecordFloat)
                RecordTake(type, length, data, RecordFloat,
                           &options.multiplier[tag - stream_lines::MultiplierX], 1);
            break;
        case stream_lines::Quality:
            RecordTake(RecordInt32, length, data, RecordInt32, &options.quality, 1);
            break;
        case stream_lines::LineWidth:
            RecordTake(RecordInt32, length, data, RecordInt32, &options.lineWidth, 1);
            break;
        case stream_lines::Density:
            RecordTake(RecordInt32, length, data, RecordInt32, &options.density, 1);
            break;
        case stream_lines::Reserved:
            RecordTake(RecordInt32, length, data, RecordInt32, &options.reserved, 1);
            break;
        case stream_lines::Text: {
            // Cleared first so that a short text leaves no remains of the default. The copy is
            // limited to the array, a negative length counts as zero, and the last byte is forced
            // to zero, which costs a full-length text its final character.
            options.text.fill('\0');
            const size_t count =
                std::min(static_cast<size_t>(length > 0 ? length : 0), sizeof options.text);
            std::memcpy(options.text.data(), data, count);
            options.text.back() = '\0';
            break;
        }
        default:
            // An unknown tag flags the file, but the remaining records are still read.
            file.SetErrorFlag();
            break;
        }
    }
    // Options out of range are dropped as a whole, while the variable name and enabled state
    // applied in the loop stay.
    if (!OperatorOptionsInRange(file, *this, options))
        return;
    OperatorOptionWords words{};
    WriteOptions(words, options);
    SetOptions(words);
}
