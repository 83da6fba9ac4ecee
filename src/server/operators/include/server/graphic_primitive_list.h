#pragma once

#include "server/scene_part.h"

#include "ssclib/inf_array.h"

struct GPIcon_t;
struct GPLine_t;

// The icons and primitive lines a client of the link put in one scene
// (graphic_primitives.h). A scene owns one and makes it the one in use; the
// operators layer's functions work on the one in use. Main thread only.
class GraphicPrimitiveList : public ScenePart<GraphicPrimitiveList> {
public:
    GraphicPrimitiveList();
    // Empties both lists, as Clear does.
    ~GraphicPrimitiveList();
    GraphicPrimitiveList(const GraphicPrimitiveList&) = delete;
    GraphicPrimitiveList& operator=(const GraphicPrimitiveList&) = delete;

    // Empties both lists. An icon's bitmap stays in the program's bitmap list
    // without the icon's places, so that no redraw draws it again.
    void Clear();

    ssInfArray<GPIcon_t*> icons{10, nullptr}; // owned
    ssInfArray<GPLine_t*> lines{50, nullptr}; // owned
};
