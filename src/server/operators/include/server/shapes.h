#pragma once

// The coloured-shape operator: a small solid (cube, sphere, tetrahedron) or
// a plain point at every point of a data object, coloured by a scalar or by
// alternating height bands, optionally sized by a second scalar, made
// transparent by a third, cut by value or height limits and outlined. A
// frame's glyph set is kept in a purgeable cache. Main thread only.

#include "server/array_cache.h"
#include "server/memory_handles.h"
#include "server/scaled_plot_operator.h"
#include "server/shape_glyphs.h"

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>

class DataSet;

// What a glyph set was built from; a change of any of it rebuilds the set.
struct ShapeBuildKey {
    ShapeOptions options;
    float maximum = std::numeric_limits<float>::lowest();
    float minimum = std::numeric_limits<float>::max();
    int sizeIndex = -1;
    int transparencyIndex = -1;
    float sizeRange[2] = {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max()};
    float transparencyRange[2] = {std::numeric_limits<float>::lowest(),
                                  std::numeric_limits<float>::max()};
    int colourRevision = -1;
    int scaleRevision = -1;
    double updateTime = -1.0;
    float stretch = std::numeric_limits<float>::lowest();
};

class ShapeData_c : public MLObject_c {
public:
    // Hands the options that apply without a rebuild (limits, transparency,
    // height limits) to the glyph set, then tells whether anything else
    // differs from what the set was built from.
    int IsStale(const ShapeBuildKey& key);
    void Store(const ShapeBuildKey& key, std::unique_ptr<ShapeGlyphs_c> glyphs);
    ShapeGlyphs_c* Glyphs() const { return glyphs_.get(); }

private:
    int dirty_ = 1;
    ShapeBuildKey built_;
    std::unique_ptr<ShapeGlyphs_c> glyphs_;
};

class Shapes_c : public ScaledPlotOperator_c {
public:
    Shapes_c(DataObject_c* object, const char* name);
    ~Shapes_c() override;

    void Plot(DataSet* dataSet, const char* variable, PassRecord& pass, int mode) override;
    void SetOptions(const OperatorOptionWords& words) override;
    void SendOptions(OperatorOptionsReply& reply) override;
    void LoadConfig(RecordFile_c& file, int32_t type, int counter) override;
    void SaveConfig(RecordFile_c& file, int context) override;
    // The size unit of the glyphs on the data set.
    virtual float BaseSize(DataSet* dataSet) = 0;

    const ShapeOptions& Options() const { return options_; }
    std::pair<float, float> LimitsOf(const char* variable) const;

private:
    void ApplyRecord(const ShapeOptions& record);

    DataObject_c* object_;
    ArrayCache_c cache_{64};
    std::map<std::string, std::pair<float, float>> limits_;
    ShapeOptions options_;
};

// Shapes on a slice: the base size is half the data set's cell size.
class SliceShapes_c : public Shapes_c {
public:
    SliceShapes_c(DataObject_c* object, const char* name) : Shapes_c(object, name) {}
    float BaseSize(DataSet* dataSet) override;
};

// Shapes on a set of points: base size 10.
class PointShapes_c : public Shapes_c {
public:
    PointShapes_c(DataObject_c* object, const char* name) : Shapes_c(object, name) {}
    float BaseSize(DataSet*) override { return 10.0f; }
};
