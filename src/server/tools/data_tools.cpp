/*
 * Serves two tools that work on the data element drawn under the pointer: one prepares a vertical
 * sounding, the other lists the element's values. Both start in PickedObject, which yields the
 * object, the element and its point. A sounding has two separate steps: the press returns a record
 * of place, time and element, and SendSkewTColumns answers a request with six columns and an end
 * message. The inspection sends its rows straight to the front end, between a clear and a show
 * message, and returns no record. The first check that fails ends the work.
 */
#include "server/coordinate_systems.h"
#include "server/data_objects.h"
#include "server/message_output.h"
#include "server/picking.h"
#include "server/server_link.h"
#include "server/server_state.h"
#include "server/tool_services.h"
#include "server/tools.h"

#include "link/back_messages.h"
#include "ssclib/angles.h"
#include "ssclib/debug_log.h"
#include "ssclib/nanq.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Bounds both the local buffer in SendColumn and the copy into the message, so the values array of
// SoundingColumnMsg must hold at least this many entries.
constexpr int kMostLevels = 200;

// The data object under the pointer nearest the viewer, or null after the
// pop-up that says there is none.
DataObject_c* PickedObject(const EventData_t& event, int* index, int* element, float point[3]) {
    // On a miss the index and element are -1 and the point keeps what the caller put there, so
    // callers return on null before using them.
    if (!PickNearest(event.x, event.y, index, element, point)) {
        puprintf(0, 0, kServerPopupToolRefused, "No Selection Made (no object under pointer)");
        return nullptr;
    }
    return DataObjectAt(*index);
}

// What SendColumn needs to know about one quantity. The error text is used as a format and
// receives the scalar id, then the object id, so it must hold two %d in that order. The flat text
// is printed through %s and takes no arguments.
struct ColumnQuantity {
    int32_t quantity;
    const char* error;
    const char* flat;
};

// One column as back-message 37; false after the pop-up that stops the
// sounding.
bool SendColumn(DataObject_c* slice, int32_t objectId, int32_t scalarId, int32_t element,
                int32_t phase, const ColumnQuantity& what, SoundingColumnMsg& message) {
    int count = 0;
    float values[kMostLevels] = {};
    if (!Tools().column(slice, scalarId, element, values, &count, kMostLevels)) {
        puprintf(0, 0, kServerPopupFailure, what.error, scalarId, objectId);
        return false;
    }
    // A single level means the grid has no vertical extent, so there is no sounding to draw. A
    // count of 0 passes this test and goes out as an empty column.
    if (count == 1) {
        puprintf(0, 0, kServerPopupFailure, "%s", what.flat);
        return false;
    }
    // Keeps the copy below inside both arrays whatever count came back: 250 becomes 200, and -1
    // becomes 0.
    count = std::min(std::max(count, 0), kMostLevels);
    message.phase = phase;
    message.quantity = what.quantity;
    message.count = count;
    // The caller reuses one message for all columns. Without the fill, a column of 40 levels sent
    // after one of 60 would still carry the old values in entries 40 to 59.
    message.values.fill(0.0f);
    std::copy(values, values + count, message.values.begin());
    SndBackMsg(message);
    return true;
}

// Sends one row and returns it, so that the inspection can send the last row once more as its
// closing block. Each text is cut to 255 characters.
InspectionMsg SendInspectionRow(const std::string& name, const std::string& units,
                                const std::string& description, float value) {
    // The formatter is a shared object: assigning a number to it sets the text that the conversion
    // to const char* gives. The text is copied into the row before anything else can assign
    // another number.
    SignificantDigits_c& digits = ServerNumberFormat();
    digits = static_cast<double>(value);
    InspectionMsg row;
    row.subKind = kInspectionAddRow;
    row.name = name.substr(0, 255);
    row.units = units.substr(0, 255);
    row.description = description.substr(0, 255);
    row.value = std::string(static_cast<const char*>(digits)).substr(0, 255);
    ssDebugPrintf("   Name           = '%s'", row.name.c_str());
    ssDebugPrintf("      Units       = '%s'", row.units.c_str());
    ssDebugPrintf("      Description = '%s'", row.description.c_str());
    ssDebugPrintf("      Value       = '%s'", row.value.c_str());
    SndBackMsg(row);
    return row;
}

} // namespace

// ---- Sounding tool ------------------------------------------------------------------------

ToolExecutedMsg* SkewTool_c::DoIt(EventData_t& event) {
    ssDebugPrintf("ToolExecutedMsg_t * SkewTool_c::DoIt(EventData_t     &EData)");
    int index = -1, element = -1;
    float point[3] = {};
    DataObject_c* object = PickedObject(event, &index, &element, point);
    if (object == nullptr)
        return nullptr;
    const ToolServices& tools = Tools();
    const int32_t dataSetId = object->GetDataSetId();
    // The data set must exist (throws otherwise).
    tools.dataSetName(dataSetId);
    // Only a slice can supply the columns; SendSkewTColumns makes the same test on the object
    // named in its request.
    if (object->GetObjectClass() != ObjectSlice) {
        puprintf(0, 0, kServerPopupFailure,
                 "Object for Skew-T LogP must be on a Standard or IJK slice.");
        return nullptr;
    }
    if (tools.sliceKind(object) == 1) {
        puprintf(0, 0, kServerPopupToolRefused,
                 "Cannot perform SkewT LogP operation on a two dimensional grid.");
        return nullptr;
    }
    // Without a coordinate system the place is unknown: it is sent as missing.
    float data[3] = {NANQ_c::Nan(), NANQ_c::Nan(), NANQ_c::Nan()};
    if (tools.haveCoordinates()) {
        double converted[3];
        tools.fromCube(point[0], point[1], point[2], converted);
        // Geographic coordinates come back as angles in radians, while the front end gets degrees:
        // -1.5 becomes about -85.94. The third value is a height, not an angle, and stays as it
        // is.
        if (tools.coordinateKind() == kCoordGeographic) {
            converted[0] *= kDegreesPerRadian;
            converted[1] *= kDegreesPerRadian;
        }
        for (int i = 0; i < 3; ++i)
            data[i] = static_cast<float>(converted[i]);
        ssDebugPrintf("(%f, %f, %f) -> (%f, %f, %f)", point[0], point[1], point[2], data[0],
                      data[1], data[2]);
    }
    ToolSoundingResult sounding;
    sounding.time = tools.timeLineTime();
    sounding.frameIndex = tools.currentFrameIndex(dataSetId);
    sounding.dataSetId = dataSetId;
    sounding.objectId = object->GetId();
    sounding.element = element;
    sounding.point = {data[0], data[1], data[2]};
    // The result record is fetched only after the checks have passed, so a refused press leaves it
    // as it was.
    ToolExecutedMsg* record = Result();
    sounding.Write(*record);
    return record;
}

// Sends pressure, temperature, moisture, height and the two wind components, in that order. A
// column that fails stops the sequence after its pop-up, and then no end message follows the
// columns already sent.
void SendSkewTColumns(const SoundingRequestCmd& request) {
    DataObject_c* slice = FindDataObject(request.objectId);
    if (slice->GetObjectClass() != ObjectSlice) {
        msgprintf(0, 0, "Object (%d) is not a slice\n", request.objectId);
        return;
    }
    static const ColumnQuantity scalars[4] = {
        {kSoundingPressure, "Error getting pressure (%d) values from object (%d)\n",
         "Pressure data is two dimensional (Z = 1)\n"},
        {kSoundingTemperature, "Error getting temperature (%d) values from object (%d)\n",
         "Temperature data is two dimensional (Z = 1)\n"},
        {kSoundingMoisture, "Error getting moisture (%d) values from object (%d)\n",
         "Moisture data is two dimensional (Z = 1)\n"},
        {kSoundingHeight, "Error getting height (%d) values from object (%d)\n",
         "Height data is two dimensional (Z = 1)\n"},
    };
    // Runs parallel to the table above: entry q of both describes the same quantity, so a change
    // of order must be made in both.
    const int32_t ids[4] = {request.pressureId, request.temperatureId, request.moistureId,
                            request.heightId};
    SoundingColumnMsg message;
    for (int q = 0; q < 4; ++q) {
        // Only the pressure column carries the first-column phase; the other five are marked as
        // next ones.
        if (!SendColumn(slice, request.objectId, ids[q], request.element,
                        q == 0 ? kSoundingFirstColumn : kSoundingNextColumn, scalars[q], message))
            return;
    }
    const ToolServices& tools = Tools();
    const int32_t dataSetId = slice->GetDataSetId();
    // The request names the wind as one vector. Its component names are looked up first and then
    // turned into scalar ids, because SendColumn reads scalars. The z component is not sent.
    const std::string vector = tools.vectorName(dataSetId, request.windId);
    std::string x, y, z;
    tools.vectorComponents(dataSetId, vector.c_str(), x, y, z);
    tools.findScalarIndex(dataSetId, x.c_str());
    // The messages name the component scalar that failed.
    const ColumnQuantity windX = {kSoundingWindX,
                                  "Error getting wind (%d) values from object (%d)\n",
                                  "Wind data is two dimensional (Z = 1)\n"};
    if (!SendColumn(slice, request.objectId, tools.scalarId(dataSetId, x.c_str()), request.element,
                    kSoundingNextColumn, windX, message))
        return;
    const ColumnQuantity windY = {kSoundingWindY,
                                  "Error getting Y wind (%d) values from object (%d)\n",
                                  "Wind Y data is two dimensional (Z = 1)\n"};
    if (!SendColumn(slice, request.objectId, tools.scalarId(dataSetId, y.c_str()), request.element,
                    kSoundingNextColumn, windY, message))
        return;
    // The end message reuses the same object, so its count and values are still those of the Y
    // wind; the phase and the quantity mark it as the end.
    message.phase = kSoundingEnd;
    message.quantity = kSoundingNoQuantity;
    SndBackMsg(message);
}

// ---- Inspection tool ----------------------------------------------------------------------

ToolExecutedMsg* DataInspectTool_c::DoIt(EventData_t& event) {
    ssDebugPrintf("ToolExecutedMsg_t * DataInspectTool_c::DoIt(EventData_t     &EData)");
    int index = -1, element = -1;
    float point[3] = {};
    DataObject_c* object = PickedObject(event, &index, &element, point);
    if (object == nullptr)
        return nullptr;
    const ToolServices& tools = Tools();
    const int32_t dataSetId = object->GetDataSetId();
    const int scalars = tools.scalarCount(dataSetId);
    // The clear goes out only after a successful pick, so a press that hits nothing sends no
    // message to the front end. With 5 scalars and 2 usable grid rows, a press sends 1 + 5 + 2 + 1
    // = 9 messages.
    InspectionMsg clear;
    clear.subKind = kInspectionClear;
    SndBackMsg(clear);
    ssDebugPrintf("Object = %d, Point = %d", index, element);
    // The object's own index for the data set, which GetValueAt needs beside the scalar number and
    // the element.
    const int key = object->DataSetIndex(dataSetId);
    std::string name, units, description;
    InspectionMsg show;
    for (int i = 0; i < scalars; ++i) {
        tools.scalarInfo(dataSetId, i, name, units, description);
        show = SendInspectionRow(name, units, description, object->GetValueAt(key, i, element));
    }
    ssDebugPrintf("ObjectClass = %d", object->GetObjectClass());
    IJKRow_t rows[3];
    object->GetIJKdata(element, rows);
    for (const IJKRow_t& row : rows) {
        // A row whose value is NaN has nothing to show and is left out.
        if (std::isnan(row.value))
            continue;
        // A std::string must not be built from a null pointer, so a null text becomes an empty
        // one.
        auto text = [](const ssString& s) {
            const char* t = s;
            return std::string(t ? t : "");
        };
        show = SendInspectionRow(text(row.name), text(row.units), text(row.description), row.value);
    }
    // The last block repeats the texts of the last row.
    show.subKind = kInspectionShow;
    SndBackMsg(show);
    return nullptr;
}
