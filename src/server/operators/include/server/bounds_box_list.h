#pragma once

#include "server/scene_part.h"

#include "ssclib/inf_array.h"

class Bounds_c;
class GlobalBounds_c;

// The bounds boxes of one scene in creation order, the global box among
// them. A box joins the list in use when it is made and leaves it when
// deleted; the data sets' hooks make and delete most of them. A scene owns
// one and makes it the one in use; the operators layer's functions work on
// the one in use. Main thread only.
class BoundsBoxList : public ScenePart<BoundsBoxList> {
public:
    BoundsBoxList();
    // Deletes the boxes still listed.
    ~BoundsBoxList();
    BoundsBoxList(const BoundsBoxList&) = delete;
    BoundsBoxList& operator=(const BoundsBoxList&) = delete;

    // Deletes every box, the last made first (each tells the front end).
    void Clear();

    ssInfArray<Bounds_c*> boxes{10, nullptr};
    GlobalBounds_c* global = nullptr; // also in boxes; null when there is none
};
