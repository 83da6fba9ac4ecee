#pragma once

// The plane builders of the slicer: while the user places a new slice, the
// current builder previews its plane over the scene as a light mesh of lines
// in XOR (a second drawing erases it), converts between the dialog's slider
// position (500 start of the range .. -500 end) and a typed value in user
// units, says whether the plane meets the data, and whether it already shows
// the plane of a new set-up. Index and coordinate planes of structured grids,
// layer and height surfaces of layered meshes, and freely rotated planes.
// Main thread only.

#include "server/slice.h"

#include <cstdint>
#include <functional>

class DataContainXD_c;
class DataGrid;

// A slider position cut toward zero from a double; a value that is not a number or lies beyond
// the slider's reach stays outside -500 .. 500 without being converted.
int TruncatedSlider(double d);

class SlicePlane_c {
public:
    explicit SlicePlane_c(DataGrid* grid);
    virtual ~SlicePlane_c();
    SlicePlane_c(const SlicePlane_c&) = delete;
    SlicePlane_c& operator=(const SlicePlane_c&) = delete;

    // 1 when the data set cannot be cut: a point count of 1.
    virtual int IsFlat(DataContainXD_c* coords);
    // Draws the preview; nothing here.
    virtual void Draw();
    // The position in user units.
    virtual double GetValue();
    virtual int GetSliderPos();
    // Draws the preview again.
    virtual void Update();
    // 1 once the plane was drawn within the data.
    virtual int IsValid();
    // 1 when this builder already shows the set-up's plane.
    virtual int Matches(const SliceRequest& request);

    int PreviewDrawn() const { return drawn_; }
    double RangeHigh() const { return high_; }
    double RangeLow() const { return low_; }

protected:
    // The request-kind check of Matches: kind 5 the slider position, kind 6
    // the value; 0 for other kinds.
    int PositionMatches(const SliceRequest& request);
    // value = low + |high - low| * 0.001 * (500 - s), held to the range;
    // returns 1 when -500 <= s <= 500.
    int StoreSlider(int s, double* value);
    // Deletes the builder this one replaces, then draws the preview when the
    // set-up was valid; the constructors of the kinds end with it.
    void Finish(int valid, SlicePlane_c* old);

    // The data set when it is still loaded, else null (and grid_ then null
    // too): a preview may outlive the data it was made on.
    DataGrid* LiveGrid();

    int slider_ = 0;
    int drawn_ = 0;
    int valid_ = 0;
    double high_ = 0.0;
    double low_ = 0.0;
    DataGrid* grid_;
    int32_t gridId_ = -1;
};

// A plane at a fractional index of a structured grid.
class IndexPlane_c : public SlicePlane_c {
public:
    IndexPlane_c(int axis, int slider, DataGrid* grid, int setUp, SlicePlane_c* old);
    IndexPlane_c(int axis, double value, DataGrid* grid, int setUp, SlicePlane_c* old);
    ~IndexPlane_c() override;

    void Draw() override;
    double GetValue() override;
    int Matches(const SliceRequest& request) override;

    virtual int SetSliderPos(int s);
    virtual int SetValue(double v);
    // lower plane and fraction of the value; 1 inside the grid, else -1.
    virtual int Locate(DataGrid* grid);
    virtual void SetAxis(int axis);

    int Lower() const { return lower_; }
    double Fraction() const { return fraction_; }
    double Value() const { return value_; }

protected:
    // For the coordinate plane, which sets itself up.
    explicit IndexPlane_c(DataGrid* grid);
    // What the constructors share: sets the plane up on the axis when asked, places it by the
    // slider's or the value's setter (the constructing class's own) and finishes.
    template <typename Setter> void Place(int axis, int setUp, SlicePlane_c* old, Setter place) {
        if (setUp)
            SetAxis(axis);
        Finish(place(), old);
    }

    int axis_ = 0;
    int lower_ = 0;
    double fraction_ = 0.0;
    double value_ = 0.0;
};

// A plane at a coordinate value (graphics-cube units along the axis).
class CoordPlane_c : public IndexPlane_c {
public:
    CoordPlane_c(int axis, int slider, DataGrid* grid, int setUp, SlicePlane_c* old);
    CoordPlane_c(int axis, double value, DataGrid* grid, int setUp, SlicePlane_c* old);
    ~CoordPlane_c() override;

    double GetValue() override;
    int Matches(const SliceRequest& request) override;
    int SetValue(double v) override;
    int Locate(DataGrid* grid) override;
    void SetAxis(int axis) override;

private:
    double centre_[3] = {0.0, 0.0, 0.0};
};

// A surface at a fractional layer of a layered mesh.
class TINLayerPlane_c : public SlicePlane_c {
public:
    TINLayerPlane_c(int axis, int slider, DataGrid* grid, int setUp, SlicePlane_c* old);
    TINLayerPlane_c(int axis, double value, DataGrid* grid, int setUp, SlicePlane_c* old);
    ~TINLayerPlane_c() override;

    int IsFlat(DataContainXD_c* coords) override;
    void Draw() override;
    double GetValue() override;
    int Matches(const SliceRequest& request) override;

    virtual int Locate(DataGrid* grid);
    virtual int SetSliderPos(int s);
    virtual int SetValue(double v);
    virtual void SetRange();

    int Lower() const { return lower_; }
    double Fraction() const { return fraction_; }
    double Value() const { return value_; }

protected:
    explicit TINLayerPlane_c(DataGrid* grid);

    int lower_ = 0;
    double fraction_ = 0.0;
    double value_ = 0.0;
};

// A surface at a height of a layered mesh.
class TINHeightPlane_c : public TINLayerPlane_c {
public:
    TINHeightPlane_c(int axis, int slider, DataGrid* grid, int setUp, SlicePlane_c* old);
    TINHeightPlane_c(int axis, double value, DataGrid* grid, int setUp, SlicePlane_c* old);
    ~TINHeightPlane_c() override;

    double GetValue() override;
    int Matches(const SliceRequest& request) override;
    int Locate(DataGrid* grid) override;
    int SetValue(double v) override;
    void SetRange() override;

private:
    double centre_[3] = {0.0, 0.0, 0.0};
};

// The plane every rotated plane of a scene shares: its rotation, its offset
// and the parameters last applied.
struct SharedRotatedPlane {
    SharedRotatedPlane();

    float matrix[16];
    float offset[3] = {0.0f, 0.0f, 0.0f};
    SliceParams_t last;
    int firstUse = 1;
};

// A freely rotated plane. The plane's rotation, offset and last applied
// parameters are shared by every rotated plane of the scene (the slices' part
// holds them), so that a new builder goes on from where the last one left the
// plane.
class RotatedPlane_c : public SlicePlane_c {
public:
    // Applies the parameters' motion to the shared plane (the parameters'
    // position is set when a value was typed) and draws the preview.
    RotatedPlane_c(SliceParams_t& params, DataGrid* grid, int requestKind);
    ~RotatedPlane_c() override;

    void Draw() override;
    double GetValue() override;
    int Matches(const SliceRequest& request) override;

    // The plane as arbitrary-slice data: matrix, offset + centre, stretch and
    // the lattice counts.
    ArbSliceData_t* GetCreateData(ArbSliceData_t* out);

    // The shared plane of the slices in use, and its reset to the state at
    // start.
    static const float* PlaneMatrix();
    static const float* PlaneOffset();
    static void ResetShared();
    // The turn of a dial from old to new radians, the short way round.
    static double AngleDelta(double oldAngle, double newAngle);

private:
    double ValueAt(int axis, double position);

    float centre_[3] = {0.0f, 0.0f, 0.0f};
    double stretch_[3] = {1.0, 1.0, 1.0};
};

// Runs a preview's drawing from a destructor: inside a quiet hold, with
// every failure swallowed.
void EraseQuietly(const std::function<void()>& draw);

// Clips the segment p0-p1 in place to the cube [-0.5, 0.5]^3 (computed in
// double precision): 1 when a part lies in the cube, 0 when none does.
int ClipSegmentToUnitCube(float p0[3], float p1[3]);
// Bits of a point outside the cube: 1 z > 0.5, 2 z < -0.5, 4 x < -0.5,
// 8 x > 0.5, 16 y < -0.5, 32 y > 0.5; a NaN coordinate counts as below.
int OutCode(double x, double y, double z);
