/*
 * Connects the colour code to the front end: three kinds of back message go to their handlers, and
 * a menu item opens the reserved-colour editor.
 */
#include "colour/colour_unit.h"

#include "colour/colour_controls.h"
#include "colour/reserved_colour_editor.h"
#include "colour/value_scale_editor.h"

#include "core/back_message_receivers.h"
#include "core/layout_archives.h"
#include "core/main_menu.h"

#include "link/back_messages.h"

#include <QMainWindow>

void InstallColourUnit() {
    SubscribeBackMessage<ColorBlockMsg>(ColorControlMsg);
    SubscribeBackMessage<ParameterScalingMsg>(ShowParameterScaling);
    SubscribeBackMessage<ColorTableMsg>(NewColorTableEntries);

    // The reserved-colour editor is made on first use.
    BindMenuItem(kItemReservedColors, [](MainMenu_c& menu) {
        // The name may be null, so an empty string is passed in its place.
        const char* popups = GetPopupsRscFile();
        ResColorEditorInit(menu.Window(), popups ? popups : "");
        ResColorRaise();
    });
}
