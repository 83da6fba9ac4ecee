#pragma once

// Shape glyph sets: what the coloured-shape operator computes for one frame
// and variable. The geometry of one glyph (a cube, sphere or tetrahedron
// around the origin, or nothing for plain points), the colour of every data
// point and the per-point bytes of the size and transparency scalars. Drawing
// places a copy of the glyph at every point that passes the limits, scaled
// and made transparent point by point. Main thread only.

#include "server/polylines.h"

#include "link/operator_options.h"
#include "sgl/sgl.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ColorScale_c;

// One byte per point for a scalar: 0-254 over its range (reversed for the
// transparency ramp), 255 for a missing value. A range of no width gives 0
// at every point; ranges too wide for the stepped form are scaled in float.
std::vector<uint8_t> ScalarRampBytes(const float* values, int count, float maximum, float minimum,
                                     bool descending);

// Heights in data units at a horizontal scene position, as scene z.
using SceneHeightFn = std::function<float(float x, float y, float height)>;

// The per-point scalar input of a build: values and their range, or none.
struct GlyphScalar {
    const float* values = nullptr;
    float maximum = 0.0f;
    float minimum = 0.0f;
};

class ShapeGlyphs_c {
public:
    virtual ~ShapeGlyphs_c() = default;

    // Builds the set for count points: colours from the scale (or height
    // bands), scalar bytes, and the glyph of radius options.size x baseSize
    // x the kind's factor.
    void Build(const ColorScale_c* scale, const Point3D* positions, const float* values, int count,
               const ShapeOptions& options, float baseSize, const GlyphScalar& sizeScalar,
               const GlyphScalar& transparencyScalar, const SceneHeightFn& sceneHeight);
    // Draws the glyphs of the points that pass the limits; picking draws each
    // under its element's name.
    void Draw(int pick, const Point3D* positions, const float* values,
              const SceneHeightFn& sceneHeight) const;
    void ScalarBytes(const ShapeOptions& options, const GlyphScalar& sizeScalar,
                     const GlyphScalar& transparencyScalar);
    float SizeFactor(int x) const;
    int TransparencyLevel(int ramp, int x) const;
    // The option words that apply without a rebuild (limits, transparency,
    // height-limit switch) come from the operator before each staleness test.
    void SetOptions(const ShapeOptions& options) { options_ = options; }

    int Kind() const { return kind_; }
    int PointCount() const { return count_; }
    const std::vector<Point3D>& Vertices() const { return vertices_; }
    const std::vector<SGLTriangle>& Triangles() const { return triangles_; }
    const std::vector<Point3D>& Outline() const { return outline_; }
    const std::vector<short>& Colours() const { return colours_; }

protected:
    explicit ShapeGlyphs_c(int kind) : kind_(kind) {}
    // The glyph around the origin for radius r: vertices, triangles and the
    // outline (before the offset).
    virtual void MakeGlyph(float r) = 0;
    virtual float RadiusFactor() const = 0;
    virtual float OutlineScale() const { return 1.01f; }

    std::vector<Point3D> vertices_;
    std::vector<SGLTriangle> triangles_;
    std::vector<Point3D> outline_;

private:
    bool Passes(const Point3D& p, float value, float zUp, float zLow) const;
    void Colour(const ColorScale_c* scale, const Point3D* positions, const float* values,
                const SceneHeightFn& sceneHeight);
    void DrawPoints(const Point3D* positions, const float* values,
                    const SceneHeightFn& sceneHeight) const;

    int kind_;
    int count_ = 0;
    ShapeOptions options_;
    std::vector<short> colours_;
    std::vector<uint8_t> sizeBytes_;
    std::vector<uint8_t> transparencyBytes_;
};

// The set of glyph kind 1-4, or null for any other kind.
std::unique_ptr<ShapeGlyphs_c> MakeShapeGlyphs(int kind);
