#pragma once

// Small routines that many dialogs share: the main window and the layout
// archives, number and date formatting, the wait state, the setters that change
// a setting everywhere it is shown, the graphics window's first opening.

#include "ssclib/calendar_time.h"

#include <cstdint>
#include <string>

class QWidget;

QWidget* GetMainWindow();
void SetMainWindow(QWidget* window);
// Paths of the main and pop-ups layout archives; null before start-up chose them.
const char* GetMainRscFile();
const char* GetPopupsRscFile();
void SetResourceFiles(const std::string& mainArchive, const std::string& popupsArchive);

// "%*e" or "%*f" by the value's decimal exponent; one static buffer, overwritten by the next call.
const char* FormatValue(float value, int width);
void ParseDateTime(const char* date, const char* time, double* seconds);
// Reads a typed date, "month / day / year", and time, "hours : minutes : seconds", into the
// calendar fields, unnormalised. Each text is read up to the first field it does not give, and
// the fields it does not give keep the values they came with; a null text gives none. A year
// below 100 is of the 1900s.
void ReadDateTimeFields(const char* date, const char* time, ssCTime::tm_struct& fields);
void FormatDateTime(double seconds, char* date, int dateLength, char* time, int timeLength);
void BeginWait();
void EndWait();
void DisableControls();
// The graphics server has ended under the front end: the wait state ends, and the menu items and
// windows that talk to the server are disabled for the rest of the run (File > Quit, About, the
// Window menu and the messages window stay).
void DisableServerControls();
void SetAnimationSpeed(float speed);
void SetAnimationDirection(int direction);
void SetShowBounds(int flag);
void SetModelSync(int flag);
void SetSignificantDigits(int digits);
void SetInitialZStretch(float stretch);
void SetTimeZone(int kind, const char* text);
void OpenGraphicsWindow();
ssCTime GetFrameTime();
int CutAtNewline(char* buffer, int length);

// The time zone the front end shows times in: kind 1 the machine's, 0 the named zone text.
struct TimeZoneSetting_t {
    int kind = 1;
    std::string text;
};
extern TimeZoneSetting_t TimeZoneSetting;

// Settings the settings dialogs show, stored here so that every unit reads one copy.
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
