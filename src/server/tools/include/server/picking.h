#pragma once

// Picking: which data elements are drawn under a window position, and which
// point of the ground plane lies under it. Both draw in the selection mode of
// the drawing layer with a pick region of one pixel. Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

// The two selection names of an element: (object index << 8) | element bits
// 16-23, then element bits 0-15. One process-wide set of values.
class PickName_c {
public:
    PickName_c() = default;
    ~PickName_c() { PopNames(); }
    PickName_c(const PickName_c&) = delete;
    PickName_c& operator=(const PickName_c&) = delete;

    // 0 when the index does not fit in 8 bits (nothing loaded).
    int SetObject(int index);
    // 0 when the element does not fit in 24 bits (nothing pushed), and for
    // every element of the object after such a one.
    int SetElement(int32_t element);
    void PopNames();

    static int ObjectOverflow();
    static int ElementOverflow();
    static void ClearObjectOverflow();
    static void ClearElementOverflow();
};

inline constexpr int32_t kMostPickElements = 16777215;
inline constexpr int kMostPickObjects = 255;

// Tells the user, in the words of one pick pass, that the named object has
// more elements than its selection names hold.
using ElementOverflowNote = void (*)(const char* objectName);

// Draws every data object in the selection mode that SGLBeginPick started,
// each under its own selection names, ends the selection with SGLEndPick and
// returns its hit count. An object past the most that the names hold is left
// out with a pop-up; one with too many elements is noted by `elementOverflow`.
// With `traceEachObject` every object drawn is named in the debug log.
int DrawDataObjectsForPick(ElementOverflowNote elementOverflow, bool traceEachObject);

// One hit record of a selection buffer: its selection names.
struct PickHitRecord {
    unsigned count;
    const unsigned* names;
};
// The first `hits` records of a selection buffer of `size` entries, up to the
// first that would run past its end. A record is {name count, depth min, depth
// max, names...}.
std::vector<PickHitRecord> PickHitRecords(const unsigned* buffer, size_t size, int hits);
// The object index and element that a record's two names carry.
void DecodePickNames(const unsigned* names, int* objectIndex, int* element);

// Every (object index, element) hit at the position; returns their number.
int PickAll(int x, int y, std::vector<int>& objects, std::vector<int>& elements);
// The eye-space depth of a point; larger is nearer.
float GetZ(const float point[3]);
// The hit nearest the viewer: 1 with its object index, element and point.
int PickNearest(int x, int y, int* objectIndex, int* element, float point[3]);

// A parallelogram: corner O with its neighbours A and B.
struct PickBox {
    float a[3];
    float o[3];
    float b[3];
};
// The ground plane (data height 0) over five times the data's extent.
void BuildPickPlane(PickBox& box);
// The refined boxes under the position, smallest first pass when their mean
// extent is at most the threshold; the caller takes a of the first.
std::vector<PickBox> PickPlanePoint(int x, int y, float threshold,
                                    const std::vector<PickBox>& boxes);
// Mean extent of boxes.
float MeanBoxExtent(const std::vector<PickBox>& boxes);
