#pragma once

// The settings the front end keeps, one copy that every unit reads, and the setters that change a
// setting everywhere it shows: stored, sent to the graphics server, and shown in its dialog or
// menu item when that exists.

#include "link/command_messages.h"

#include <string>

// The time zone the front end shows times in: kind kTimeZoneOfMachine or kTimeZoneNamed (the
// named zone text).
struct TimeZoneSetting_t {
    int kind = kTimeZoneOfMachine;
    std::string text;
};
extern TimeZoneSetting_t TimeZoneSetting;

// Settings the settings dialogs show.
struct FrontEndSettings_t {
    int lineWidth = 1;
    int significantDigits = 4;
    float animationSpeed = 5.0f;
    float zStretch = 1.0f;
    int transparencyMode = 2;
    int scaling = 1;
    int dataBounds = 1;
    int modelSync = 0;
    int background = 0;
    int invert = 0;
};
extern FrontEndSettings_t FrontEndSettings;

void SetAnimationSpeed(float speed);
// Through the control panel: forward (> 0), backward (< 0) or stopped (0).
void SetAnimationDirection(int direction);
// Through the main menu's items: nothing without the menu.
void SetShowBounds(int flag);
void SetModelSync(int flag);
void SetSignificantDigits(int digits);
// The server's significant digits, from back-message 36 or setting 6 of back-message 15: stored
// and shown where they show, not sent back.
void SetSignificantDigitsFromServer(int digits);
void SetInitialZStretch(float stretch);
// Kind 1 the machine's zone, 0 the named zone `text` (null: none).
void SetTimeZone(int kind, const char* text);
