/*
 * Carries out a press for the tools that act on the scene: moving annotations, centring the view,
 * making and deleting colour bars, reporting a ground location, picking an element and toggling
 * bitmap positions. The centre, location and bitmap tools share GroundPoint, which turns the
 * window position into a point of the ground plane and throws when there is no coordinate system.
 * The pick tool runs its own selection pass over the data objects. Tools that change the picture
 * post a repaint, and results go back in the record that Result supplies, while annotation and
 * colour-bar details travel as messages of their own.
 */
#include "server/color_bar.h"
#include "server/coordinate_systems.h"
#include "server/data_objects.h"
#include "server/message_output.h"
#include "server/operators.h"
#include "server/picking.h"
#include "server/server_errors.h"
#include "server/server_link.h"
#include "server/server_state.h"
#include "server/tool_services.h"
#include "server/tools.h"
#include "server/view_settings.h"

#include "link/back_messages.h"
#include "sgl/bitmap.h"
#include "ssclib/angles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// A press that moves no more than this many pixels is a click.
constexpr int kClickSlack = 5;
constexpr int kPickBufferSize = 500;

// The ground point under the position: false when the plane is not there.
bool GroundPoint(int x, int y, float threshold, float point[3]) {
    // Tested first, because the plane is built from the coordinate range and its mapping into the
    // cube.
    if (!Tools().haveCoordinates())
        throw ErrTool_NoCoords(__FILE__, __LINE__);
    PickBox plane{};
    BuildPickPlane(plane);
    const std::vector<PickBox> found = PickPlanePoint(x, y, threshold, {plane});
    if (found.empty())
        return false;
    // The answer is a corner of the last cell, so it can be off the exact position by up to that
    // cell's size; the threshold sets how far. The point is not written when nothing was found.
    std::copy(found.front().a, found.front().a + 3, point);
    return true;
}

void SendAnnotation(int32_t subKind, int32_t handle, int x, int y, int32_t size,
                    const std::string& text) {
    AnnotationItemMsg message;
    message.subKind = subKind;
    message.id = handle;
    message.x = x;
    message.y = y;
    message.size = size;
    message.text = text.substr(0, 255);
    SndBackMsg(message);
}

// Shows the window's kept cursor while the pick draws, and restores the
// other one however the pick ends.
struct PickCursor {
    // The constructor and destructor form a pair, so the cursor is also restored when drawing
    // throws.
    PickCursor() { SGLActivateCursor(); }
    ~PickCursor() { SGLRestoreCursor(); }
};

} // namespace

// ---- Annotation tool ----------------------------------------------------------------------

ToolExecutedMsg* AnnotateTool_c::DoIt(EventData_t& event) {
    const ToolServices& tools = Tools();
    void* item = tools.annotationAt(event.x, event.y);
    if (item == nullptr) {
        // A press on empty ground is reported too, with handle 0, an empty text and the press
        // position.
        SendAnnotation(kAnnotationReported, 0, event.x, event.y, 5, "");
        return Result();
    }
    int x0 = 0, y0 = 0;
    // Position, size, text and handle are read before the drag: the size and handle go into either
    // message, the old position and text into the one for an item that stayed put.
    tools.annotationPosition(item, &x0, &y0);
    const int32_t size = tools.annotationSize(item);
    const std::string text = tools.annotationText(item);
    const int32_t handle = tools.annotationHandle(item);
    if (DragItem(item, event.x, event.y)) {
        SGLPostEvent(SGLRepaint, 0);
        int x = 0, y = 0;
        tools.annotationPosition(item, &x, &y);
        SendAnnotation(kAnnotationMoved, handle, x, y, size, tools.annotationText(item));
    } else {
        SendAnnotation(kAnnotationReported, handle, x0, y0, size, text);
    }
    return Result();
}

// Drags the item's bounding rectangle and then shifts the item by the same amount. If the left
// edge goes from 100 to 130, an item at x = 105 ends at 135, so its position need not be a corner
// of its bounds.
int AnnotateTool_c::DragItem(void* item, int x, int y) {
    const ToolServices& tools = Tools();
    tools.annotationDraw(item, 0);
    int x0 = 0, y0 = 0;
    tools.annotationPosition(item, &x0, &y0);
    int left = 0, top = 0, right = 0, bottom = 0;
    tools.annotationBounds(item, &left, &top, &right, &bottom);
    int newLeft = left, newTop = top;
    SGLDragRectangle(1, x, y, &newLeft, &newTop, right, bottom);
    tools.annotationSetPosition(item, x0 + (newLeft - left), y0 + (newTop - top));
    // A move along either axis counts; a press without movement gives 0, and DoIt then reports the
    // item instead of moving it.
    return newLeft != left || newTop != top ? 1 : 0;
}

// ---- Centre tool --------------------------------------------------------------------------

ToolExecutedMsg* CenterTool_c::DoIt(EventData_t& event) {
    float p[3];
    // Without a ground point the view stays as it is, but the result record is still returned.
    if (!GroundPoint(event.x, event.y, 0.01f, p))
        return Result();
    // The origin is transformed before and after the change of centre; the difference tells how
    // far the scene really moved. Both this and the transform of p must come before
    // SGLSetViewCenter.
    float origin[3] = {0.0f, 0.0f, 0.0f};
    SGLTransformPoint(origin, 0);
    SGLTransformPoint(p, 0);
    float cx = 0.0f, cy = 0.0f, cz = 0.0f;
    SGLGetViewCenter(&cx, &cy, &cz);
    // The upper bound of y is 800, not 700.
    const float x = std::clamp(p[0] + cx, -700.0f, 700.0f);
    const float y = std::clamp(p[1] + cy, -700.0f, 800.0f);
    SGLSetViewCenter(x, y, cz);
    float moved[3] = {0.0f, 0.0f, 0.0f};
    SGLTransformPoint(moved, 0);
    ViewSettings& settings = ViewSettings::Current();
    // Adds the measured shift, not the requested one, so the effect of the clamp is included. If
    // p[0] + cx is 750, the centre goes only to 700, and the stored translation must match that.
    settings.translation[0] += moved[0] - origin[0];
    settings.translation[1] += moved[1] - origin[1];
    SendViewToFrontEnd();
    SGLPostEvent(SGLRepaint, 0);
    return Result();
}

// ---- Colour-bar tool ----------------------------------------------------------------------

ToolExecutedMsg* ColorBarTool_c::DoIt(EventData_t& event) {
    // Start at the press position, so that a rubber band that reports no change counts as a click.
    int x1 = event.x, y1 = event.y;
    SGLRubberBand(1, event.x, event.y, &x1, &y1);
    // One axis is enough: a move of 6 by 0 pixels is a drag, one of 5 by 5 is still a click.
    if (std::abs(x1 - event.x) > kClickSlack || std::abs(y1 - event.y) > kClickSlack) {
        if (SelectedObjectCount() == 0)
            throw ErrColBar_NoObject(__FILE__, __LINE__);
        AnalObject_c* object = FindObject(SelectedObjectAt(0));
        Operator_c* scalable = nullptr;
        // Counts the scalable operators and remembers the first. With one, the bar is made here;
        // with several, the front end gets the object and the two corners instead; with none,
        // nothing is made.
        int count = 0;
        ssInfArray<Operator_c*>& operators = object->Operators();
        for (int i = 0; i < operators.Count(); ++i) {
            if (operators[i]->IsScalable() != 0) {
                if (count == 0)
                    scalable = operators[i];
                ++count;
            }
        }
        if (count > 1) {
            ColorBarRequestMsg message;
            message.objectId = object->GetId();
            message.x0 = event.x;
            message.y0 = event.y;
            message.x1 = x1;
            message.y1 = y1;
            SndBackMsg(message);
        } else if (count == 1) {
            scalable->MakeColorBar(event.x, event.y, x1, y1);
        }
    } else {
        // The loop runs over a copy of the list, so deleting a bar cannot disturb it. Where bars
        // overlap, each one under the pointer is deleted.
        const std::vector<ColorBar_c*> bars = ColorBarList();
        for (ColorBar_c* bar : bars) {
            if (bar->Contains(event.x, event.y))
                delete bar;
        }
    }
    SGLPostEvent(SGLRepaint, 0);
    return Result();
}

// ---- Location tool ------------------------------------------------------------------------

ToolExecutedMsg* LocationTool_c::DoIt(EventData_t& event) {
    float p[3];
    if (!GroundPoint(event.x, event.y, 0.01f, p))
        return nullptr;
    const ToolServices& tools = Tools();
    double data[3];
    // Uses only x and y of the ground point and asks for height 0 in the cube.
    tools.fromCube(p[0], p[1], 0.0, data);
    // The angles are in radians here, and the record carries degrees: 0.5 becomes about 28.65.
    if (tools.coordinateKind() == kCoordGeographic) {
        data[0] *= kDegreesPerRadian;
        data[1] *= kDegreesPerRadian;
    }
    // Fetched after the early return, so a press beside the plane sends nothing.
    ToolExecutedMsg* record = Result();
    ToolLocationResult location;
    location.x = static_cast<float>(data[0]);
    location.y = static_cast<float>(data[1]);
    location.xUnits = tools.unitsName(0);
    location.yUnits = tools.unitsName(1);
    location.Write(*record);
    return record;
}

// ---- Pick tool ----------------------------------------------------------------------------

ToolExecutedMsg* PickTool_c::DoIt(EventData_t& event) {
    // The listing goes to standard output, and only when the debug flags equal this one value
    // exactly.
    const bool listing = Server().debugFlags == kDebugFileAndLine;
    float best = std::numeric_limits<float>::lowest();
    int chosenObject = -1, chosenElement = -1;
    // The flag is shared with other pick passes; if it were still set, SetObject would refuse the
    // objects of this pass.
    PickName_c::ClearObjectOverflow();
    unsigned buffer[kPickBufferSize] = {};
    SGLBeginPick(event.x, event.y, 1, 1, kPickBufferSize, buffer);
    {
        PickCursor cursor;
        const int hits = DrawDataObjectsForPick(
            [](const char* objectName) {
                puprintf(0, 0, kServerPopupProblem,
                         "OverFlow: More than %d elements in '%s'.  Picking only doe for the "
                         "first %d elements.",
                         kMostPickElements, objectName, kMostPickElements);
            },
            false);
        if (listing)
            std::printf("hits = %d\n", hits);
        for (const PickHitRecord& record : PickHitRecords(buffer, kPickBufferSize, hits)) {
            // Only records with an object and an element name can be decoded. Others come from
            // something drawn without an element name and are skipped.
            if (record.count != 2) {
                if (listing) {
                    std::printf("Items(%u) != 2.  Ignoring entry\n", record.count);
                    for (unsigned k = 0; k < record.count; ++k)
                        std::printf(" %u", record.names[k]);
                    std::printf("\n");
                }
                continue;
            }
            int objectIndex = 0, element = 0;
            DecodePickNames(record.names, &objectIndex, &element);
            if (listing)
                std::printf("    %d, %d\n", objectIndex, element);
            DataObject_c* object = DataObjectAt(objectIndex);
            float xyz[3];
            object->GetDataXYZ(element, xyz);
            const float z = GetZ(xyz);
            // Larger is nearer. A NaN depth fails the comparison, so an element without
            // coordinates cannot be chosen, and of equal depths the first hit stays.
            if (z > best) {
                best = z;
                chosenObject = objectIndex;
                chosenElement = element;
            }
        }
    }
    if (listing) {
        std::printf("CHOOSE: %d,%d \n", chosenObject, chosenElement);
        if (chosenObject == -1)
            std::printf(" (no choice)\n");
    }
    if (chosenObject == -1)
        return nullptr;
    DataObject_c* object = DataObjectAt(chosenObject);
    const ToolServices& tools = Tools();
    // The record names the file, data set, element and frame; the object index serves only to look
    // these up.
    const int32_t dataSetId = object->GetDataSetId();
    ToolPickResult pick;
    pick.fileName = tools.dataFileName(dataSetId);
    pick.dataSetName = tools.dataSetName(dataSetId);
    pick.element = chosenElement;
    pick.frameIndex = tools.currentFrameIndex(dataSetId);
    ToolExecutedMsg* record = Result();
    pick.Write(*record);
    return record;
}

// ---- Bitmap tool --------------------------------------------------------------------------

ToolExecutedMsg* BitmapTool_c::DoIt(EventData_t& event) {
    // Nothing gives the tool a bitmap unless it is handed one: a press
    // without one does nothing.
    if (bitmap_ == nullptr)
        return nullptr;
    float p[3];
    // A coarser threshold than the 0.01 of the other tools, which can save a pass. For a plane of
    // 50 by 50 with one cell hit each time, the mean extent falls from 33.3 to 3.33, 0.333 and
    // 0.0333: three passes are enough here, while 0.01 needs a fourth.
    if (!GroundPoint(event.x, event.y, 0.05f, p))
        return nullptr;
    bitmap_->TogglePosition(p[0], p[1], p[2]);
    SGLPostEvent(SGLRepaint, 0);
    return Result();
}
