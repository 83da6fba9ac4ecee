/*
 * Connects the control dialogs to the rest of the front end. InstallControlsUnit takes the single
 * ControlsUnit and passes it through three steps: back messages from the server go to the dialogs
 * they concern, menu items open or toggle dialogs, and signals from the core refresh them. Nothing
 * is shown during installation; the handlers registered here do their work when a message, menu
 * choice or signal arrives.
 */
#include "controls/controls_unit.h"

#include "controls/annotation_dialog.h"
#include "controls/bounds_option_dialog.h"
#include "controls/frame_dialog.h"
#include "controls/printer_setup_dialog.h"
#include "controls/settings_dialog.h"
#include "controls/slicer_dialog.h"
#include "controls/tool_palette.h"

#include "core/back_message_receivers.h"
#include "core/front_end_signals.h"
#include "core/main_menu.h"
#include "core/program_globals.h"

#include "link/back_messages.h"

#include <QMainWindow>

namespace {

// Several handlers keep a reference to the unit, so it must outlive the subscriptions. The static
// object in TheControlsUnit does; a local one would leave them dangling.
void SubscribeBackMessages(ControlsUnit& unit) {
    SubscribeBackMessage<SettingMsg>(
        [&unit](const SettingMsg& setting) { unit.settings.ApplySetting(setting); });
    SubscribeBackMessage<TransparencyMsg>([&unit](const TransparencyMsg& transparency) {
        unit.settings.SetTransparencyMode(transparency.mode);
    });
    SubscribeBackMessage<ToolCreatedMsg>(ToolCreated);
    SubscribeBackMessage<ToolExecutedMsg>(ToolExecuted);
    SubscribeBackMessage<SlicerPositionMsg>(SlicerStatusMsg);
    SubscribeBackMessage<SliceKindsMsg>([](const SliceKindsMsg& kinds) {
        SlicerTypesMsg(kinds.coordinate, kinds.index, kinds.rotated);
    });
    SubscribeBackMessage<BoundsBoxMsg>(
        [&unit](const BoundsBoxMsg& box) { unit.bounds.Receive(box); });
    SubscribeBackMessage<AnnotationItemMsg>(AnnotationMsg);
    // Only the current time of the range is handed on to the frame dialog.
    SubscribeBackMessage<TimeRangeMsg>(
        [](const TimeRangeMsg& range) { FrameDialogShow(range.current); });
    SubscribeBackMessage<PrinterMsg>(
        [](const PrinterMsg& printer) { PrinterSetupSetPrinter(printer.deviceName); });
    SubscribeBackMessage<PrintFinishedMsg>(
        [](const PrintFinishedMsg& finished) { PrinterSetupDone(finished.windowHandle); });
    // What the server says while a print or dump runs: a message line, a pop-up (a failure).
    SubscribeBackMessage<MessageTextMsg>(
        [](const MessageTextMsg& line) { PrinterSetupNoteMessageLine(line.text); });
    SubscribeBackMessage<PopupMsg>([](const PopupMsg&) { PrinterSetupNoteFailure(); });
}

void BindMenuItems(ControlsUnit& unit) {
    // The printer dialog, made on first use, writes GIF files into the output folder.
    BindMenuItem(kItemPrinterSetup,
                 [](MainMenu_c& menu) { PrinterSetupRaise(menu.Window(), OutputFolder); });
    BindMenuItem(kItemPrint,
                 [](MainMenu_c& menu) { PrinterSetupPrint(menu.Window(), OutputFolder); });
    SettingsDialogs& settings = unit.settings;
    BindMenuItem(kItemAnimationSpeed, [&settings](MainMenu_c&) { settings.RaiseAnimationSpeed(); });
    BindMenuItem(kItemSignificantDigits,
                 [&settings](MainMenu_c&) { settings.RaiseSignificantDigits(); });
    BindMenuItem(kItemVerticalStretch, [&settings](MainMenu_c&) { settings.RaiseZStretch(); });
    BindMenuItem(kItemLineWidth, [&settings](MainMenu_c&) { settings.RaiseLineWidth(); });
    BindMenuItem(kItemSettings, [&settings](MainMenu_c&) { settings.RaiseSettings(); });
    BindMenuItem(
        kItemToolPalette,
        [](MainMenu_c& menu) {
            // The check mark is the palette's open state here. It is read before being flipped,
            // and the old value decides: checked means close, unchecked means raise.
            const bool on = menu.IsChecked(kItemToolPalette);
            menu.SetChecked(kItemToolPalette, !on);
            if (on)
                ToolPaletteClose();
            else
                ToolPaletteRaise();
        },
        true);
}

void FollowTheCore(ControlsUnit& unit) {
    // The signal says which setting changed but not its new value, so the matching refresh has to
    // fetch it by itself.
    SettingChanged().Connect([&settings = unit.settings](ShownSetting setting) {
        switch (setting) {
        case ShownSetting::AnimationSpeed:
            settings.RefreshAnimationSpeed();
            break;
        case ShownSetting::SignificantDigits:
            settings.RefreshSignificantDigits();
            break;
        case ShownSetting::VerticalStretch:
            settings.RefreshZStretch();
            break;
        }
    });
    // The graphics window opens with the centre tool chosen.
    GraphicsWindowOpened().Connect([] { SelectToolByName("Center Tool"); });
    QuitChosen().Connect(PrinterSetupDestroy);
}

} // namespace

ControlsUnit& TheControlsUnit() {
    // Built on the first call, which avoids depending on the initialisation order of other
    // globals, and kept until the program ends.
    static ControlsUnit unit;
    return unit;
}

void InstallControlsUnit() {
    ControlsUnit& unit = TheControlsUnit();
    SubscribeBackMessages(unit);
    BindMenuItems(unit);
    FollowTheCore(unit);
}
