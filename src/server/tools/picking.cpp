/*
 * Finds what lies under a window position in two ways. For data elements, each object is drawn in
 * selection mode under names that pack its index and element number; the hit records are decoded,
 * and PickNearest keeps the hit with the greatest eye-space depth. For a ground point,
 * BuildPickPlane makes one large box, and PickPlanePoint cuts it into cells, picks those and
 * repeats on the part that was hit until it is small enough. The name state and overflow flags are
 * shared by the whole process, so a pick pass must clear the object flag before it draws.
 */
#include "server/picking.h"

#include "server/data_objects.h"
#include "server/message_output.h"
#include "server/pass_record.h"
#include "server/tool_services.h"

#include "link/back_messages.h"
#include "sgl/sgl.h"

#include "ssclib/debug_log.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace {

// In unsigned entries. A record with two names takes 3 + 2 = 5 of them, so 100 such records fit.
constexpr int kPickBufferSize = 500;
constexpr int kPlaneBufferSize = 1200;
constexpr int kCellsPerSide = 10;
// The lowest float, so that any finite depth beats it, negative ones included.
constexpr float kNoDepth = std::numeric_limits<float>::lowest();

// The process-wide pick-name values.
int32_t baseName = 0;
// The first name now loaded: the object bits plus element bits 16-23. SetElement compares with it
// to avoid loading the same name again.
int32_t currentFirstName = 0;
int32_t pushedCount = 0;
int objectOverflow = 0;
int elementOverflow = 0;

void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a fixed buffer, so longer texts are cut. The source set for the log is this
// function's own line, whoever called it.
void Trace(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ssDebugSetSource(__FILE__, __LINE__);
    ssDebugPrintf("%s", text);
}

// The sum of the differences between the opposite corners a and b. For a box of 10 by 10 in the
// ground plane it is 20.
float Extent(const PickBox& box) {
    return std::fabs(box.b[0] - box.a[0]) + std::fabs(box.b[1] - box.a[1]) +
           std::fabs(box.b[2] - box.a[2]);
}

} // namespace

// ---- Selection names ----------------------------------------------------------------------

int PickName_c::SetObject(int index) {
    // The element name must come off first, because loading a name replaces the one on top of the
    // stack, which has to be the object's.
    PopNames();
    if ((index & ~0xFF) != 0) {
        objectOverflow = 1;
        return 0;
    }
    baseName = currentFirstName = index << 8;
    SGLLoadName(baseName);
    // The flag is sticky: after one index that does not fit, later calls return 0 until
    // ClearObjectOverflow is called.
    return objectOverflow ? 0 : 1;
}

// Needs a SetObject before it, whose base name it extends. Object 3 with element 70000 (0x11170)
// gives the first name 0x301 and the second name 0x1170; DecodePickNames turns them back into 3
// and (1 << 16) + 4464 = 70000.
int PickName_c::SetElement(int32_t element) {
    PopNames();
    if ((static_cast<uint32_t>(element) & 0xFF000000u) != 0) {
        elementOverflow = 1;
        return 0;
    }
    const int32_t first = baseName | ((element >> 16) & 0xFF);
    // The first name changes only once in 65536 consecutive elements, so most calls just push the
    // second name.
    if (first != currentFirstName) {
        currentFirstName = first;
        SGLLoadName(first);
    }
    SGLPushName(element & 0xFFFF);
    ++pushedCount;
    return elementOverflow ? 0 : 1;
}

void PickName_c::PopNames() {
    for (; pushedCount > 0; --pushedCount)
        SGLPopName();
}

int PickName_c::ObjectOverflow() {
    return objectOverflow;
}
int PickName_c::ElementOverflow() {
    return elementOverflow;
}
void PickName_c::ClearObjectOverflow() {
    objectOverflow = 0;
}
void PickName_c::ClearElementOverflow() {
    elementOverflow = 0;
}

// ---- Element picking ----------------------------------------------------------------------

int DrawDataObjectsForPick(ElementOverflowNote elementOverflow, bool traceEachObject) {
    // The destructor takes a pushed name off the stack even when drawing throws.
    PickName_c names;
    for (int i = 0; i < DataObjectCount(); ++i) {
        DataObject_c* object = DataObjectAt(i);
        // Both overflow flags are cleared around each object, so that one object that does not fit
        // neither stops the next from being drawn nor causes a note about it.
        if (names.SetObject(i)) {
            PickName_c::ClearElementOverflow();
            if (traceEachObject)
                Trace("Render: '%s'", object->GetNameText());
            PassRecord pass{1, 1, 1};
            object->DrawForPick(pass);
            // Done before the overflow test, so the next object starts with its own name on top.
            names.PopNames();
            if (PickName_c::ElementOverflow()) {
                PickName_c::ClearElementOverflow();
                elementOverflow(object->GetNameText());
            }
        } else {
            PickName_c::ClearObjectOverflow();
            puprintf(0, 0, kServerPopupProblem,
                     "OverFlow: In excess of %d objects.  Cannot pick for '%s'.", kMostPickObjects,
                     object->GetNameText());
        }
    }
    return SGLEndPick();
}

std::vector<PickHitRecord> PickHitRecords(const unsigned* buffer, size_t size, int hits) {
    std::vector<PickHitRecord> records;
    size_t at = 0;
    // The first condition gives an empty list for a negative hit count; the second makes sure that
    // a whole record header is left to read.
    for (int hit = 0; hit < hits && at + 3 <= size; ++hit) {
        const unsigned count = buffer[at];
        if (at + 3 + count > size)
            break;
        // The record points into the caller's buffer and copies no names, so the buffer must
        // outlive the returned list.
        records.push_back({count, buffer + at + 3});
        at += 3 + count;
    }
    return records;
}

// Reads two names, so callers check that the record's count is 2 first.
void DecodePickNames(const unsigned* names, int* objectIndex, int* element) {
    *objectIndex = static_cast<int>((names[0] >> 8) & 0xFF);
    *element = static_cast<int>(((names[0] & 0xFF) << 16) | (names[1] & 0xFFFF));
}

// The two lists run in parallel: entry k of both belongs to the same hit. They are emptied first,
// and an element that was hit more than once stays in as often.
int PickAll(int x, int y, std::vector<int>& objects, std::vector<int>& elements) {
    Trace("PickAll(X, Y, int &Objects, int &Points)");
    objects.clear();
    elements.clear();
    // A flag left set by an earlier pass would make SetObject refuse the first object of this one.
    PickName_c::ClearObjectOverflow();
    unsigned buffer[kPickBufferSize] = {};
    // The selection must begin before anything is drawn; DrawDataObjectsForPick ends it, and only
    // then is the buffer read.
    SGLBeginPick(x, y, 1, 1, kPickBufferSize, buffer);
    const int hits = DrawDataObjectsForPick(
        [](const char* objectName) {
            puprintf(0, 0, kServerPopupProblem,
                     "OverFlow: More than %d elements in '%s'.  Picking only done for the first "
                     "%d elements.",
                     kMostPickElements, objectName, kMostPickElements);
        },
        true);
    Trace("hits = %d", hits);
    for (const PickHitRecord& record : PickHitRecords(buffer, kPickBufferSize, hits)) {
        if (record.count == 2) {
            int object = 0, element = 0;
            DecodePickNames(record.names, &object, &element);
            objects.push_back(object);
            elements.push_back(element);
            Trace("Addiing[%d] %d, %d", static_cast<int>(objects.size()), object, element);
        } else {
            Trace("Items(%u) != 2.  Ignoring entry", record.count);
            for (unsigned k = 0; k < record.count; ++k)
                Trace(" %u", record.names[k]);
        }
    }
    Trace("return %d", static_cast<int>(objects.size()));
    return static_cast<int>(objects.size());
}

float GetZ(const float point[3]) {
    Trace("GetZ(const Point3D (%f, %f, %f))", point[0], point[1], point[2]);
    // The transform writes its result into the array it is given, so it works on a copy and the
    // caller's point stays as it was.
    float copy[3] = {point[0], point[1], point[2]};
    SGLTransformPoint(copy, 1);
    return copy[2];
}

// The point is written only when a hit is chosen. Of hits at equal depth the first one stays,
// because a later one must be strictly nearer.
int PickNearest(int x, int y, int* objectIndex, int* element, float point[3]) {
    *objectIndex = -1;
    *element = -1;
    float best = kNoDepth;
    std::vector<int> objects, elements;
    objects.reserve(10);
    elements.reserve(10);
    PickAll(x, y, objects, elements);
    for (size_t k = 0; k < objects.size(); ++k) {
        DataObject_c* object = DataObjectAt(objects[k]);
        float xyz[3];
        object->GetDataXYZ(elements[k], xyz);
        const float z = GetZ(xyz);
        Trace("Examine (%d, %d) %f)", objects[k], elements[k], z);
        // NaN never compares greater: a point without coordinates is never chosen.
        if (z > best) {
            best = z;
            *objectIndex = objects[k];
            *element = elements[k];
            point[0] = xyz[0];
            point[1] = xyz[1];
            point[2] = xyz[2];
        }
    }
    Trace("CHOOSE: %d,%d", *objectIndex, *element);
    const int chosen = *objectIndex != -1 && *element != -1 ? 1 : 0;
    Trace("return %d", chosen);
    return chosen;
}

// ---- Ground-point picking -----------------------------------------------------------------

void BuildPickPlane(PickBox& box) {
    const ToolServices& tools = Tools();
    double range[6];
    tools.coordinateRange(range);
    const double x1 = range[0], x2 = range[1], y1 = range[2], y2 = range[3];
    const double corners[4][2] = {{x2, y1}, {x1, y1}, {x1, y2}, {x2, y2}};
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0, z = 0;
    // All four corners are converted because the mapping into the cube need not keep the corner
    // order. The first corner seeds the limits; starting from 0 would be wrong for a range such as
    // 3 to 8.
    for (int i = 0; i < 4; ++i) {
        double cube[3];
        tools.toCube(corners[i][0], corners[i][1], 0.0, cube);
        if (i == 0 || cube[0] < xMin)
            xMin = cube[0];
        if (i == 0 || cube[0] > xMax)
            xMax = cube[0];
        if (i == 0 || cube[1] < yMin)
            yMin = cube[1];
        if (i == 0 || cube[1] > yMax)
            yMax = cube[1];
        z = cube[2];
    }
    const float zf = static_cast<float>(z);
    // The factor applies from the cube's origin: limits of -10 and 10 become -50 and 50. Corner o
    // shares its y with a and its x with b, as PickPlanePoint needs for its two edge directions.
    box = {{static_cast<float>(5 * xMin), static_cast<float>(5 * yMax), zf},
           {static_cast<float>(5 * xMax), static_cast<float>(5 * yMax), zf},
           {static_cast<float>(5 * xMax), static_cast<float>(5 * yMin), zf}};
}

// The list must not be empty, since its size is the divisor. One box of 10 by 10 gives 20 / 3 =
// 6.67.
float MeanBoxExtent(const std::vector<PickBox>& boxes) {
    float sum = 0.0f;
    for (const PickBox& box : boxes)
        sum += Extent(box);
    return sum / (3.0f * static_cast<float>(boxes.size()));
}

// Repeats passes of drawing and shrinking. When one cell is hit each time, the extent falls to a
// tenth per pass: from 6.67 over 0.667 and 0.0667 to 0.00667, so a threshold of 0.01 takes four
// passes. An empty list means nothing was hit.
std::vector<PickBox> PickPlanePoint(int x, int y, float threshold,
                                    const std::vector<PickBox>& boxes) {
    std::vector<PickBox> current = boxes;
    for (;;) {
        if (current.empty())
            return {};
        const float before = MeanBoxExtent(current);
        // The grid of one pass: 10 x 10 cells of every box.
        const size_t cells = kCellsPerSide * kCellsPerSide;
        // Sized in full beforehand, because the polygons point into the vertices and the sets into
        // the polygons; growing a vector later would leave those pointers dangling.
        std::vector<SGLPoint3> vertices(current.size() * cells * 4);
        std::vector<SGLPickPolygon> polygons(current.size() * cells);
        std::vector<SGLPickSet> sets(current.size());
        for (size_t s = 0; s < current.size(); ++s) {
            const PickBox& box = current[s];
            float u[3], v[3];
            // One cell's step along each edge from o: i counts towards a, j towards b.
            for (int c = 0; c < 3; ++c) {
                u[c] = (box.a[c] - box.o[c]) / kCellsPerSide;
                v[c] = (box.b[c] - box.o[c]) / kCellsPerSide;
            }
            auto at = [&](int i, int j) {
                return SGLPoint3{box.o[0] + i * u[0] + j * v[0], box.o[1] + i * u[1] + j * v[1],
                                 box.o[2] + i * u[2] + j * v[2]};
            };
            for (int i = 0; i < kCellsPerSide; ++i) {
                for (int j = 0; j < kCellsPerSide; ++j) {
                    const size_t cell = s * cells + static_cast<size_t>(i * kCellsPerSide + j);
                    SGLPoint3* quad = &vertices[cell * 4];
                    quad[0] = at(i, j);
                    quad[1] = at(i + 1, j);
                    quad[2] = at(i + 1, j + 1);
                    quad[3] = at(i, j + 1);
                    polygons[cell] = {0, 4, quad};
                }
            }
            sets[s] = {0, static_cast<int32_t>(cells), &polygons[s * cells]};
        }
        unsigned buffer[kPlaneBufferSize] = {};
        int hits = 0;
        // The hits are read from the counts in the polygons afterwards; the buffer itself is not
        // evaluated here.
        SGLPickPolygons(x, y, 1, 1, kPlaneBufferSize, buffer, static_cast<int>(sets.size()),
                        sets.data(), &hits);
        if (hits <= 0)
            return {};
        std::vector<PickBox> next;
        for (size_t s = 0; s < sets.size(); ++s) {
            // The limits start outside the grid, so iMax still at -1 means that no cell of this
            // box was hit.
            int iMin = kCellsPerSide, iMax = -1, jMin = kCellsPerSide, jMax = -1;
            for (int i = 0; i < kCellsPerSide; ++i) {
                for (int j = 0; j < kCellsPerSide; ++j) {
                    if (sets[s].polygons[i * kCellsPerSide + j].hits == 0)
                        continue;
                    iMin = std::min(iMin, i);
                    iMax = std::max(iMax, i);
                    jMin = std::min(jMin, j);
                    jMax = std::max(jMax, j);
                }
            }
            if (iMax < 0)
                continue;
            // Vertices 0, 1 and 2 of a cell are its corners (i, j), (i + 1, j) and (i + 1, j + 1).
            // If only one cell was hit, they become a, o and b of the next box.
            const SGLPoint3* low = sets[s].polygons[iMin * kCellsPerSide + jMin].vertices;
            const SGLPoint3* high = sets[s].polygons[iMax * kCellsPerSide + jMax].vertices;
            next.push_back({{low[0].x, low[0].y, low[0].z},
                            {high[1].x, high[1].y, high[1].z},
                            {high[2].x, high[2].y, high[2].z}});
        }
        if (next.empty())
            return next;
        // The negated comparison is also true when an extent is NaN, so the loop ends in that case
        // too.
        const float after = MeanBoxExtent(next);
        // Small enough, or no progress: these are the answer.
        if (after <= threshold || !(after < before))
            return next;
        current = std::move(next);
    }
}
