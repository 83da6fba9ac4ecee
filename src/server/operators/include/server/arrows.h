#pragma once

// The arrows plot: one glyph per point of a data object for one vector
// variable, either a line arrow whose length follows the vector's magnitude
// or a wind barb of fixed length whose pennants and barbs count the speed,
// in one colour or coloured by speed through the operator's scaled colour
// block. Options are remembered per vector name. Arrows_c is the common part;
// SliceArrows_c (slice_arrows.h) draws on slices, PointArrows_c on sets of
// points. Main thread only.

#include "server/operators.h"

#include <cstdint>
#include <map>
#include <string>

class DataSet;
class ScaleColorBlock_c;

// Palette index of arrows in a single colour.
inline constexpr int kSingleColorArrow = 22;
// Points between chances for a waiting command to interrupt.
inline constexpr int kArrowPointsPerHold = 2000;

class Arrows_c : public PlotOperator_c {
public:
    Arrows_c(const char* name, DataObject_c* object);
    ~Arrows_c() override;

    void Plot(DataSet* dataSet, const char* vector, PassRecord& pass, int mode) override;
    ColorBlock_c* GetColorBlock() override;
    void NewColorBlock(int32_t blockId) override;
    int32_t MakeColorBar(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
    void Enable() override;
    void Disable() override;
    int IsScalable() override;
    void SetOptions(const OperatorOptionWords& words) override;
    void SendOptions(OperatorOptionsReply& reply) override;
    void LoadConfig(RecordFile_c& file, int32_t type, int counter) override;
    void SaveConfig(RecordFile_c& file, int context) override;

    // The length of the longest line arrow.
    virtual float LengthUnit(DataSet* dataSet);
    // Makes the component mask fit wind barbs; off becomes the normal of the
    // plane the barbs lie in.
    virtual void AdjustComponentMask(float off[3], float* onX, float* onY, float* onZ);

    // The options of a vector: its stored record, or the defaults.
    ArrowOptions OptionsFor(const char* vector) const;
    int32_t ColorBarId() const { return colorBarId_; }
    ScaleColorBlock_c* ScaleBlock() const;

private:
    std::map<std::string, ArrowOptions> optionsByVector_;
    int32_t colorBarId_ = -1;
};

// Arrows on a set of points: a length unit of 100 and the vertical component
// dropped from barbs.
class PointArrows_c : public Arrows_c {
public:
    PointArrows_c(const char* name, DataObject_c* points);

    float LengthUnit(DataSet* dataSet) override;
    void AdjustComponentMask(float off[3], float* onX, float* onY, float* onZ) override;
};
