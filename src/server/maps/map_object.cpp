#include "server/map_object.h"

#include "server/bounds_box.h"
#include "server/config_blocks.h"
#include "server/config_file.h"
#include "server/coordinate_systems.h"
#include "server/data_class.h"
#include "server/data_file.h"
#include "server/data_grid.h"
#include "server/data_set.h"
#include "server/draped_lines.h"
#include "server/interrupt_holds.h"
#include "server/message_output.h"
#include "server/object_config.h"
#include "server/program_name.h"
#include "server/server_errors.h"
#include "server/server_link.h"
#include "server/slice.h"

#include "link/back_messages.h"
#include "link/path_names.h"
#include "link/record_file.h"
#include "maplib/dlgmap.h"
#include "picture/geometry.h"
#include "sgl/sgl.h"
#include "ssclib/debug_log.h"
#include "ssclib/regular_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

namespace {

constexpr int kServerArea = 10;
// "Unable to build map from file %s"
constexpr int kMapBuildFailed = 41;
constexpr size_t kListLineLength = 80;
constexpr size_t kPathLength = 255;
constexpr int kRedrawCheckpoint = 100;

MapForgetFn forgetHook = nullptr;

const char* Name() {
    const char* name = ServerProgramName();
    return name ? name : "";
}

void ReportBuildFailure(const char* path) {
    quorBothErr error(__FILE__, __LINE__, kServerArea, kMapBuildFailed,
                      ssFormatError(ServerMessageTable, kMapBuildFailed, path));
    error.Report();
}

// Tells that the map of the file cannot be built and why: an error of the pop-up kinds carries
// the build's line before its own, in its one pop-up; any other is told after the build's pop-up.
void ReportBuildFailure(const char* path, ssError& error) {
    if (!ReportedInPopup(error) || error.Reported()) {
        ReportBuildFailure(path);
        error.Report();
        return;
    }
    const ssString cause = error.Message();
    const char* text = cause;
    error.SetMessage((std::string(ssFormatError(ServerMessageTable, kMapBuildFailed, path)) + "\n" +
                      (text ? text : ""))
                         .c_str());
    error.Report();
}

// Why a map file that could not be opened cannot be: the system's reason, or what the file is
// in place of a regular file; empty when neither is known.
std::string OpenRefusal(const char* fileName) {
    ssRegularFileOpening opening;
    if (std::FILE* probe = ssOpenRegularFileStream(HostPath(fileName).c_str(), opening)) {
        std::fclose(probe);
        return {};
    }
    return opening.Reason();
}

// The error of a map file that cannot be opened, with the reason where one is known.
ErrMap_NoOpen OpenError(const char* file, int line, const char* fileName,
                        const std::string& reason) {
    ErrMap_NoOpen error(file, line, HostPath(fileName).c_str());
    if (!reason.empty()) {
        const ssString message = error.Message();
        const char* text = message;
        error.SetMessage((std::string(text ? text : "") + ": " + reason).c_str());
    }
    return error;
}

// The z range (display cube) of every loaded data set whose bounds are known.
bool LoadedZRange(float& zmax, float& zmin) {
    bool any = false;
    zmax = -std::numeric_limits<float>::max();
    zmin = std::numeric_limits<float>::max();
    const ssInfArray<DataSet*>& all = DataSet::All();
    for (int i = 0; i < all.Count(); ++i) {
        float b[6];
        try {
            all[i]->GetBounds(b[0], b[1], b[2], b[3], b[4], b[5]);
        } catch (quorErr&) {
            continue;
        }
        zmax = std::max(zmax, b[4]);
        zmin = std::min(zmin, b[5]);
        any = true;
    }
    return any;
}

// The loaded data's z range in data units, through the current system's
// inverse; false without data or without a system.
bool DataZRange(double& upper, double& lower) {
    float zmax = 0.0f;
    float zmin = 0.0f;
    const Coord_c* coord = Coord_c::GetCurrent();
    if (coord == nullptr || !LoadedZRange(zmax, zmin))
        return false;
    double x = 0.0;
    double y = 0.0;
    coord->CubeToData(0.0, 0.0, zmax, x, y, upper);
    coord->CubeToData(0.0, 0.0, zmin, x, y, lower);
    if (upper < lower)
        std::swap(upper, lower);
    return true;
}

bool StartsWithMapList(const std::string& line) {
    static const char kWord[] = "maplist";
    if (line.size() < 7)
        return false;
    for (size_t i = 0; i < 7; ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != kWord[i])
            return false;
    return true;
}

// A line of a list file, at most 80 characters kept, without its line end.
bool ReadListLine(std::FILE* in, std::string& line) {
    line.clear();
    int c = std::fgetc(in);
    if (c == EOF)
        return false;
    for (; c != EOF && c != '\n'; c = std::fgetc(in))
        line.push_back(static_cast<char>(c));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() > kListLineLength)
        line.resize(kListLineLength);
    return true;
}

// The global bounds box takes the map data set's extent in data units
// (degrees for geographic systems), as its own extents are kept.
void WidenGlobalBounds(MapDataSet* dataSet) {
    GlobalBounds_c* global = GlobalBounds();
    const Coord_c* current = Coord_c::GetCurrent();
    if (global == nullptr || current == nullptr || dataSet == nullptr)
        return;
    float b[6];
    try {
        dataSet->GetBounds(b[0], b[1], b[2], b[3], b[4], b[5]);
    } catch (quorErr&) {
        return;
    }
    double x1, y1, z1, x2, y2, z2;
    current->CubeToData(b[0], b[2], b[4], x1, y1, z1);
    current->CubeToData(b[1], b[3], b[5], x2, y2, z2);
    int degrees = 0;
    if (current->GetFamily() == kCoordGeographic) {
        constexpr double kToDegrees = 57.29577951308232;
        x1 *= kToDegrees;
        x2 *= kToDegrees;
        y1 *= kToDegrees;
        y2 *= kToDegrees;
        degrees = 1;
    }
    global->SetExtentsXY(std::max(x1, x2), std::min(x1, x2), std::max(y1, y2), std::min(y1, y2),
                         degrees);
}

} // namespace

int32_t MapSegmentKind(const int32_t* pairs, int32_t pairCount) {
    for (int32_t i = 0; i < pairCount; ++i) {
        const int32_t a = pairs[2 * i];
        const int32_t b = pairs[2 * i + 1];
        if (a == 2 || b == 2)
            return kMapOutline2;
        if (a == 3 || b == 3)
            return kMapOutline3;
    }
    return kMapOutline1;
}

void SetMapForgetHook(MapForgetFn hook) {
    forgetHook = hook;
}

// ---- One map file -------------------------------------------------------------------------

MapPart_c::MapPart_c(const char* fileName) {
    if (fileName == nullptr || *fileName == '\0')
        throw ErrMap_NoMap(__FILE__, __LINE__);
    reader_ = std::make_unique<dlgmap>(HostPath(fileName).c_str());
    if (!reader_->is_open())
        throw OpenError(__FILE__, __LINE__, fileName, OpenRefusal(fileName));
    segmentCount_ = reader_->SegmentCount();
    if (segmentCount_ <= 0)
        throw ErrMap_BadFormat(__FILE__, __LINE__, fileName);
}

MapPart_c::~MapPart_c() = default;

void MapPart_c::Read(MapDataSet* dataSet) {
    dlgmap& reader = *reader_;
    const double north = reader.North();
    const double south = reader.South();
    const double east = reader.East();
    const double west = reader.West();
    // A map whose segments hold no point has no extent to map: it keeps no
    // lines and sets no bounds.
    if (!(north >= south && east >= west))
        return;
    double zlow = 0.0;
    double zhigh = 0.0;
    if (reader.IsCartesian()) {
        const double c =
            std::min(10.0, 0.001 * std::max(std::fabs(north - south), std::fabs(east - west)));
        zlow = -c / 2.0;
        zhigh = c / 2.0;
        coord_.reset(new (ML_HERE) CoordCart_c(west, east, south, north, zlow, zhigh));
    } else {
        coord_.reset(new (ML_HERE) CoordGeo_c(south, north, west, east, 0.0, 0.0));
    }
    double corner[2][3];
    coord_->DataToCube(west, south, zlow, corner[0][0], corner[0][1], corner[0][2]);
    coord_->DataToCube(east, north, zhigh, corner[1][0], corner[1][1], corner[1][2]);
    if (dataSet != nullptr) {
        dataSet->SetBounds(1, static_cast<float>(std::max(corner[0][0], corner[1][0])),
                           static_cast<float>(std::min(corner[0][0], corner[1][0])),
                           static_cast<float>(std::max(corner[0][1], corner[1][1])),
                           static_cast<float>(std::min(corner[0][1], corner[1][1])),
                           static_cast<float>(std::max(corner[0][2], corner[1][2])),
                           static_cast<float>(std::min(corner[0][2], corner[1][2])));
        WidenGlobalBounds(dataSet);
    }
    // The store has room for the reader's segment count; storing stops there.
    segments_.reserve(static_cast<size_t>(std::min<int32_t>(segmentCount_, 1 << 16)));
    MapSegment segment;
    while (reader.good() && static_cast<int32_t>(segments_.size()) < segmentCount_) {
        const int result = reader.ReadSegment(segment);
        if (result != 0 || segment.points.empty())
            continue;
        Segment stored;
        stored.points.resize(segment.points.size() * 3);
        for (size_t i = 0; i < segment.points.size(); ++i) {
            double x = 0.0;
            double y = 0.0;
            double z = 0.0;
            coord_->DataToCube(segment.points[i].x, segment.points[i].y, 0.0, x, y, z);
            stored.points[3 * i] = static_cast<float>(x);
            stored.points[3 * i + 1] = static_cast<float>(y);
            stored.points[3 * i + 2] = static_cast<float>(z);
        }
        stored.attributes.reserve(segment.attributes.size() * 2);
        for (const MapAttribute& pair : segment.attributes) {
            stored.attributes.push_back(pair.first);
            stored.attributes.push_back(pair.second);
        }
        stored.kind = MapSegmentKind(stored.attributes.data(),
                                     static_cast<int32_t>(segment.attributes.size()));
        segments_.push_back(std::move(stored));
        segment.Free();
    }
}

void MapPart_c::Draw(PassRecord& pass, float level, int32_t width, int mode) {
    if (mode != OperatorPreparing && pass.pass != 1)
        return;
    SigHold hold;
    const int savedWidth = SGLGetLineWidth();
    struct RestoreWidth {
        int width;
        ~RestoreWidth() { SGLSetLineWidth(width); }
    } restore{savedWidth};
    if (width > 0)
        SGLSetLineWidth(width);
    if (level != cachedLevel_) {
        // The lines move to the level: the shift is the cube distance between
        // the level and 0 at a point of the current system's extent.
        double dz = 0.0;
        if (const Coord_c* current = Coord_c::GetCurrent()) {
            double xmax, xmin, ymax, ymin, zmax, zmin;
            current->GetRange(xmax, xmin, ymax, ymin, zmax, zmin);
            double cx, cy, atLevel, atZero;
            current->DataToCube(xmin, ymin, level, cx, cy, atLevel);
            current->DataToCube(xmin, ymin, 0.0, cx, cy, atZero);
            dz = atLevel - atZero;
        }
        shifted_.resize(segments_.size());
        for (size_t s = 0; s < segments_.size(); ++s) {
            const std::vector<float>& points = segments_[s].points;
            std::vector<float>& moved = shifted_[s];
            moved.assign(points.begin(), points.end());
            for (size_t i = 2; i < moved.size(); i += 3)
                moved[i] = static_cast<float>(moved[i] + dz);
        }
        cachedLevel_ = level;
        cachedWidth_ = width;
        ++shiftBuilds_;
    }
    if (mode != OperatorPreparing) {
        for (size_t s = 0; s < shifted_.size(); ++s) {
            SGLSetColor(segments_[s].kind);
            SGLPolyline(reinterpret_cast<const SGLPoint3*>(shifted_[s].data()),
                        static_cast<int>(shifted_[s].size() / 3), nullptr);
            if (s % kRedrawCheckpoint == 0) {
                SigRelease(hold);
                hold.Hold();
            }
        }
    }
    cachedWidth_ = width;
    SigRelease(hold);
}

namespace {

struct Triangle {
    int32_t node[3];
    int32_t across[3]; // across A-B, A-C, B-C
};

class SurfaceWalk {
public:
    explicit SurfaceWalk(const DrapeSurface& surface) : s_(surface) {}

    bool Valid(int32_t t) const { return t >= 0 && t < s_.triangleCount; }

    // The triangle's nodes, or false when the table names a node it lacks.
    bool Nodes(int32_t t, const float* p[3]) const {
        const int32_t* row = s_.triangles + 6 * static_cast<size_t>(t);
        for (int k = 0; k < 3; ++k) {
            if (row[k] < 0 || row[k] >= s_.nodeCount)
                return false;
            p[k] = s_.nodes + 3 * static_cast<size_t>(row[k]);
        }
        return true;
    }
    int32_t Across(int32_t t, int edge) const {
        const int32_t next =
            s_.triangles[6 * static_cast<size_t>(t) + 3 + static_cast<size_t>(edge)];
        return Valid(next) ? next : -1;
    }

    // Barycentric weights of the point in the triangle; false for a triangle
    // without area or a bad row.
    bool Weights(int32_t t, const float* point, const float* p[3], float w[3], bool& inside) const {
        if (!Nodes(t, p))
            return false;
        const double area = (static_cast<double>(p[1][0]) - p[0][0]) * (p[2][1] - p[0][1]) -
                            (static_cast<double>(p[2][0]) - p[0][0]) * (p[1][1] - p[0][1]);
        if (!(std::fabs(area) > 0.0) || !std::isfinite(area))
            return false;
        inside = PointInTriangle2D(point, p[0], p[1], p[2], &w[0], &w[1], &w[2]) != 0;
        return std::isfinite(w[0]) && std::isfinite(w[1]) && std::isfinite(w[2]);
    }

private:
    const DrapeSurface& s_;
};

void Interpolate(const float* p[3], const float w[3], float out[3]) {
    for (int k = 0; k < 3; ++k)
        out[k] = w[0] * p[0][k] + w[1] * p[1][k] + w[2] * p[2][k];
}

} // namespace

int MapPart_c::Drape(const DrapeSurface& surface, DrapedLineSink& sink) {
    int lines = 0;
    if (surface.nodes == nullptr || surface.triangles == nullptr || surface.triangleCount <= 0 ||
        surface.nodeCount <= 0)
        return 0;
    const SurfaceWalk walk(surface);
    // Each map point may cross at most this many triangles; a walk that goes
    // on longer (a table that leads in circles) loses its trace.
    const int64_t limit = 2 * static_cast<int64_t>(surface.triangleCount) + 2;
    int32_t lastGood = 0;
    for (const Segment& segment : segments_) {
        const size_t count = segment.points.size() / 3;
        size_t first = 0;
        while (first < count) {
            const float x = segment.points[3 * first];
            const float y = segment.points[3 * first + 1];
            if (x >= surface.xmin && x <= surface.xmax && y >= surface.ymin && y <= surface.ymax)
                break;
            ++first;
        }
        bool tracing = false;
        int32_t triangle = 0;
        float current[3] = {0.0f, 0.0f, 0.0f};
        for (size_t i = first; i < count; ++i) {
            const float point[3] = {segment.points[3 * i], segment.points[3 * i + 1], 0.0f};
            const float* p[3];
            float w[3];
            bool inside = false;
            if (!tracing) {
                triangle = lastGood;
                bool found = false;
                for (int64_t steps = 0; steps < limit; ++steps) {
                    if (!walk.Weights(triangle, point, p, w, inside))
                        break;
                    if (inside) {
                        found = true;
                        break;
                    }
                    const float t = 0.9f * std::min({w[0], w[1], w[2]});
                    int edge = -1;
                    if (w[0] < 0 && w[0] < t)
                        edge = 2; // opposite A: across B-C
                    else if (w[1] < 0 && w[1] < t)
                        edge = 1; // opposite B: across A-C
                    else if (w[2] < 0 && w[2] < t)
                        edge = 0; // opposite C: across A-B
                    const int32_t next = edge < 0 ? -1 : walk.Across(triangle, edge);
                    if (next < 0)
                        break;
                    triangle = next;
                }
                if (found) {
                    lastGood = triangle;
                    Interpolate(p, w, current);
                    sink.StartLine(segment.kind);
                    sink.AddPoint(current);
                    ++lines;
                    tracing = true;
                }
                continue;
            }
            // Tracing: follow the line from the current surface point through
            // the triangles it crosses to the new point.
            for (int64_t steps = 0;; ++steps) {
                if (steps >= limit || !walk.Weights(triangle, point, p, w, inside)) {
                    tracing = false;
                    break;
                }
                if (inside) {
                    Interpolate(p, w, current);
                    sink.AddPoint(current);
                    lastGood = triangle;
                    break;
                }
                // Edge opposite each negative weight: A -> B-C, B -> A-C, C -> A-B;
                // the edge's second node is C, C and B.
                struct Crossing {
                    int edge;
                    int first, second;
                    float at[2];
                    float distance;
                    bool valid;
                } crossings[3] = {{2, 1, 2, {0, 0}, 0, false},
                                  {1, 0, 2, {0, 0}, 0, false},
                                  {0, 0, 1, {0, 0}, 0, false}};
                for (int k = 0; k < 3; ++k) {
                    if (!(w[k] < 0.0f))
                        continue;
                    Crossing& c = crossings[k];
                    LineIntersect2D(c.at, current, point, p[c.first], p[c.second]);
                    c.distance = std::hypot(c.at[0] - current[0], c.at[1] - current[1]);
                    c.valid = std::isfinite(c.at[0]) && std::isfinite(c.at[1]) &&
                              std::isfinite(c.distance) && std::fabs(c.at[0]) < 3e38f;
                }
                const Crossing* chosen = nullptr;
                const bool a = w[0] < 0.0f, b = w[1] < 0.0f, cw = w[2] < 0.0f;
                if (a && b)
                    chosen = crossings[0].distance < crossings[1].distance ? &crossings[0]
                                                                           : &crossings[1];
                else if (a && cw)
                    chosen = crossings[0].distance < crossings[2].distance ? &crossings[0]
                                                                           : &crossings[2];
                else if (b && cw)
                    chosen = crossings[1].distance < crossings[2].distance ? &crossings[1]
                                                                           : &crossings[2];
                else if (a)
                    chosen = &crossings[0];
                else if (b)
                    chosen = &crossings[1];
                else if (cw)
                    chosen = &crossings[2];
                if (chosen == nullptr || !chosen->valid) {
                    tracing = false;
                    break;
                }
                const float* n1 = p[chosen->first];
                const float* n2 = p[chosen->second];
                const float edgeLength = std::hypot(n1[0] - n2[0], n1[1] - n2[1]);
                const float fromSecond = std::hypot(chosen->at[0] - n2[0], chosen->at[1] - n2[1]);
                const float f = edgeLength > 0.0f ? fromSecond / edgeLength : 0.0f;
                current[0] = chosen->at[0];
                current[1] = chosen->at[1];
                current[2] = n2[2] + f * (n1[2] - n2[2]);
                sink.AddPoint(current);
                const int32_t next = walk.Across(triangle, chosen->edge);
                if (next < 0) {
                    tracing = false;
                    break;
                }
                triangle = next;
            }
        }
    }
    return lines;
}

namespace {

// A file a map list names, where it is: a relative name is the list's folder's before it is the
// working folder's, so that a folder of another map's files of the same names is never read in
// its place. Found nowhere, the file in the list's folder is named.
std::string ListedMapFile(const char* listPath, const std::string& listed) {
    char folder[513];
    PathSplit(listPath, folder, sizeof folder, nullptr, 0);
    const std::string inListsFolder = JoinedPath(folder, listed.c_str());
    std::error_code error;
    for (const std::string& candidate : {inListsFolder, listed})
        if (std::filesystem::exists(HostPath(candidate.c_str()), error))
            return candidate;
    return inListsFolder;
}

} // namespace

// ---- The map object -----------------------------------------------------------------------

MapObject_c::MapObject_c(const char* name, const char* path, int32_t dataClassId, int32_t dataSetId,
                         MapDataSet* dataSet)
    : DataObject_c(name, dataClassId, ObjectMap, dataSetId), path_(path ? path : "") {
    msgprintf(0, 0, "%s: Reading in Map Contours\n", Name());
    try {
        // A map is read only from a regular file: one that is not is refused as what it is,
        // never waited on, before its first line is read to see whether it lists maps.
        ssRegularFileOpening opening;
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> list(
            ssOpenRegularFileStream(HostPath(path_.c_str()).c_str(), opening), &std::fclose);
        if (!list)
            throw OpenError(__FILE__, __LINE__, path_.c_str(), opening.Reason());
        std::string line;
        if (ReadListLine(list.get(), line) && StartsWithMapList(line)) {
            while (ReadListLine(list.get(), line)) {
                const size_t blank = line.find_first_of(" \t");
                const std::string file = line.substr(0, blank);
                if (file.size() < 2)
                    break;
                AddPart(ListedMapFile(path_.c_str(), file).c_str(), dataSet);
            }
        } else {
            list.reset();
            AddPart(path_.substr(0, kPathLength).c_str(), dataSet);
        }
        AnnounceMap();
        list.reset();
        auto* plot = new (ML_HERE) PlotMap_c(this);
        Announce();
        plot->Enable();
        SendOperatorState(*plot, 1);
    } catch (quorErr& error) {
        ReportBuildFailure(HostPath(path_.c_str()).c_str(), error);
        throw;
    } catch (clibError& error) {
        ReportBuildFailure(HostPath(path_.c_str()).c_str(), error);
        throw;
    }
}

MapObject_c::~MapObject_c() {
    if (forgetHook != nullptr)
        forgetHook(GetId());
    for (int i = 0; i < parts_.Count(); ++i)
        delete parts_[i];
    parts_.Clear();
}

void MapObject_c::AddPart(const char* fileName, MapDataSet* dataSet) {
    auto* part = new (ML_HERE) MapPart_c(fileName);
    parts_.Append(part);
    part->Read(dataSet);
}

void MapObject_c::AnnounceMap() {
    NewObjectMsg message;
    message.name = "Map";
    message.objectClass = ObjectMap;
    message.objectId = GetId();
    message.dataSetId = GetDataSetId();
    message.fourth = -1;
    SndBackMsg(message);
}

void MapObject_c::DrawParts(PassRecord& pass, float level, int32_t width, int mode) {
    for (int i = 0; i < parts_.Count() && parts_[i] != nullptr; ++i)
        parts_[i]->Draw(pass, level, width, mode);
}

int MapObject_c::DrapeOnto(const DrapeSurface& surface, DrapedLineSink& sink) {
    int result = 0;
    for (int i = 0; i < parts_.Count() && parts_[i] != nullptr; ++i)
        result = parts_[i]->Drape(surface, sink);
    return result;
}

namespace {

// The draped lines go into the projection operator's store.
class StoreSink : public DrapedLineSink {
public:
    explicit StoreSink(DrapedLineStore_c& store) : store_(store) {}
    void StartLine(int32_t colour) override { store_.StartLine(colour); }
    void AddPoint(const float point[3]) override { store_.AddPoint(point); }

private:
    DrapedLineStore_c& store_;
};

} // namespace

static_assert(sizeof(SliceTriangle_t) == 6 * sizeof(int32_t),
              "a slice triangle is three nodes and three neighbours");

int MapObject_c::Drape(Slice_c* slice, DataGrid* grid, DrapedLineStore_c& store) {
    const int32_t dataSetId = grid != nullptr ? grid->GetId() : slice->GetDataSetId();
    const int key = slice->DataSetIndex(dataSetId);
    struct Release {
        Slice_c* slice;
        int key;
        bool points = false, triangles = false;
        ~Release() {
            if (triangles)
                slice->ReleaseTriangles(key, 0);
            if (points)
                slice->ReleaseXYZ(key, 0);
        }
    } release{slice, key};
    DrapeSurface surface;
    surface.nodes = slice->AcquireXYZ(key, 0);
    release.points = true;
    surface.triangles = reinterpret_cast<const int32_t*>(slice->AcquireTriangles(key, 0));
    release.triangles = true;
    surface.nodeCount = slice->AllPointCount(dataSetId, 0);
    surface.triangleCount = slice->TriangleCount(dataSetId, 0);
    slice->OutlineRange(&surface.xmax, &surface.xmin, &surface.ymax, &surface.ymin);
    StoreSink sink(store);
    return DrapeOnto(surface, sink);
}

void MapObject_c::SaveConfig(RecordFile_c& file, int context) {
    if (!file.Includes(MacroName()))
        return;
    const int counter = file.WriteBlockStart(kDataObjectBlock, ObjectMap);
    const char* name = GetNameText();
    file.WriteRecord(kRecordMapObjectName, RecordBytes, static_cast<int>(std::strlen(name)) + 1,
                     name);
    for (int i = 0; i < PlotOperators().Count(); ++i)
        if (PlotOperators()[i] != nullptr)
            PlotOperators()[i]->SaveConfig(file, context);
    file.WriteBlockEnd(kDataObjectBlock, ObjectMap, counter);
}

MapObject_c* FindLoadedMap(const char* name) {
    const ssInfArray<DataFile*>& files = DataFile::Loaded();
    for (int f = 0; f < files.Count(); ++f) {
        DataFile* file = files[f];
        if (file->GetFileKind() != kFileMap || file->Classes().Count() == 0)
            continue;
        Dataclass* dataClass = file->Classes()[0];
        if (dataClass->dataSets.Count() == 0)
            continue;
        ssInfArray<AnalObject_c*>& objects = dataClass->dataSets[0]->AttachedObjects();
        if (objects.Count() == 0)
            continue;
        auto* map = dynamic_cast<MapObject_c*>(objects[0]);
        if (map != nullptr && std::strcmp(map->GetNameText(), name) == 0)
            return map;
    }
    return nullptr;
}

void MapObject_c::LoadConfig(RecordFile_c& file, int32_t, int, DataFile*) {
    MapObject_c* target = nullptr;
    PlotOperator_c* remembered = nullptr;
    bool firstUsed = false;
    for (;;) {
        int tag = 0;
        int type = 0;
        int length = 0;
        const void* data = nullptr;
        file.ReadRecord(&tag, &type, &length, &data);
        if (tag == RecordBlockEnd || tag == RecordEndOfData)
            return;
        if (tag == kRecordMapObjectName) {
            char name[kPathLength + 1];
            if (!RecordCopyText(type, length, data, name, sizeof name))
                continue;
            if (target == nullptr) {
                target = FindLoadedMap(name);
                if (target != nullptr) {
                    file.NoteUsedObject(target->GetId());
                    if (target->PlotOperators().Count() > 0)
                        remembered = target->PlotOperators()[0];
                }
            }
            continue;
        }
        if (tag != RecordBlockStart)
            continue;
        int16_t block[3] = {0, 0, 0};
        const bool holds = type == RecordInt16 && length == 6;
        if (holds)
            std::memcpy(block, data, sizeof block);
        const char* objectName = target != nullptr ? target->GetNameText() : "";
        if (holds && block[0] != kOperatorBlock) {
            RefuseNestedBlock(file, objectName, block[0]);
            return;
        }
        if (holds && !KnownOperatorBlock(file, objectName, block[1]))
            return;
        if (!holds || block[0] != kOperatorBlock || block[1] != OperatorMap || target == nullptr ||
            remembered == nullptr) {
            msgprintf(0, 0, "Unable to read map operator information: attempting to continue.\n");
            if (holds)
                SkipBlock(file, block[0], block[1], block[2]);
            continue;
        }
        // A macro leaves a map operator that shows as it is and adds its own.
        const auto* scene = dynamic_cast<const SceneFile_c*>(&file);
        if (!firstUsed && scene != nullptr && scene->AddsAlongside() && remembered->IsEnabled())
            firstUsed = true;
        Operator_c* op = remembered;
        if (firstUsed) {
            op = target->AddOperator(OperatorMap);
            if (op == nullptr) {
                SkipBlock(file, block[0], block[1], block[2]);
                continue;
            }
        }
        op->LoadConfig(file, OperatorMap, block[2]);
        file.NoteNewOperator(op->GetId());
        ssDebugSetSource(__FILE__, __LINE__);
        ssDebugPrintf("Check");
        if (firstUsed)
            SendOperatorState(*op, 1);
        firstUsed = true;
    }
}

// ---- The map operator ---------------------------------------------------------------------

PlotMap_c::PlotMap_c(MapObject_c* object, const char* name)
    : PlotOperator_c(name, object), map_(object) {
    SetVariableKind(VariableNone);
    // The level starts at the loaded data's floor when it lies above 0, at
    // its top when it lies below 0, else at 0.
    double upper = 0.0;
    double lower = 0.0;
    if (DataZRange(upper, lower)) {
        if (upper > 0.0 && lower >= 0.0)
            level_ = static_cast<float>(lower);
        else if (upper <= 0.0 && lower < 0.0)
            level_ = static_cast<float>(upper);
    }
    Announce(OperatorMap);
}

void PlotMap_c::Plot(DataSet*, const char*, PassRecord& pass, int mode) {
    map_->DrawParts(pass, level_, width_, mode);
}

void PlotMap_c::SetOptions(const OperatorOptionWords& words) {
    const MapOptions record = ReadOptions<MapOptions>(words);
    level_ = record.level;
    width_ = record.lineWidth;
}

void PlotMap_c::SendOptions(OperatorOptionsReply& reply) {
    MapOptionsReply answer;
    answer.maximum = 10.0f;
    answer.minimum = -10.0f;
    double top = 0.0;
    double bottom = 0.0;
    if (DataZRange(top, bottom)) {
        if (top - bottom < 20.0) {
            top += 10.0;
            bottom -= 10.0;
        }
        answer.maximum = static_cast<float>(top);
        answer.minimum = static_cast<float>(bottom);
    }
    answer.options = {level_, width_};
    WriteOptions(reply.words, answer);
    SndBackMsg(reply);
}

void PlotMap_c::SaveConfig(RecordFile_c& file, int) {
    if (!file.Includes(MacroName()))
        return;
    const int counter = file.WriteBlockStart(kOperatorBlock, OperatorMap);
    const int32_t enabled = IsEnabled();
    file.WriteRecord(kRecordMapEnabled, RecordInt32, 4, &enabled);
    file.WriteRecord(kRecordMapLineWidth, RecordInt32, 4, &width_);
    file.WriteRecord(kRecordMapLevel, RecordFloat, 4, &level_);
    file.WriteBlockEnd(kOperatorBlock, OperatorMap, counter);
}

void PlotMap_c::LoadConfig(RecordFile_c& file, int32_t, int) {
    MapOptions options{level_, width_};
    for (;;) {
        int tag = 0;
        int type = 0;
        int length = 0;
        const void* data = nullptr;
        file.ReadRecord(&tag, &type, &length, &data);
        if (tag == RecordBlockEnd || tag == RecordEndOfData)
            break;
        if (tag == kRecordMapEnabled && type == RecordInt32 && length >= 4) {
            int32_t on = 0;
            std::memcpy(&on, data, 4);
            if (on != 0 && !IsEnabled())
                Enable();
            else if (on == 0 && IsEnabled())
                Disable();
        } else if (tag == kRecordMapLineWidth && type == RecordInt32 && length >= 4) {
            std::memcpy(&options.lineWidth, data, 4);
        } else if (tag == kRecordMapLevel && length >= 4) {
            std::memcpy(&options.level, data, 4);
        }
    }
    if (!OperatorOptionsInRange(file, *this, options))
        return;
    level_ = options.level;
    width_ = options.lineWidth;
}
