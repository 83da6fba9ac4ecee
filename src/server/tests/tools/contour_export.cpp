// Traces contour lines and bands of a test field over a structured grid cut
// into four triangles per cell (with the triangles across each edge, as
// slices hand them out), and writes the triangulation, the values, the
// levels, the joined lines and the band areas as JSON, so that an outside
// contouring library can be run on the very same triangles.
//
//   contour_export <paraboloid|saddle|holes|ramp|noisy|axes> <output.json>

#include "server/contour_list.h"
#include "server/tin_topology.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

// One test case: the grid size, the contour levels and the function to sample. 41 points a side
// make 40 cells over [-1, 1], a step of 0.05. main has to set value before the sampling loop calls
// it.
struct Field {
    int nx = 41;
    int ny = 41;
    std::vector<float> levels;
    float (*value)(float x, float y) = nullptr;
};

float Paraboloid(float x, float y) {
    return x * x + y * y;
}
float Saddle(float x, float y) {
    return x * y;
}
float Holes(float x, float y) {
    // The two discs, about 0.245 and 0.173 in radius, return NaN to mark points without data, so
    // the grid gets two inner borders where the data ends.
    const float r1 = (x - 0.3f) * (x - 0.3f) + (y - 0.2f) * (y - 0.2f);
    const float r2 = (x + 0.5f) * (x + 0.5f) + (y + 0.4f) * (y + 0.4f);
    if (r1 < 0.06f || r2 < 0.03f)
        return std::numeric_limits<float>::quiet_NaN();
    return std::sin(3.0f * x) * std::cos(2.0f * y);
}
float Ramp(float x, float) {
    return x;
}
// A smooth field with noise of a fixed seed: many small rings and lines,
// crossings close to vertices and to each other.
float Noisy(float x, float y) {
    // The generator keeps its state between calls, so a value depends on how many calls came
    // before as well as on x and y. main samples each grid point once in row order, which makes
    // runs with the same standard library give the same field.
    static std::mt19937 random(4711);
    std::uniform_real_distribution<float> noise(-0.15f, 0.15f);
    return std::sin(3.0f * x) * std::cos(2.0f * y) + noise(random);
}

// Levels from high to low, shifted off the grid's values.
std::vector<float> Series(float top, float step, int count) {
    std::vector<float> levels;
    // Multiplying by k instead of subtracting step again and again keeps rounding errors from
    // adding up. Series(1.9123, 0.2, 10) runs down to 1.9123 - 1.8 = 0.1123, inside the
    // paraboloid's range of 0 to 2.
    for (int k = 0; k < count; ++k)
        levels.push_back(top - step * static_cast<float>(k));
    return levels;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: contour_export <field> <output.json>\n");
        return 2;
    }
    const std::string name = argv[1];
    Field field;
    if (name == "paraboloid") {
        field.value = Paraboloid;
        field.levels = Series(1.9123f, 0.2f, 10);
    } else if (name == "saddle") {
        field.value = Saddle;
        field.levels = Series(0.9123f, 0.2f, 10);
    } else if (name == "holes") {
        field.value = Holes;
        field.nx = 61;
        field.ny = 51;
        field.levels = Series(0.9123f, 0.15f, 13);
    } else if (name == "ramp") {
        field.value = Ramp;
        field.levels = Series(0.95123f, 0.1f, 20);
    } else if (name == "noisy") {
        field.value = Noisy;
        field.nx = 81;
        field.ny = 81;
        field.levels = Series(0.9123f, 0.15f, 13);
    } else if (name == "axes") {
        // Levels through rows of vertices: the saddle is 0 on both axes,
        // where two lines cross at a vertex.
        field.value = Saddle;
        // The 41 points put x = 0 exactly at i = 20, since -1 + 2 * 20 / 40 is 0, so level 0 meets
        // vertices and not just edges.
        field.levels = {0.5f, 0.25f, 0.1f, 0.0f, -0.0025f, -0.1f, -0.25f};
    } else {
        std::fprintf(stderr, "unknown field %s\n", name.c_str());
        return 2;
    }

    // Grid points first, then one centre point per cell.
    std::vector<Point3D> positions;
    std::vector<float> values;
    const int nx = field.nx;
    const int ny = field.ny;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const float x = -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(nx - 1);
            const float y = -1.0f + 2.0f * static_cast<float>(j) / static_cast<float>(ny - 1);
            positions.push_back({x, y, 0.0f});
            values.push_back(field.value(x, y));
        }
    std::vector<int32_t> corners;
    for (int j = 0; j + 1 < ny; ++j)
        for (int i = 0; i + 1 < nx; ++i) {
            // Corners run counter-clockwise from the lower left. With nx = 41, the cell at i = 2,
            // j = 1 has a = 43, b = 44, c = 85 and d = 84.
            const int a = j * nx + i;
            const int b = a + 1;
            const int c = a + nx + 1;
            const int d = a + nx;
            const Point3D centre =
                (positions[static_cast<size_t>(a)] + positions[static_cast<size_t>(c)]) * 0.5f;
            // A NaN at one corner makes the mean NaN too, so all four triangles of that cell have
            // a vertex without data.
            const float mean =
                0.25f * (values[static_cast<size_t>(a)] + values[static_cast<size_t>(b)] +
                         values[static_cast<size_t>(c)] + values[static_cast<size_t>(d)]);
            const int m = static_cast<int>(positions.size());
            positions.push_back(centre);
            values.push_back(mean);
            // Each cell edge and the centre form one triangle, all turning the same way. A 41 x 41
            // grid gives 40 * 40 * 4 = 6400 triangles over 1681 + 1600 = 3281 points.
            for (const auto& [p, q] : {std::pair{a, b}, {b, c}, {c, d}, {d, a}})
                corners.insert(corners.end(), {p, q, m});
        }
    const auto count = static_cast<int32_t>(corners.size() / 3);
    std::vector<TINTriangle> records(static_cast<size_t>(count));
    // There is one layer, so the nodes per layer are all the points, cell centres included.
    // records must already have its full size, as it is filled through a bare pointer.
    BuildTINTriangles(corners.data(), count, 1, static_cast<int32_t>(positions.size()),
                      records.data());
    std::vector<int32_t> triangles;
    // Flattened to six integers a triangle: three nodes, then the triangles across edges 01, 02
    // and 12. Later lookups rely on this stride, so triangle t starts at 6 * t.
    for (const TINTriangle& r : records)
        triangles.insert(triangles.end(),
                         {r.node0, r.node1, r.node2, r.across01, r.across02, r.across12});

    ContourOptions options;
    options.explicitLevels = 1;
    options.levelCount = static_cast<int32_t>(field.levels.size());
    for (size_t k = 0; k < field.levels.size(); ++k)
        options.levels[k] = field.levels[k];
    options.fill = 1;
    options.lineWidth = 1;
    ContourSurface surface;
    surface.extent[0] = 1.0f;
    surface.extent[1] = -1.0f;
    surface.extent[2] = 1.0f;
    surface.extent[3] = -1.0f;
    auto* list = new ContourList_c();
    list->Build(surface, positions.data(), values.data(), triangles.data(), count, options, 1.0f,
                -1.0f, 1.0);

    std::FILE* out = std::fopen(argv[2], "w");
    if (out == nullptr)
        return 1;
    std::fprintf(out, "{\"points\": [");
    // Nine significant digits are enough to bring a float back exactly, so the other program
    // contours the same points and values.
    for (size_t k = 0; k < positions.size(); ++k)
        std::fprintf(out, "%s[%.9g, %.9g]", k ? ", " : "", positions[k].x, positions[k].y);
    std::fprintf(out, "],\n\"values\": [");
    for (size_t k = 0; k < values.size(); ++k) {
        if (std::isnan(values[k]))
            std::fprintf(out, "%snull", k ? ", " : "");
        else
            std::fprintf(out, "%s%.9g", k ? ", " : "", values[k]);
    }
    std::fprintf(out, "],\n\"triangles\": [");
    for (int32_t t = 0; t < count; ++t)
        std::fprintf(out, "%s[%d, %d, %d]", t ? ", " : "", triangles[6 * t], triangles[6 * t + 1],
                     triangles[6 * t + 2]);
    std::fprintf(out, "],\n\"levels\": [");
    // Levels are read back from the list, not from field.levels, so this array has the same order
    // as the lines and band areas, which loop over the same indices.
    for (int i = 0; i < list->LevelCount(); ++i)
        std::fprintf(out, "%s%.9g", i ? ", " : "", list->Level(i)->Value());
    std::fprintf(out, "],\n\"lines\": [");
    for (int i = 0; i < list->LevelCount(); ++i) {
        const ContourLevel_c* level = list->Level(i);
        std::fprintf(out, "%s[", i ? ",\n" : "");
        for (int p = 0; p < level->Count(); ++p) {
            const Polyline_c* line = level->Line(p);
            std::fprintf(out, "%s[", p ? ", " : "");
            for (int k = 0; k < line->Count(); ++k)
                std::fprintf(out, "%s[%.9g, %.9g]", k ? ", " : "", line->Point(k).x,
                             line->Point(k).y);
            std::fprintf(out, "]");
        }
        std::fprintf(out, "]");
    }
    // Band i lies between level i and level i - 1: whole triangles and cut
    // pieces.
    std::fprintf(out, "],\n\"band_areas\": [");
    for (int i = 0; i < list->LevelCount(); ++i) {
        const ContourLevel_c* level = list->Level(i);
        double area = 0.0;
        // Half the absolute cross product, so winding does not matter; z is left out. The casts
        // make the products double. A triangle (0, 0), (0.05, 0), (0.025, 0.025) adds 0.5 * 0.05 *
        // 0.025 = 0.000625.
        const auto add = [&](const Point3D& a, const Point3D& b, const Point3D& c) {
            area += 0.5 * std::fabs((static_cast<double>(b.x) - a.x) * (c.y - a.y) -
                                    (static_cast<double>(c.x) - a.x) * (b.y - a.y));
        };
        for (int32_t t : level->WholeTriangles())
            add(positions[static_cast<size_t>(triangles[6 * t])],
                positions[static_cast<size_t>(triangles[6 * t + 1])],
                positions[static_cast<size_t>(triangles[6 * t + 2])]);
        const std::vector<Point3D> pieces = level->FillTriangles();
        // Three points in a row make a piece. Testing k + 2 against the size, not k against size -
        // 2, keeps an empty list from wrapping the unsigned count.
        for (size_t k = 0; k + 2 < pieces.size(); k += 3)
            add(pieces[k], pieces[k + 1], pieces[k + 2]);
        std::fprintf(out, "%s%.12g", i ? ", " : "", area);
    }
    std::fprintf(out, "]}\n");
    std::fclose(out);
    delete list;
    return 0;
}
