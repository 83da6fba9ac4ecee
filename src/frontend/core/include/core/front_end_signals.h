#pragma once

// What the core tells the units of without naming them: each unit connects what it follows when
// the program installs it.

#include "core/signal.h"

// A setting of FrontEndSettings that a dialog shows.
enum class ShownSetting { AnimationSpeed, SignificantDigits, VerticalStretch };

// The core changed a shown setting (a configuration's line, a back-message): the dialogs that
// show it read it again.
Signal<ShownSetting>& SettingChanged();
// The graphics window has opened (once a run).
Signal<>& GraphicsWindowOpened();
// The user quits from the menu: told after the quit command has gone to the server.
Signal<>& QuitChosen();
