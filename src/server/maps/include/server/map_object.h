#pragma once

#include "server/data_objects.h"
#include "server/memory_manager.h"
#include "server/operators.h"
#include "server/pass_record.h"

#include "ssclib/inf_array.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Background maps. A map file (or a "maplist" file naming one map file per
// line) is loaded as a map data file with one data class, one map data set
// and one map object (object class 1). The object reads every file through
// the map readers once, turns all line segments into display coordinates and
// keeps them; its one operator, "Plot Map" (operator type 10), draws them as
// polylines in the map outline colours at a chosen height and line width.
// The object can also lay its lines onto a triangulated surface (draping).
// Main thread only.

class Coord_c;
class DataFile;
class DataGrid;
class DrapedLineStore_c;
class Slice_c;
class MapDataSet;
class PlotMap_c;
class RecordFile_c;
class dlgmap;

// Outline colours: the reserved colours "MAP 1 OUTLINES" to "MAP 3 OUTLINES".
inline constexpr int32_t kMapOutline1 = 19;
inline constexpr int32_t kMapOutline2 = 20;
inline constexpr int32_t kMapOutline3 = 21;

// The colour of a segment from its attribute pairs: 20 when the first pair
// holding a 2 or a 3 holds a 2 (either member, the 2 tested first), 21 when it
// holds a 3, otherwise 19.
int32_t MapSegmentKind(const int32_t* pairs, int32_t pairCount);

// A surface to drape lines onto: node positions (three floats each), the
// triangle table (six int32 each: nodes A, B, C, then the neighbouring
// triangles across A-B, A-C and B-C, negative at a border) and the x-y extent
// of the nodes.
struct DrapeSurface {
    const float* nodes = nullptr;
    int32_t nodeCount = 0;
    const int32_t* triangles = nullptr;
    int32_t triangleCount = 0;
    float xmin = 0.0f, xmax = 0.0f, ymin = 0.0f, ymax = 0.0f;
};

// What draping writes into: lines, each begun with its colour and then given
// its points (display coordinates).
class DrapedLineSink {
public:
    virtual ~DrapedLineSink() = default;
    virtual void StartLine(int32_t colour) = 0;
    virtual void AddPoint(const float point[3]) = 0;
};

// One map file of a map object: its reader, its own coordinate system over
// the map's extent and the segments in display coordinates.
class MapPart_c : public MLAllocated {
public:
    // Opens the file; ErrMap_NoMap for an empty name, ErrMap_NoOpen when the
    // file cannot be opened, ErrMap_BadFormat when it holds no segments.
    explicit MapPart_c(const char* fileName);
    ~MapPart_c();
    MapPart_c(const MapPart_c&) = delete;
    MapPart_c& operator=(const MapPart_c&) = delete;

    // Reads every segment into the store, in display coordinates, and widens
    // the map data set's bounds (when one is given) by the map's extent.
    void Read(MapDataSet* dataSet);
    // Draws the segments at the level (data units) with the width (0 or less:
    // the current width).
    void Draw(PassRecord& pass, float level, int32_t width, int mode);
    // Lays the segments onto the surface; returns the number of lines made.
    int Drape(const DrapeSurface& surface, DrapedLineSink& sink);

    struct Segment {
        int32_t kind = kMapOutline1;
        std::vector<float> points;       // x, y, z display coordinates
        std::vector<int32_t> attributes; // pairs
    };
    const std::vector<Segment>& Segments() const { return segments_; }
    int32_t SegmentCount() const { return segmentCount_; }
    const Coord_c* Coordinates() const { return coord_.get(); }
    dlgmap& Reader() { return *reader_; }
    // The level the shifted copy was last built for; none before the first.
    std::optional<float> CachedLevel() const { return cachedLevel_; }
    int ShiftBuilds() const { return shiftBuilds_; }

private:
    std::unique_ptr<dlgmap> reader_;
    std::unique_ptr<Coord_c> coord_;
    int32_t segmentCount_ = 0;
    std::vector<Segment> segments_;
    std::vector<std::vector<float>> shifted_;
    std::optional<float> cachedLevel_;
    int shiftBuilds_ = 0;
};

class MapObject_c : public DataObject_c {
public:
    // Reads the map file or map list at path and announces the object; the
    // map data set takes the map's bounds. A failure is reported ("Unable to
    // build map from file %s") and thrown on.
    MapObject_c(const char* name, const char* path, int32_t dataClassId, int32_t dataSetId,
                MapDataSet* dataSet);
    ~MapObject_c() override;

    // Back-message 19 {"Map", 1, id, data set id, -1}.
    void AnnounceMap();
    // Draws every part with the operator's level and width.
    void DrawParts(PassRecord& pass, float level, int32_t width, int mode);
    // Drapes every part onto the surface; the result of the last part.
    int DrapeOnto(const DrapeSurface& surface, DrapedLineSink& sink);
    // Drapes every part onto the slice's triangulation (its points, its
    // triangles with their neighbours and its outline's x-y range) for the
    // grid the slice shows, into the store; the result of the last part.
    int Drape(Slice_c* slice, DataGrid* grid, DrapedLineStore_c& store);

    void SaveConfig(RecordFile_c& file, int context) override;
    // Reads an object block of class 1 (after its start record).
    static void LoadConfig(RecordFile_c& file, int32_t objectClass, int counter,
                           DataFile* dataFile);

    // A map serves no point data.
    float* AcquireXYZ(int, int) override { return nullptr; }
    float* AcquireValues(int, int) override { return nullptr; }
    void ReleaseEdges(int) override {}
    DataEdges_t* AcquireEdges(int) override { return nullptr; }
    int32_t PointCount(int32_t, int) override { return 0; }

    const ssInfArray<MapPart_c*>& Parts() const { return parts_; }
    const char* Path() const { return path_.c_str(); }

private:
    void AddPart(const char* fileName, MapDataSet* dataSet);

    ssInfArray<MapPart_c*> parts_{10, nullptr};
    std::string path_;
};

class PlotMap_c : public PlotOperator_c {
public:
    PlotMap_c(MapObject_c* object, const char* name = "Plot Map");

    void Plot(DataSet* dataSet, const char* variable, PassRecord& pass, int mode) override;
    void OnEnable() override {}
    void OnDisable() override {}
    void SetOptions(const OperatorOptionWords& words) override;
    void SendOptions(OperatorOptionsReply& reply) override;
    void LoadConfig(RecordFile_c& file, int32_t type, int counter) override;
    void SaveConfig(RecordFile_c& file, int context) override;

    float Level() const { return level_; }
    int32_t Width() const { return width_; }

private:
    MapObject_c* map_;
    float level_ = 0.0f;
    int32_t width_ = 0;
};

// The map object of a loaded map file with that name (the first object of the
// first data set of the file's first data class), or null.
MapObject_c* FindLoadedMap(const char* name);

// Hooks that a map object's destruction calls so that users of the map (the
// geometry-projection operators) forget it.
using MapForgetFn = void (*)(int32_t mapObjectId);
void SetMapForgetHook(MapForgetFn hook);

// Makes map files loadable (command 22 sub-type 3 and configuration files):
// the map data file maker; and lets
// the slices' operator that drapes maps hear of a map's end.
void InstallMaps();

// Makes the operator that plots a map object; named in the table of operator
// kinds.
Operator_c* MakePlotMap(DataObject_c* object, const char* name);
