#include "server/bounds_box_list.h"

#include "server/bounds_box.h"

BoundsBoxList::BoundsBoxList() = default;

BoundsBoxList::~BoundsBoxList() {
    Clear();
}

void BoundsBoxList::Clear() {
    // A box leaves the list in use as it goes: this one.
    Use inUse(*this);
    while (boxes.Count() > 0)
        delete boxes[boxes.Count() - 1];
    global = nullptr;
}
