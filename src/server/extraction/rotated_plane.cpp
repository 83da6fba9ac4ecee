/*
 * Previews a freely turned slice plane as a lattice of lines clipped to the data set's box, and
 * hands its placement on for creating the slice. The rotation, offset and last parameters are
 * shared by the planes of one slice model and outlive the single object. The constructor applies
 * the change from the last parameters to that shared state and draws; the destructor draws the
 * same lines again in exclusive-or mode to erase them. The shared state must therefore not change
 * between the two, so an old plane has to be destroyed before a new one is constructed.
 */
#include "server/slice_planes.h"

#include "server/coordinate_systems.h"
#include "server/data_grid.h"
#include "server/interrupt_holds.h"
#include "server/slice_model.h"

#include "picture/geometry.h"
#include "ssclib/angles.h"

#include <cmath>
#include <memory>

// The rotated plane lives in a unit space: the data set's box is the cube
// [-0.5, 0.5]^3 around the origin, and a point u of unit space lies at
// (u + centre) * stretch in the graphics cube.

namespace {

// Half the diagonal of the unit cube. No point of the cube is farther from the centre, so a
// lattice reaching this far covers the box at any rotation.
constexpr double kHalfDiagonal = 0.8660254;
constexpr float kHalfDiagonalFloat = 0.8660253882408142f;
constexpr double kDiagonal = 1.7320508;
// A thousandth of the diagonal: the slider's way from -500 to 500 carries the plane along the
// whole diagonal.
constexpr double kSliderStep = 0.0017320507999999998;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

using SharedPlane = SharedRotatedPlane;

// The plane of the slices in use, made on first need.
SharedPlane& Shared() {
    // Held by reference, so that a newly made plane is stored in the slice model itself.
    std::unique_ptr<SharedPlane>& plane = SliceModel::Current().rotatedPlane;
    if (!plane)
        plane = std::make_unique<SharedPlane>();
    return *plane;
}

} // namespace

// ---- Segment clipping -----------------------------------------------------------------------

int OutCode(double x, double y, double z) {
    // One bit for each face the point lies beyond; a point exactly on a face counts as inside. The
    // point (0.7, 0, -0.6) gives 8 + 2 = 10. A coordinate that is not a number sets the bit of its
    // axis's low face, so it never passes as inside.
    int code = 0;
    if (z > 0.5)
        code |= 1;
    if (z < -0.5 || std::isnan(z))
        code |= 2;
    if (x < -0.5 || std::isnan(x))
        code |= 4;
    if (x > 0.5)
        code |= 8;
    if (y < -0.5 || std::isnan(y))
        code |= 16;
    if (y > 0.5)
        code |= 32;
    return code;
}

// Moves outside ends onto the cube's faces until both are inside or the segment is seen to miss.
// The caller's points are overwritten only when 1 is returned.
int ClipSegmentToUnitCube(float p0[3], float p1[3]) {
    double a[3] = {p0[0], p0[1], p0[2]};
    double b[3] = {p1[0], p1[1], p1[2]};
    int c0 = OutCode(a[0], a[1], a[2]);
    int c1 = OutCode(b[0], b[1], b[2]);
    // Each move puts one end on a face; six faces bound the moves.
    for (int moves = 0; moves <= 12; ++moves) {
        if (c0 == 0 && c1 == 0) {
            for (int k = 0; k < 3; ++k) {
                p0[k] = static_cast<float>(a[k]);
                p1[k] = static_cast<float>(b[k]);
            }
            return 1;
        }
        // Both ends lie beyond the same face, so nothing between them can be inside.
        if ((c0 & c1) != 0)
            return 0;
        const bool moveFirst = c0 != 0;
        const int code = moveFirst ? c0 : c1;
        int axis = 0;
        double face = 0.0;
        if (code & 32)
            axis = 1, face = 0.5;
        else if (code & 16)
            axis = 1, face = -0.5;
        else if (code & 8)
            axis = 0, face = 0.5;
        else if (code & 4)
            axis = 0, face = -0.5;
        else if (code & 2)
            axis = 2, face = -0.5;
        else
            axis = 2, face = 0.5;
        const double* inside = moveFirst ? b : a;
        // `inside` is the end that stays, which may itself be outside another face. The test above
        // ensures it is not beyond this one, so t is the fraction of the way from it to the face.
        // From x = 0 to an end at x = 1, the face 0.5 gives t = 0.5.
        const double t = std::fabs(face - inside[axis]) / std::fabs(b[axis] - a[axis]);
        // A coordinate that is not a number meets no face.
        if (std::isnan(t) || std::isinf(t))
            return 0;
        double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        if (moveFirst) {
            for (int k = 0; k < 3; ++k)
                a[k] = b[k] - t * d[k];
            // Set exactly, since rounding could leave the end just beyond the face and its bit set
            // again.
            a[axis] = face;
            c0 = OutCode(a[0], a[1], a[2]);
        } else {
            for (int k = 0; k < 3; ++k)
                b[k] = a[k] + t * d[k];
            b[axis] = face;
            c1 = OutCode(b[0], b[1], b[2]);
        }
    }
    return 0;
}

// ---- RotatedPlane_c -------------------------------------------------------------------------

double RotatedPlane_c::AngleDelta(double oldAngle, double newAngle) {
    // Takes the short way round for angles between 0 and two pi. From 6.2 to 0.1 the difference is
    // 6.1, so the turn is about +0.18; from 0.1 to 6.2 it is about -0.18.
    const double a = std::fabs(oldAngle - newAngle);
    if (a <= std::numbers::pi)
        return newAngle - oldAngle;
    return newAngle >= std::numbers::pi ? a - kTwoPi : kTwoPi - a;
}

const float* RotatedPlane_c::PlaneMatrix() {
    return Shared().matrix;
}

const float* RotatedPlane_c::PlaneOffset() {
    return Shared().offset;
}

SharedRotatedPlane::SharedRotatedPlane() {
    MatIdentity(matrix);
}

// The next use makes a fresh shared plane, so pointers got from PlaneMatrix or PlaneOffset before
// this call are no longer valid.
void RotatedPlane_c::ResetShared() {
    SliceModel::Current().rotatedPlane.reset();
}

RotatedPlane_c::RotatedPlane_c(SliceParams_t& params, DataGrid* grid, int requestKind)
    : SlicePlane_c(grid) {
    valid_ = 0;
    if (grid != nullptr) {
        float xmax = 0, xmin = 0, ymax = 0, ymin = 0, zmax = 0, zmin = 0;
        grid->GetBounds(xmax, xmin, ymax, ymin, zmax, zmin);
        const float high[3] = {xmax, ymax, zmax};
        const float low[3] = {xmin, ymin, zmin};
        for (int k = 0; k < 3; ++k) {
            // The centre is stored in units of the box's size. A box from 2 to 6 has stretch 4 and
            // centre 1, so the unit coordinate -0.5 maps to (-0.5 + 1) * 4 = 2.
            stretch_[k] = std::fabs(static_cast<double>(high[k]) - low[k]);
            centre_[k] =
                static_cast<float>((static_cast<double>(low[k]) + high[k]) * 0.5 / stretch_[k]);
        }
    }
    SharedPlane& shared = Shared();
    if (requestKind == SliceRequestSetUpByValue) {
        // The value as a slider position: the ends of the axis through the
        // box give the values of sliders 500 and -500.
        const SliceParams_t kept = shared.last;
        shared.last = params;
        const double v = ValueAt(params.axis, 500.0);
        const double w = ValueAt(params.axis, -500.0);
        shared.last = kept;
        // Inverts ValueAt. If the ends have the values 10 and 20, the value 12.5 becomes 500 - 250
        // = 250. The caller's position is overwritten, so everything below sees a slider position.
        params.position = static_cast<double>(
            TruncatedSlider(500.0 - (params.position - v) / std::fabs(w - v) * 1000.0));
    }
    slider_ = TruncatedSlider(params.position);
    // The first plane is forced through a reset, and the flag is set in the caller's parameters as
    // well.
    if (shared.firstUse) {
        params.resetPlane = 1;
        shared.firstUse = 0;
    }
    // The motion from the last applied parameters to these.
    double oldPosition = shared.last.position;
    double oldAngle1 = shared.last.angle1;
    double oldAngle2 = shared.last.angle2;
    if (params.resetPlane) {
        MatIdentity(shared.matrix);
        shared.offset[0] = shared.offset[1] = shared.offset[2] = 0.0f;
        // With the old values at zero, the differences below are the full angles and position,
        // applied to an untouched plane.
        oldPosition = oldAngle1 = oldAngle2 = 0.0;
    }
    const double d1 = AngleDelta(oldAngle1, params.angle1);
    const double d2 = AngleDelta(oldAngle2, params.angle2);
    float turn[16];
    MatIdentity(turn);
    // The new turn is combined with the rotation gathered so far, not built from the total angles,
    // so the result depends on the order in which the user turned the plane.
    MatRotateX(static_cast<float>(-d1), turn);
    MatRotateY(static_cast<float>(d2), turn);
    MatMultiply(turn, shared.matrix);
    MatCopy(shared.matrix, turn);
    // Motion is counted in whole slider steps. Going from 0 to 100 gives -100 steps, a distance of
    // about -0.173.
    const int step = TruncatedSlider(oldPosition - params.position);
    const double distance = step * kSliderStep;
    float move[16];
    MatIdentity(move);
    // Multiplying the shift along z by the rotation turns it into the plane's own normal
    // direction. The shared matrix holds only rotations, so the translation read back is this step
    // alone.
    MatTranslate(0.0f, 0.0f, static_cast<float>(distance), move);
    MatMultiply(move, shared.matrix);
    float tx = 0, ty = 0, tz = 0;
    MatGetTranslation(move, &tx, &ty, &tz);
    shared.offset[0] += tx;
    shared.offset[1] += ty;
    shared.offset[2] += tz;
    // Stored before drawing, because Draw takes the lattice counts from it.
    shared.last = params;
    Draw();
}

RotatedPlane_c::~RotatedPlane_c() {
    EraseQuietly([this] { Draw(); });
}

void RotatedPlane_c::Draw() {
    SigHold hold;
    // The plane lives in the box taken at construction; a data set unloaded
    // since leaves nothing to preview.
    if (LiveGrid() == nullptr)
        return;
    // The early return above must stay ahead of this switch, or the exclusive-or mode would be
    // left on.
    SGLXorMode(1, 0);
    const SharedPlane& shared = Shared();
    const int nx = shared.last.latticeX;
    const int ny = shared.last.latticeY;
    // Takes a line in the plane's own x and y at z = 0, turns and shifts it into unit space, clips
    // it there, and only then scales it to the graphics cube.
    auto segment = [&](double x0, double y0, double x1, double y1) {
        float ends[2][4] = {{static_cast<float>(x0), static_cast<float>(y0), 0.0f, 1.0f},
                            {static_cast<float>(x1), static_cast<float>(y1), 0.0f, 1.0f}};
        for (auto& end : ends) {
            VecTransform(end, shared.matrix);
            for (int k = 0; k < 3; ++k)
                end[k] += shared.offset[k];
        }
        if (!ClipSegmentToUnitCube(ends[0], ends[1]))
            return;
        float world[2][3];
        for (int e = 0; e < 2; ++e)
            for (int k = 0; k < 3; ++k)
                world[e][k] = static_cast<float>((ends[e][k] + centre_[k]) * stretch_[k]);
        SGLLine(world[0][0], world[0][1], world[0][2], world[1][0], world[1][1], world[1][2]);
        // Set as soon as one line meets the box; a plane wholly outside leaves it at 0.
        valid_ = 1;
    };
    // A family of fewer than two lines has no spacing: nothing of it is drawn.
    if (nx >= 2) {
        for (int i = 0; i < nx; ++i) {
            // The first and last lines lie on the lattice's edges. With nx = 3 the spacing is
            // 0.8660254 and the lines are at 0.8660254, 0 and -0.8660254.
            const double y = kHalfDiagonal - i * (kDiagonal / (nx - 1));
            segment(kHalfDiagonalFloat, y, -kHalfDiagonalFloat, y);
        }
    }
    if (ny >= 2) {
        for (int j = 0; j < ny; ++j) {
            const double x = kHalfDiagonal - j * (kDiagonal / (ny - 1));
            segment(x, kHalfDiagonalFloat, x, -kHalfDiagonalFloat);
        }
    }
    SGLXorMode(0, 1);
}

// Interpolates between the data values at the two ends of the axis: position 500 gives the low
// end, -500 the high end and 0 the middle. An axis outside 0 to 2 gives 0.
double RotatedPlane_c::ValueAt(int axis, double position) {
    if (axis < 0 || axis > 2)
        return 0.0;
    double ends[2] = {0.0, 0.0};
    for (int e = 0; e < 2; ++e) {
        double unit[3] = {0.0, 0.0, 0.0};
        unit[axis] = e == 0 ? -kHalfDiagonal : kHalfDiagonal;
        double cube[3];
        for (int k = 0; k < 3; ++k)
            cube[k] = (unit[k] + centre_[k]) * stretch_[k];
        double data[3] = {cube[0], cube[1], cube[2]};
        Coord_c* coord = Coord_c::GetCurrent();
        // Without a current coordinate system the value stays in graphics cube units.
        if (coord != nullptr) {
            coord->CubeToData(cube[0], cube[1], cube[2], data[0], data[1], data[2]);
            // The first two geographic axes are angles and are turned from radians into degrees;
            // the third is left as it is.
            if (coord->GetFamily() == kCoordGeographic && axis < 2)
                data[axis] *= kDegreesPerRadian;
        }
        ends[e] = data[axis];
    }
    const double e = ends[0];
    const double f = static_cast<float>(ends[1]);
    return e + (f - e) * 0.001 * (500.0 - position);
}

double RotatedPlane_c::GetValue() {
    const SharedPlane& shared = Shared();
    return ValueAt(shared.last.axis, shared.last.position);
}

// A request with any pitch or yaw never matches. Otherwise position, lattice counts, axis and
// slice kind must all agree with the last applied parameters.
int RotatedPlane_c::Matches(const SliceRequest& request) {
    if (request.pitch != 0.0 || request.yaw != 0.0)
        return 0;
    if (!PositionMatches(request))
        return 0;
    const SliceParams_t& last = Shared().last;
    return request.latticeX == last.latticeX && request.latticeY == last.latticeY &&
                   request.axis == last.axis && request.sliceKind == SliceKindArbitrary
               ? 1
               : 0;
}

ArbSliceData_t* RotatedPlane_c::GetCreateData(ArbSliceData_t* out) {
    const SharedPlane& shared = Shared();
    for (int k = 0; k < 16; ++k)
        out->matrix[k] = shared.matrix[k];
    for (int k = 0; k < 3; ++k) {
        // The centre is folded into the translation, so that turning, translating and then scaling
        // a point gives the same place as the drawing in Draw.
        out->translation[k] = shared.offset[k] + centre_[k];
        out->scale[k] = static_cast<float>(stretch_[k]);
    }
    out->nu = shared.last.latticeX;
    out->nv = shared.last.latticeY;
    return out;
}
