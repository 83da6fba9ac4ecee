#pragma once

// The blocks and records of a scene: a configuration or macro file of the graphics server, made
// of nested blocks of the record-file format (link/record_file.h). Every block kind and every
// record tag of each block is declared here, once, for all that write or read scenes: the
// server's loaders and savers, the sample's scene writer, the benchmarks, the fuzz seeds and the
// tests. The numbers are stored in files and never change.
//
// A block's id says which one of its kind it is: the data file's kind for a data-file block, the
// object's class (link/object_classes.h) for a data-object block, the operator's type
// (link/operator_options.h) for an operator block.

// ---- Block kinds --------------------------------------------------------------------------------
// Each in the enumeration of the place where it stands; a number means what the enumeration of
// its place says, so 10 is a scaled colour block at the top level and an operator's colours
// inside an operator block.

// At the top level of a configuration or macro file.
enum ConfigBlockKind : int {
    kViewStateBlock = 1,        // view and animation state
    kDataFileBlock = 3,         // one data file with its data sets (DataFileBlockKind)
    kDataObjectBlock = 4,       // one data object; the block id is its class 0-4 (ObjectBlockKind)
    kAnnotationBlock = 8,       // one screen annotation
    kParameterScalingBlock = 9, // scaling of one parameter
    kScaleColorBlock = 10,      // one scaled colour block, id 0 or 1
    kReservedColorsBlock = 11,  // the reserved colours
    kBoundsBlock = 13           // one bounds box
};

// Inside a data-file block (kDataFileBlock).
enum DataFileBlockKind : int {
    // One data set's derived-variable definitions, after the data set's name,
    // kind and id that find it again; the block id is the data set's kind.
    kDataSetDerivedBlock = 14
};

// Inside a data-object block (kDataObjectBlock).
enum ObjectBlockKind : int {
    kDataSetInfoBlock = 5, // the data set the object is built on
    kOperatorBlock = 6,    // one operator; the block id is its type (OperatorBlockKind)
    kSlicePlaneBlock = 12  // plane of an arbitrary slice
};

// Inside an operator block (kOperatorBlock).
enum OperatorBlockKind : int {
    // The operator's colours: its scaled colour block (read for the colours
    // only) or the colours of its lighted block.
    kOperatorColorBlock = 10
};

// A colour block is written and read by the same code at the top level and
// inside an operator block, so both places hold it under one number.
static_assert(static_cast<int>(kOperatorColorBlock) == static_cast<int>(kScaleColorBlock));

// ---- Record tags of each block ------------------------------------------------------------------

namespace scene_tags {

// The view-state block (kViewStateBlock). A record that the front end hears of as it is read has
// the id of its setting for its tag.
namespace view_state {
enum : int {
    AnimationInterval = 0,
    BoundsSwitch = 1,
    Time = 2,
    ObjectScaling = 3,
    LineWidth = 4,
    ModelSync = 5,
    SignificantDigits = 6,
    TimeZoneMode = 7,
    TimeZoneText = 8,
    View = 9,         // translation and rotation, six floats
    ModelMatrix = 10, // sixteen floats, column-major
    ReversedColors = 11,
    VerticalStretch = 12,
    AnimationState = 13,
    InvertSwitch = 17,
};
} // namespace view_state

// A data-file block (kDataFileBlock).
namespace data_file {
enum : int { Path = 1 };
} // namespace data_file

// A data set's block inside its file's block (kDataSetDerivedBlock).
namespace data_set {
enum : int {
    Name = 3547,
    Kind = 3548,
    Id = 3549,
    DerivedScalar = 3550,
    DerivedVector = 3551,
};
} // namespace data_set

// A data-object block (kDataObjectBlock): the object's name and a word after it, each class
// under tags of its own.
namespace data_object {
enum : int {
    IsosurfaceName = 0,
    IsosurfaceType = 1, // 0
    MapName = 10,
    ParticlesName = 20,
    ParticlesWord = 21, // 1
    SetOfPointsName = 30,
    SetOfPointsWord = 31, // 1
};
} // namespace data_object

// A slice's data-object block (class ObjectSlice).
namespace slice {
enum : int {
    Name = 40,
    Automatic = 41,
    Kind = 42,
    Axis = 43,
    Position = 44,
    LatticeX = 45,
    LatticeY = 46,
    Angle1 = 47,
    Angle2 = 48,
};
} // namespace slice

// The plane of an arbitrary slice (kSlicePlaneBlock).
namespace slice_plane {
enum : int {
    Matrix = 508,
    Translation = 509,
    Scale = 510,
    FirstCount = 511,
    SecondCount = 512,
};
} // namespace slice_plane

// The data set an object is built on (kDataSetInfoBlock).
namespace data_set_info {
enum : int {
    DataClassName = 12,
    DataSetName = 13,
    Kind = 14,
    Characteristic = 15,
    VariableName = 16,
};
} // namespace data_set_info

// A screen annotation (kAnnotationBlock).
namespace annotation {
enum : int {
    X = 7823,
    Y = 7824,
    Size = 7825,
    Text = 7826,
    RelX = 7827,
    RelY = 7828,
};
} // namespace annotation

// The scaling of one parameter (kParameterScalingBlock).
namespace parameter_scaling {
enum : int {
    Name = 901,
    Values = 902,
    Flags = 903,
};
} // namespace parameter_scaling

// A colour block: a scaled colour block at the top level (kScaleColorBlock), whose id and
// default flag follow its colours, and an operator's colours (kOperatorColorBlock).
namespace color_block {
enum : int {
    Count = 418,
    Red = 419,
    Green = 420,
    Blue = 421,
    Edited = 422,
    BlockId = 423,
    Default = 424,
};
} // namespace color_block

// The reserved colours (kReservedColorsBlock): one record of red, green and blue per colour, its
// tag the colour's place after the first reserved colour.
namespace reserved_colors {
inline constexpr int kFirstColor = 19;
inline constexpr int kColorCount = 13;
constexpr int TagOf(int color) {
    return color - kFirstColor;
}
} // namespace reserved_colors

// A bounds box (kBoundsBlock). The labelled edges, and the high, low and interval of the ticks,
// go per axis: the edges under LabelEdgeX and the two tags after it, the ticks as three records
// per axis in the order x, y, z.
namespace bounds {
enum : int {
    Name = 1,
    DataSetId = 2,
    DrawBounds = 3,
    DrawTicks = 4,
    Normal = 5,
    LabelSize = 6,
    FixedLabels = 7,
    ShowUnits = 8,
    LabelEdgeX = 9,
    LabelEdgeY = 10,
    LabelEdgeZ = 11,
    High = 12,
    Low = 13,
    Interval = 14,
};
} // namespace bounds

// ---- Operator blocks (kOperatorBlock), by operator type ----

// Arrows (OperatorArrows).
namespace arrows {
enum : int {
    Vector = 1,
    Enabled = 2,
    ComponentOn = 3,
    ComponentScale = 4,
    Offset = 5,
    LengthScale = 6,
    ColorBySpeed = 7,
    Style = 8,
    MarkBadData = 9,
    Spare = 10,
    BlockId = 11,
    ColorBar = 12,
};
} // namespace arrows

// Coloured fields (OperatorColorFields).
namespace color_fields {
enum : int {
    Variable = 101,
    Enabled = 102,
    Upper = 103,
    Lower = 104,
    Height = 105,
    Distort = 106,
    Transparency = 107,
    ColorBlock = 108,
    ColorBar = 109,
};
} // namespace color_fields

// Contour lines (OperatorContours).
namespace contours {
enum : int {
    Variable = 201,
    Enabled = 202,
    Top = 203,
    Bottom = 204,
    Interval = 205,
    LineWidth = 206,
    ColourLines = 207,
    Fill = 208,
    Stipple = 209,
    LabelDrawSize = 210,
    LabelPlaceSize = 211,
    Level = 213,
    ColorBar = 214,
    ColorBlock = 215,
};
} // namespace contours

// A map draped on the object (OperatorProjectGeometry).
namespace project_geometry {
enum : int {
    Enabled = 301,
    Mode = 302,
    MapName = 303,
};
} // namespace project_geometry

// Value labels (OperatorLabels), and the tags of points (OperatorShowTags).
namespace labels {
enum : int {
    Variable = 401,
    Enabled = 402,
    Size = 403,
    Upper = 404,
    Lower = 405,
    XOffset = 406,
    YOffset = 407,
    ZOffset = 408,
    LabelMissing = 409,
    Dots = 410,
    Units = 411,
    Orientation = 412,
    Carried = 413,
};
} // namespace labels

// Particles (OperatorParticles).
namespace particles {
enum : int {
    Enabled = 901,
    Style = 902,
    HeightStep = 903,
    UpperClip = 904,
    LowerClip = 905,
};
} // namespace particles

// A map's lines (OperatorMap).
namespace map {
enum : int {
    Enabled = 1000,
    LineWidth = 1001,
    Level = 1002,
};
} // namespace map

// Reference lines (OperatorRefLines).
namespace ref_lines {
enum : int {
    Enabled = 1102,
    Top = 1103,
    Bottom = 1104,
    Interval = 1105,
    LineWidth = 1106,
};
} // namespace ref_lines

// A lighted isosurface (OperatorIsoRender).
namespace iso_render {
enum : int {
    Variable = 1201,
    On = 1202,
    Transparency = 1203,
    IsoValue = 1204,
};
} // namespace iso_render

// Shapes (OperatorShapes).
namespace shapes {
enum : int {
    Variable = 1301,
    Enabled = 1302,
    Kind = 1303,
    Size = 1304,
    Upper = 1305,
    Lower = 1306,
    OffsetX = 1307,
    OffsetY = 1308,
    OffsetZ = 1309,
    Transparency = 1310,
    Outline = 1311,
    TransparencyName = 1312,
    SizeName = 1313,
    ByTransparency = 1314,
    BySize = 1315,
    ReverseTransparency = 1316,
    ReverseSize = 1317,
    ColorBlock = 1318,
    ColorBar = 1319,
    HeightLimits = 1320,
    HeightBands = 1321,
    BandHeight = 1322,
};
} // namespace shapes

// Stream lines (OperatorStreamLines).
namespace stream_lines {
enum : int {
    Variable = 1701,
    Enabled = 1702,
    MultiplierX = 1703,
    MultiplierY = 1704,
    MultiplierZ = 1705,
    Quality = 1706,
    LineWidth = 1707,
    Density = 1708,
    Reserved = 1709,
    Text = 1710,
};
} // namespace stream_lines

// Coloured lines (OperatorColorLines).
namespace color_lines {
enum : int {
    Variable = 1801,
    Enabled = 1802,
    Width = 1803,
    Upper = 1804,
    Lower = 1805,
    ColorBlock = 1806,
    ColorBar = 1807,
};
} // namespace color_lines

// Connections between points (OperatorConnections).
namespace connections {
enum : int {
    Enabled = 1902,
    Width = 1903,
};
} // namespace connections

} // namespace scene_tags
