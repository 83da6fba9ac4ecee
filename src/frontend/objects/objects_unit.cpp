/*
 * Connects the objects part of the front end to the rest of the program in one call. Back messages
 * are routed to the functions that update objects, operators, option dialogs and selectors, with
 * small lambdas unpacking those whose receivers take separate arguments. The menu item and the
 * data tree's selection signals are tied to the object window and its operator rows.
 */
#include "objects/objects_unit.h"

#include "objects/object_back_messages.h"
#include "objects/object_window.h"
#include "objects/operator_panel.h"
#include "objects/operator_selectors.h"
#include "objects/option_dialog.h"

#include "core/back_message_receivers.h"
#include "core/front_end_windows.h"
#include "core/main_menu.h"

#include "link/back_messages.h"

void InstallObjectsUnit(SlicerWindow& slicer) {
    // Stored first, since ObjectWindowCreate reads it when it builds the window.
    UseSlicer(slicer);

    SubscribeBackMessage<NewObjectMsg>(ObjectAdded);
    SubscribeBackMessage<RemoveObjectMsg>([](const RemoveObjectMsg& removed) {
        ObjectRemoved(removed.objectClass, removed.objectId, removed.third);
    });
    SubscribeBackMessage<OperatorStateMsg>(OperatorStateChanged);
    // Other sub-kinds are ignored here.
    SubscribeBackMessage<OperatorListMsg>([](const OperatorListMsg& change) {
        if (change.subKind == kOperatorRemoved)
            OperatorRemoved(change.objectClass, change.objectId, change.operatorKind,
                            change.operatorId);
        else if (change.subKind == kOperatorAdded)
            OperatorAdded(change.objectClass, change.objectId, change.operatorKind,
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
        kItemOperators, [](MainMenu_c& menu) { menu.ToggleWindow(kItemOperators, ObjectWindow()); },
        true);

    DataTreeWindow::SelectionSignals& selection = DataTreeWindow::Selection();
    selection.dataSetChanged.Connect(ObjectWindowFillTypeList);
    selection.dataSetRemoved.Connect(ObjectWindowRemoveSchemeObjects);
    // The current scalar decides which Set boxes are enabled, so the visible rows are redrawn when
    // it changes.
    selection.scalarChanged.Connect(OperatorRowsUpdate);
}
