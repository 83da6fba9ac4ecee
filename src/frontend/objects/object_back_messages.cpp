/*
 * Applies object and operator news from the server to the object window. Most handlers pick the
 * class entries whose class number matches and pass the ids on to them; a new object goes to the
 * window itself. Without an object window these messages are dropped. The colour-block handler
 * needs no window and looks its object up directly.
 */
#include "objects/object_back_messages.h"

#include "objects/object_entries.h"
#include "objects/object_window.h"

#include "colour/colour_controls.h"

#include "ssclib/debug_log.h"

void ObjectAdded(const NewObjectMsg& message) {
    ObjectWindow_c* window = ObjectWindow();
    if (!window)
        return;
    window->NewObject(message.name, message.objectClass, message.objectId, message.dataSetId);
}

void ObjectRemoved(int32_t objectClass, int32_t objectId, int32_t) {
    ObjectWindow_c* window = ObjectWindow();
    if (!window)
        return;
    for (const auto& entry : window->Classes())
        if (entry->GetClass() == objectClass) {
            entry->RemoveObject(objectId);
            if (entry.get() == window->SelectedClass())
                entry->FillObjectList();
        }
}

void OperatorAdded(int32_t objectClass, int32_t objectId, int32_t kind, int32_t operatorId,
                   const std::string& name) {
    ObjectWindow_c* window = ObjectWindow();
    if (!window)
        return;
    // The object id is not checked here; the class entry compares it with its own objects and
    // ignores an unknown one.
    for (const auto& entry : window->Classes())
        if (entry->GetClass() == objectClass)
            entry->AddOperator(objectId, kind, operatorId, name);
}

void OperatorRemoved(int32_t objectClass, int32_t objectId, int32_t kind, int32_t operatorId) {
    ObjectWindow_c* window = ObjectWindow();
    if (!window)
        return;
    for (const auto& entry : window->Classes())
        if (entry->GetClass() == objectClass)
            entry->RemoveOperator(objectId, kind, operatorId);
}

void OperatorStateChanged(const OperatorStateMsg& state) {
    ObjectWindow_c* window = ObjectWindow();
    if (!window)
        return;
    // The shown flag, data set and variable travel together, so the operator gets its whole new
    // state in one call.
    for (const auto& entry : window->Classes())
        if (entry->GetClass() == state.objectClass)
            entry->UpdateOperator(state.objectId, state.operatorKind, state.operatorId, state.shown,
                                  state.dataSetId, state.variableId);
}

void OperatorColorBlockMsg(int32_t objectId, int32_t operatorId, int32_t blockId) {
    ScaleColorControl_c* control = FindScaleColorControl(blockId);
    ObjectEntry_c* object = FindObjectEntry(objectId);
    // The operator is searched for within its object, so an unknown object also leaves it null.
    OperatorEntry_c* op = object ? object->FindOperator(operatorId) : nullptr;
    // Both ends must exist before they are linked. Otherwise the ids are logged, with an empty
    // name when the object itself was not found.
    if (control && op) {
        op->SetColorBlock(control->BlockId());
    } else {
        ssDebugSetSource(__FILE__, __LINE__);
        ssDebugPrintf("Could not tell operator about new ColorControl: BlockId = %d, OpId = "
                      "%d, ObjId = %d (%s)\n",
                      blockId, operatorId, objectId, object ? object->Name().c_str() : "");
    }
}
