#pragma once

#include "server/scene_part.h"

#include "ssclib/inf_array.h"

#include <memory>

class Slice_c;
class Slicer_c;
struct SharedRotatedPlane;

// The slices of one scene, in the order they were made, the slicer the front
// end's slice dialog works with and the plane its rotated planes share (made
// on first need). The list only points: a slice belongs
// to its object. A scene owns one and makes it the one in use; the
// extraction layer's functions work on the one in use. Main thread only.
class SliceModel : public ScenePart<SliceModel> {
public:
    SliceModel();
    // Empties the list and drops the slicer.
    ~SliceModel();
    SliceModel(const SliceModel&) = delete;
    SliceModel& operator=(const SliceModel&) = delete;

    // Empties the list and drops the slicer with the shared plane it set.
    void Clear();

    ssInfArray<Slice_c*> slices{12, nullptr};
    Slicer_c* slicer = nullptr; // owned; made when the dialog first asks
    std::unique_ptr<SharedRotatedPlane> rotatedPlane;
};
