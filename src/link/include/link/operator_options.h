#pragma once

// The kinds of operator, and the option record of each kind: what the kind's option dialog fills
// and command 43 carries (in its option words, the rest of them zero), and what the server's
// operator of the kind reads and keeps. A kind's answer to command 42 (back-message 21) carries
// the same record at a word of its own. Each number field names the values it may hold
// (field_range.h): switches take any value (0 is off), a float any finite one unless its range
// says more; a configuration file that holds another value for it is refused.

#include "link/field_range.h"
#include "link/message_records.h"
#include "link/record_layout.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>

// Operator kinds; the numbers travel in messages and configuration files.
enum OperatorType : int32_t {
    OperatorArrows = 0,
    OperatorColorFields = 1,
    OperatorContours = 2,
    OperatorProjectGeometry = 3,
    OperatorLabels = 4, // 4-8 ask for labels; the operator made has type 4
    OperatorParticles = 9,
    OperatorMap = 10,
    OperatorRefLines = 11,
    OperatorIsoRender = 12,
    OperatorShapes = 13, // 13-16 ask for shapes; the operator made has type 13
    OperatorStreamLines = 17,
    OperatorColorLines = 18,
    OperatorConnections = 19,
    OperatorShowTags = 20,
};

// The kinds run from 0 to this one.
inline constexpr int32_t kLastOperatorType = OperatorShowTags;

// The last of the kinds that ask for labels, and for shapes, on a set of points.
inline constexpr int32_t kLastLabelsAlias = 8;
inline constexpr int32_t kLastShapesAlias = 16;

// The kind of operator made when a kind is asked for: labels for 4-8, shapes for 13-16, else the
// kind itself.
constexpr int32_t OperatorTypeMade(int32_t asked) {
    if (asked >= OperatorLabels && asked <= kLastLabelsAlias)
        return OperatorLabels;
    if (asked >= OperatorShapes && asked <= kLastShapesAlias)
        return OperatorShapes;
    return asked;
}

// ---- The records ----------------------------------------------------------------------------

// The glyphs of arrows; style 0 draws no glyph at valid points.
inline constexpr int32_t kArrowNoGlyph = 0;
inline constexpr int32_t kArrowLines = 1;
inline constexpr int32_t kArrowWindBarbs = 2;

// Arrows (0), per vector: components drawn, their multipliers and offsets, the length, colour
// by speed, the glyph and bad data.
struct ArrowOptions {
    QUOR_RECORD(ArrowOptions, 56);
    std::array<int32_t, 3> componentOn{1, 1, 1};
    std::array<float, 3> componentScale{1.0f, 1.0f, 1.0f};
    std::array<float, 3> offset{0.0f, 0.0f, 0.0f};
    float lengthScale = 1.0f;
    int32_t colorBySpeed = 0;
    int32_t style = kArrowLines;
    int32_t markBadData = 0;
    int32_t spare = 1;
    QUOR_FIELDS(
        QUOR_FIELD(componentOn, 0),
        QUOR_FIELD(componentScale, 12)
            .In(field_range::Between(-field_range::kLargestFactor, field_range::kLargestFactor)),
        QUOR_FIELD(offset, 24).In(field_range::Distance()),
        QUOR_FIELD(lengthScale, 36).In(field_range::Between(0, field_range::kLargestFactor)),
        QUOR_FIELD(colorBySpeed, 40),
        QUOR_FIELD(style, 44).In(field_range::Between(kArrowNoGlyph, kArrowWindBarbs)),
        QUOR_FIELD(markBadData, 48), QUOR_FIELD(spare, 52))
};

// The levels of see-through drawing: 0 draws whole, 1 to 16 leave ever more pixels out.
inline constexpr field_range::Range kTransparencyLevels = field_range::Between(0, 16);
// A line width in pixels; 0 or less draws at the width in force.
inline constexpr field_range::Range kLineWidths = field_range::AtMost(field_range::kWidestLine);
// The size of a text or label against the normal size (0 draws none).
inline constexpr field_range::Range kTextSizes = field_range::Between(0, 1000);

// Coloured fields (1).
struct ColorFieldOptions {
    QUOR_RECORD(ColorFieldOptions, 20);
    float upper = kUnsetFloat;  // triangles all at or above it are cut
    float lower = -kUnsetFloat; // triangles all at or below it are cut
    float height = 10.0f;       // distortion height
    int32_t distort = 0;        // distortion switch
    int32_t transparency = 0;   // transparency level
    QUOR_FIELDS(QUOR_FIELD(upper, 0), QUOR_FIELD(lower, 4),
                QUOR_FIELD(height, 8).In(field_range::Distance()), QUOR_FIELD(distort, 12),
                QUOR_FIELD(transparency, 16).In(kTransparencyLevels))
};

// The most contour levels of a list.
inline constexpr int32_t kMaxContourLevels = 50;

// Contours (2), per variable: an interval series from the top down, or a list of levels.
struct ContourOptions {
    QUOR_RECORD(ContourOptions, 244);
    float top = kUnsetFloat;    // first level of the interval series
    float bottom = kUnsetFloat; // bottom of the series (truncated)
    float interval = kUnsetFloat;
    int32_t lineWidth = kUnsetInt; // 0 or less, or not set, keeps the current width
    int32_t colourLines = 0;       // lines and labels by the colour scale
    int32_t fill = 0;              // fill the bands between levels
    int32_t stipple = 0;           // stipple pattern 1-24, 0 none
    float labelDrawSize = 1.0f;    // label size factor when drawn
    float labelPlaceSize = 1.0f;   // label size factor when placed
    int32_t explicitLevels = 0;    // nonzero: levels from the list below
    std::array<float, kMaxContourLevels> levels = UnsetLevels();
    int32_t levelCount = 0;
    QUOR_FIELDS(QUOR_FIELD(top, 0), QUOR_FIELD(bottom, 4), QUOR_FIELD(interval, 8),
                QUOR_FIELD(lineWidth, 12).In(kLineWidths.OrUnset()), QUOR_FIELD(colourLines, 16),
                QUOR_FIELD(fill, 20), QUOR_FIELD(stipple, 24).In(field_range::Between(0, 24)),
                QUOR_FIELD(labelDrawSize, 28).In(kTextSizes),
                QUOR_FIELD(labelPlaceSize, 32).In(kTextSizes), QUOR_FIELD(explicitLevels, 36),
                QUOR_FIELD(levels, 40),
                QUOR_FIELD(levelCount, 240).In(field_range::Between(0, kMaxContourLevels)))

    static constexpr std::array<float, kMaxContourLevels> UnsetLevels() {
        std::array<float, kMaxContourLevels> levels{};
        levels.fill(kUnsetFloat);
        return levels;
    }
    // The record as its 61 words, and back.
    void ToWords(int32_t* words) const {
        record_layout::Write(
            *this, {reinterpret_cast<unsigned char*>(words), static_cast<size_t>(kSize)}, 0);
    }
    void FromWords(const int32_t* words) {
        *this = record_layout::Read<ContourOptions>(
            {reinterpret_cast<const unsigned char*>(words), static_cast<size_t>(kSize)}, 0);
    }
};

// One part of a drape list (project geometry, 3). Command 43 sends the list as a start part,
// one part a map and an end part; the answer to command 42 is an opening part, a start part,
// one part a map and an end part.
struct DrapeMapPart {
    QUOR_RECORD(DrapeMapPart, 280);
    static constexpr int32_t kReplyOpening = 0; // the answer's first part
    static constexpr int32_t kStart = 1;        // the list begins (the server empties its own)
    static constexpr int32_t kMap = 2;          // a map: draped while it is selected
    static constexpr int32_t kRemove = 3;       // a map no longer draped (when not selected)
    static constexpr int32_t kEnd = 4;

    int32_t lineWidth = 0; // kept by the server and sent back
    int32_t part = 0;
    int32_t count = 0; // 1 when the part carries a map
    int32_t mapId = 0;
    int32_t selected = 0;
    std::array<char, 257> name{}; // the map's, at most 256 characters
    std::array<char, 3> unused{};
    QUOR_FIELDS(QUOR_FIELD(lineWidth, 0), QUOR_FIELD(part, 4), QUOR_FIELD(count, 8),
                QUOR_FIELD(mapId, 12), QUOR_FIELD(selected, 16), QUOR_FIELD(name, 20),
                QUOR_FIELD(unused, 277))
};

// The ways a label or tag faces: towards +X, +Y, +Z, -X, -Y or -Z.
enum LabelFacing : int32_t {
    FacingPlusX = 0,
    FacingPlusY = 1,
    FacingPlusZ = 2,
    FacingMinusX = 3,
    FacingMinusY = 4,
    FacingMinusZ = 5,
};

// The offsets of a label from its point, in offset units.
inline constexpr field_range::Range kLabelOffsets =
    field_range::Between(-field_range::kLargestFactor, field_range::kLargestFactor);

// Labels (4-8) and tags (20).
struct LabelOptions {
    QUOR_RECORD(LabelOptions, 44);
    float size = 1.0f;    // text size is half of it; offset units derive from it
    float xOffset = 0.0f; // offsets from the point, in offset units
    float yOffset = 0.0f;
    float zOffset = 0.0f;
    float upper = kUnsetFloat;  // values above get no label (per variable)
    float lower = -kUnsetFloat; // values below get no label (per variable)
    int32_t labelMissing = 1;   // 1: missing values are labelled too
    int32_t dots = 1;           // a dot at every point
    int32_t units = 1;          // the variable's units after the value
    int32_t orientation = FacingPlusZ;
    int32_t carried = 1; // kept and saved; no effect on drawing
    QUOR_FIELDS(QUOR_FIELD(size, 0).In(kTextSizes), QUOR_FIELD(xOffset, 4).In(kLabelOffsets),
                QUOR_FIELD(yOffset, 8).In(kLabelOffsets), QUOR_FIELD(zOffset, 12).In(kLabelOffsets),
                QUOR_FIELD(upper, 16), QUOR_FIELD(lower, 20), QUOR_FIELD(labelMissing, 24),
                QUOR_FIELD(dots, 28), QUOR_FIELD(units, 32),
                QUOR_FIELD(orientation, 36).In(field_range::Between(FacingPlusX, FacingMinusZ)),
                QUOR_FIELD(carried, 40))
};

// What particles are coloured by.
inline constexpr int32_t kParticlesByHeight = 0;
inline constexpr int32_t kParticlesBySource = 1;
inline constexpr int32_t kParticlesBySubstance = 2;

// Particles (9).
struct ParticleOptions {
    QUOR_RECORD(ParticleOptions, 16);
    int32_t style = kParticlesByHeight;
    float heightStep = 100.0f;      // height of one colour band, data units
    float upperClip = kUnsetFloat;  // highest z drawn, data units
    float lowerClip = -kUnsetFloat; // lowest z drawn
    QUOR_FIELDS(QUOR_FIELD(style, 0).In(field_range::Between(kParticlesByHeight,
                                                             kParticlesBySubstance)),
                QUOR_FIELD(heightStep, 4), QUOR_FIELD(upperClip, 8), QUOR_FIELD(lowerClip, 12))
};

// Background maps (10): the height the map is drawn at and its line width.
struct MapOptions {
    QUOR_RECORD(MapOptions, 8);
    float level = 0.0f;
    int32_t lineWidth = 0;
    QUOR_FIELDS(QUOR_FIELD(level, 0).In(field_range::Distance()),
                QUOR_FIELD(lineWidth, 4).In(kLineWidths))
};

// Reference lines (11): a contour record for each axis.
struct ReferenceLineOptions {
    QUOR_RECORD(ReferenceLineOptions, 732);
    std::array<ContourOptions, 3> axes{};
    QUOR_FIELDS(QUOR_FIELD(axes, 0))
};

// An isosurface's settings of one variable: the surface's value and the transparency level it
// is drawn with. The value not set with level 0 is a variable nothing has set.
struct IsoSettings {
    QUOR_RECORD(IsoSettings, 8);
    float isoValue = kUnsetFloat;
    int32_t transparency = 0;
    QUOR_FIELDS(QUOR_FIELD(isoValue, 0), QUOR_FIELD(transparency, 4).In(kTransparencyLevels))
};

// Isosurfaces (12), per variable: the surface's settings. The first four words mean nothing here
// (the answer to command 42 has the data's range and the colour blocks there).
struct IsoRenderOptions {
    QUOR_RECORD(IsoRenderOptions, 24);
    std::array<int32_t, 4> unused{0, -1, -1, -1};
    IsoSettings settings{};
    QUOR_FIELDS(QUOR_FIELD(unused, 0), QUOR_FIELD(settings, 16))
};

// The text of a name field of a record (std::array<char, N>): up to its first zero byte.
template <size_t N> std::string FieldText(const std::array<char, N>& field) {
    size_t length = 0;
    while (length < N && field[length] != '\0')
        ++length;
    return std::string(field.data(), length);
}

// A name field holding a text: at most N - 1 characters, zero to the field's end.
template <size_t N> std::array<char, N> TextField(const std::string& text) {
    std::array<char, N> field{};
    for (size_t i = 0; i < N - 1 && i < text.size(); ++i)
        field[i] = text[i];
    return field;
}

// The shapes drawn; none chosen leaves the kind as it was.
inline constexpr int32_t kShapeNone = -1;
inline constexpr int32_t kShapeCube = 1;
inline constexpr int32_t kShapeSphere = 2;
inline constexpr int32_t kShapeTetrahedron = 3;
inline constexpr int32_t kShapePoint = 4;

// Shapes (13-16).
struct ShapeOptions {
    QUOR_RECORD(ShapeOptions, 192);
    int32_t kind = kShapeCube;
    float size = 1.0f;
    float upper = kUnsetFloat; // a value, or a height with heightLimits
    float lower = -kUnsetFloat;
    std::array<float, 3> offset{0.0f, 0.0f, 0.0f};
    int32_t transparency = 0;
    int32_t outline = 1;
    std::array<char, 64> transparencyName = TextField<64>("NONE");
    std::array<char, 64> sizeName = TextField<64>("NONE");
    int32_t byTransparency = 0;
    int32_t bySize = 0;
    int32_t reverseTransparency = 0;
    int32_t reverseSize = 0;
    int32_t heightBands = 0;
    float bandHeight = 100.0f;
    int32_t heightLimits = 0;
    QUOR_FIELDS(QUOR_FIELD(kind, 0).In(field_range::Between(kShapeNone, kShapePoint)),
                QUOR_FIELD(size, 4).In(field_range::Between(0, field_range::kLargestFactor)),
                QUOR_FIELD(upper, 8), QUOR_FIELD(lower, 12),
                QUOR_FIELD(offset, 16).In(field_range::Distance()),
                QUOR_FIELD(transparency, 28).In(kTransparencyLevels), QUOR_FIELD(outline, 32),
                QUOR_FIELD(transparencyName, 36), QUOR_FIELD(sizeName, 100),
                QUOR_FIELD(byTransparency, 164), QUOR_FIELD(bySize, 168),
                QUOR_FIELD(reverseTransparency, 172), QUOR_FIELD(reverseSize, 176),
                QUOR_FIELD(heightBands, 180), QUOR_FIELD(bandHeight, 184),
                QUOR_FIELD(heightLimits, 188))
};

// Streamlines (17), per vector.
struct StreamOptions {
    QUOR_RECORD(StreamOptions, 92);
    std::array<float, 3> multiplier{1.0f, 1.0f, 1.0f};
    int32_t quality = 1; // 1: the spacing test from the first step; 0: after 40 steps
    int32_t lineWidth = 0;
    float density = 500.0f; // 0 .. 1000, larger is denser
    int32_t reserved = 0;
    std::array<char, 64> text = TextField<64>("NONE");
    QUOR_FIELDS(QUOR_FIELD(multiplier, 0)
                    .In(field_range::Between(-field_range::kLargestFactor,
                                             field_range::kLargestFactor)),
                QUOR_FIELD(quality, 12), QUOR_FIELD(lineWidth, 16).In(kLineWidths.OrUnset()),
                QUOR_FIELD(density, 20).In(field_range::Between(0, 1000)), QUOR_FIELD(reserved, 24),
                QUOR_FIELD(text, 28))
};

// Coloured lines (18).
struct ColorLineOptions {
    QUOR_RECORD(ColorLineOptions, 12);
    float width = 0.0f;         // pixels when above 0, else the current width
    float upper = kUnsetFloat;  // values at or above it are left out
    float lower = -kUnsetFloat; // values at or below it are left out
    QUOR_FIELDS(QUOR_FIELD(width, 0).In(kLineWidths), QUOR_FIELD(upper, 4), QUOR_FIELD(lower, 8))
};

// Connections (19).
struct ConnectionOptions {
    QUOR_RECORD(ConnectionOptions, 4);
    float lineWidth = 0.0f;
    QUOR_FIELDS(QUOR_FIELD(lineWidth, 0).In(kLineWidths))
};

// Every option record command 43 carries.
using OperatorOptionRecords =
    std::tuple<ArrowOptions, ColorFieldOptions, ContourOptions, DrapeMapPart, LabelOptions,
               ParticleOptions, MapOptions, ReferenceLineOptions, IsoRenderOptions, ShapeOptions,
               StreamOptions, ColorLineOptions, ConnectionOptions>;

// ---- The answers to command 42 --------------------------------------------------------------

// What an operator answers command 42 with, by kind: the words of back-message 21 after its four
// request words, offsets counted from there. A field the operator has nothing for stays zero.
// The drape list (DrapeMapPart), particles (ParticleOptions) and connections
// (ConnectionOptions) answer with their option record alone.

// The range of the variable shown (minus the float maximum without one) and the options.
template <class Options> struct RangeAndOptions {
    QUOR_RECORD(RangeAndOptions, 8 + Options::kSize);
    float maximum = 0.0f;
    float minimum = 0.0f;
    Options options{};
    QUOR_FIELDS(QUOR_FIELD(maximum, 0), QUOR_FIELD(minimum, 4), QUOR_FIELD(options, 8))
};
using ContourOptionsReply = RangeAndOptions<ContourOptions>;
using LabelOptionsReply = RangeAndOptions<LabelOptions>; // labels and tags
using ShapeOptionsReply = RangeAndOptions<ShapeOptions>;
// For a map: the heights it may be drawn between.
using MapOptionsReply = RangeAndOptions<MapOptions>;

// Arrows: each component's range (0 and 0 for one the vector lacks) and the vector's options.
struct ArrowOptionsReply {
    QUOR_RECORD(ArrowOptionsReply, 80);
    std::array<float, 3> maximum{};
    std::array<float, 3> minimum{};
    ArrowOptions options{};
    QUOR_FIELDS(QUOR_FIELD(maximum, 0), QUOR_FIELD(minimum, 12), QUOR_FIELD(options, 24))
};

// Coloured fields and lines: the variable's range and name, and the options.
template <class Options> struct ColouredPlotReply {
    QUOR_RECORD(ColouredPlotReply, 72 + Options::kSize);
    float maximum = 0.0f;
    float minimum = 0.0f;
    std::string variable;
    Options options{};
    QUOR_FIELDS(QUOR_FIELD(maximum, 0), QUOR_FIELD(minimum, 4), QUOR_FIELD(variable, 8).Text(64),
                QUOR_FIELD(options, 72))
};
using ColorFieldOptionsReply = ColouredPlotReply<ColorFieldOptions>;
using ColorLineOptionsReply = ColouredPlotReply<ColorLineOptions>;

// The units of one axis, as the reference lines' answer names them.
struct AxisUnits {
    QUOR_RECORD(AxisUnits, 257);
    std::string text;
    QUOR_FIELDS(QUOR_FIELD(text, 0).Text(257))
};

// Reference lines: the extent and units of each axis, whether lines of the axis can be drawn on
// the slice, and a contour record for each axis.
struct ReferenceLineOptionsReply {
    QUOR_RECORD(ReferenceLineOptionsReply, 1540);
    std::array<float, 3> maximum{};
    std::array<float, 3> minimum{};
    std::array<AxisUnits, 3> units{};
    std::array<int32_t, 3> applies{};
    ReferenceLineOptions options{};
    QUOR_FIELDS(QUOR_FIELD(maximum, 0), QUOR_FIELD(minimum, 12), QUOR_FIELD(units, 24),
                QUOR_FIELD(applies, 796), QUOR_FIELD(options, 808))
};

// Isosurfaces: the variable's range, the operator's colour block (its object id and its block
// id), and the variable's settings, where the option record has them.
struct IsoRenderOptionsReply {
    QUOR_RECORD(IsoRenderOptionsReply, 24);
    float maximum = 0.0f;
    float minimum = 0.0f;
    int32_t colorBlockObjectId = 0;
    int32_t colorBlockId = 0;
    IsoSettings settings{};
    QUOR_FIELDS(QUOR_FIELD(maximum, 0), QUOR_FIELD(minimum, 4), QUOR_FIELD(colorBlockObjectId, 8),
                QUOR_FIELD(colorBlockId, 12), QUOR_FIELD(settings, 16))
};

// The range of one vector component a streamline slice shows (present 0: none).
struct StreamComponentRange {
    QUOR_RECORD(StreamComponentRange, 12);
    int32_t present = 0;
    float maximum = 0.0f;
    float minimum = 0.0f;
    QUOR_FIELDS(QUOR_FIELD(present, 0), QUOR_FIELD(maximum, 4), QUOR_FIELD(minimum, 8))
};

// Streamlines: the components' ranges and the vector's options.
struct StreamOptionsReply {
    QUOR_RECORD(StreamOptionsReply, 128);
    std::array<StreamComponentRange, 3> components{};
    StreamOptions options{};
    QUOR_FIELDS(QUOR_FIELD(components, 0), QUOR_FIELD(options, 36))
};

// Every answer to command 42.
using OperatorOptionReplies =
    std::tuple<ArrowOptionsReply, ColorFieldOptionsReply, ContourOptionsReply, DrapeMapPart,
               LabelOptionsReply, ParticleOptions, MapOptionsReply, ReferenceLineOptionsReply,
               IsoRenderOptionsReply, ShapeOptionsReply, StreamOptionsReply, ColorLineOptionsReply,
               ConnectionOptions>;

// ---- The records in words -------------------------------------------------------------------

// A record that travels in the option words of command 43 or back-message 21.
template <class Record>
concept OptionWordsRecord = RecordListHolds<Record, OperatorOptionRecords>::value ||
    RecordListHolds<Record, OperatorOptionReplies>::value;
template <class Options>
concept OperatorOptionRecord = RecordListHolds<Options, OperatorOptionRecords>::value;

// The words of command 43 that an option record takes, and the rest after it.
inline constexpr size_t kOptionWords = 183;
using OptionWords = std::array<int32_t, kOptionWords>;

// Words of the link seen as the bytes they are.
template <size_t N> std::span<unsigned char> BytesOf(std::array<int32_t, N>& words) {
    return {reinterpret_cast<unsigned char*>(words.data()), sizeof words};
}
template <size_t N> std::span<const unsigned char> BytesOf(const std::array<int32_t, N>& words) {
    return {reinterpret_cast<const unsigned char*>(words.data()), sizeof words};
}

// A record read from the start of option words, and written there; the words after the record
// stay as they are.
template <OptionWordsRecord Record, size_t N>
Record ReadOptions(const std::array<int32_t, N>& words) {
    static_assert(Record::kSize <= static_cast<int32_t>(sizeof words));
    return record_layout::Read<Record>(BytesOf(words), 0);
}
template <OptionWordsRecord Record, size_t N>
void WriteOptions(std::array<int32_t, N>& words, const Record& record) {
    static_assert(Record::kSize <= static_cast<int32_t>(sizeof words));
    record_layout::Write(record, BytesOf(words), 0);
}
