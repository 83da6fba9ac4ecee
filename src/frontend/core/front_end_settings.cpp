/*
 * Applies front-end settings. Speed, digits and vertical stretch are stored in FrontEndSettings,
 * then sent, then announced through SettingChanged, so a receiver that reads the store finds the
 * new value. The bounds and model sync switches act only if the main menu has their item, and the
 * animation direction only if there is a control panel.
 */
#include "core/front_end_settings.h"

#include "core/front_end_signals.h"
#include "core/front_end_windows.h"
#include "core/main_menu.h"
#include "core/server_link.h"

TimeZoneSetting_t TimeZoneSetting;
FrontEndSettings_t FrontEndSettings;

void SetAnimationSpeed(float speed) {
    FrontEndSettings.animationSpeed = speed;
    SendAnimationSpeed(speed);
    SettingChanged()(ShownSetting::AnimationSpeed);
}

void SetAnimationDirection(int direction) {
    ControlPanelWindow* panel = ControlPanel();
    if (!panel)
        return;
    if (direction > 0)
        panel->AnimateForward();
    else if (direction < 0)
        panel->AnimateBackward();
    else
        panel->StopAnimation();
}

void SetShowBounds(int flag) {
    MainMenu_c* menu = MainMenu();
    if (!menu || !menu->HasItem(kItemBounds))
        return;
    SndDisplaySwitch(kSwitchBoundsBoxes, flag != 0);
    menu->SetChecked(kItemBounds, flag != 0);
    SndMsg(RedrawCmd{});
}

void SetModelSync(int flag) {
    MainMenu_c* menu = MainMenu();
    if (!menu || !menu->HasItem(kItemModelSync))
        return;
    SndMsg(ModelSyncCmd{flag ? 1 : 0});
    menu->SetChecked(kItemModelSync, flag != 0);
}

void SetSignificantDigits(int digits) {
    FrontEndSettings.significantDigits = digits;
    SndMsg(SignificantDigitsCmd{.digits = digits, .query = 0});
    SettingChanged()(ShownSetting::SignificantDigits);
}

// Stores and announces like SetSignificantDigits but sends no command, so a value that came from
// the server is not sent back to it.
void SetSignificantDigitsFromServer(int digits) {
    FrontEndSettings.significantDigits = digits;
    SettingChanged()(ShownSetting::SignificantDigits);
}

void SetInitialZStretch(float stretch) {
    FrontEndSettings.zStretch = stretch;
    SndMsg(VerticalStretchCmd{stretch});
    SettingChanged()(ShownSetting::VerticalStretch);
}

void SetTimeZone(int kind, const char* text) {
    if (ControlPanelWindow* panel = ControlPanel())
        panel->ApplyTimeZone(kind, text);
    TimeZoneSetting.kind = kind;
    if (text)
        TimeZoneSetting.text = text;
    else
        TimeZoneSetting.text.clear();
    // Sent from the stored text, so a null argument goes out as an empty zone.
    SndMsg(TimeZoneCmd{.mode = kind, .zone = TimeZoneSetting.text});
}
