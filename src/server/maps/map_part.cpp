/*
 * Reads one map file into polylines in cube coordinates and draws them at a chosen level. The
 * constructor opens the reader and checks the segment count, Read then makes the part's coordinate
 * system, sets the data set's bounds and stores the converted segments, and Draw works from a copy
 * of them moved to the level. The stored lines stay at height 0, so each new level is worked out
 * from the same start. Reading also registers a coordinate system, which can set the extents that
 * all systems share.
 */
#include "server/map_object.h"

#include "map_files.h"

#include "server/bounds_box.h"
#include "server/coordinate_systems.h"
#include "server/data_set.h"
#include "server/interrupt_holds.h"
#include "server/server_errors.h"

#include "link/path_names.h"
#include "maplib/dlgmap.h"
#include "sgl/sgl.h"
#include "ssclib/angles.h"

#include <algorithm>
#include <cmath>
#include <memory>

using map_files::OpenError;
using map_files::OpenRefusal;

namespace {

constexpr int kRedrawCheckpoint = 100;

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
    // The bounds come as maximum and then minimum for each axis, so the even places make one
    // corner and the odd places the opposite one. They are turned back through the current system,
    // which need not be the one this part made.
    current->CubeToData(b[0], b[2], b[4], x1, y1, z1);
    current->CubeToData(b[1], b[3], b[5], x2, y2, z2);
    int degrees = 0;
    if (current->GetFamily() == kCoordGeographic) {
        x1 *= kDegreesPerRadian;
        x2 *= kDegreesPerRadian;
        y1 *= kDegreesPerRadian;
        y2 *= kDegreesPerRadian;
        degrees = 1;
    }
    global->SetExtentsXY(std::max(x1, x2), std::min(x1, x2), std::max(y1, y2), std::min(y1, y2),
                         degrees);
}

} // namespace

// The first pair that holds a 2 or a 3 decides, and within one pair 2 goes before 3. For example,
// the pairs (1, 3) and (2, 0) give kMapOutline3, because the second pair is never looked at, while
// (3, 2) gives kMapOutline2. With no pairs the kind is kMapOutline1.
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

// The part keeps the coordinate system it makes here, which stays registered as long as the part
// holds it. Making it throws when systems of the other family are already registered, so a
// geographic map cannot join cartesian data.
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
        // A cartesian map gets a thin slab of heights about 0: a thousandth of its larger side, at
        // most 10. A side of 5000 gives 5, so the heights run from -2.5 to 2.5; a side of 20000
        // would give 20 and is held to 10.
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

// With OperatorPreparing the moved lines are brought up to date and nothing is drawn. In any other
// mode only pass 1 does work, so the lines are drawn once even when a frame takes several passes.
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
            // Only the difference of the two cube heights is used. In a cartesian system whose
            // shared span is 1000, level 50 moves the lines by 0.05 of the cube's side. Without a
            // current system the shift stays 0.
            current->DataToCube(xmin, ymin, level, cx, cy, atLevel);
            current->DataToCube(xmin, ymin, 0.0, cx, cy, atZero);
            dz = atLevel - atZero;
        }
        // The copy starts from the stored points every time, so shifts do not add up from level to
        // level; only each third value, the height, is changed.
        shifted_.resize(segments_.size());
        for (size_t s = 0; s < segments_.size(); ++s) {
            const std::vector<float>& points = segments_[s].points;
            std::vector<float>& moved = shifted_[s];
            moved.assign(points.begin(), points.end());
            for (size_t i = 2; i < moved.size(); i += 3)
                moved[i] = static_cast<float>(moved[i] + dz);
        }
        cachedLevel_ = level;
        ++shiftBuilds_;
    }
    if (mode != OperatorPreparing) {
        for (size_t s = 0; s < shifted_.size(); ++s) {
            SGLSetColor(segments_[s].kind);
            SGLPolyline(reinterpret_cast<const SGLPoint3*>(shifted_[s].data()),
                        static_cast<int>(shifted_[s].size() / 3), nullptr);
            // The hold is let go for a moment after the first line and then after every hundredth,
            // so that a long map does not keep interrupts waiting until its end.
            if (s % kRedrawCheckpoint == 0) {
                SigRelease(hold);
                hold.Hold();
            }
        }
    }
    SigRelease(hold);
}
