// The back end's selection mode against OpenGL's own on the same scenes:
// random primitives of every kind the drawing entries make, with random
// name-stack changes, picked through random regions of a turned view. Both
// must give the same hit records, names alike and depths within OpenGL's
// rounding.

#include "sgl_fixture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using namespace sgl_test;

namespace {

// Width and height of the window in pixels. Pick positions of 30 to 70 with regions of up to 24
// pixels stay inside it.
constexpr int kWindow = 100;
// Depths are window z times 2^32 - 1: OpenGL's pipeline rounds its sums in
// other ways (fused multiply-adds), so they agree to a few float steps.
constexpr double kDepthTolerance = 4294967295.0 * 4e-6;

// One hit record: the names on the stack when something was hit, bottom name first, and the depth
// range of what was hit under them.
struct Hit {
    std::vector<unsigned> names;
    unsigned lowest, highest;
};

// Splits a selection buffer into its records. Each is a name count, two depths and then the names,
// so its length varies: {1, lo, hi, 7, 2, lo, hi, 7, 8} is read at 0 and at 4 and ends at 9. An
// answer of -1 gives no records.
std::vector<Hit> Records(const unsigned* buffer, int hits) {
    std::vector<Hit> records;
    size_t at = 0;
    for (int h = 0; h < hits; ++h) {
        Hit hit;
        const unsigned count = buffer[at];
        hit.lowest = buffer[at + 1];
        hit.highest = buffer[at + 2];
        hit.names.assign(buffer + at + 3, buffer + at + 3 + count);
        records.push_back(hit);
        at += 3 + count;
    }
    return records;
}

// KindCount has to stay last, as it bounds the random choice in MakeScene. A new kind goes before
// it and needs a case in MakeScene, DrawThroughTable and DrawStraight, or it draws nothing on one
// side.
enum Kind {
    Polygon,
    Line,
    Polyline,
    Strip,
    Point,
    Points,
    ColorTriangles,
    Disk,
    Circle,
    ColorPolygons,
    KindCount
};

// One primitive with the name-stack change before it: 0 none, 1 load, 2
// push, 3 pop.
struct Primitive {
    Kind kind;
    // Just the centre for Disk and Circle; six points for the two coloured kinds.
    std::vector<SGLPoint3> points;
    SGLPoint3 offset{0, 0, 0};
    bool withOffset = false;
    float radius = 0;
    // One for each point of the coloured kinds. A negative one leaves out the triangles that use
    // the point, but not a polygon of ColorPolygons.
    std::vector<int> colours;
    // One for each of kTriangles; a value other than 0 leaves that triangle out.
    std::vector<unsigned char> mask;
    int nameChange = 0;
    int name = 0;
};

struct PickScene {
    float turn[2];
    int x, y, width, height;
    std::vector<Primitive> primitives;
};

// Makes a scene from the generator alone, so a fixed seed repeats the same scenes with the same
// standard library. An added, removed or moved draw changes everything that comes after it, in
// later scenes too.
PickScene MakeScene(std::mt19937& random) {
    std::uniform_real_distribution<float> place(-60.0f, 60.0f);
    // Some of it near the eye (1000 ahead), through the near plane or behind
    // the eye.
    std::uniform_real_distribution<float> depth(-300.0f, 1100.0f);
    std::uniform_real_distribution<float> size(2.0f, 40.0f);
    std::uniform_real_distribution<float> angle(-80.0f, 80.0f);
    std::uniform_int_distribution<int> kind(0, KindCount - 1);
    std::uniform_int_distribution<int> change(0, 3);
    std::uniform_int_distribution<int> name(0, 1 << 20);
    std::uniform_int_distribution<int> region(1, 24);
    std::uniform_int_distribution<int> pixel(30, 70);
    std::uniform_int_distribution<int> corners(3, 6);
    PickScene scene;
    scene.turn[0] = angle(random);
    scene.turn[1] = angle(random);
    scene.x = pixel(random);
    scene.y = pixel(random);
    scene.width = region(random);
    scene.height = region(random);
    // A point within r of c on each axis. The braces fix the order of the three draws, which
    // parentheses of a function call would not.
    auto near = [&](const SGLPoint3& c, float r) {
        std::uniform_real_distribution<float> d(-r, r);
        return SGLPoint3{c.x + d(random), c.y + d(random), c.z + d(random)};
    };
    for (int p = 0; p < 40; ++p) {
        Primitive primitive;
        primitive.kind = static_cast<Kind>(kind(random));
        // Chosen without regard to the stack's depth, so pops can empty it. OpenGL then ignores a
        // further pop or a load, and hits are recorded with no names at all; both sides must agree
        // on that too.
        primitive.nameChange = change(random);
        primitive.name = name(random);
        const SGLPoint3 centre{place(random), place(random), depth(random)};
        const float r = size(random);
        switch (primitive.kind) {
        case Polygon: {
            // A convex polygon in a tilted plane.
            const int n = corners(random);
            // A slope between -0.8 and 0.8. Each corner's z rises by it with the corner's distance
            // in x from the centre, which keeps all corners in one plane.
            const float tilt = angle(random) * 0.01f;
            for (int k = 0; k < n; ++k) {
                const float a = 2.0f * static_cast<float>(M_PI) * k / n;
                primitive.points.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a),
                                            centre.z + tilt * r * std::cos(a)});
            }
            break;
        }
        case Line:
        case Point:
            primitive.points = {near(centre, r), near(centre, r)};
            // A Point draws two points from the generator as a Line does and drops the second.
            primitive.points.resize(primitive.kind == Line ? 2 : 1);
            break;
        case Polyline:
        case Strip:
        case Points:
            for (int k = 0; k < 5; ++k)
                primitive.points.push_back(near(centre, r));
            // Half of the polylines get the offset. The draw is made for Polyline alone, since the
            // left side of the && is tested first.
            primitive.withOffset = primitive.kind == Polyline && change(random) < 2;
            primitive.offset = near({0, 0, 0}, 10.0f);
            break;
        case ColorTriangles:
        case ColorPolygons:
            for (int k = 0; k < 6; ++k) {
                primitive.points.push_back(near(centre, r));
                // change gives 0 to 3, so it serves here as a chance of one in four for a colour
                // of -1.
                primitive.colours.push_back(change(random) == 0 ? -1 : k * 20);
            }
            for (int t = 0; t < 4; ++t)
                primitive.mask.push_back(change(random) == 0 ? 1 : 0);
            break;
        case Disk:
        case Circle:
            primitive.points = {centre};
            primitive.radius = r;
            break;
        default:
            break;
        }
        scene.primitives.push_back(primitive);
    }
    return scene;
}

// Corners index the six points of a ColorTriangles primitive and are shared between triangles, so
// that one negative colour can remove several of them.
const SGLTriangle kTriangles[4] = {{{0, 1, 2}, {-1, -1, -1}},
                                   {{1, 3, 2}, {-1, -1, -1}},
                                   {{2, 3, 4}, {-1, -1, -1}},
                                   {{0, 4, 5}, {-1, -1, -1}}};

// Through the drawing entries: the back end's selection answers.
void DrawThroughTable(const Primitive& p) {
    switch (p.nameChange) {
    case 1:
        SGLLoadName(p.name);
        break;
    case 2:
        SGLPushName(p.name);
        break;
    case 3:
        SGLPopName();
        break;
    default:
        break;
    }
    const SGLPoint3* v = p.points.data();
    switch (p.kind) {
    case Polygon:
        SGLPolygon(static_cast<int>(p.points.size()), v);
        break;
    case Line:
        SGLLine(v[0].x, v[0].y, v[0].z, v[1].x, v[1].y, v[1].z);
        break;
    case Polyline:
        // A null offset stands for none; DrawStraight makes the same choice vertex by vertex.
        SGLPolyline(v, static_cast<int>(p.points.size()), p.withOffset ? &p.offset : nullptr);
        break;
    case Strip:
        SGLBeginLine(v[0].x, v[0].y, v[0].z);
        for (size_t k = 1; k < p.points.size(); ++k)
            SGLVertex(v[k].x, v[k].y, v[k].z);
        SGLEndLine();
        break;
    case Point:
        SGLPoint(v[0].x, v[0].y, v[0].z);
        break;
    case Points:
        SGLPoints(v, static_cast<int>(p.points.size()));
        break;
    case ColorTriangles:
        SGLColorTriangles(kTriangles, 4, v, p.colours.data(), p.mask.data());
        break;
    case Disk:
        SGLDisk(v[0].x, v[0].y, v[0].z, p.radius);
        break;
    case Circle:
        SGLCircle(v[0].x, v[0].y, v[0].z, p.radius);
        break;
    case ColorPolygons: {
        std::vector<SGLColorVertex> corners;
        for (size_t k = 0; k < p.points.size(); ++k)
            corners.push_back({v[k].x, v[k].y, v[k].z, p.colours[k]});
        // The polygons point into corners, so they are set up after the last push_back: growing
        // the vector could move its elements and leave the pointers behind.
        const SGLColorPolygon polygons[2] = {{3, corners.data()}, {3, corners.data() + 3}};
        SGLColorPolygons(polygons, 2);
        break;
    }
    default:
        break;
    }
}

void Vertex(const SGLPoint3& p) {
    glVertex3f(p.x, p.y, p.z);
}

// Straight to OpenGL in selection mode, as the drawing entries draw.
void DrawStraight(const Primitive& p) {
    switch (p.nameChange) {
    case 1:
        glLoadName(static_cast<GLuint>(p.name));
        break;
    case 2:
        glPushName(static_cast<GLuint>(p.name));
        break;
    case 3:
        glPopName();
        break;
    default:
        break;
    }
    const std::vector<SGLPoint3>& v = p.points;
    switch (p.kind) {
    case Polygon:
        glBegin(GL_POLYGON);
        for (const SGLPoint3& q : v)
            Vertex(q);
        glEnd();
        break;
    case Line:
        glBegin(GL_LINES);
        Vertex(v[0]);
        Vertex(v[1]);
        glEnd();
        break;
    // One body serves both kinds, because withOffset stays false for a Strip.
    case Polyline:
    case Strip:
        glBegin(GL_LINE_STRIP);
        for (const SGLPoint3& q : v) {
            if (p.withOffset)
                glVertex3f(p.offset.x + q.x, p.offset.y + q.y, p.offset.z + q.z);
            else
                Vertex(q);
        }
        glEnd();
        break;
    case Point:
    case Points:
        glBegin(GL_POINTS);
        for (const SGLPoint3& q : v)
            Vertex(q);
        glEnd();
        break;
    case ColorTriangles:
        glBegin(GL_TRIANGLES);
        for (int t = 0; t < 4; ++t) {
            const int32_t* c = kTriangles[t].vertex;
            // With a colour of -1 at point 2 and the mask clear, the first three triangles are
            // left out and {0, 4, 5} alone is drawn if its own colours allow.
            if (p.mask[static_cast<size_t>(t)] != 0 || p.colours[static_cast<size_t>(c[0])] < 0 ||
                p.colours[static_cast<size_t>(c[1])] < 0 ||
                p.colours[static_cast<size_t>(c[2])] < 0)
                continue;
            for (int k = 0; k < 3; ++k)
                Vertex(v[static_cast<size_t>(c[k])]);
        }
        glEnd();
        break;
    case Disk:
    case Circle: {
        glPushMatrix();
        // The centre's z is left out on purpose: the figure lies in the plane z = 0 of the model
        // whatever depth the scene gave it, and the table's SGLDisk and SGLCircle are held to the
        // same.
        glTranslatef(v[0].x, v[0].y, 0.0f);
        glBegin(p.kind == Circle ? GL_LINE_STRIP : GL_TRIANGLE_FAN);
        if (p.kind == Disk)
            glVertex3f(0, 0, 0);
        for (int i = 0; i <= 32; ++i) {
            // The 33rd rim point uses angle 0 again, not 2 pi, whose computed sine is not exactly
            // 0. First and last point are then equal to the bit and the ring closes.
            const double a = 2.0 * M_PI * (i == 32 ? 0 : i) / 32;
            glVertex3f(static_cast<float>(p.radius * std::sin(a)),
                       static_cast<float>(p.radius * std::cos(a)), 0.0f);
        }
        glEnd();
        glPopMatrix();
        break;
    }
    case ColorPolygons:
        // Points 0 to 2 and 3 to 5 make the two polygons. Colours are not looked at, so a polygon
        // with a corner of -1 must be hit through the table as well.
        for (int polygon = 0; polygon < 2; ++polygon) {
            glBegin(GL_POLYGON);
            for (int k = 0; k < 3; ++k)
                Vertex(v[static_cast<size_t>(3 * polygon + k)]);
            glEnd();
        }
        break;
    default:
        break;
    }
}

// Starts from the reset matrix so that turns do not pile up from scene to scene. The matrix then
// serves both passes over the scene.
void Turn(const PickScene& scene) {
    SGLResetModelMatrix();
    SGLRotate(scene.turn[0], 'x');
    SGLRotate(scene.turn[1], 'y');
}

} // namespace

TEST(SGLSelection, HitsNamesAndDepthsAreThoseOfOpenGLsSelectionMode) {
    OffscreenWindow window(kWindow, kWindow);
    SGLSetZStretch(0);
    std::mt19937 random(2024);
    int hitsSeen = 0;
    for (int s = 0; s < 150; ++s) {
        SCOPED_TRACE(s);
        const PickScene scene = MakeScene(random);
        Turn(scene);
        // Room for the worst case: 40 primitives give at most 40 records, and 40 pushes on top of
        // the first name make at most 41 names, so 40 * (3 + 41) = 1760 words.
        unsigned ours[4000] = {};
        SGLBeginPick(scene.x, scene.y, scene.width, scene.height, 4000, ours);
        for (const Primitive& p : scene.primitives)
            DrawThroughTable(p);
        const int ourHits = SGLEndPick();

        // The same scene into OpenGL's selection mode, under the pick's
        // projection.
        unsigned theirs[4000] = {};
        // Opened a second time just for its projection. It is handed ours again, whose records are
        // still to be read, so nothing may be drawn through the table before SGLEndPick.
        SGLBeginPick(scene.x, scene.y, scene.width, scene.height, 4000, ours);
        // OpenGL refuses glSelectBuffer while selection mode is on, so the mode is left first and
        // entered again once the buffer is set.
        glRenderMode(GL_RENDER);
        glSelectBuffer(4000, theirs);
        glRenderMode(GL_SELECT);
        glInitNames();
        // Puts a first name on the stack for glLoadName to replace. It has to follow the change to
        // GL_SELECT, as name calls are ignored in other modes.
        glPushName(~0u);
        for (const Primitive& p : scene.primitives)
            DrawStraight(p);
        // Leaving selection mode is what writes the last open record and gives the number of hits.
        const int theirHits = glRenderMode(GL_RENDER);
        SGLEndPick();

        // Stops here on a difference, because the loop below indexes both lists by the length of
        // the first.
        ASSERT_EQ(ourHits, theirHits);
        hitsSeen += ourHits;
        const std::vector<Hit> a = Records(ours, ourHits);
        const std::vector<Hit> b = Records(theirs, theirHits);
        for (size_t h = 0; h < a.size(); ++h) {
            SCOPED_TRACE(h);
            EXPECT_EQ(a[h].names, b[h].names);
            // Turned to double before the comparison, as a difference of unsigned values would
            // wrap below zero. The tolerance is about 17180 out of 4294967295.
            EXPECT_NEAR(double(a[h].lowest), double(b[h].lowest), kDepthTolerance);
            EXPECT_NEAR(double(a[h].highest), double(b[h].highest), kDepthTolerance);
        }
    }
    // The scenes do hit: the comparison is not of empty answers.
    EXPECT_GT(hitsSeen, 300);
}

TEST(SGLSelection, ABufferTooSmallForTheRecordsAnswersMinusOne) {
    OffscreenWindow window(kWindow, kWindow);
    const SGLPoint3 square[4] = {{-50, -50, 0}, {50, -50, 0}, {50, 50, 0}, {-50, 50, 0}};
    // Four words hold exactly the first record, five leave one word over, and sixteen hold both
    // records.
    for (int size : {4, 5, 16}) {
        SCOPED_TRACE(size);
        unsigned buffer[16] = {};
        SGLBeginPick(50, 50, 4, 4, size, buffer);
        SGLLoadName(7);
        SGLPolygon(4, square);
        // A change of names closes the record of the first square, so the second square gets one
        // of its own with both names.
        SGLPushName(8);
        SGLPolygon(4, square);
        const int hits = SGLEndPick();
        // {1, depths, 7} then {2, depths, 7, 8}: nine words.
        EXPECT_EQ(hits, size >= 9 ? 2 : -1);
        // The first record is whole even when the answer is -1.
        if (size >= 4) {
            EXPECT_EQ(buffer[0], 1u);
            EXPECT_EQ(buffer[3], 7u);
        }
    }
}

TEST(SGLSelection, AFrameBegunWhileAPickIsOpenDrawsAgain) {
    OffscreenWindow window(kWindow, kWindow);
    const SGLPoint3 square[4] = {{-50, -50, 0}, {50, -50, 0}, {50, 50, 0}, {-50, 50, 0}};
    unsigned buffer[16] = {};
    SGLBeginPick(50, 50, 4, 4, 16, buffer);
    SGLPolygon(4, square);
    // The pick's drawing was cut short: no end. The next frame draws.
    SGLClear();
    SGLSetColor(200);
    SGLPolygon(4, square);
    GLubyte centre[4] = {};
    glReadPixels(50, 50, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
    // The colour index comes back in the red byte of the pixel.
    EXPECT_EQ(centre[0], 200);
    // The clear has ended the pick, so its square is not counted.
    EXPECT_EQ(SGLEndPick(), 0);
    // A later pick works as ever.
    SGLBeginPick(50, 50, 4, 4, 16, buffer);
    SGLLoadName(3);
    SGLPolygon(4, square);
    EXPECT_EQ(SGLEndPick(), 1);
    EXPECT_EQ(buffer[3], 3u);
}
