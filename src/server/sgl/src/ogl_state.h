#pragma once

// The back end's process-wide state. Main thread only.

#include "graphics_window.h"

#include "sgl/sgl.h"

#include <cstdint>
#include <memory>
#include <vector>

// Lines given one by one through the drawing table, kept until anything
// else is drawn or set and then drawn as one primitive: the renderer pays
// for every primitive it is given, however few its vertices. Positions are
// final (stretched and offset); colours are four bytes per vertex.
struct OGLLineBatch {
    std::vector<SGLPoint3> positions;
    std::vector<uint8_t> colours;
};

// Vertices handed to OpenGL as arrays, reused from call to call.
struct OGLVertexArrays {
    std::vector<SGLPoint3> positions;
    std::vector<uint8_t> colours; // four per vertex
};

struct OGLState {
    // The renderer may read vertex arrays until its context is released:
    // they are declared before the windows, whose contexts therefore go
    // first when the state ends with the program.
    OGLLineBatch lines;
    OGLVertexArrays scratch;
    std::vector<std::unique_ptr<GraphicsWindow_c>> windows;
    int windowCount = 0;
    GraphicsWindow_c* current = nullptr;
    float model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float base[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int zStretch = 1;
    int lineWidth = 1;
    double nearDistance = 1.01;
    double farDistance = 7000.0;
    float overlayZ = -2.01f;
    // Pixels of the picture being drawn per window pixel (SGLPictureScale).
    float pixelScale = 1.0f;
    int overlayNesting = 0;
    int xorNesting = 0;
    int xorSwapped = 0;
    int identityPushed = 0;
    // The identity model matrix was asked away but is still loaded: the
    // batch of lines holds lines drawn with it, and a string that asks for
    // it again goes on in the same batch. The next flush draws the batch and
    // pops the matrix.
    int identityPopPending = 0;
    // The same for the overlay: left by the table, still set up in the
    // context until the next flush, and entered again at no cost.
    int overlayClosePending = 0;
    uint16_t stipples[25] = {};
    unsigned transparencyBase = 0;
    int listsPending = 1;
    int overlayFlush = 0;
    int initialized = 0;
    int writeMask = 255;
    // The colour index vertices get now, and whether the current batch of
    // lines found stippling off.
    int colourIndex = 0;
    int stippled = 0;
};

OGLState& OGL();

// The factor z is multiplied by in 3-D primitives: the server's vertical
// stretch while the stretch switch is on, else 1.
float OGLStretch();
// Loads the model matrix into the current context.
void OGLLoadModel();
// Builds the 16 screen-door lists in the current context once.
void OGLBuildTransparencyLists();
// Sets a perspective of fovy degrees as gluPerspective does.
void OGLPerspective(double fovy, double aspect, double nearDistance, double farDistance);
// Colour index as the drawn grey level; vertices from now on get it.
void OGLIndex(int index);
// Whether triangle t of SGLColorTriangles is drawn: not masked off, and no
// corner without a colour.
inline bool OGLTriangleShown(const SGLTriangle* triangles, int t, const int* colours,
                             const unsigned char* mask) {
    const int32_t* v = triangles[t].vertex;
    return (mask == nullptr || mask[t] == 0) && colours[v[0]] >= 0 && colours[v[1]] >= 0 &&
           colours[v[2]] >= 0;
}
