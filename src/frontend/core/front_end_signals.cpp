/*
 * Each function hands out one signal, made on its first call and shared afterwards.
 */
#include "core/front_end_signals.h"

Signal<ShownSetting>& SettingChanged() {
    static Signal<ShownSetting> signal;
    return signal;
}

Signal<>& GraphicsWindowOpened() {
    static Signal<> signal;
    return signal;
}

Signal<>& QuitChosen() {
    static Signal<> signal;
    return signal;
}
