/*
 * Carries out commands on single operators, which arrive as ids and plain numbers. Most functions
 * find the object, then its operator, and pass the request on; the two colour functions find the
 * operator directly by its own id. Only those two handle an unknown operator id; for the others
 * the object, and the operator where it is used, must exist.
 */
#include "server/data_objects.h"
#include "server/operators.h"

#include "server/message_output.h"
#include "server/object_data_sets.h"

#include "ssclib/debug_log.h"

void QueryOperatorOptions(int32_t requestWord, int32_t objectId, int32_t operatorId,
                          int32_t lastWord) {
    AnalObject_c* object = FindObject(objectId);
    Operator_c* op = object->GetOperator(operatorId);
    OperatorOptionsReply reply;
    // The request word travels back in the reply's objectClass field, and the last word in
    // requestNumber.
    reply.objectClass = requestWord;
    reply.objectId = objectId;
    reply.operatorId = operatorId;
    reply.requestNumber = lastWord;
    op->SendOptions(reply);
}

void SetOperatorOptions(int32_t objectId, int32_t operatorId, const OperatorOptionWords& words) {
    AnalObject_c* object = FindObject(objectId);
    object->GetOperator(operatorId)->SetOptions(words);
}

void SetOperatorVariable(int32_t objectId, int32_t operatorId, const char* name) {
    DataObject_c* object = FindDataObject(objectId);
    Operator_c* op = object->GetOperator(operatorId);
    if (name == nullptr)
        return;
    // Only plot operators have a variable; for other operators the command has no effect.
    if (auto* plot = dynamic_cast<PlotOperator_c*>(op))
        plot->SetVariableName(name);
}

void SetOperatorState(int32_t objectId, int32_t operatorId, int32_t state) {
    AnalObject_c* object = FindObject(objectId);
    Operator_c* op = object->GetOperator(operatorId);
    if (op->GetType() == OperatorStreamLines)
        msgprintf(0, 0, "Setting Streamline State to %d\n", state);
    // Any state other than 0 means on. Reducing it to 0 or 1 makes the comparison valid: state 2
    // for an enabled operator gives 1 == 1 and nothing is done, so Enable and Disable run only on
    // a real change.
    const int on = state != 0;
    if (on == (op->IsEnabled() != 0))
        return;
    if (on)
        op->Enable();
    else
        op->Disable();
}

Operator_c* AddObjectOperator(int32_t objectId, int32_t type) {
    return FindObject(objectId)->AddOperator(type);
}

int RemoveObjectOperator(int32_t objectId, int32_t operatorId) {
    return FindObject(objectId)->RemoveOperator(operatorId);
}

// False means that no operator has this id, and nothing was made.
bool MakeOperatorColorBar(int32_t operatorId, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Operator_c* op = FindOperator(operatorId);
    if (op == nullptr)
        return false;
    op->MakeColorBar(x0, y0, x1, y1);
    return true;
}

void SetOperatorColorBlock(int32_t operatorId, int32_t blockId) {
    Operator_c* op = FindOperator(operatorId);
    if (op == nullptr) {
        // The source position is set just before the print that it belongs to.
        ssDebugSetSource(__FILE__, __LINE__);
        ssDebugPrintf("Couldn't get operator %d", operatorId);
        return;
    }
    op->NewColorBlock(blockId);
}
