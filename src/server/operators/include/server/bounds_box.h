#pragma once

// Bounds boxes: the outline of the region a data set occupies, with tick
// marks, tick values and axis titles on one edge of each axis. Every gridded
// and layered-mesh data set owns one box named after it; one global box
// ("Global Bounds", data-set id -1) grows to take in every loaded data set.
// Ticks sit at round values of the data coordinates and are drawn at the
// display positions the current coordinate system maps them to, so a box
// drawn through a curved mapping still carries the right values.
// Main thread only.

#include "link/message_records.h"
#include "ssclib/inf_array.h"
#include "ssclib/ss_string.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class DataContainXD_c;
class DataSet;
class RecordFile_c;

// Axis indices.
inline constexpr int kBoundsX = 0;
inline constexpr int kBoundsY = 1;
inline constexpr int kBoundsZ = 2;
// A labelled-edge word of 4 labels no edge of the axis.
inline constexpr int32_t kBoundsNoLabelEdge = 4;

// Every box starts from DefaultBoundsOptions (link/message_records.h); a new
// data set's box then turns its ticks off.

struct BoundsTick_t {
    std::array<float, 3> position{};
    std::array<float, 3> direction{};
    int16_t axis = 0;
    double value = 0.0;
    float length = 0.0f;
};

// A turn of 3-D text: about the axis letter by the angle in radians.
struct BoundsTurn_t {
    char axis = 'x';
    float angle = 0.0f;
};

// One of the twelve edges of a box: its nodes in data and display
// coordinates, its ticks, and where its title goes.
class BoundsEdge_c {
public:
    BoundsEdge_c(int axis, int index)
        : axis(static_cast<int16_t>(axis)), index(static_cast<int16_t>(index)) {}

    // The display position of a data value along the edge's axis: a node
    // within 1e-5 of the value (relative), else interpolated between the two
    // nodes that enclose it; the "not set" marker kUnsetFloat in all three
    // when none does.
    std::array<float, 3> PositionAt(double value) const;
    // The middle node's display position.
    const std::array<float, 3>& Middle() const;

    BoundsTurn_t turn1, turn2;
    int16_t axis;
    int16_t index;
    std::vector<std::array<float, 3>> dataNodes;
    std::vector<std::array<float, 3>> displayNodes;
    std::array<float, 3> anchor{};
    std::array<float, 3> direction{};
    std::vector<BoundsTick_t> ticks;
    float titleOffset = 0.0f;
};

class Bounds_c {
public:
    Bounds_c(int32_t dataSetId, const char* name);
    virtual ~Bounds_c();
    Bounds_c(const Bounds_c&) = delete;
    Bounds_c& operator=(const Bounds_c&) = delete;

    // The data-coordinate box (degrees for geographic data); the edges are
    // built along the node container when one is given (display positions of
    // a gridded data set), else as a straight box. A nonzero flag hides the
    // global box. The global box takes in this box afterwards.
    virtual void SetExtents(double xmax, double xmin, double ymax, double ymin, double zmax,
                            double zmin, int flag, const DataContainXD_c* nodes);
    // The global box widened by an x and y extent (display units; degrees for
    // geographic maps), the heights kept.
    void SetExtentsXY(double xmax, double xmin, double ymax, double ymin, int flag);

    // Ticks and anchors, when stale; then back-message 2, sub-type 3.
    void Layout();
    // The box, and with full its ticks, values and titles on the labelled edge
    // of each axis.
    void Draw(int full);
    // Command 6 and configuration blocks: new options, laid out at once.
    void ApplyOptions(const BoundsOptionRecord& options);

    // Configuration block 13.
    void SaveConfig(RecordFile_c& file) const;
    static void LoadConfig(RecordFile_c& file, int id, int counter);

    const BoundsOptionRecord& Options() const { return options_; }
    int32_t DataSetId() const { return dataSetId_; }
    const char* Name() const;
    int HasExtents() const { return hasExtents_; }
    // xmax, xmin, ymax, ymin, zmax, zmin.
    const std::array<double, 6>& Extents() const { return extents_; }
    const std::array<float, 3>& Centre() const { return centre_; }
    // Edge index 0-3 of an axis; null before the first extents.
    const BoundsEdge_c* Edge(int axis, int index) const;
    const ssString& Title(int axis) const { return titles_[static_cast<size_t>(axis)]; }
    // The text of a tick value of an axis as the box writes it (after a
    // layout): every value of one axis in one form, plain with the decimals
    // the axis's first tick and step need ("0", "20000", "40000"; "0.25"),
    // or in exponential notation with the server's significant digits when
    // one of them would need it there.
    std::string TickText(int axis, double value) const;
    // The decimals of an axis's plain tick texts, or -1 for the exponential
    // form.
    int TickDecimals(int axis) const;
    // The edge of the axis whose ticks are labelled in this redraw, or -1.
    int LabelEdge(int axis) const;
    // Why the data set could not give the box its extents when it was last asked; empty once
    // it has.
    std::string& ExtentsFailure() { return extentsFailure_; }

protected:
    void Message(int32_t subKind) const;
    void BuildStraight();
    void BuildFromNodes(const DataContainXD_c& nodes);
    void DeriveDisplayBox();
    int ChooseLabelEdge(int axis) const;
    void DrawEdge(BoundsEdge_c& edge, bool labelled);
    // Whether the edge as seen now leaves its tick labels room apart: an
    // edge seen end-on (an upright edge seen from above) puts them on one
    // spot.
    bool LabelsHaveRoom(const BoundsEdge_c& edge) const;
    float DrawTick(const BoundsEdge_c& edge, const BoundsTick_t& tick, bool billboard, float k,
                   int decimals, bool withLabel);
    void DrawTitle(const BoundsEdge_c& edge, bool billboard, float k, float widest);

    std::array<std::array<BoundsEdge_c*, 4>, 3> edges_{};
    BoundsOptionRecord options_;
    std::array<double, 3> high_{}, low_{}, interval_{};
    std::array<double, 6> extents_{};
    std::array<double, 6> displayBox_{};
    std::array<float, 3> centre_{};
    int layoutValid_ = 0;
    int16_t hasExtents_ = 0;
    int32_t dataSetId_;
    ssString name_;
    std::array<ssString, 3> titles_;
    std::array<int, 3> chosenEdges_{0, 0, 1};
    // The screen boxes of the labels of the edge being drawn, which its title
    // keeps clear of.
    std::vector<std::array<float, 4>> labelBoxes_;

private:
    void DeleteEdges();

    std::string extentsFailure_;
};

// The box of all loaded data sets.
class GlobalBounds_c : public Bounds_c {
public:
    // The first one made while none exists is the global box of the scene.
    GlobalBounds_c();
    ~GlobalBounds_c() override;
    // The union with the box held; nothing changes when the given box lies
    // inside it. Widening makes the x, y and z high ticks automatic again.
    void SetExtents(double xmax, double xmin, double ymax, double ymin, double zmax, double zmin,
                    int flag, const DataContainXD_c* nodes) override;
};

// Every box of the scene in use, in creation order (bounds_box_list.h).
const ssInfArray<Bounds_c*>& BoundsList();
// The global box, or null.
GlobalBounds_c* GlobalBounds();
// The box of a data set (not the global one), or null.
Bounds_c* FindBounds(int32_t dataSetId);

// Command 6: the first box of the data set takes the options; no such box
// changes nothing.
void SetBoundsOptions(const BoundsOptionRecord& options, int32_t dataSetId);
// The redraw's boxes, in list order.
void DrawBoundsBoxes(int full);

// Makes the data sets' boxes part of the server: a box for each gridded or
// mesh data set and the global box, the adapters' extents.
void InstallBoundsBoxes();
// Writes a bounds block (kBoundsBlock) for every box, in list order (configuration
// files only); Bounds_c::LoadConfig reads one.
void SaveBoundsBlocks(RecordFile_c& file);
