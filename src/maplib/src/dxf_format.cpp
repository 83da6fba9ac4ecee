// DXF release 12: pairs of lines (group code, value). The header pass reads
// the layer table and the coordinate mode up to the ENTITIES section; each
// segment is then one LINE, POINT, CIRCLE, ARC or POLYLINE entity.
#include "maplib/dlgmap.h"

#include "number_fields.h"
#include "ssclib/angles.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>

using namespace maplib_detail;

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Points per radian of an arc: 80 points on a full circle.
constexpr double kArcPointsPerRadian = 12.732395447351628;
// Layer names are cut to this length both when ReadDxfHeader stores them and when LayerColours
// looks them up, so a longer name still finds its layer.
constexpr size_t kLayerNameLength = 63;

// What a group code means to the readers. BuildDxfTables assigns the other kinds by number;
// GroupComment and GroupUnknown come from NextGroup itself, the latter for a code line that is no
// number or lies outside 0 to 350. GroupSkip marks a code in range that nothing here reads.
enum DxfGroupKind : unsigned char {
    GroupSkip,
    GroupComment,
    GroupUnknown,
    GroupKeyword,
    GroupName,
    GroupLinetype,
    GroupLayer,
    GroupHeaderVariable,
    GroupX,
    GroupY,
    GroupZ,
    GroupRadius,
    GroupStartAngle,
    GroupEndAngle,
    GroupColour,
    GroupFlags,
};

// The keyword table; longer names come before their prefixes.
constexpr std::array<const char*, 57> kKeywords = {
    "$LIMMAX",    "$LIMMIN",   "3DFACE",   "3DSOLID",      "APPID",   "ARC",    "ATTDEF",
    "ATTRIB",     "BLOCKS",    "BLOCK",    "BLOCK_RECORD", "BODY",    "CIRCLE", "CONTINUOUS",
    "DICTIONARY", "DIMENSION", "DIMSTYLE", "ELLIPSE",      "ENDBLK",  "ENDSEC", "ENDTAB",
    "ENTITIES",   "EOF",       "GROUP",    "HEADER",       "INSERT",  "LAYER",  "LEADER",
    "LINE",       "LSTYLE",    "LTYPE",    "MLINESTYLE",   "MLINE",   "MTEXT",  "OLEFRAME",
    "POINT",      "POLYLINE",  "RAY",      "REGION",       "SECTION", "SEQEND", "SHAPE",
    "SOLID",      "SPLINE",    "STYLE",    "TABLES",       "TABLE",   "TEXT",   "TOLERANCE",
    "TRACE",      "UCS",       "VERTEX",   "VIEWPORT",     "VIEW",    "VPORT",  "XLINE",
    "XXXXX",
};

// Each value is an index into kKeywords, so adding, removing or moving a name there shifts the
// codes after it and they must be renumbered. KeyLine is 28 because "LINE" is entry 28, counted
// from 0.
enum DxfKeywordCode : int {
    KeyArc = 5,
    KeyBlocks = 8,
    KeyCircle = 12,
    KeyEndSec = 19,
    KeyEndTab = 20,
    KeyEntities = 21,
    KeyEof = 22,
    KeyHeader = 24,
    KeyLayer = 26,
    KeyLine = 28,
    KeyPoint = 35,
    KeyPolyline = 36,
    KeySection = 39,
    KeySeqEnd = 40,
    KeyTables = 45,
    KeyVertex = 51,
    KeyEndMarker = 56,
};

// Takes blanks off the end only; a leading blank stays part of the text, and a text of blanks
// becomes empty.
std::string Trimmed(const std::string& text) {
    size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1]))
        --end;
    return text.substr(0, end);
}

// A value that does not parse counts as 0, so a damaged coordinate gives 0 and not a read error.
double NumberOf(const std::string& value) {
    double number = 0.0;
    size_t pos = 0;
    if (!ParseDouble(value.data(), value.size(), pos, number))
        return 0.0;
    return number;
}

// Parses 32 bits but returns 64, so a caller can subtract from the smallest value without
// overflow. Text that does not parse gives 0.
int64_t IntegerOf(const std::string& value) {
    int32_t number = 0;
    size_t pos = 0;
    if (!ParseInt(value.data(), value.size(), pos, number))
        return 0;
    return number;
}

} // namespace

// Must run before NextGroup and DxfKeyword, which index these tables. The 351 entries match the
// range 0 to 350 that NextGroup checks before it looks up a code.
void dlgmap::BuildDxfTables() {
    groupTable_.assign(351, GroupSkip);
    groupTable_[0] = GroupKeyword;
    groupTable_[2] = GroupName;
    groupTable_[6] = GroupLinetype;
    groupTable_[8] = GroupLayer;
    groupTable_[9] = GroupHeaderVariable;
    groupTable_[10] = groupTable_[11] = GroupX;
    groupTable_[20] = groupTable_[21] = GroupY;
    groupTable_[30] = GroupZ;
    groupTable_[40] = GroupRadius;
    groupTable_[50] = GroupStartAngle;
    groupTable_[51] = GroupEndAngle;
    groupTable_[62] = GroupColour;
    for (int code = 70; code <= 79; ++code)
        groupTable_[static_cast<size_t>(code)] = GroupFlags;
    // For each first byte, the index where DxfKeyword starts its search; -1 means that no keyword
    // begins with it. Only the lowest index is kept, so 'L' gives 26, "LAYER", and the scan goes
    // forward from there.
    std::fill(std::begin(keywordIndex_), std::end(keywordIndex_), -1);
    for (int i = 0; i < static_cast<int>(kKeywords.size()); ++i) {
        const auto first = static_cast<unsigned char>(kKeywords[static_cast<size_t>(i)][0]);
        if (keywordIndex_[first] < 0)
            keywordIndex_[first] = i;
    }
}

// The keyword-table entry that the value begins with, or -1.
int dlgmap::DxfKeyword(const std::string& value) const {
    if (value.empty())
        return -1;
    const int start = keywordIndex_[static_cast<unsigned char>(value[0])];
    if (start < 0)
        return -1;
    // The test is for a prefix at position 0, so "LINE" with trailing blanks still matches, while
    // "POLYLINE" is never taken for "LINE". A value with a leading blank has found no start index
    // and never gets here. The scan may run past the names with the same initial, which costs time
    // but cannot match.
    for (int i = start; i < static_cast<int>(kKeywords.size()); ++i) {
        const char* name = kKeywords[static_cast<size_t>(i)];
        if (value.compare(0, std::strlen(name), name) == 0)
            return i == KeyEndMarker ? -1 : i;
    }
    return -1;
}

// Reads the next group: its code line, classified, and its value line.
bool dlgmap::NextGroup(DxfGroup& group) {
    // The held group is returned without touching the file. PushBack took its two lines off
    // recordCounter_, so they are counted again here.
    if (pushedBack_) {
        pushedBack_ = false;
        group = pushed_;
        recordCounter_ += 2;
        return true;
    }
    group.start = position_;
    if (ReadRecord() != std::ios::goodbit)
        return false;
    const char* code = record_.c_str();
    const size_t length = static_cast<size_t>(recordLength_);
    // Stays -1 for a comment or an unreadable code line, so tests on group.code cannot match a
    // number left from the group before.
    group.code = -1;
    if (std::strncmp(code, "999", 3) == 0) {
        group.kind = GroupComment;
    } else {
        int32_t number = 0;
        size_t pos = 0;
        const bool parsed = ParseInt(code, length, pos, number);
        if (parsed)
            group.code = number;
        // Tested before the table, on the text: " 70" has one leading blank and counts as a flag
        // group, while code 7 written as "  7" has two and goes through the table, where it is
        // skipped.
        if (std::strncmp(code, " 7", 2) == 0)
            group.kind = GroupFlags;
        else if (parsed && number >= 0 && number <= 350)
            group.kind = groupTable_[static_cast<size_t>(number)];
        else
            group.kind = GroupUnknown;
    }
    // A code line without a value line fails the whole group, though code and kind have already
    // been overwritten by then.
    if (ReadRecord() != std::ios::goodbit)
        return false;
    group.value.assign(record_.data(), static_cast<size_t>(recordLength_));
    return true;
}

// The next NextGroup gives this group again, as if the file had been set
// back to before its code line.
void dlgmap::PushBack(const DxfGroup& group) {
    // There is room for one group: a second PushBack before the next NextGroup would replace the
    // first.
    pushed_ = group;
    pushedBack_ = true;
    recordCounter_ -= 2;
}

// Grows the list to reach the index, with default layers in between. Growing may move the
// elements, so a reference from an earlier call must not be kept across a new one.
DxfLayer& dlgmap::LayerAt(size_t index) {
    if (layers_.size() <= index)
        layers_.resize(index + 1);
    return layers_[index];
}

// The first layer with the name wins, and a name not in the table gives the pair 0, 0. The name
// goes through the same trimming and cutting as in ReadDxfHeader; without that the comparison
// would miss.
MapAttribute dlgmap::LayerColours(const std::string& value) const {
    const std::string name = Trimmed(value).substr(0, kLayerNameLength);
    for (const DxfLayer& layer : layers_)
        if (layer.name == name)
            return {layer.colour, layer.secondColour};
    return {0, 0};
}

// Returns 0 once the ENTITIES name has been read, which leaves the file at the first group of that
// section, where ReadDxfSegment begins its search. Negative results are failures: -1 when a group
// cannot be read, the others for a structure that does not fit.
int dlgmap::ReadDxfHeader() {
    enum { NoSection, JustAfterSection, InSection } section = NoSection;
    bool inLayer = false;
    size_t layerIndex = 0;
    DxfGroup group;
    for (;;) {
        if (!NextGroup(group))
            return -1;
        switch (group.kind) {
        case GroupKeyword: {
            // An unlisted keyword ends the header with an error, unlike in ReadDxfSegment, which
            // passes over keywords it does not know.
            const int keyword = DxfKeyword(group.value);
            if (keyword < 0)
                return -585;
            if (keyword == KeySection) {
                section = JustAfterSection;
            } else if (keyword == KeyEndSec) {
                section = NoSection;
                inLayer = false;
            } else if (keyword == KeyEndTab) {
                inLayer = false;
            } else if (keyword == KeyLayer) {
                // Set by the keyword group alone. The name group "LAYER" that follows a TABLE
                // keyword arrives while this is still false, so the table's own name does not
                // become a layer.
                inLayer = true;
            }
            break;
        }
        case GroupName:
            if (inLayer) {
                DxfLayer& layer = LayerAt(layerIndex);
                layer.name = Trimmed(group.value).substr(0, kLayerNameLength);
                layer.colour = 0;
                layer.secondColour = 0;
            } else {
                // Outside a layer entry the name may be that of a section. HEADER, TABLES and
                // BLOCKS must come after a SECTION keyword with no other section name between;
                // each has its own error code.
                const int keyword = DxfKeyword(group.value);
                if (keyword == KeyEntities)
                    return 0;
                if (keyword == KeyHeader || keyword == KeyTables || keyword == KeyBlocks) {
                    if (section != JustAfterSection)
                        return keyword == KeyHeader ? -700 : keyword == KeyTables ? -701 : -703;
                    section = InSection;
                }
            }
            break;
        case GroupLinetype:
            if (inLayer) {
                // The line type closes a layer entry, so name and colour have to come before it.
                // The groups LAYER, name, colour, line type fill slot 0 and move layerIndex to 1
                // for the next entry.
                ++layerIndex;
                inLayer = false;
            }
            break;
        case GroupHeaderVariable: {
            const std::string name = Trimmed(group.value);
            // A mode that was given beforehand takes precedence over what the file says.
            if (!modeGiven_ && name == "$SPHERICAL")
                mode_ = MapSpherical;
            else if (!modeGiven_ && name == "$CARTESIAN")
                mode_ = MapCartesian;
            break;
        }
        case GroupColour: {
            DxfLayer& layer = LayerAt(layerIndex);
            layer.colour = layer.secondColour = ClampedMagnitude(IntegerOf(group.value));
            break;
        }
        default:
            break;
        }
    }
}

void dlgmap::StorePoint(MapSegmentD& segment, double x, double y) {
    segment.points.push_back({x, y});
}

// Appends to the segment without clearing it, so the caller must pass one with no points:
// ReadDxfPoints takes points already there as a sign of a continued polyline. MapReadEnd is
// returned only when the EOF keyword turns up in the search for an entity.
int dlgmap::ReadDxfSegment(MapSegmentD& segment) {
    DxfGroup group;
    if (continuation_.pending) {
        // The rest of a polyline longer than one segment holds: it goes on
        // from the last point handed out.
        const DxfContinuation rest = continuation_;
        // The copy is taken first because this reset clears the whole record, including pending,
        // which ReadDxfPoints sets again if the rest is still too long. The first point is then
        // put back, since the final piece of a closed polyline needs it.
        continuation_ = DxfContinuation{};
        segment.attributes.push_back(rest.attribute);
        segment.points.push_back(rest.last);
        continuation_.first = rest.first;
        return ReadDxfPoints(segment, rest.entity, rest.closed);
    }
    int entity = -1;
    while (entity < 0) {
        if (!NextGroup(group))
            return MapReadFailed;
        // Groups left over from the entity before, such as the z of a line's second end, fall away
        // here.
        if (group.kind != GroupKeyword)
            continue;
        const int keyword = DxfKeyword(group.value);
        if (keyword == KeyEof)
            return MapReadEnd;
        if (keyword == KeyLine || keyword == KeyPoint || keyword == KeyCircle ||
            keyword == KeyArc || keyword == KeyPolyline)
            entity = keyword;
    }
    MapAttribute attribute;
    bool closed = false;
    // A polyline carries an x and y of its own before its vertices; they are ignored until the
    // first VERTEX has been seen. The other entities take the first x they meet.
    bool coordinates = entity != KeyPolyline;
    for (;;) {
        if (!NextGroup(group))
            return MapReadFailed;
        if (group.kind == GroupLayer) {
            attribute = LayerColours(group.value);
        } else if (group.kind == GroupColour) {
            // Replaces what the layer group gave, and a later layer group would replace this in
            // turn. Colour 7 enters the clamp as 3.
            attribute = {ClampedMagnitude(IntegerOf(group.value) - 4), 0};
        } else if (group.kind == GroupFlags && group.code == 70 && !coordinates) {
            // Bit 1 marks a closed polyline: flags 9 is 8 + 1 and closes it, 8 does not. Only
            // flags before the first VERTEX are read here, since those after it belong to the
            // vertex.
            closed = (IntegerOf(group.value) & 1) != 0;
        } else if (group.kind == GroupKeyword) {
            const int keyword = DxfKeyword(group.value);
            if (entity == KeyPolyline && keyword == KeyVertex) {
                coordinates = true;
            } else {
                // An entity that ends before its first point: empty. The
                // keyword that ended it starts the next search.
                if (keyword != KeySeqEnd)
                    PushBack(group);
                segment.attributes.push_back(attribute);
                return MapReadOk;
            }
        } else if (group.kind == GroupX && coordinates) {
            // The x value has been consumed, but ReadDxfPoints and ReadDxfArc both expect to read
            // it themselves as their first group.
            PushBack(group);
            break;
        }
    }
    segment.attributes.push_back(attribute);
    continuation_.attribute = attribute;
    if (entity == KeyCircle || entity == KeyArc)
        return ReadDxfArc(segment, entity);
    return ReadDxfPoints(segment, entity, closed);
}

// Reads x, y pairs until the entity ends or the segment is full. For each pair it skips z groups,
// insists on an x followed at once by a y, and for a polyline then reads on to the next x to learn
// whether more vertices follow. An entity out of this order returns MapReadDxfX or MapReadDxfY.
int dlgmap::ReadDxfPoints(MapSegmentD& segment, int entity, bool closed) {
    const size_t room = (entity == KeyLine || entity == KeyPoint) ? 2 : kDxfMaxPoints;
    const bool continued = !segment.points.empty();
    DxfGroup group;
    bool last = false;
    while (!last) {
        // The z groups between points are passed over.
        do {
            // Code 31 has no kind of its own in groupTable_, so it is tested by number.
            if (!NextGroup(group))
                return MapReadFailed;
        } while (group.kind == GroupZ || group.code == 31);
        if (group.kind != GroupX)
            return MapReadDxfX;
        const double x = NumberOf(group.value);
        // Code 11 holds the second end of a line, so the pair it starts is the final one.
        last = group.code == 11 || entity == KeyPoint;
        if (!NextGroup(group))
            return MapReadFailed;
        if (group.kind != GroupY)
            return MapReadDxfY;
        StorePoint(segment, x, NumberOf(group.value));
        // Kept for closing the polyline. If the first vertex is dropped below as a frame point,
        // the next one brings the size back to 1 and takes its place here. A continued piece
        // leaves the value that ReadDxfSegment restored.
        if (!continued && segment.points.size() == 1)
            continuation_.first = segment.points.front();
        if (entity == KeyPolyline) {
            // The vertex's own groups: a spline frame point is not kept; the
            // sequence end makes this the last point.
            for (;;) {
                // Running out of file after a complete vertex ends the polyline normally, with the
                // points read so far.
                if (!NextGroup(group)) {
                    last = true;
                    break;
                }
                if (group.kind == GroupFlags && group.code == 70) {
                    // Bit 16 marks the frame point, so flags 16 or 17 drop it and 8 keeps it. The
                    // flags are expected after the coordinates, because the point removed is the
                    // one stored last.
                    if ((IntegerOf(group.value) & 16) != 0 && !segment.points.empty())
                        segment.points.pop_back();
                } else if (group.kind == GroupKeyword) {
                    const int keyword = DxfKeyword(group.value);
                    if (keyword == KeyVertex)
                        continue;
                    // The end marks are used up here. Any other keyword starts something new, an
                    // entity or EOF, and is given back so that the next ReadDxfSegment finds it.
                    if (keyword != KeySeqEnd && keyword != KeyEndSec)
                        PushBack(group);
                    last = true;
                    break;
                } else if (group.kind == GroupX) {
                    PushBack(group);
                    break;
                }
            }
            // Reached with last still false only when another x is waiting, so a polyline that
            // exactly fills the segment ends without an empty continuation. The waiting x has been
            // pushed back and is the first group the next piece reads.
            if (!last && segment.points.size() >= room) {
                // More vertices than a segment holds: the rest follows as the
                // next segment, joined to this one.
                continuation_.pending = true;
                continuation_.closed = closed;
                continuation_.entity = entity;
                // Taken before the conversion to radians below, as is continuation_.first. Both
                // stay in file units and are converted once, with the piece they are added to.
                continuation_.last = segment.points.back();
                break;
            }
        } else if (segment.points.size() >= room) {
            last = true;
        }
    }
    // A point becomes a short stroke of two points, the second scaled away from the origin: (100,
    // 40) gets (100.5, 40.2). At the origin the two coincide.
    if (entity == KeyPoint && !segment.points.empty()) {
        const MapPoint<double> point = segment.points.front();
        StorePoint(segment, point.x * 1.005, point.y * 1.005);
    }
    // Only the final piece is closed, as last stays false when the rest is to follow. The added
    // point can bring the count to one above room.
    if (entity == KeyPolyline && closed && last && !segment.points.empty())
        StorePoint(segment, continuation_.first.x, continuation_.first.y);
    // Done once, after all points are in, so the seeded, doubled and closing points are converted
    // with the others.
    if (mode_ == MapSpherical) {
        for (MapPoint<double>& point : segment.points) {
            point.x *= kRadiansPerDegree;
            point.y *= kRadiansPerDegree;
        }
    }
    return MapReadOk;
}

// Expects the groups in fixed order: x, y, an optional z, radius, and for an arc the start and end
// angles. Any other group in between gives MapReadDxfArc. A circle reads three values and keeps
// the preset angles 0 and 360.
int dlgmap::ReadDxfArc(MapSegmentD& segment, int entity) {
    DxfGroup group;
    double values[5] = {0.0, 0.0, 0.0, 0.0, 360.0};
    const int expected[5] = {10, 20, 40, 50, 51};
    const int count = entity == KeyArc ? 5 : 3;
    for (int i = 0; i < count; ++i) {
        if (!NextGroup(group))
            return MapReadFailed;
        if (i == 2 && group.code == 30 && group.kind == GroupZ) {
            if (!NextGroup(group))
                return MapReadFailed;
        }
        if (group.code != expected[i] || group.kind == GroupUnknown || group.kind == GroupComment)
            return MapReadDxfArc;
        values[i] = NumberOf(group.value);
    }
    const double cx = values[0];
    const double cy = values[1];
    const double radius = values[2];
    // Equal angles give a segment with attributes but no points, which still counts as read. A
    // circle passes, since 0 and 360 differ before they are reduced.
    if (values[3] == values[4])
        return MapReadOk;
    // Each angle within one turn first, so that the sweep stays finite.
    const double start = std::fmod(values[3], 360.0) * kRadiansPerDegree;
    double sweep = std::fmod(values[4], 360.0) * kRadiansPerDegree - start;
    sweep = std::fmod(sweep, kTwoPi);
    // Makes the sweep positive, so the arc runs anticlockwise from start to end. From 350 to 10
    // degrees the difference is -340, which becomes 20; a circle comes here with 0 and gets a full
    // turn.
    if (sweep <= 0.0)
        sweep += kTwoPi;
    // A sweep of 20 degrees is 0.349 radians, times 12.73 gives 4.4, hence 4 points. Short arcs
    // are raised to 2 points, without which the division by n - 1 could be by zero.
    int n = static_cast<int>(std::fabs(std::trunc(sweep * kArcPointsPerRadian)));
    n = std::max(n, 2);
    segment.points.reserve(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        // Dividing by n - 1 puts the first point on the start angle and the last on the end angle,
        // so a circle's last point falls on its first.
        const double angle = start + k * sweep / (n - 1);
        double x = cx + radius * std::cos(angle);
        double y = cy + radius * std::sin(angle);
        // Centre and radius are in degrees in this mode, so the conversion follows the circle
        // arithmetic. These points do not pass through ReadDxfPoints and are converted here.
        if (mode_ == MapSpherical) {
            x *= kRadiansPerDegree;
            y *= kRadiansPerDegree;
        }
        StorePoint(segment, x, y);
    }
    return MapReadOk;
}
