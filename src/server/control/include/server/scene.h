#pragma once

#include "server/annotations.h"
#include "server/bounds_box_list.h"
#include "server/colour_model.h"
#include "server/config_blocks.h"
#include "server/data_model.h"
#include "server/graphic_primitive_list.h"
#include "server/macro_file.h"
#include "server/object_model.h"
#include "server/slice_model.h"
#include "server/tool_model.h"
#include "server/view_settings.h"

// What the server shows: the data model (data files, data sets, the time line
// and the id counter), the objects with their operators, the slices, the
// tools, the colour state, the annotations, the view settings, the loaded
// macros, the bounds boxes and the icons and lines a client placed; and the
// services its files call, which the server's parts install. Start-up makes
// one scene and hands it to the command dispatcher, the main loop and the
// redraw; a test makes a scene of its own. While a scene lives its parts are
// the ones each layer works on (each layer sees its own part only); the scene
// made before it is in use again when it ends. Main thread only.
class Scene {
public:
    Scene();
    // Unloads the data (with the objects, operators, slices and bounds boxes
    // built on it), deletes the tools, the annotations, the boxes left and
    // the icons and lines, drops the colour state and the macros and empties
    // the lists that only point (an object on no loaded data set is its
    // maker's to delete).
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The scene in use: the last one made that still lives; null when none
    // does.
    static Scene* InUse();

    // Empties the scene: as at its start (the view settings too), but the id
    // counters run on.
    void Clear();

    DataModel& Model() { return model_; }
    ObjectModel& Objects() { return objects_; }
    SliceModel& Slices() { return slices_; }
    ToolModel& Tools() { return tools_; }
    ColourModel& Colour() { return colour_; }
    AnnotationList& Annotations() { return annotations_; }
    ViewSettings& View() { return view_; }
    BoundsBoxList& BoundsBoxes() { return bounds_; }
    GraphicPrimitiveList& GraphicPrimitives() { return primitives_; }
    // Control's own part: what no lower layer sees.
    MacroList& Macros() { return macros_; }

private:
    DataModel model_;
    ObjectModel objects_;
    SliceModel slices_;
    ToolModel tools_;
    ColourModel colour_;
    AnnotationList annotations_;
    ViewSettings view_;
    MacroList macros_;
    BoundsBoxList bounds_;
    GraphicPrimitiveList primitives_;
    // Not emptied with the scene: they are the program's, not what it shows.
    SceneServicePart services_;
    // Made after the parts, so the parts are in use from here on; ended first.
    DataModel::Use modelInUse_;
    ObjectModel::Use objectsInUse_;
    SliceModel::Use slicesInUse_;
    ToolModel::Use toolsInUse_;
    ColourModel::Use colourInUse_;
    AnnotationList::Use annotationsInUse_;
    ViewSettings::Use viewInUse_;
    BoundsBoxList::Use boundsInUse_;
    GraphicPrimitiveList::Use primitivesInUse_;
    SceneServicePart::Use servicesInUse_;
    Scene* before_;
};
