#include "server/scene.h"

namespace {

Scene* inUse = nullptr;

} // namespace

Scene::Scene()
    : services_(SceneServicePart::Current()), modelInUse_(model_), objectsInUse_(objects_),
      slicesInUse_(slices_), toolsInUse_(tools_), colourInUse_(colour_),
      annotationsInUse_(annotations_), viewInUse_(view_), boundsInUse_(bounds_),
      primitivesInUse_(primitives_), servicesInUse_(services_), before_(inUse) {
    inUse = this;
}

Scene::~Scene() {
    Clear();
    inUse = before_;
}

Scene* Scene::InUse() {
    return inUse;
}

void Scene::Clear() {
    // The parts refer to each other while they go: all of them are in use.
    Scene* const sceneBefore = inUse;
    inUse = this;
    DataModel::Use model(model_);
    ObjectModel::Use objects(objects_);
    SliceModel::Use slices(slices_);
    ToolModel::Use tools(tools_);
    ColourModel::Use colour(colour_);
    AnnotationList::Use annotations(annotations_);
    ViewSettings::Use view(view_);
    BoundsBoxList::Use bounds(bounds_);
    GraphicPrimitiveList::Use primitives(primitives_);
    SceneServicePart::Use services(services_);

    // The macros only name what they added; the scene takes it away below.
    macros_ = MacroList();
    AnnoList_c::ClearAll();
    // The slicer goes before the data it may point into; the data files take
    // their data sets, the objects built on those with their operators and
    // slices, and their bounds boxes; the other lists only point.
    slices_.Clear();
    model_.Clear();
    bounds_.Clear();
    primitives_.Clear();
    tools_.Clear();
    objects_.Clear();
    colour_.Clear();
    view_ = ViewSettings();
    inUse = sceneBefore;
}
