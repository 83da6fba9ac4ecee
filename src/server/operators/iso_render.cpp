// The "Render Isosurface" operator: per-variable iso values and transparency,
// vertex shading from the normals, batched drawing and picking, options and
// the configuration block.

#include "server/iso_render.h"
#include "server/view_settings.h"

#include "server/config_blocks.h"
#include "server/data_grid.h"
#include "server/interrupt_holds.h"
#include "server/isosurface.h"
#include "server/message_output.h"
#include "server/object_config.h"
#include "server/parameter_scaling.h"
#include "server/picking.h"
#include "server/scale_color_block.h"
#include "server/server_errors.h"
#include "server/server_link.h"

#include "link/back_messages.h"
#include "link/record_file.h"
#include "link/scene_format.h"
#include "sgl/sgl.h"
#include "ssclib/debug_log.h"
#include "ssclib/saturating_int.h"
#include "tolix/text_sizes.h"

#include <cmath>
#include <cstring>
#include <memory>

using namespace scene_tags;

namespace {

constexpr int kShadingTag = 37;
// Draw and DrawForPick work through the triangles in groups of this size and let the interrupt
// hold go between groups, so a large surface does not hold interrupts for its whole length.
constexpr int kBatch = 1000;

// A variable's settings that nothing has set yet: the plot then starts from the middle of the
// variable's range.
bool NothingSet(const IsoSettings& settings) {
    return settings == IsoSettings{};
}

// Locks the surface for one use and gives it back however the use ends.
struct SurfaceUse {
    explicit SurfaceUse(Isosurface* object) : object(object) {
        object->GetIsoTriangles(&triangles, &vertices, &normals, &vertexCount, &triangleCount);
    }
    ~SurfaceUse() { object->ReleaseIsoData(); }
    SurfaceUse(const SurfaceUse&) = delete;
    SurfaceUse& operator=(const SurfaceUse&) = delete;
    bool Usable() const {
        return triangles != nullptr && vertices != nullptr && normals != nullptr &&
               triangleCount > 0;
    }

    Isosurface* object;
    IsoTriangle* triangles = nullptr;
    float* vertices = nullptr;
    float* normals = nullptr;
    int vertexCount = 0;
    int triangleCount = 0;
};

} // namespace

// ---- Shading --------------------------------------------------------------------------------

IsoShading_c::~IsoShading_c() {
    MLfree(colours);
}

// Gives each vertex a palette index by how far its normal points up. With mid 105 and half 5, a
// normal straight up gives 110, a level one 105 and one straight down 100. The old colours go
// first, so an unusable surface leaves the record with null colours, and that makes the next Plot
// build again.
void IsoShading_c::Build(int mid, int half, double updateStamp, float viewStretch,
                         const IsoSettings& built) {
    MLfree(colours);
    colours = nullptr;
    colourCount = 0;
    SurfaceUse surface(object_);
    if (!surface.Usable())
        return;
    // Stretching heights by s divides the vertical part of a normal by s. With a stretch of 2 the
    // normal (0.6, 0, 0.8) becomes (0.6, 0, 0.4), and its upward share falls from 0.8 to about
    // 0.55. A stretch of 0 would divide by zero, so a large factor is used, which turns sloping
    // normals almost upright.
    const float f = viewStretch == 0.0f ? 100000.0f : 1.0f / viewStretch;
    colours = static_cast<int*>(
        MLmalloc(static_cast<size_t>(surface.vertexCount) * sizeof(int), __FILE__, __LINE__));
    colourCount = surface.vertexCount;
    for (int i = 0; i < surface.vertexCount; ++i) {
        const float* n = surface.normals + 3 * i;
        const float nz = f * n[2];
        const float r = std::sqrt(n[0] * n[0] + n[1] * n[1] + nz * nz);
        // A zero normal has no direction; it gets the middle shade instead of a division by zero.
        const float up = r > 0.0f ? nz / r : 0.0f;
        colours[i] = mid + SaturatingInt(static_cast<double>(half) * up);
    }
    stamp = updateStamp;
    stretch = viewStretch;
    settings = built;
    fillCounter = ColorFillCounter();
}

void IsoShading_c::Draw() {
    // Declared before the surface lock, so it runs last, and on the early return too: later
    // drawing finds smooth shading and transparency switched off.
    struct Restore {
        ~Restore() {
            SGLSmoothShading(0);
            SGLSetTransparency(0);
        }
    } restore;
    SurfaceUse surface(object_);
    SGLSetTransparency(settings.transparency);
    SGLSmoothShading(1);
    // Colours are indexed by vertex, so an array shorter than the present vertex list would be
    // read past its end.
    if (!surface.Usable() || colours == nullptr || colourCount < surface.vertexCount)
        return;
    // The casts below hand the surface's arrays to SGL without copying. Equal size is checked
    // here; the order and types of the fields must match as well.
    static_assert(sizeof(IsoTriangle) == sizeof(SGLTriangle));
    const auto* triangles = reinterpret_cast<const SGLTriangle*>(surface.triangles);
    const auto* points = reinterpret_cast<const SGLPoint3*>(surface.vertices);
    int start = 0;
    // Strictly greater leaves 1 to 1000 triangles for the call after the loop: 2500 are drawn as
    // 1000, 1000 and 500, and 2000 as two times 1000.
    while (surface.triangleCount - start > kBatch) {
        SigHold hold;
        SGLColorTriangles(triangles + start, kBatch, points, colours, nullptr);
        start += kBatch;
        SigRelease(hold);
    }
    SGLColorTriangles(triangles + start, surface.triangleCount - start, points, colours, nullptr);
}

// Draws one polygon per triangle, each under its own pick name, the triangle's index, so that a
// hit leads back to its triangle. The vertex colours are not needed here.
void IsoShading_c::DrawForPick() {
    SurfaceUse surface(object_);
    SGLSetTransparency(0);
    SGLSmoothShading(0);
    SGLSetColor(ViewSettings::Current().foreground);
    if (!surface.Usable())
        return;
    for (int i = 0; i < surface.triangleCount; ++i) {
        if (i % kBatch == 0) {
            SigHold hold;
            SigRelease(hold);
        }
        PickName_c name;
        name.SetElement(i);
        SGLPoint3 corners[3];
        for (int v = 0; v < 3; ++v) {
            const float* p = surface.vertices + 3 * surface.triangles[i].vertex[v];
            corners[v] = {p[0], p[1], p[2]};
        }
        SGLPolygon(3, corners);
        name.PopNames();
    }
}

// ---- The operator ---------------------------------------------------------------------------

IsoRender_c::IsoRender_c(Isosurface* object)
    : PlotOperator_c("Render Isosurface", object), LightedColorBlock_c(211, 10), object_(object) {
    Announce(OperatorIsoRender);
}

// The settings and the shading records (with their handles) go with the
// members, before the colour block and operator parts.
IsoRender_c::~IsoRender_c() = default;

// IsEnabled is asked before the base class switches the state, here and in Disable. A repeated
// call therefore neither takes a second use of the palette range nor gives one back twice.
void IsoRender_c::Enable() {
    // The block's palette range has one user per switched-on operator.
    if (!IsEnabled())
        Use();
    Operator_c::Enable();
}

void IsoRender_c::Disable() {
    if (IsEnabled())
        Release();
    Operator_c::Disable();
}

// Returns a copy and adds nothing to the map, so asking about an unknown variable leaves it unset
// and Plot can still choose its starting value.
IsoSettings IsoRender_c::SettingsOf(const std::string& name) const {
    auto found = settings_.find(name);
    return found == settings_.end() ? IsoSettings{} : found->second;
}

void IsoRender_c::SetOptions(const OperatorOptionWords& words) {
    const char* name = GetVariableName();
    if (name == nullptr || *name == '\0')
        return;
    const IsoSettings settings = ReadOptions<IsoRenderOptions>(words).settings;
    settings_[name] = settings;
    SetIsoColour(settings.isoValue);
}

void IsoRender_c::SendOptions(OperatorOptionsReply& reply) {
    IsoRenderOptionsReply answer;
    const char* name = GetVariableName();
    if (name != nullptr && *name != '\0') {
        answer.settings = SettingsOf(name);
        object_->GetScalarRange(name, &answer.maximum, &answer.minimum);
    }
    answer.colorBlockObjectId = ColorBlock_c::GetId();
    answer.colorBlockId = BlockId();
    WriteOptions(reply.words, answer);
    SndBackMsg(reply);
}

void IsoRender_c::SetIsoColour(float iso) {
    const char* name = GetVariableName();
    if (name == nullptr || *name == '\0')
        return;
    SetIsoColour(*DataGrid::Find(object_->GetDataSetId()), iso);
}

// Derives the palette's base colour from where the iso value lies in the variable's global range.
// The default colour scale decides if it is placed; otherwise a built-in ramp runs from blue
// through cyan, green and yellow to red.
void IsoRender_c::SetIsoColour(DataGrid& grid, float iso) {
    const char* name = GetVariableName();
    if (name == nullptr || *name == '\0')
        return;
    const int index = grid.FindScalarIndex(name);
    float max = 0.0f, min = 0.0f;
    grid.GetScalarGlobalMaxMin(index, max, min);
    int red = 0, green = 0, blue = 0;
    ScaleBlockRegistry_c* registry = ScaleBlockRegistryIfAny();
    ScaleColorBlock_c* block = registry ? registry->CurrentDefault() : nullptr;
    if (block != nullptr && block->Placed()) {
        ColorScale_c scale(block);
        scale.SetUpper(max);
        scale.SetLower(min);
        if (auto list = FindScaleList(name))
            scale.AttachList(list);
        scale.ColorRGB(iso, &red, &green, &blue);
    } else {
        // h is the iso value's share of the range, m the quarter it falls in and t its place in
        // that quarter, squeezed into 0.1 to 1. In a range of 0 to 100 an iso value of 62.5 gives
        // h 0.625, m 2 and t 0.5, raised to 0.55, so the colour is about (140, 255, 25).
        const double h = (static_cast<double>(iso) - min) / (static_cast<double>(max) - min);
        const int q = SaturatingInt(std::ceil(4.0 * h));
        const int m = q - 1;
        double t = (h - 0.25 * m) * 4.0;
        t = t + (1.0 - t) * 0.1;
        switch (m) {
        case 0:
            red = 25, green = SaturatingInt(t * 255), blue = 255;
            break;
        case 1:
            red = 25, green = 255, blue = SaturatingInt((1 - t) * 255);
            break;
        case 2:
            red = SaturatingInt(t * 255), green = 255, blue = 25;
            break;
        case 3:
            red = 255, green = SaturatingInt((1 - t) * 255), blue = 25;
            break;
        default:
            break;
        }
    }
    baseRed = red;
    baseGreen = green;
    baseBlue = blue;
    if (!Edited())
        MakeShades();
}

// Finds or makes the shading record for the frame, data set and variable, settles the iso value,
// then draws or picks. A preparing call stops once the record exists, so the colours are computed
// at the first draw or pick.
void IsoRender_c::Plot(DataSet* dataSet, const char* variable, PassRecord& pass, int mode) {
    auto* grid = dynamic_cast<DataGrid*>(dataSet);
    if (grid == nullptr)
        return;
    if (variable == nullptr || *variable == '\0')
        return;
    const int scalar = grid->FindScalarIndex(variable);
    const int k = object_->DataSetIndex(grid->GetId());
    if (scalar < 0 || k < 0)
        return;
    int frameId = 0;
    if (FrameList_c* frames = grid->GetFrameList()) {
        FrameId id = 0;
        frames->GetFrameId(&id, frames->GetCurrentIndex());
        frameId = id;
    }
    ArrayCacheRef_c ref(&shading_, frameId, k, scalar);
    IsoShading_c* shading = nullptr;
    if (const unsigned number = ref.GetData())
        shading = MLLockObject<IsoShading_c>(kShadingTag, number);
    // The handle is read again at the end because the slot may be empty now and filled further
    // down. Every return below, and an exception, passes through this unlock, which runs before
    // ref itself goes.
    struct Unlock {
        ArrayCacheRef_c& ref;
        ~Unlock() {
            if (const unsigned number = ref.GetData())
                MLUnlock(number);
        }
    } unlock{ref};

    IsoSettings settings = SettingsOf(variable);
    if (NothingSet(settings)) {
        float max = 0.0f, min = 0.0f;
        object_->GetScalarRange(variable, &max, &min);
        // Zero is the starting value when the range includes it, the middle otherwise: 10 to 30
        // starts at 20, -5 to 15 at 0. The choice is stored, so it is the variable's setting from
        // then on.
        settings.isoValue = (min > 0.0f || max < 0.0f) ? min + (max - min) * 0.5f : 0.0f;
        settings.transparency = 0;
        settings_[variable] = settings;
        SetIsoColour(*grid, settings.isoValue);
    }
    // GetIsoTriangles takes neither a variable nor a value, so both have to be on the surface
    // object before Build or either drawing method locks it.
    object_->variable = scalar;
    object_->isoValue = settings.isoValue;

    // Transparency counts just where there are several passes; with a single pass the surface is
    // handled as opaque.
    if (mode != OperatorPreparing &&
        !DrawsInPass(pass, settings.transparency != 0 && pass.count > 1))
        return;
    const int first = First(), last = Last();
    const int mid = SaturatingInt(first + (last - first) * 0.5);
    const int half = SaturatingInt((last - first) * 0.5);
    const double stamp = grid->GetVarUpdateTime(scalar);

    // The record is allocated before the hold, so a failed allocation leaves no half-made handle.
    // Inside the hold the handle takes over ownership through release.
    if (shading == nullptr) {
        auto made = std::make_unique<IsoShading_c>(object_);
        SigHold hold;
        MLPrepareHandle(ref.DataSlot(), kShadingTag, nullptr);
        shading = made.get();
        MLSetHandleObject(*ref.DataSlot(), made.release());
        SigRelease(hold);
    }
    if (mode == OperatorPreparing)
        return;
    // Transparency is applied at draw time and does not enter the colours, so a change of it needs
    // no rebuild. A new iso value, data stamp, stretch or palette fill does.
    shading->settings.transparency = settings.transparency;
    const float stretch = ViewSettings::Current().verticalStretch;
    if (shading->colours == nullptr || shading->stamp != stamp || shading->stretch != stretch ||
        shading->fillCounter != ColorFillCounter() ||
        !(shading->settings.isoValue == settings.isoValue)) {
        shading->Build(mid, half, stamp, stretch, settings);
        MLCommitHandle(*ref.DataSlot());
    }
    if (mode == OperatorPicking)
        shading->DrawForPick();
    else
        shading->Draw();
}

// ---- Configuration --------------------------------------------------------------------------

void IsoRender_c::SaveConfig(RecordFile_c& file, int) {
    if (!file.Includes(MacroName()))
        return;
    const char* name = GetVariableName();
    const IsoSettings settings = SettingsOf(name ? name : "");
    if (!IsEnabled())
        return;
    // Just the current variable's settings are written, not those the map holds for others. The
    // switch is written as 1 because a disabled operator returned above.
    const int counter = file.WriteBlockStart(kOperatorBlock, OperatorIsoRender);
    const int32_t on = 1;
    file.WriteRecord(iso_render::On, RecordInt32, 4, &on);
    const char* text = name ? name : "";
    file.WriteRecord(iso_render::Variable, RecordBytes, static_cast<int>(std::strlen(text) + 1),
                     text);
    file.WriteRecord(iso_render::Transparency, RecordInt32, 4, &settings.transparency);
    file.WriteRecord(iso_render::IsoValue, RecordFloat, 4, &settings.isoValue);
    SaveColors(file);
    file.WriteBlockEnd(OperatorIsoRender, OperatorIsoRender, counter);
}

// Gathers the values in locals and applies them after the last record, because SetOptions stores
// under the current variable, which a Variable record may change at any place in the block. A
// block without an On record switches the operator off.
void IsoRender_c::LoadConfig(RecordFile_c& file, int32_t, int) {
    int32_t on = 0;
    float iso = kUnsetFloat;
    int32_t level = 0;
    for (const auto& [tag, type, length, data] : BlockRecords(file)) {
        switch (tag) {
        case iso_render::Variable: {
            if (type != RecordBytes) {
                file.SetErrorFlag();
                break;
            }
            char text[TXNameSize] = {};
            RecordCopyText(type, length, data, text, sizeof text);
            DataSet* dataSet = DataSet::Find(object_->GetDataSetId());
            const char* resolved = dataSet->ResolveScalarName(text);
            if (resolved != nullptr && dataSet->GetScalarId(resolved) >= 0) {
                SetVariableName(resolved);
                SetVariableKind(VariableScalar);
                SendOperatorState(*this, 1, object_->GetDataSetId(),
                                  dataSet->GetScalarId(resolved));
            }
            break;
        }
        case iso_render::On:
            if (!RecordTake(type, length, data, RecordInt32, &on, 1))
                file.SetErrorFlag();
            break;
        case iso_render::Transparency:
            if (!RecordTake(type, length, data, RecordInt32, &level, 1))
                file.SetErrorFlag();
            break;
        case iso_render::IsoValue:
            // Any type: the first four bytes (as the reader delivers them,
            // in host order), when the record has four.
            if (length >= 4 && data != nullptr) {
                std::memcpy(&iso, data, sizeof iso);
            } else {
                file.SetErrorFlag();
            }
            break;
        case RecordBlockStart: {
            int16_t start[3] = {0, 0, 0};
            if (!RecordTake(type, length, data, RecordInt16, start, 3)) {
                file.SetErrorFlag();
                break;
            }
            if (start[0] == kOperatorColorBlock) {
                LoadColors(file, start[1], start[2]);
                ssDebugSetSource(__FILE__, __LINE__);
                ssDebugPrintf("Loaded LightedBlock for IsoSurface.");
            } else {
                file.SetErrorFlag();
                msgprintf(0, 0,
                          "Unknown Start code in render isosurface block of configuration "
                          "file \n");
                RefuseNestedOperatorBlock(file, *this, start[0]);
            }
            break;
        }
        default:
            file.SetErrorFlag();
            break;
        }
    }
    if (on)
        Enable();
    else
        Disable();
    IsoRenderOptions record;
    record.settings = {iso, level};
    // Refused values leave the stored settings alone, though the switch and the variable may
    // already have changed.
    if (!OperatorOptionsInRange(file, *this, record.settings))
        return;
    OperatorOptionWords words{};
    WriteOptions(words, record);
    SetOptions(words);
}

Operator_c* MakeIsoRender(DataObject_c* object, const char*) {
    auto* surface = dynamic_cast<Isosurface*>(object);
    return surface ? new IsoRender_c(surface) : nullptr;
}
