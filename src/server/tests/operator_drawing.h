/*
 * Puts recording functions into the global SGLTable and keeps both the order of the calls and
 * their geometry. The table entries capture nothing, so they reach the living object through the
 * static current pointer; only one object may exist at a time. Call texts go into the
 * DrawingRecorder's list, which puts them in one sequence with the calls it records itself. The
 * recorder member is built before the constructor body runs, so the entries set here are laid over
 * the table as the recorder left it.
 */
#pragma once

// Records, on top of a DrawingRecorder, the drawing calls of the plot
// operators that the recorder leaves to the default table: coloured
// triangles, polygons, points and lines, transparency, shading and stipples.
// Each call keeps what a test needs to check the picture.

#include "drawing_recorder.h"

#include "sgl/sgl.h"

#include <cstdio>
#include <string>
#include <vector>

namespace server_test {

// The two lists run in parallel: triangle k has its corners and their colours at 3k to 3k+2.
struct RecordedTriangles {
    std::vector<SGLPoint3> corners; // three per drawn triangle
    std::vector<int> colours;       // one per corner
};

// Not copyable, because the destructor of a copy would clear current while the first object is
// still in use.
class OperatorDrawing {
public:
    OperatorDrawing() {
        current = this;
        SGLTable.ColorTriangles = [](const SGLTriangle* t, int count, const SGLPoint3* p,
                                     const int* colours, const unsigned char* mask) {
            // Notes the count asked for, not the count drawn: four triangles with one masked give
            // "ColorTriangles(4)" but only nine corners.
            Add("ColorTriangles(" + std::to_string(count) + ")");
            for (int k = 0; k < count; ++k) {
                if (mask != nullptr && mask[k] != 0)
                    continue;
                // Has to come before the colour test, which uses the vertices as indices.
                if (t[k].vertex[0] < 0 || t[k].vertex[1] < 0 || t[k].vertex[2] < 0)
                    continue;
                bool hidden = false;
                // One negative colour hides the whole triangle: corner colours 3, -1 and 5 leave
                // nothing recorded.
                for (int v : t[k].vertex)
                    hidden = hidden || colours[v] < 0;
                if (hidden)
                    continue;
                for (int v : t[k].vertex) {
                    current->triangles.corners.push_back(p[v]);
                    current->triangles.colours.push_back(colours[v]);
                }
            }
        };
        SGLTable.Polygon = [](int count, const SGLPoint3* points) {
            Add("Polygon(" + std::to_string(count) + ")");
            // Copies the points, since the caller may reuse its array after the call.
            current->polygons.emplace_back(points, points + count);
        };
        SGLTable.ColorPoints = [](const SGLPoint3*, const short*, int count) {
            Add("ColorPoints(" + std::to_string(count) + ")");
        };
        SGLTable.ColorLine = [](float, float, float, int c0, float, float, float, int c1) {
            Add("ColorLine(" + std::to_string(c0) + "," + std::to_string(c1) + ")");
        };
        SGLTable.Line = [](float, float, float, float, float, float) { Add("Line()"); };
        SGLTable.SetTransparency = [](int level) {
            Add("SetTransparency(" + std::to_string(level) + ")");
        };
        SGLTable.SmoothShading = [](int on) { Add("SmoothShading(" + std::to_string(on) + ")"); };
        SGLTable.SetStipple = [](int index) { Add("SetStipple(" + std::to_string(index) + ")"); };
        SGLTable.DefineStipple = [](int index, int) { return index; };
        SGLTable.TransformPoint = [](float*, int) {};
        SGLTable.GetLineWidth = [] { return 1; };
        SGLTable.SetColor = [](int index) {
            Add("SetColor(" + std::to_string(index) + ")");
            // Remembered so that Polyline, which is given no colour, can store one with each
            // strip.
            current->colour = index;
        };
        SGLTable.Polyline = [](const SGLPoint3* points, int count, const SGLPoint3* offset) {
            Add("Polyline(" + std::to_string(count) + ")");
            std::vector<SGLPoint3> line(points, points + count);
            // Shifts the copy, not the caller's points: (1,2,0) with offset (0,0,5) is kept as
            // (1,2,5). A null offset means no shift.
            if (offset != nullptr)
                for (SGLPoint3& p : line)
                    p = {p.x + offset->x, p.y + offset->y, p.z + offset->z};
            current->lines.push_back({current->colour, std::move(line)});
        };
        SGLTable.PushName = [](int) {};
        SGLTable.PopName = [] {};
        SGLTable.LoadName = [](int) {};
    }
    ~OperatorDrawing() { current = nullptr; }
    OperatorDrawing(const OperatorDrawing&) = delete;
    OperatorDrawing& operator=(const OperatorDrawing&) = delete;

    DrawingRecorder recorder;
    RecordedTriangles triangles;
    std::vector<std::vector<SGLPoint3>> polygons;
    // Every line strip with the colour set when it was drawn.
    struct Line {
        int colour;
        std::vector<SGLPoint3> points;
    };
    std::vector<Line> lines;
    // Stays -1 until the first SetColor, so a strip drawn before any colour was set can be told
    // apart.
    int colour = -1;

    std::vector<std::string> CallsOf(const std::string& prefix) const {
        return recorder.CallsOf(prefix);
    }

    static inline OperatorDrawing* current = nullptr;

private:
    // Without a living recorder the text is dropped.
    static void Add(const std::string& call) {
        if (DrawingRecorder::current != nullptr)
            DrawingRecorder::current->calls.push_back(call);
    }
};

} // namespace server_test
