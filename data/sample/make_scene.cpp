// Writes the sample scene: a configuration file of the graphics server that
// loads the sample data set, shows a see-through isosurface of the plume's
// tracer, arrows of the coarse wind near the ground and the warm anomaly on
// the ground as a coloured field with its colour bar and labelled contour
// lines, over a background map of the sample's shore, river and lake (a
// point-list map file written beside the scene), with the scene's title and
// the frame's date and time, axes labelled at round values, and turns the
// view so that the volume is seen from above and aside.
//
// Usage: quor-sample-scene <sample data file> <scene file> [iso value [tilt turn
//        distance stretch [x y]]]
#include "scene_records.h"

#include "link/command_messages.h"
#include "link/configured_files.h"
#include "link/field_range.h"
#include "link/object_classes.h"
#include "link/operator_options.h"
#include "link/path_names.h"
#include "link/record_file.h"
#include "link/scene_format.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using scene_records::Float;
using scene_records::Int;
using scene_records::Text;
using namespace scene_tags;

// What the scene shows and how, for a picture of 640 x 480.
constexpr const char* Title = "Sample: warm anomaly, wind and tracer plume";
constexpr int TitleSize = 3;
constexpr const char* GroundTemperature = "Ground temperature";
// A quarter of the surface's pixels drawn: the ground and the contour labels under the plume
// still read.
constexpr int PlumeTransparency = 12;
// Contour value labels: placed at twice the normal label size, at which a label ("279.00")
// fits on the inner ring of the first frame and clears the outer ring (much larger ones cross
// the rings or find no place), and drawn a fifth larger, so that they read at 640 x 480 and
// still lie along their own line.
constexpr float ContourLabelDrawSize = 2.4f;
constexpr float ContourLabelPlaceSize = 2.0f;
constexpr float ArrowLength = 1.5f; // times the wind grid's own length
// The arrows' single colour, a reserved colour of the colour table.
constexpr int ArrowColourIndex = 22;
constexpr int16_t ArrowColour[3] = {255, 150, 255};
// Axis labels a little under the normal size: the ticks, labels and titles
// then keep inside the front end's narrower graphics window too.
constexpr float AxisLabelSize = 0.9f;
constexpr int SignificantDigits = 5;
// The edges that carry the axes' ticks and titles, fixed: x along the front,
// y along the left, z up the back left corner.
constexpr int LabelledEdges[3] = {0, 0, 1};
// The colour bar lies along the bottom of the picture, warmest at the right:
// its title above it, its value labels below and the variable's name and
// units at its right end.
constexpr int ColorBarLeft = 150;
constexpr int ColorBarRight = 420;
constexpr int ColorBarBottom = 58;
constexpr int ColorBarHeight = 12;

// The data-set description of an object on a gridded data set of the sample
// (class Atmosphere) of 2 or 3 dimensions, with the variable its operators
// show.
void DataSetInfo(RecordFile_c& file, const char* dataSet, int dimensions, const char* variable) {
    const int info = file.WriteBlockStart(kDataSetInfoBlock, 0);
    Text(file, data_set_info::DataSetName, dataSet);
    Text(file, data_set_info::DataClassName, "Atmosphere");
    Int(file, data_set_info::Kind, 1);
    Int(file, data_set_info::Characteristic, dimensions);
    Text(file, data_set_info::VariableName, variable);
    file.WriteBlockEnd(kDataSetInfoBlock, 0, info);
}

// Opens the object block of the automatic slice of a flat data set of the
// sample, described with the variable its operators show; returns the
// block's counter for its end.
int AutomaticSlice(RecordFile_c& file, const char* dataSet, const char* variable) {
    const int counter = file.WriteBlockStart(kDataObjectBlock, ObjectSlice);
    Text(file, slice::Name, dataSet);
    Int(file, slice::Automatic, 1);
    Int(file, slice::Kind, 1);
    Int(file, slice::Axis, 2);
    DataSetInfo(file, dataSet, 2, variable);
    return counter;
}

// Opens the object block of a slice of its own, named for the reader, over
// the whole of a flat data set: the plane of its one level of points (an
// index slice across the heights at the first index). A slice made so is
// saved and loaded again under its name, where the automatic slice always
// takes the name of its data set.
int NamedFlatSlice(RecordFile_c& file, const char* name, const char* dataSet,
                   const char* variable) {
    const int counter = file.WriteBlockStart(kDataObjectBlock, ObjectSlice);
    Text(file, slice::Name, name);
    Int(file, slice::Automatic, 0);
    Int(file, slice::Kind, 2);
    Int(file, slice::Axis, 2);
    const double firstLevel = 500.0;
    file.WriteRecord(slice::Position, RecordDouble, 8, &firstLevel);
    DataSetInfo(file, dataSet, 2, variable);
    return counter;
}

// A screen annotation at a place relative to the window: x and y in half
// window heights from the centre, y upwards.
void Annotation(RecordFile_c& file, const char* text, float x, float y, int size) {
    const int counter = file.WriteBlockStart(kAnnotationBlock, 0);
    Int(file, annotation::Size, size);
    Text(file, annotation::Text, text);
    Float(file, annotation::RelX, x);
    Float(file, annotation::RelY, y);
    file.WriteBlockEnd(kAnnotationBlock, 0, counter);
}

// The background map of the sample's ground (metres, the sample grid spans
// 0..78 km east and 0..58 km north): a shore along the south, a river that
// winds north from it, and a lake, as a plain point list.
bool WriteSampleMap(const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr)
        return false;
    auto line = [out](const std::vector<std::pair<double, double>>& points) {
        std::fprintf(out, "%zu\n", points.size());
        for (const auto& [x, y] : points)
            std::fprintf(out, "%14.1f%14.1f\n", x, y);
    };
    std::vector<std::pair<double, double>> shore, river, lake;
    for (int i = 0; i <= 39; ++i) {
        const double x = 2000.0 * i;
        shore.emplace_back(x,
                           6000.0 + 2500.0 * std::sin(x / 9000.0) + 1000.0 * std::sin(x / 2300.0));
    }
    for (int k = 0; k <= 24; ++k) {
        const double y = shore[20].second + 2000.0 * k;
        river.emplace_back(40000.0 + 4000.0 * std::sin(y / 7000.0), y);
    }
    for (int k = 0; k <= 36; ++k) {
        const double a = 2.0 * M_PI * k / 36.0;
        lake.emplace_back(20000.0 + 6000.0 * std::cos(a), 40000.0 + 3500.0 * std::sin(a));
    }
    line(shore);
    line(river);
    line(lake);
    return std::fclose(out) == 0;
}

constexpr const char* Usage = "Usage: quor-sample-scene <sample data file> <scene file> [iso value "
                              "[tilt turn distance stretch [x y]]]\n";
// The files and the numbers after them: the iso value, the view's four and its shift.
constexpr int MostArguments = 2 + 1 + 4 + 2;

// Whether the whole text is a finite number (a negative one too).
bool IsNumber(const char* text) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    return end != text && *end == '\0' && errno == 0 && std::isfinite(value);
}

// A number after the files: what the usage calls it and the values the scene can keep for it, as
// the graphics server takes them from the scene (a float of the view block or of the isosurface's
// block), so that the scene written is one the server draws.
struct NumberField {
    const char* name;
    field_range::Range range;
    bool isFloat;
};

constexpr NumberField NumberFields[] = {
    {"iso value", field_range::Any(), true},
    {"tilt", field_range::Any(), false},
    {"turn", field_range::Any(), false},
    {"distance", field_range::Between(-field_range::kLargestFactor, field_range::kLargestFactor),
     true},
    {"stretch", field_range::Above(0, field_range::kLargestFactor), true},
    {"x", field_range::Between(-field_range::kLargestFactor, field_range::kLargestFactor), true},
    {"y", field_range::Between(-field_range::kLargestFactor, field_range::kLargestFactor), true},
};

// Why a number cannot stand in its field; empty when it can.
std::string NumberRefusal(const NumberField& field, const char* text) {
    const double number = std::strtod(text, nullptr);
    if (field.isFloat && !std::isfinite(static_cast<float>(number)))
        return std::string("the ") + field.name + " " + text +
               " is too large for the scene, which keeps it in single precision (at most " +
               field_range::ValueText(static_cast<double>(std::numeric_limits<float>::max()),
                                      false) +
               " in size)";
    if (field_range::Judge(field.range, number) != field_range::Verdict::Taken)
        return std::string("the ") + field.name + " " + text + " is out of range: it takes " +
               field_range::Describe(field.range, false);
    return {};
}

// Why the numbers after the files are not of a count the usage names (none, the iso value, it
// with the view's four, or all seven); empty when they are.
std::string CountRefusal(int numbers) {
    if (numbers == 2 || numbers == 3 || numbers == 4) {
        const std::string given = std::to_string(numbers - 1);
        return "the view's tilt, turn, distance and stretch go together: give all four or none (" +
               given + " given)";
    }
    if (numbers == 6)
        return "the view's shift goes as x and y together: give both or neither";
    return {};
}

// Why the data file cannot be found where the graphics server will look for it, found as the
// server finds a file its configuration names (a relative path in the scene's folder, then under
// its name alone there, then in the current folder; under its name in other letter case where it
// is nowhere as written). Empty when it is there, a regular file.
std::string DataFileRefusal(const std::string& dataFile, const std::string& scenePath) {
    namespace fs = std::filesystem;
    const std::string folder = fs::path(scenePath).parent_path().string();
    const ConfiguredFile found = FindConfiguredFile(dataFile.c_str(), folder.c_str());
    if (!found.Found())
        return "the data file " + dataFile + " does not exist";
    std::error_code error;
    if (!fs::is_regular_file(fs::status(HostPath(found.path.c_str()), error)))
        return "the data file " + dataFile + " is no regular file";
    return {};
}

} // namespace

int main(int argc, char** argv) {
    // The usage on standard output when asked for; after a wrong call on standard error, and
    // nothing is written.
    for (int a = 1; a < argc; ++a)
        if (std::strcmp(argv[a], "-h") == 0 || std::strcmp(argv[a], "--help") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        }
    if (argc < 3 || argc > MostArguments + 1 || argv[1][0] == '\0' || argv[2][0] == '\0') {
        std::fputs(Usage, stderr);
        return 2;
    }
    for (int a = 1; a <= 2; ++a)
        if (argv[a][0] == '-') {
            std::fprintf(stderr, "quor-sample-scene: unknown option %s\n%s", argv[a], Usage);
            return 2;
        }
    for (int a = 3; a < argc; ++a)
        if (!IsNumber(argv[a])) {
            std::fprintf(stderr, "quor-sample-scene: not a number: %s\n%s", argv[a], Usage);
            return 2;
        }
    // A scene that the server refuses, or whose data it cannot find, is not written.
    std::string refusal = CountRefusal(argc - 3);
    for (int a = 3; a < argc && refusal.empty(); ++a)
        refusal = NumberRefusal(NumberFields[a - 3], argv[a]);
    if (refusal.empty())
        refusal = DataFileRefusal(argv[1], argv[2]);
    if (!refusal.empty()) {
        std::fprintf(stderr, "quor-sample-scene: %s\n%s", refusal.c_str(), Usage);
        return 2;
    }
    const char* dataFile = argv[1];
    const char* scenePath = argv[2];
    const float iso = argc > 3 ? std::strtof(argv[3], nullptr) : 30.0f;

    scene_records::SceneWriter file;
    if (file.OpenWrite(scenePath) != 1) {
        std::fprintf(stderr, "quor-sample-scene: cannot write %s\n", scenePath);
        return 1;
    }

    // The data file, a data library file.
    int counter = file.WriteBlockStart(kDataFileBlock, kFileTolix);
    Text(file, data_file::Path, dataFile);
    file.WriteBlockEnd(kDataFileBlock, kFileTolix, counter);

    // The background map beside the scene, after the data file, whose data set sets the view. A
    // scene named by a relative path names its map by its name alone, which the server looks for
    // in the scene's folder: the folder may be copied or moved whole. An absolute one names it by
    // its absolute path, as the data file is named as it was given.
    std::string mapPath = scenePath;
    const size_t slash = mapPath.find_last_of('/');
    mapPath =
        (slash == std::string::npos ? std::string() : mapPath.substr(0, slash + 1)) + "Coast.map";
    if (!WriteSampleMap(mapPath)) {
        std::fprintf(stderr, "quor-sample-scene: cannot write %s\n", mapPath.c_str());
        return 1;
    }
    const std::string mapName = scenePath[0] == '/' ? mapPath : std::string("Coast.map");
    counter = file.WriteBlockStart(kDataFileBlock, kFileMap);
    Text(file, data_file::Path, mapName.c_str());
    file.WriteBlockEnd(kDataFileBlock, kFileMap, counter);

    // The isosurface of the plume's tracer, switched on at the iso value and
    // drawn half see-through, so that the ground under the plume shows.
    counter = file.WriteBlockStart(kDataObjectBlock, ObjectIsosurface);
    Text(file, data_object::IsosurfaceName, "Plume surface");
    Int(file, data_object::IsosurfaceType, 0);
    DataSetInfo(file, "Plume", 3, "Tracer");
    const int render = file.WriteBlockStart(kOperatorBlock, OperatorIsoRender);
    Int(file, iso_render::On, 1);
    Text(file, iso_render::Variable, "Tracer");
    Int(file, iso_render::Transparency, PlumeTransparency);
    Float(file, iso_render::IsoValue, iso);
    // An operator block ends under its type, as the server writes it.
    file.WriteBlockEnd(OperatorIsoRender, OperatorIsoRender, render);
    file.WriteBlockEnd(kDataObjectBlock, ObjectIsosurface, counter);

    // The ground temperature: a slice of the anomaly's data set named for the
    // reader (the colour bar's title is the slice's name and its field's)
    // carries the warm anomaly as a coloured field, with its colour bar, under
    // contour lines with their value labels.
    counter = NamedFlatSlice(file, GroundTemperature, "Anomaly", "Temperature");
    // The temperature in colours where the anomaly warms the ground: cells no
    // warmer than the background anywhere (270 K rising to 273.3 K over the
    // frames) are cut, so the map and the arrows stay plain round it.
    const int field = file.WriteBlockStart(kOperatorBlock, OperatorColorFields);
    Int(file, color_fields::Enabled, 1);
    Text(file, color_fields::Variable, "Temperature");
    Float(file, color_fields::Lower, 273.5f);
    // The colour bar along the bottom of a 640 x 480 picture.
    const int32_t bar[4] = {ColorBarRight, ColorBarBottom, ColorBarLeft,
                            ColorBarBottom + ColorBarHeight};
    file.WriteRecord(color_fields::ColorBar, RecordInt32, 16, bar);
    file.WriteBlockEnd(OperatorColorFields, OperatorColorFields, field);
    // Contour lines every 4 K, at 275 K and 279 K: two rings in every frame, the inner one wide
    // enough for its label from the first frame on (the peak is 282 K there), the outer one
    // inside the grid in the last frame. Two pixels wide, with value labels that read at
    // 640 x 480. A label lies along a stretch of its own line and hides the line under it.
    const int lines = file.WriteBlockStart(kOperatorBlock, OperatorContours);
    Int(file, contours::Enabled, 1);
    Text(file, contours::Variable, "Temperature");
    Float(file, contours::Top, 279.0f);
    Float(file, contours::Bottom, 275.0f);
    Float(file, contours::Interval, 4.0f);
    Int(file, contours::LineWidth, 2);
    Float(file, contours::LabelDrawSize, ContourLabelDrawSize);
    Float(file, contours::LabelPlaceSize, ContourLabelPlaceSize);
    file.WriteBlockEnd(OperatorContours, OperatorContours, lines);
    file.WriteBlockEnd(kDataObjectBlock, ObjectSlice, counter);

    // The wind near the ground as arrows on the automatic slice of the coarse
    // wind grid: one arrow every 6 km, long enough that their heads read.
    counter = AutomaticSlice(file, "Winds", "Wind");
    const int wind = file.WriteBlockStart(kOperatorBlock, OperatorArrows);
    Int(file, arrows::Enabled, 1);
    Text(file, arrows::Vector, "Wind");
    // Lifted 60 m (after the vertical stretch) off the ground, so that they
    // stay in front of the coloured field drawn below them.
    const float lift[3] = {0.0f, 0.0f, 60.0f};
    file.WriteRecord(arrows::Offset, RecordFloat, 12, lift);
    Float(file, arrows::LengthScale, ArrowLength);
    Int(file, arrows::Style, kArrowLines);
    Int(file, arrows::MarkBadData, 1);
    file.WriteBlockEnd(kOperatorBlock, OperatorArrows, wind);
    file.WriteBlockEnd(kDataObjectBlock, ObjectSlice, counter);

    // The arrows' single colour, reserved colour 22, set apart from every
    // colour of the temperature's ramp.
    counter = file.WriteBlockStart(kReservedColorsBlock, 0);
    file.WriteRecord(reserved_colors::TagOf(ArrowColourIndex), RecordInt16, 6, ArrowColour);
    file.WriteBlockEnd(kReservedColorsBlock, 0, counter);

    // The view: the graphics cube (-450 to 450) turned a little and tilted back so that the
    // volume shows its depth and the bounds box's labelled edges face the eye, yet the ground
    // is seen from high enough that the contour labels on it read; moved away from the eye
    // until it fits the picture with the axis titles, between the texts at the top and the
    // colour bar, with the heights stretched (the plume is 5.5 km high on a 78 km wide grid).
    const double tiltDegrees = argc > 4 ? std::strtod(argv[4], nullptr) : -32.0;
    const double turnDegrees = argc > 5 ? std::strtod(argv[5], nullptr) : 5.0;
    const float distance = argc > 6 ? std::strtof(argv[6], nullptr) : 2950.0f;
    const float stretch = argc > 7 ? std::strtof(argv[7], nullptr) : 3.5f;
    float tilt[16], turn[16], model[16];
    scene_records::Rotation(0, tiltDegrees, tilt);
    scene_records::Rotation(2, turnDegrees, turn);
    scene_records::Multiply(tilt, turn, model);
    model[12] = argc > 8 ? std::strtof(argv[8], nullptr) : 0.0f;
    model[13] = argc > 9 ? std::strtof(argv[9], nullptr) : 40.0f;
    model[14] = -distance;
    // The view's translation and rotation go with the matrix, as the server
    // keeps them: the translation is where the cube's centre lies before the
    // eye (the depth turns pivot at), the rotation the turn about z followed
    // by the tilt about x, in degrees within [0, 360). The front end's dials
    // and sliders show them, so that the first touch turns this view on.
    auto turnOf = [](double degrees) {
        const double turn = std::fmod(degrees, 360.0);
        return static_cast<float>(turn < 0.0 ? turn + 360.0 : turn);
    };
    const float view[6] = {model[12],           model[13], model[14],
                           turnOf(tiltDegrees), 0.0f,      turnOf(turnDegrees)};
    counter = file.WriteBlockStart(kViewStateBlock, 0);
    file.WriteRecord(view_state::View, RecordFloat, sizeof view, view);
    file.WriteRecord(view_state::ModelMatrix, RecordFloat, 64, model);
    Float(file, view_state::VerticalStretch, stretch);
    // Numbers in the picture (axis ticks, colour-bar values, contour labels)
    // with five significant digits: the axes' ticks in metres read as plain
    // numbers, not "2.000E+04".
    Int(file, view_state::SignificantDigits, SignificantDigits);
    file.WriteBlockEnd(kViewStateBlock, 0, counter);

    // What the picture shows: the scene's title at the top left and the date
    // and time of the frame shown below it, placed relative to the window's
    // height so that they start inside windows as narrow as the front end's
    // graphics window (923 x 807) as well as in the 640 x 480 pictures.
    Annotation(file, Title, -1.1f, 0.9f, TitleSize);
    Annotation(file, "{date}  {time}", -1.1f, 0.79f, TitleSize);

    // The axes of the box round all data labelled at round values of the
    // domain's metres, in plain whole numbers: every 20 km across the ground,
    // every 2 km upwards from 2 km. The origin is labelled once, by the x
    // axis ("0"); the y axis starts at 20 km so that no second "0" meets it.
    counter = file.WriteBlockStart(kBoundsBlock, 0);
    Text(file, bounds::Name, "Global Bounds");
    Int(file, bounds::DataSetId, -1);
    for (int tag : {bounds::DrawBounds, bounds::DrawTicks, bounds::Normal})
        Int(file, tag, 1);
    Float(file, bounds::LabelSize, AxisLabelSize);
    Int(file, bounds::FixedLabels, 1);
    Int(file, bounds::ShowUnits, 1);
    for (int axis = 0; axis < 3; ++axis)
        Int(file, bounds::LabelEdgeX + axis, LabelledEdges[axis]);
    const float ticks[3][3] = {{60000.0f, 0.0f, 20000.0f},
                               {40000.0f, 20000.0f, 20000.0f},
                               {4000.0f, 2000.0f, 2000.0f}};
    for (const auto& axis : ticks) {
        Float(file, bounds::High, axis[0]);
        Float(file, bounds::Low, axis[1]);
        Float(file, bounds::Interval, axis[2]);
    }
    file.WriteBlockEnd(kBoundsBlock, 0, counter);

    if (file.Close() != 1) {
        std::fprintf(stderr, "quor-sample-scene: cannot finish %s\n", scenePath);
        return 1;
    }
    return 0;
}
