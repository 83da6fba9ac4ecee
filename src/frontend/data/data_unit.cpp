/*
 * Connects the data dialogs to the program. InstallDataUnit registers handlers for inspection,
 * macro and sounding messages and binds the menu items for derived variables and the macro list;
 * the dialogs are then driven by those messages and clicks.
 */
#include "data/data_unit.h"

#include "data/derived_dialog.h"
#include "data/inspect_dialog.h"
#include "data/macro_list_dialog.h"
#include "data/skew_dialogs.h"

#include "core/back_message_receivers.h"
#include "core/layout_archives.h"
#include "core/main_menu.h"

#include "link/back_messages.h"

#include <QMainWindow>

#include <string>

void InstallDataUnit() {
    SubscribeBackMessage<InspectionMsg>([](const InspectionMsg& row) {
        if (row.subKind == kInspectionClear)
            InspectClear();
        else if (row.subKind == kInspectionAddRow)
            InspectAddRow(row.name, row.description, row.value, row.units);
        else if (row.subKind == kInspectionShow)
            InspectShow();
    });
    SubscribeBackMessage<MacroItemMsg>(MacroMsg);
    SubscribeBackMessage<SoundingColumnMsg>(SkewDialogMsg);

    BindMenuItem(kItemDerivedVariables, [](MainMenu_c& menu) {
        // A null path must not reach the std::string parameter, so an empty one stands in.
        const char* popups = GetPopupsRscFile();
        DerivedDialogRaise(menu.Window(), popups ? popups : "", menu.DerivedPath());
    });
    BindMenuItem(
        kItemMacroList,
        [](MainMenu_c& menu) {
            // The menu mark records whether the list is open: its old value decides between
            // closing and raising, and the mark is flipped.
            const bool on = menu.IsChecked(kItemMacroList);
            menu.SetChecked(kItemMacroList, !on);
            if (on)
                MacroListClose();
            else
                MacroListRaise();
        },
        false);
}
