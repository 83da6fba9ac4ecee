// Picking through the real drawing layer: an off-screen window of the OSMesa
// back end draws in OpenGL's selection mode, and the answers are held against
// an independent ray cast (VTK's OBB tree, run by Debian's Python) and
// against the analytic ground point under a pixel.

#include "colour_fixture.h"

#include "server/coordinate_systems.h"
#include "server/picking.h"
#include "server/tool_services.h"

#include "sgl/sgl.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kPickWidth = 200;
constexpr int kPickHeight = 200;

// A stand-in triangle set: every triangle is one element, drawn with its
// selection names; an element's point is the triangle's centroid.
class TriangleSet : public server_test::TestObject {
public:
    explicit TriangleSet(const char* name) : TestObject(name, ObjectIsosurface, 100) {}

    void DrawForPick(PassRecord&) override {
        PickName_c names;
        for (size_t t = 0; t < triangles.size(); ++t) {
            names.SetElement(static_cast<int32_t>(t));
            SGLPoint3 corners[3];
            for (int c = 0; c < 3; ++c) {
                const std::array<float, 3>& v = vertices[triangles[t][c]];
                corners[c] = {v[0], v[1], v[2]};
            }
            SGLPolygon(3, corners);
        }
    }
    void GetDataXYZ(int32_t index, float xyz[3]) override {
        for (int k = 0; k < 3; ++k) {
            xyz[k] = 0.0f;
            for (int c = 0; c < 3; ++c)
                xyz[k] += vertices[triangles[index][c]][k] / 3.0f;
        }
    }

    std::vector<std::array<float, 3>> vertices;
    std::vector<std::array<int, 3>> triangles;
};

// A UV sphere of the given stacks and slices.
void MakeSphere(TriangleSet& set, float radius, const std::array<float, 3>& centre, int stacks,
                int slices) {
    for (int i = 0; i <= stacks; ++i) {
        const double theta = M_PI * i / stacks;
        for (int j = 0; j < slices; ++j) {
            const double phi = 2.0 * M_PI * j / slices;
            set.vertices.push_back(
                {centre[0] + radius * static_cast<float>(std::sin(theta) * std::cos(phi)),
                 centre[1] + radius * static_cast<float>(std::sin(theta) * std::sin(phi)),
                 centre[2] + radius * static_cast<float>(std::cos(theta))});
        }
    }
    auto at = [slices](int i, int j) { return i * slices + j % slices; };
    for (int i = 0; i < stacks; ++i) {
        for (int j = 0; j < slices; ++j) {
            if (i > 0)
                set.triangles.push_back({at(i, j), at(i + 1, j), at(i, j + 1)});
            if (i + 1 < stacks)
                set.triangles.push_back({at(i, j + 1), at(i + 1, j), at(i + 1, j + 1)});
        }
    }
}

// A flat square of n x n cells at height z, two triangles a cell.
void MakePlane(TriangleSet& set, float half, float z, int n) {
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j)
            set.vertices.push_back({-half + 2 * half * i / n, -half + 2 * half * j / n, z});
    auto at = [n](int i, int j) { return i * (n + 1) + j; };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            set.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            set.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
}

struct View {
    const char* name;
    std::vector<std::pair<float, char>> rotations;
};

const View kViews[] = {
    {"from above", {}},
    {"tilted", {{-55.0f, 'x'}}},
    {"turned and tilted", {{35.0f, 'z'}, {-40.0f, 'x'}}},
    {"from below", {{180.0f, 'x'}}},
};

class RenderedPicking : public colour_test::ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        SGLInitGraphics();
        SGLSetZStretch(0);
        ASSERT_EQ(SGLOpenWindow(1, 0, 0, kPickWidth, kPickHeight, 0, 0), 1);
        SGLSetWindow(1);
        SGLResetModelMatrix();
    }
    void TearDown() override {
        SGLCloseAllWindows();
        SGLSetZStretch(1);
        ForgetCoordFrame();
        ColourTest::TearDown();
    }

    static void Look(const View& view) {
        SGLResetModelMatrix();
        for (const auto& [degrees, axis] : view.rotations)
            SGLRotate(degrees, axis);
    }

    // The model-view matrix of the drawing: the view's own matrix with the
    // eye 1000 units back from the view centre.
    static void ModelView(float m[16]) {
        SGLGetModelMatrix(m);
        m[14] -= 1000.0f;
    }

    // Where a point of the scene is drawn, in window pixels.
    static void ToWindow(const float point[3], double& x, double& y) {
        float m[16];
        ModelView(m);
        double eye[3];
        for (int i = 0; i < 3; ++i)
            eye[i] = m[12 + i] + m[i] * point[0] + m[4 + i] * point[1] + m[8 + i] * point[2];
        const double f = 1.0 / std::tan(10.0 * M_PI / 180.0);
        const double aspect = static_cast<double>(kPickWidth) / kPickHeight;
        x = (f / aspect * eye[0] / -eye[2] + 1.0) * 0.5 * kPickWidth;
        y = (f * eye[1] / -eye[2] + 1.0) * 0.5 * kPickHeight;
    }

    // The eye ray through window position (x, y), in the scene's coordinates.
    static void EyeRay(double x, double y, double origin[3], double direction[3]) {
        float m[16];
        ModelView(m);
        const double f = 1.0 / std::tan(10.0 * M_PI / 180.0);
        const double aspect = static_cast<double>(kPickWidth) / kPickHeight;
        const double eye[3] = {(2.0 * x / kPickWidth - 1.0) * aspect / f,
                               (2.0 * y / kPickHeight - 1.0) / f, -1.0};
        // The model matrix is a rotation R and a translation t (column
        // major): world = R^T (eye - t).
        for (int i = 0; i < 3; ++i) {
            origin[i] = 0.0;
            direction[i] = 0.0;
            for (int k = 0; k < 3; ++k) {
                origin[i] -= m[i * 4 + k] * m[12 + k];
                direction[i] += m[i * 4 + k] * eye[k];
            }
        }
    }

    quor_test::ScratchDir scratch_;
};

TEST_F(RenderedPicking, PickNearestEqualsTheFirstHitOfAnIndependentRayCast) {
    TriangleSet* sphere = new (ML_HERE) TriangleSet("sphere");
    // A sphere over the slice, clear of it.
    MakeSphere(*sphere, 90.0f, {0.0f, 0.0f, 110.0f}, 9, 14);
    TriangleSet* slice = new (ML_HERE) TriangleSet("slice");
    MakePlane(*slice, 165.0f, 0.0f, 6);
    TriangleSet* sets[2] = {sphere, slice};

    const std::string path = scratch_.file("picks.txt");
    std::ofstream out(path);
    out.precision(9);
    out << kPickWidth << " " << kPickHeight << "\n";
    for (int s = 0; s < 2; ++s) {
        for (size_t t = 0; t < sets[s]->triangles.size(); ++t) {
            out << "T " << s << " " << t;
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 3; ++k)
                    out << " " << sets[s]->vertices[sets[s]->triangles[t][c]][k];
            out << "\n";
        }
    }
    int picked = 0;
    for (const View& view : kViews) {
        Look(view);
        float m[16];
        ModelView(m);
        out << "V";
        for (float v : m)
            out << " " << v;
        out << "\n";
        for (int x = 5; x < kPickWidth; x += 10) {
            for (int y = 5; y < kPickHeight; y += 10) {
                int object = -1, element = -1;
                float point[3];
                if (PickNearest(x, y, &object, &element, point) == 0)
                    object = element = -1;
                else
                    ++picked;
                out << "P " << x << " " << y << " " << object << " " << element << "\n";
            }
        }
    }
    out.close();
    ASSERT_GT(picked, 100) << "the scene fills much of the window";

    // The reference: every triangle hit along the eye ray through the pick
    // position; compared where the first hit has the centroid nearest the
    // viewer (what picking chooses) and no hit lies near a triangle's edge
    // (a one-pixel region there may touch a neighbour).
    const std::string script = scratch_.file("reference.py");
    std::ofstream(script) << R"(
import sys, math
import numpy as np
import vtk
lines = open(sys.argv[1]).read().split('\n')
width, height = map(int, lines[0].split())
tris, ids, views = [], [], []
for line in lines[1:]:
    f = line.split()
    if not f: continue
    if f[0] == 'T':
        ids.append((int(f[1]), int(f[2])))
        tris.append(np.array(list(map(float, f[3:12]))).reshape(3, 3))
    elif f[0] == 'V':
        views.append((np.array(list(map(float, f[1:17]))).reshape(4, 4).T, []))
    elif f[0] == 'P':
        views[-1][1].append(tuple(map(int, f[1:5])))
points = vtk.vtkPoints()
cells = vtk.vtkCellArray()
for t in tris:
    ids3 = [points.InsertNextPoint(*p) for p in t]
    cells.InsertNextCell(3, ids3)
poly = vtk.vtkPolyData()
poly.SetPoints(points)
poly.SetPolys(cells)
tree = vtk.vtkOBBTree()
tree.SetDataSet(poly)
tree.SetTolerance(1e-9)
tree.BuildLocator()
f = 1.0 / math.tan(math.radians(10.0))
aspect = width / height
compared = mismatched = 0
for model, picks in views:
    inverse = np.linalg.inv(model)
    def world(e):
        return (inverse @ np.array([e[0], e[1], e[2], 1.0]))[:3]
    def cast(x, y):
        d = np.array([(2.0 * x / width - 1.0) * aspect / f, (2.0 * y / height - 1.0) / f, -1.0])
        p0, p1 = world(d * 1.01), world(d * 7000.0)
        hits, cellIds = vtk.vtkPoints(), vtk.vtkIdList()
        tree.IntersectWithLine(p0.tolist(), p1.tolist(), hits, cellIds)
        found = []
        for k in range(cellIds.GetNumberOfIds()):
            c = cellIds.GetId(k)
            h = np.array(hits.GetPoint(k))
            depth = (model @ np.append(tris[c].mean(axis=0), 1.0))[2]
            found.append((float(np.linalg.norm(h - p0)), c, depth))
        found.sort()
        return found
    for x, y, obj, elem in picks:
        found = cast(x, y)
        # The pixel must not straddle an edge: rays through its corners meet
        # the same triangles as the ray through its centre.
        under = sorted(c for _, c, _ in found)
        if any(sorted(c for _, c, _ in cast(x + dx, y + dy)) != under
               for dx in (-0.6, 0.6) for dy in (-0.6, 0.6)):
            continue
        if not found:
            expected = (-1, -1)
        else:
            first = found[0][1]
            nearest = max(found, key=lambda e: e[2])[1]
            if first != nearest:
                continue
            expected = ids[first]
        compared += 1
        if (obj, elem) != expected:
            mismatched += 1
            print('pixel', x, y, 'picked', (obj, elem), 'ray cast', expected)
print('compared', compared, 'mismatched', mismatched)
)";
    const quor_test::CommandResult result =
        quor_test::runCommand(quor_test::python() + " '" + script + "' '" + path + "' 2>&1");
    ASSERT_EQ(result.status, 0) << result.output;
    std::istringstream summary(result.output.substr(result.output.rfind("compared")));
    std::string word;
    int compared = 0, mismatched = -1;
    summary >> word >> compared >> word >> mismatched;
    EXPECT_EQ(mismatched, 0) << result.output;
    EXPECT_GT(compared, 800) << result.output;
}

TEST_F(RenderedPicking, TheGroundPickLiesWithinOnePixelOfTheAnalyticPoint) {
    // The data span -1000..1000 m on every axis: the cube's +-450, ground at
    // cube height 0.
    CoordCart_c coord(-1000, 1000, -1000, 1000, -1000, 1000);
    PickBox plane{};
    BuildPickPlane(plane);
    EXPECT_FLOAT_EQ(plane.o[0], 2250.0f);
    EXPECT_FLOAT_EQ(plane.b[1], -2250.0f);
    EXPECT_FLOAT_EQ(plane.o[2], 0.0f);
    auto ground = [](double x, double y, double at[3]) {
        double origin[3], direction[3];
        EyeRay(x, y, origin, direction);
        const double s = -origin[2] / direction[2];
        for (int i = 0; i < 3; ++i)
            at[i] = origin[i] + s * direction[i];
        return s > 0.0;
    };
    int checked = 0, missed = 0, withinOnePixel = 0;
    std::vector<View> views(std::begin(kViews), std::end(kViews));
    // Nearly edge on: the upper half of the window looks over the plane.
    views.push_back({"edge on", {{-85.0f, 'x'}}});
    for (const View& view : views) {
        Look(view);
        for (int x = 7; x < kPickWidth; x += 31) {
            for (int y = 3; y < kPickHeight; y += 29) {
                SCOPED_TRACE(std::string(view.name) + " at " + std::to_string(x) + ", " +
                             std::to_string(y));
                double want[3];
                const bool onPlane = ground(x, y, want) && std::fabs(want[0]) < 2200.0 &&
                                     std::fabs(want[1]) < 2200.0;
                const std::vector<PickBox> found = PickPlanePoint(x, y, 0.01f, {plane});
                if (!onPlane) {
                    if (!ground(x, y, want)) {
                        EXPECT_TRUE(found.empty()) << "the plane is not under this pixel";
                        ++missed;
                    }
                    continue;
                }
                ASSERT_EQ(found.size(), 1u);
                // The picked point seen from the eye: the pick region is the
                // pressed pixel, and the answer is a corner of the refined
                // cells that touch it, so it lands within a pixel of the
                // analytic point, or at worst within the next ring of pixels
                // where a pass kept two cells across.
                double px = 0, py = 0;
                ToWindow(found[0].a, px, py);
                EXPECT_LE(std::fabs(px - x), 2.0) << "window x " << px;
                EXPECT_LE(std::fabs(py - y), 2.0) << "window y " << py;
                if (std::fabs(px - x) <= 1.0 && std::fabs(py - y) <= 1.0)
                    ++withinOnePixel;
                EXPECT_NEAR(found[0].a[2], 0.0f, 1e-3f);
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 40);
    EXPECT_GE(withinOnePixel * 10, checked * 9) << withinOnePixel << " of " << checked;
    EXPECT_GT(missed, 0) << "some pixels look over the plane";
}

} // namespace
