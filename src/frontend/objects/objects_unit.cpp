#include "objects/objects_unit.h"

#include "objects/object_lists.h"
#include "objects/operator_panel.h"
#include "objects/operator_selectors.h"
#include "objects/option_dialog.h"

#include "core/back_message_receivers.h"
#include "core/front_end_windows.h"
#include "core/main_menu.h"

#include "link/back_messages.h"

void InstallObjectsUnit(SlicerWindow& slicer) {
    UseSlicer(slicer);

    SubscribeBackMessage<NewObjectMsg>(AddNewObject);
    SubscribeBackMessage<RemoveObjectMsg>([](const RemoveObjectMsg& removed) {
        OT_RemoveObject(removed.objectClass, removed.objectId, removed.third);
    });
    SubscribeBackMessage<OperatorStateMsg>(OT_OperatorUpdate);
    SubscribeBackMessage<OperatorListMsg>([](const OperatorListMsg& change) {
        if (change.subKind == kOperatorRemoved)
            OT_RemoveOperator(change.objectClass, change.objectId, change.operatorKind,
                              change.operatorId);
        else if (change.subKind == kOperatorAdded)
            OT_AddOperator(change.objectClass, change.objectId, change.operatorKind,
                           change.operatorId, change.name);
    });
    SubscribeBackMessage<OptionsReplyMsg>(PendingRequestsDispatch);
    SubscribeBackMessage<ColorBarRequestMsg>([](const ColorBarRequestMsg& request) {
        ColorbarSelectorRaise(request.objectId, request.x0, request.y0, request.x1, request.y1);
    });
    // A scaled colour block bound to an operator: the operator's row keeps it.
    SubscribeBackMessage<ColorBlockMsg>([](const ColorBlockMsg& block) {
        if (block.subKind == kColorBlockBound)
            OperatorColorBlockMsg(block.objectId, block.operatorId, block.blockId);
    });

    BindMenuItem(
        kItemOperators,
        [](MainMenu_c& menu) { menu.ToggleWindow(kItemOperators, OperatorsDialogWindow()); }, true);

    DataTreeWindow::SelectionSignals& selection = DataTreeWindow::Selection();
    selection.dataSetChanged.Connect(ObjectWindowFillTypeList);
    selection.dataSetRemoved.Connect(ObjectWindowRemoveSchemeObjects);
    selection.scalarChanged.Connect(OperatorRowsUpdate);
}
