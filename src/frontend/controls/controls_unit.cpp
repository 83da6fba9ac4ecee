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

void SubscribeBackMessages() {
    SubscribeBackMessage<SettingMsg>(ApplySetting);
    SubscribeBackMessage<TransparencyMsg>(
        [](const TransparencyMsg& transparency) { SetTransparencyMode(transparency.mode); });
    SubscribeBackMessage<ToolCreatedMsg>(ToolCreated);
    SubscribeBackMessage<ToolExecutedMsg>(ToolExecuted);
    SubscribeBackMessage<SlicerPositionMsg>(SlicerStatusMsg);
    SubscribeBackMessage<SliceKindsMsg>([](const SliceKindsMsg& kinds) {
        SlicerTypesMsg(kinds.coordinate, kinds.index, kinds.rotated);
    });
    SubscribeBackMessage<BoundsBoxMsg>(BoundsMsg);
    SubscribeBackMessage<AnnotationItemMsg>(AnnotationMsg);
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

void BindMenuItems() {
    // The printer dialog, made on first use, writes GIF files into the output folder.
    BindMenuItem(kItemPrinterSetup,
                 [](MainMenu_c& menu) { PrinterSetupRaise(menu.Window(), OutputFolder); });
    BindMenuItem(kItemPrint,
                 [](MainMenu_c& menu) { PrinterSetupPrint(menu.Window(), OutputFolder); });
    BindMenuItem(kItemAnimationSpeed, [](MainMenu_c&) { RaiseAnimationSpeedDialog(); });
    BindMenuItem(kItemSignificantDigits, [](MainMenu_c&) { RaiseSignificantDigitsDialog(); });
    BindMenuItem(kItemVerticalStretch, [](MainMenu_c&) { RaiseZStretchDialog(); });
    BindMenuItem(kItemLineWidth, [](MainMenu_c&) { RaiseLineWidthDialog(); });
    BindMenuItem(kItemSettings, [](MainMenu_c&) { RaiseSettingsDialog(); });
    BindMenuItem(
        kItemToolPalette,
        [](MainMenu_c& menu) {
            const bool on = menu.IsChecked(kItemToolPalette);
            menu.SetChecked(kItemToolPalette, !on);
            if (on)
                ToolkitClose();
            else
                ToolkitRaise();
        },
        true);
}

void FollowTheCore() {
    SettingChanged().Connect([](ShownSetting setting) {
        switch (setting) {
        case ShownSetting::AnimationSpeed:
            RefreshAnimationSpeedDialog();
            break;
        case ShownSetting::SignificantDigits:
            RefreshSignificantDigitsDialog();
            break;
        case ShownSetting::VerticalStretch:
            RefreshZStretchDialog();
            break;
        }
    });
    // The graphics window opens with the centre tool chosen.
    GraphicsWindowOpened().Connect([] { SelectToolByName("Center Tool"); });
    QuitChosen().Connect(PrinterSetupDestroy);
}

} // namespace

void InstallControlsUnit() {
    SubscribeBackMessages();
    BindMenuItems();
    FollowTheCore();
}
