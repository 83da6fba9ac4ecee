/*
 * The constructor replaces entries of the global SGLTable with lambdas that append to the vectors
 * of the recorder named by current. A test creates one recorder, runs the drawing code and then
 * reads the vectors. Only one recorder can be active at a time.
 */
#pragma once

// Records the geometry that glyphs and plot operators draw: on top of the
// recording drawing table, lines, points, polygons and polylines are kept
// with their coordinates and the colour set at the time.

#include "drawing_recorder.h"

#include "sgl/sgl.h"

#include <string>
#include <vector>

namespace glyph_test {

// Points are in drawing order; a colour of -1 means none was set since the recorder was made.
struct Shape {
    std::string kind; // "line", "point", "polygon", "polyline"
    int colour = -1;
    std::vector<SGLPoint3> points;
};

class GlyphRecorder {
public:
    GlyphRecorder() {
        current = this;
        SGLTable.SetColor = [](int index) { current->colour = index; };
        SGLTable.Line = [](float x0, float y0, float z0, float x1, float y1, float z1) {
            current->shapes.push_back({"line", current->colour, {{x0, y0, z0}, {x1, y1, z1}}});
        };
        SGLTable.Point = [](float x, float y, float z) {
            current->shapes.push_back({"point", current->colour, {{x, y, z}}});
        };
        // Copies the points, since the caller's array need only last for the call.
        SGLTable.Polygon = [](int count, const SGLPoint3* points) {
            current->shapes.push_back(
                {"polygon", current->colour, std::vector<SGLPoint3>(points, points + count)});
        };
        SGLTable.Polyline = [](const SGLPoint3* points, int count, const SGLPoint3* offset) {
            Shape shape{"polyline", current->colour, {}};
            for (int i = 0; i < count; ++i) {
                SGLPoint3 p = points[i];
                // The offset may be null; otherwise it is added, so the shape holds the final
                // positions.
                if (offset != nullptr) {
                    p.x += offset->x;
                    p.y += offset->y;
                    p.z += offset->z;
                }
                shape.points.push_back(p);
            }
            current->shapes.push_back(shape);
        };
        SGLTable.GetLineWidth = [] { return current->lineWidth; };
        // Keeps each width in order as well as the current one, so a test can see a width being
        // changed and put back.
        SGLTable.SetLineWidth = [](int width) {
            current->lineWidth = width;
            current->widths.push_back(width);
        };
        SGLTable.SmoothShading = [](int on) { current->shading.push_back(on); };
        SGLTable.GetZStretch = [] { return current->zStretch; };
        SGLTable.SetZStretch = [](int on) { current->zStretch = on; };
        // Leaves the point untouched, so recorded coordinates stay as the caller computed them.
        SGLTable.TransformPoint = [](float*, int) {};
    }
    ~GlyphRecorder() { current = nullptr; }
    // A copy would not be the object that current points at.
    GlyphRecorder(const GlyphRecorder&) = delete;
    GlyphRecorder& operator=(const GlyphRecorder&) = delete;

    int Count(const std::string& kind) const {
        int count = 0;
        for (const Shape& shape : shapes)
            count += shape.kind == kind ? 1 : 0;
        return count;
    }

    // Members are constructed before the constructor body runs, so the entries set there replace
    // those of this table.
    server_test::DrawingRecorder table;
    std::vector<Shape> shapes;
    int colour = -1;
    int lineWidth = 1;
    int zStretch = 1;
    std::vector<int> widths;
    std::vector<int> shading;
    static inline GlyphRecorder* current = nullptr;
};

} // namespace glyph_test
