#pragma once

#include "server/scene_part.h"

#include <memory>

class ColorManager_c;

// The colour state of one scene: the colour manager that shares the colour
// table among the colour blocks (made with the first block), whether the
// table changed since the drawing layer last loaded it, the count of block
// fills, whether colours are being shared out, and the last colour-block id
// given. A scene owns one and makes it the one in use; the colour layer's
// functions work on the one in use. Main thread only.
class ColourModel : public ScenePart<ColourModel> {
public:
    ColourModel();
    ~ColourModel();
    ColourModel(const ColourModel&) = delete;
    ColourModel& operator=(const ColourModel&) = delete;

    // Drops the manager and puts the flags and counters back as at start.
    void Clear();

    std::unique_ptr<ColorManager_c> manager;
    int colorTableChanged = 0;
    int fillCounter = 0;
    int allocationOn = 1;
    int blockIdCounter = 0;
};
