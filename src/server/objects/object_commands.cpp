/*
 * Binds each object and operator command to a handler that unpacks the message and passes its
 * fields to the objects layer. The handlers keep no state and ignore the scene they are handed, so
 * the called functions work on the scene in use. Handlers that change what an operator shows ask
 * for a repaint last, so an error thrown by the call before it leaves the picture unrepainted.
 */
#include "server/object_commands.h"

#include "server/command_table.h"
#include "server/data_objects.h"
#include "server/message_output.h"
#include "server/object_data_sets.h"
#include "server/object_names.h"
#include "server/operators.h"

#include "link/command_messages.h"
#include "sgl/sgl.h"

namespace {

// Posts an event rather than drawing here, so a handler returns without waiting for the redraw.
void RepaintObjects() {
    SGLPostEvent(SGLRepaint, 0);
}

} // namespace

void HandleObjectCommands(CommandTable& table) {
    table.Handle<CreateObjectCmd>(
        [](Scene&, const CreateObjectCmd& command) { CreateObject(command); });
    table.Handle<ObjectListRedrawCmd>([](Scene&, const ObjectListRedrawCmd&) { RepaintObjects(); });
    table.Handle<QueryOptionsCmd>([](Scene&, const QueryOptionsCmd& command) {
        QueryOperatorOptions(command.objectClass, command.objectId, command.operatorId,
                             command.requestNumber);
    });
    table.Handle<SetOptionsCmd>([](Scene&, const SetOptionsCmd& command) {
        SetOperatorOptions(command.objectId, command.operatorId, command.words);
        RepaintObjects();
    });
    table.Handle<NameCheckCmd>([](Scene&, const NameCheckCmd& command) {
        ONR_AnswerNameCheck(command.name.c_str(), command.requestWord);
    });
    // The command carries no variable name: the scalar chosen in the front end when the command is
    // handled is used, so the choice must come first.
    table.Handle<OperatorScalarCmd>([](Scene&, const OperatorScalarCmd& command) {
        SetOperatorVariable(command.objectId, command.operatorId,
                            ObjectDataSets().selectedScalar());
        RepaintObjects();
    });
    table.Handle<OperatorVectorCmd>([](Scene&, const OperatorVectorCmd& command) {
        SetOperatorVariable(command.objectId, command.operatorId,
                            ObjectDataSets().selectedVector());
        RepaintObjects();
    });
    // A nonzero clear word empties the selection, and the key and object id are then ignored;
    // otherwise each command adds one object.
    table.Handle<SelectionCmd>([](Scene&, const SelectionCmd& command) {
        if (command.clear != 0)
            ClearSelectedObjects();
        else
            AddSelectedObject(command.key, command.objectId);
    });
    table.Handle<OperatorStateCmd>([](Scene&, const OperatorStateCmd& command) {
        SetOperatorState(command.objectId, command.operatorId, command.state);
        RepaintObjects();
    });
    table.Handle<RemoveObjectCmd>([](Scene&, const RemoveObjectCmd& command) {
        SetStatusText("Removing Objects");
        RemoveObject(command.objectId);
        RepaintObjects();
    });
    // A sub-kind other than add or remove does nothing, and neither branch posts a repaint here.
    table.Handle<ObjectOperatorCmd>([](Scene&, const ObjectOperatorCmd& command) {
        if (command.subKind == kOperatorAdd)
            AddObjectOperator(command.objectId, command.operatorKind);
        else if (command.subKind == kOperatorRemove)
            RemoveObjectOperator(command.objectId, command.operatorId);
    });
    table.Handle<ObjectScalingCmd>(
        [](Scene&, const ObjectScalingCmd& command) { SetObjectScaling(command.scaling); });
}
