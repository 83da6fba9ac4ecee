#pragma once

#include "server/scene_part.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class ColorBar_c;
class ColorManager_c;
class ScaleBlockRegistry_c;
class ScaleList_c;

// The colour state of one scene: the colour manager that shares the colour
// table among the colour blocks (made with the first block), whether the
// table changed since the drawing layer last loaded it, the count of block
// fills, whether colours are being shared out, and the last colour-block id
// given; the scaled colour blocks with their bindings, the count of their
// fills and bindings and the scaled ramp in use; the parameters' scale lists;
// the colour bars on the screen. A scene owns one and makes it the one in
// use; the colour layer's functions work on the one in use. Main thread only.
class ColourModel : public ScenePart<ColourModel> {
public:
    ColourModel();
    // Deletes the scaled blocks and drops the manager.
    ~ColourModel();
    ColourModel(const ColourModel&) = delete;
    ColourModel& operator=(const ColourModel&) = delete;

    // Deletes the scaled blocks, drops the manager and the scale lists, and
    // puts the flags and counters back as at start. A colour bar belongs to
    // its operator: the bars' list only points.
    void Clear();

    std::unique_ptr<ColorManager_c> manager;
    int colorTableChanged = 0;
    int fillCounter = 0;
    int allocationOn = 1;
    int blockIdCounter = 0;

    // Made on first need; owns the scaled blocks.
    std::unique_ptr<ScaleBlockRegistry_c> scaleBlocks;
    int scaledGeneration = 0;
    int rampLast = 0;
    int rampFirst = 0;
    // The parameters' scale lists in the order parameters were first scaled.
    std::vector<std::pair<std::string, std::shared_ptr<ScaleList_c>>> parameterScales;
    std::vector<ColorBar_c*> bars;
};
