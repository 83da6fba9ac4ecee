/*
 * Plots a data set's points as shapes and handles the options behind them. Plot gathers what the
 * glyphs depend on into a ShapeBuildKey, finds the cached ShapeData_c, rebuilds its glyphs only if
 * that key makes them stale, and then draws or picks. Options arrive from a message or a
 * configuration file, and both ways end in ApplyRecord. The limits are kept per variable in
 * limits_, so code that needs them asks LimitsOf rather than options_.
 */
#include "server/shapes.h"

#include "server/coordinate_systems.h"
#include "server/data_grid.h"
#include "server/data_objects.h"
#include "server/data_set.h"
#include "server/interrupt_holds.h"
#include "server/object_config.h"
#include "server/operators.h"
#include "server/parameter_scaling.h"
#include "server/scale_color_block.h"
#include "server/server_errors.h"
#include "server/server_link.h"
#include "server/view_settings.h"

#include "link/operator_names.h"
#include "link/record_file.h"
#include "link/scene_format.h"

#include <cstring>

using namespace scene_tags;

namespace {

constexpr int kShapeMemoryTag = 0;

// The records every colouring operator's block has.
constexpr OperatorRecordTags kCommonTags{shapes::Variable, shapes::Enabled, shapes::ColorBlock,
                                         shapes::ColorBar};

// Scene z of a data height at a horizontal scene position, through the
// current coordinate system (the height itself without one).
float SceneHeight(float x, float y, float height) {
    // The data position under x and y is found first, because DataToCube needs all three inputs in
    // data coordinates. Of its results only the height is used.
    Coord_c* coord = Coord_c::GetCurrent();
    if (coord == nullptr)
        return height;
    double dx = 0, dy = 0, dz = 0;
    coord->CubeToData(x, y, 0.0, dx, dy, dz);
    double cx = 0, cy = 0, cz = 0;
    coord->DataToCube(dx, dy, height, cx, cy, cz);
    return static_cast<float>(cz);
}

// A scalar the glyphs are sized or made transparent by: its values, range
// and index, released when done.
struct NamedScalar {
    DataObject_c* object = nullptr;
    int index = -1;
    GlyphScalar scalar;
    // Releases only what Take has recorded. A copy of this struct would release the same values a
    // second time, so it must not be copied.
    ~NamedScalar() {
        if (object != nullptr && index >= 0)
            object->ReleaseValues(0, index);
    }
    void Take(DataObject_c* o, DataSet* dataSet, const char* name) {
        index = dataSet->FindScalarIndex(name);
        o->GetScalarRange(name, &scalar.maximum, &scalar.minimum);
        // Recorded after the two lookups, so nothing is released if one of them throws.
        object = o;
        // The pointer is good only while this struct lives. That is enough, as Build turns the
        // values into bytes and keeps no pointer to them.
        scalar.values = o->AcquireValues(0, index);
    }
};

} // namespace

// ---- Cached glyph sets ----------------------------------------------------------------------

int ShapeData_c::IsStale(const ShapeBuildKey& key) {
    // These four options are read only while drawing. They are copied into the stored key and the
    // glyphs before the comparison, so that moving a limit redraws without a rebuild. An option
    // that Build reads must not be added here, or the old glyphs would stay in use.
    built_.options.upper = key.options.upper;
    built_.options.lower = key.options.lower;
    built_.options.transparency = key.options.transparency;
    built_.options.heightLimits = key.options.heightLimits;
    if (glyphs_)
        glyphs_->SetOptions(built_.options);
    if (dirty_ != 0 || !(key.options == built_.options))
        return 1;
    // These inputs lie outside the options. The two scalar ranges are compared byte by byte, so a
    // NaN with the same bits counts as unchanged there, while a NaN in maximum or minimum makes
    // the glyphs stale each time.
    return key.maximum != built_.maximum || key.minimum != built_.minimum ||
                   key.sizeIndex != built_.sizeIndex ||
                   key.transparencyIndex != built_.transparencyIndex ||
                   std::memcmp(key.sizeRange, built_.sizeRange, sizeof key.sizeRange) != 0 ||
                   std::memcmp(key.transparencyRange, built_.transparencyRange,
                               sizeof key.transparencyRange) != 0 ||
                   key.colourRevision != built_.colourRevision ||
                   key.scaleRevision != built_.scaleRevision ||
                   key.updateTime != built_.updateTime || key.stretch != built_.stretch
               ? 1
               : 0;
}

void ShapeData_c::Store(const ShapeBuildKey& key, std::unique_ptr<ShapeGlyphs_c> glyphs) {
    // Takes over the glyphs, which are null for an unknown kind. The key is stored even then, so
    // the same key does not lead to another attempt.
    built_ = key;
    glyphs_ = std::move(glyphs);
    dirty_ = 0;
}

// ---- The operator ---------------------------------------------------------------------------

float SliceShapes_c::BaseSize(DataSet* dataSet) {
    // Only gridded and TIN data sets have a cell size to use here. The cast gives null for a data
    // set of another class, and that throws just as a wrong kind does.
    auto* grid = dynamic_cast<DataGrid*>(dataSet);
    if (grid == nullptr ||
        (grid->GetKind() != DataSetKind::Gridded && grid->GetKind() != DataSetKind::TIN))
        throw ErrData_BadDataType(__FILE__, __LINE__);
    // A cell size of 10 gives 5. A cube of size 1 then has r = 5 * 0.5 = 2.5 and is 5 wide, half a
    // cell.
    return 0.5f * grid->GetCurrentCellSize();
}

Shapes_c::Shapes_c(DataObject_c* object, const char* name)
    : ScaledPlotOperator_c(name, object, "Shapes_c"), object_(object) {
    SetVariableKind(VariableScalar);
    // The shapes of a particle set, named as particles, start as points by height.
    const OperatorNames& particles = kOperatorNames[OperatorParticles];
    if (std::strcmp(name, particles.longName) == 0 || std::strcmp(name, particles.shortName) == 0) {
        options_.kind = kShapePoint;
        options_.heightBands = 1;
    }
    AnnounceWithDefaultBlock(OperatorShapes);
}

Shapes_c::~Shapes_c() = default;

std::pair<float, float> Shapes_c::LimitsOf(const char* variable) const {
    // A null name is looked up as an empty one. A variable without stored limits gets the unset
    // pair, with the upper limit first as in the stored pairs.
    const auto at = limits_.find(variable != nullptr ? variable : "");
    return at != limits_.end() ? at->second : std::pair{kUnsetFloat, -kUnsetFloat};
}

void Shapes_c::Plot(DataSet* dataSet, const char* variable, PassRecord& pass, int mode) {
    const int32_t dataSetId = dataSet->GetId();
    if (variable == nullptr || variable[0] == '\0')
        return;
    const int key = object_->DataSetIndex(dataSetId);
    const int s = dataSet->FindScalarIndex(variable);
    const int n = object_->PointCount(dataSetId, 0);
    ShapeBuildKey build;
    build.options = options_;
    // Preparing does not ask about the pass, so the glyphs can be built before the pass that draws
    // them.
    if (mode != OperatorPreparing && !DrawsInPass(pass, build.options.transparency != 0 &&
                                                            ViewSettings::Current().twoPassDrawing))
        return;
    // The copied options may hold the limits of another variable, so they are replaced by those of
    // the one being drawn.
    std::tie(build.options.upper, build.options.lower) = LimitsOf(variable);
    object_->GetScalarRange(variable, &build.maximum, &build.minimum);
    // Declared outside the two blocks below, so that the values stay acquired until the glyphs are
    // built.
    NamedScalar transparency, size;
    if (build.options.byTransparency == 1) {
        transparency.Take(object_, dataSet, build.options.transparencyName.data());
        // The index and range go into the key. Without them, a scalar that changed its place or
        // range would leave the cached bytes in use.
        build.transparencyIndex = transparency.index;
        build.transparencyRange[0] = transparency.scalar.maximum;
        build.transparencyRange[1] = transparency.scalar.minimum;
    }
    if (build.options.bySize == 1) {
        size.Take(object_, dataSet, build.options.sizeName.data());
        build.sizeIndex = size.index;
        build.sizeRange[0] = size.scalar.maximum;
        build.sizeRange[1] = size.scalar.minimum;
    }
    ArrayCacheRef_c ref(&cache_, CurrentFrameId(*dataSet), key, s);
    // The slot is chosen by frame, data set and scalar only. Anything else that shapes the glyphs
    // has to be in the build key, or a change to it goes unnoticed.
    unsigned* slot = ref.DataSlot();
    MLHandleUnlock lock;
    auto* data = MLLockOrMakeObject<ShapeData_c>(kShapeMemoryTag, slot, lock);
    ColorScale_c scale(nullptr);
    if (!PrepareScale(scale, build.maximum, build.minimum, variable))
        return;
    build.colourRevision = ScaledColorGeneration();
    // Read after PrepareScale, which has worked on this scale by then; the scale was created empty
    // just above.
    build.scaleRevision = scale.ScaleRevision();
    build.updateTime = dataSet->GetVarUpdateTime(s);
    build.stretch = ViewSettings::Current().verticalStretch;

    const float* xyz = object_->AcquireXYZ(key, 0);
    const float* values = object_->AcquireValues(key, s);
    // Stands before the null test so that the early return, and a throw from BaseSize, still give
    // back both arrays. They are released in the reverse order of their acquisition.
    struct Release {
        DataObject_c* object;
        int key, s;
        ~Release() {
            object->ReleaseValues(key, s);
            object->ReleaseXYZ(key, 0);
        }
    } release{object_, key, s};
    if (xyz == nullptr || values == nullptr)
        return;
    // The cast works only while Point3D is exactly three floats, x, y and z, without padding.
    const auto* positions = reinterpret_cast<const Point3D*>(xyz);
    if (data->IsStale(build)) {
        std::unique_ptr<ShapeGlyphs_c> glyphs = MakeShapeGlyphs(build.options.kind);
        // BaseSize is called for points as well, although they do not use the result. If it
        // throws, the stored key and glyphs are still the old ones.
        if (glyphs)
            glyphs->Build(&scale, positions, values, n, build.options, BaseSize(dataSet),
                          size.scalar, transparency.scalar, SceneHeight);
        data->Store(build, std::move(glyphs));
        MLCommitHandle(*slot);
    }
    // An unknown kind has left no glyphs, and then nothing is drawn.
    if (mode != OperatorPreparing && data->Glyphs() != nullptr)
        data->Glyphs()->Draw(mode == OperatorPicking ? 1 : 0, positions, values, SceneHeight);
}

void Shapes_c::ApplyRecord(const ShapeOptions& record) {
    // The options hold for all variables, but the limits are filed under the current one. Without
    // a variable they stay in options_ alone, where LimitsOf does not look.
    options_ = record;
    const char* variable = GetVariableName();
    if (variable[0] != '\0')
        limits_[variable] = {record.upper, record.lower};
}

void Shapes_c::SetOptions(const OperatorOptionWords& words) {
    ShapeOptions record = ReadOptions<ShapeOptions>(words);
    // The names always end inside their fields.
    record.transparencyName.back() = '\0';
    // SaveConfig takes the length of both names with strlen, which would run past the field
    // without a closing zero.
    record.sizeName.back() = '\0';
    ApplyRecord(record);
}

void Shapes_c::SendOptions(OperatorOptionsReply& reply) {
    const char* variable = GetVariableName();
    ShapeOptionsReply answer;
    answer.maximum = -kUnsetFloat;
    answer.minimum = -kUnsetFloat;
    if (variable[0] != '\0')
        object_->GetScalarRange(variable, &answer.maximum, &answer.minimum);
    answer.options = options_;
    // The limits sent are those filed for the current variable, as the pair in options_ may have
    // been set for another.
    std::tie(answer.options.upper, answer.options.lower) = LimitsOf(variable);
    WriteOptions(reply.words, answer);
    SndBackMsg(reply);
}

void Shapes_c::SaveConfig(RecordFile_c& file, int context) {
    if (!ShouldSave(file))
        return;
    const char* name = GetVariableName();
    const auto [upper, lower] = LimitsOf(name);
    const ShapeOptions& o = options_;
    const int counter = SaveOperatorStart(file, OperatorShapes, kCommonTags);
    // Four bytes are written from the address of the argument, so the value passed must be a
    // 32-bit one.
    const auto writeInt = [&](int tag, const int32_t& v) {
        file.WriteRecord(tag, RecordInt32, 4, &v);
    };
    const auto writeFloat = [&](int tag, const float& v) {
        file.WriteRecord(tag, RecordFloat, 4, &v);
    };
    // The length includes the closing zero: the name abc is written as 4 bytes.
    const auto writeText = [&](int tag, const char* text) {
        file.WriteRecord(tag, RecordBytes, static_cast<int>(std::strlen(text) + 1), text);
    };
    writeInt(shapes::Kind, o.kind);
    writeFloat(shapes::Size, o.size);
    writeFloat(shapes::Upper, upper);
    writeFloat(shapes::Lower, lower);
    writeFloat(shapes::OffsetX, o.offset[0]);
    writeFloat(shapes::OffsetY, o.offset[1]);
    writeFloat(shapes::OffsetZ, o.offset[2]);
    writeInt(shapes::Transparency, o.transparency);
    writeInt(shapes::Outline, o.outline);
    writeText(shapes::TransparencyName, o.transparencyName.data());
    writeText(shapes::SizeName, o.sizeName.data());
    writeInt(shapes::ByTransparency, o.byTransparency);
    writeInt(shapes::BySize, o.bySize);
    writeInt(shapes::ReverseTransparency, o.reverseTransparency);
    writeInt(shapes::ReverseSize, o.reverseSize);
    writeInt(shapes::HeightLimits, o.heightLimits);
    writeInt(shapes::HeightBands, o.heightBands);
    writeFloat(shapes::BandHeight, o.bandHeight);
    SaveColorRecords(file, context, shapes::ColorBlock, shapes::ColorBar);
    // The counter from SaveOperatorStart closes the block it opened, so no return may come between
    // the two.
    file.WriteBlockEnd(OperatorShapes, OperatorShapes, counter);
}

void Shapes_c::LoadConfig(RecordFile_c& file, int32_t, int) {
    // Starts from the defaults and not from options_, so a setting whose record is absent from the
    // file goes back to its default.
    ShapeOptions record;
    // The block's own records; the common ones are read for it.
    const auto take = [&](int tag, int type, int length, const void* data) {
        const auto intOnly = [&](int32_t* out) {
            RecordTake(type, length, data, RecordInt32, out, 1);
        };
        // Words 1-6 and 46 take their word whichever of the two word
        // types it came as.
        const auto anyWord = [&](float* out) { RecordTakeWord(type, length, data, out); };
        switch (tag) {
        case shapes::Kind:
            intOnly(&record.kind);
            return true;
        case shapes::Size:
            anyWord(&record.size);
            return true;
        case shapes::Upper:
            anyWord(&record.upper);
            return true;
        case shapes::Lower:
            anyWord(&record.lower);
            return true;
        case shapes::OffsetX:
        case shapes::OffsetY:
        case shapes::OffsetZ:
            // The three offset tags must be consecutive: OffsetY gives index 1 and OffsetZ index
            // 2.
            anyWord(&record.offset[tag - shapes::OffsetX]);
            return true;
        case shapes::Transparency:
            intOnly(&record.transparency);
            return true;
        case shapes::Outline:
            intOnly(&record.outline);
            return true;
        // A name record of another type leaves the name as it was but still counts as taken. The
        // same holds for the size name.
        case shapes::TransparencyName:
            // Names are kept within their 64-byte fields.
            if (type == RecordBytes)
                RecordCopyText(type, length, data, record.transparencyName.data(),
                               sizeof record.transparencyName);
            return true;
        case shapes::SizeName:
            if (type == RecordBytes)
                RecordCopyText(type, length, data, record.sizeName.data(), sizeof record.sizeName);
            return true;
        case shapes::ByTransparency:
            intOnly(&record.byTransparency);
            return true;
        case shapes::BySize:
            intOnly(&record.bySize);
            return true;
        case shapes::ReverseTransparency:
            intOnly(&record.reverseTransparency);
            return true;
        case shapes::ReverseSize:
            intOnly(&record.reverseSize);
            return true;
        case shapes::HeightLimits:
            intOnly(&record.heightLimits);
            return true;
        case shapes::HeightBands:
            intOnly(&record.heightBands);
            return true;
        case shapes::BandHeight:
            anyWord(&record.bandHeight);
            return true;
        default:
            // False tells LoadOperatorRecords that the tag is not one of this block's own records.
            return false;
        }
    };
    LoadOperatorRecords(file, kCommonTags,
                        "Unknown Start code in colored shapes block of configuration file \n",
                        take);
    // Nothing is applied before the whole block has been read and checked, so a rejected one
    // leaves options_ and limits_ as they were.
    if (!OperatorOptionsInRange(file, *this, record))
        return;
    // Comes after LoadOperatorRecords, which handles the variable's record among the common ones,
    // because ApplyRecord files the limits under the variable name current at this moment.
    ApplyRecord(record);
}
