/*
 * Holds the state and services the front end's windows share: the main window, the archive paths,
 * the settings, the waiting state and the conversion of dates and times. Times are kept in seconds
 * without a zone offset; ParseDateTime takes the shown zone's offset off and FormatDateTime adds
 * it, both through ZoneOffsetAt and TimeZoneSetting. The control panel, data tree and menu may be
 * absent, so they are checked for null before use.
 */
#include "core/frontend_helpers.h"

#include "core/about_dialogs.h"
#include "core/dialog_bases.h"

#include "core/front_end_signals.h"
#include "core/front_end_windows.h"
#include "core/main_menu.h"
#include "core/messages.h"
#include "core/program_globals.h"
#include "core/server_link.h"
#include "core/startup_config.h"

#include "gui/application.h"
#include "link/frame_time_text.h"
#include "link/time_zone.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

TimeZoneSetting_t TimeZoneSetting;
FrontEndSettings_t FrontEndSettings;

namespace {

// Becomes null by itself when the window is destroyed, so GetMainWindow does not return a dangling
// pointer.
QPointer<QWidget> mainWindow;
std::string mainArchivePath;
std::string popupsArchivePath;
bool resourceFilesSet = false;
bool graphicsWindowOpened = false;

// The zone offset in seconds for the calendar fields of `local`, taken as a time in the zone
// the front end shows: the machine's zone with its daylight time then, or the named zone.
int32_t ZoneOffsetAt(const ssCTime::tm_struct& local) {
    if (TimeZoneSetting.kind == 1) {
        ssCTime at;
        at.SetTimeGMT(local.year, local.month, local.day, local.hour, local.minute, local.seconds);
        return ssCTime::GetMachineTimeZoneOffset() + at.GetDayLightOffsetAtTime();
    }
    // Stays 0, meaning no shift, if the parser writes nothing.
    int offset = 0;
    ParseTimeZone(TimeZoneSetting.text.c_str(), nullptr, &offset);
    return offset;
}

} // namespace

QWidget* GetMainWindow() {
    return mainWindow;
}

void SetMainWindow(QWidget* window) {
    mainWindow = window;
}

// Null until SetResourceFiles has been called. The pointer leads into the stored string, so a
// later SetResourceFiles can make it invalid.
const char* GetMainRscFile() {
    return resourceFilesSet ? mainArchivePath.c_str() : nullptr;
}

const char* GetPopupsRscFile() {
    return resourceFilesSet ? popupsArchivePath.c_str() : nullptr;
}

void SetResourceFiles(const std::string& mainArchive, const std::string& popupsArchive) {
    mainArchivePath = mainArchive;
    popupsArchivePath = popupsArchive;
    resourceFilesSet = true;
}

// Returns a static buffer that the next call overwrites, so copy the text before formatting
// another value. The width is a minimum, not a limit.
const char* FormatValue(float value, int width) {
    static char buffer[128];
    // Truncated toward zero, with zero itself kept away from the logarithm. For width 6, exponents
    // from -3 to 6 print plainly: 1234.5 has exponent 3 and gives "1234.500000". 2e8 has 8 and
    // 2e-6 has -5, so both use the %e form.
    const int exponent = value == 0.0f ? 0 : static_cast<int>(std::log10(std::fabs(value)));
    const char* format = exponent > width || exponent < -(width / 2) ? "%*e" : "%*f";
    std::snprintf(buffer, sizeof buffer, format, width, static_cast<double>(value));
    return buffer;
}

// Scanning stops at the first part that does not match, and the fields after it keep the caller's
// values. A null text counts as empty. Years below 100 belong to the 1900s: "3/14/97" gives 1997,
// and a year left at 0 gives 1900.
void ReadDateTimeFields(const char* date, const char* time, ssCTime::tm_struct& fields) {
    std::sscanf(date ? date : "", " %d / %d / %d ", &fields.month, &fields.day, &fields.year);
    std::sscanf(time ? time : "", " %d : %d : %lf ", &fields.hour, &fields.minute, &fields.seconds);
    if (fields.year < 100)
        fields.year += 1900;
}

void ParseDateTime(const char* date, const char* time, double* seconds) {
    // A field that the texts do not give is 0.
    ssCTime::tm_struct fields;
    fields.year = 0;
    fields.month = 0;
    fields.day = 0;
    ReadDateTimeFields(date, time, fields);
    ssCTime::Normalize(fields);
    // The offset is looked up from normalized local fields and then subtracted. With an offset of
    // -18000 seconds, 22:00 becomes 03:00 of the next day, which is why the fields are normalized
    // again.
    const int32_t offset = ZoneOffsetAt(fields);
    fields.seconds -= offset;
    ssCTime::Normalize(fields);
    double result = 0.0;
    ssCTime::ConvertToSeconds(fields, result);
    if (seconds)
        *seconds = result;
}

void FormatDateTime(double seconds, char* date, int dateLength, char* time, int timeLength) {
    ssCTime::tm_struct fields;
    ssCTime::ConvertFromSeconds(FrameTimeShown(seconds), fields);
    // The daylight time of the machine's zone is looked up at the local standard time.
    ssCTime::tm_struct standard = fields;
    // Only the copy is shifted. It serves the lookup, and the full offset is added to the
    // untouched fields afterwards; using the shifted ones would count the zone twice.
    if (TimeZoneSetting.kind == 1) {
        standard.seconds += ssCTime::GetMachineTimeZoneOffset();
        ssCTime::Normalize(standard);
    }
    fields.seconds += ZoneOffsetAt(standard);
    ssCTime::Normalize(fields);
    // The texts of the picture's date and time annotations.
    if (date && dateLength > 0)
        std::snprintf(date, static_cast<size_t>(dateLength), "%s",
                      FrameDateText(fields.month, fields.day, fields.year).c_str());
    if (time && timeLength > 0)
        std::snprintf(time, static_cast<size_t>(timeLength), "%s",
                      FrameClockText(fields.hour, fields.minute, fields.seconds).c_str());
}

void BeginWait() {
    if (NoServerMode())
        return;
    gui::Application::BeginWait();
}

void EndWait() {
    // Looked at before the wait ends and before the check for a lost server, so configuration
    // errors are shown in that case too.
    if (TakeConfigErrorsToShow())
        ShowConfigErrors();
    gui::Application::EndWait();
    if (ServerLost())
        return;
    if (ControlPanelWindow* panel = ControlPanel())
        if (QWidget* window = panel->Window())
            window->setEnabled(true);
}

void DisableServerControls() {
    // Waits can be nested, so they are ended until none is left. The application's EndWait is
    // called directly because the one above would also show configuration errors and might enable
    // the panel.
    while (gui::Application::Waiting())
        gui::Application::EndWait();
    if (MainMenu_c* menu = MainMenu())
        menu->DisableServerItems();
    if (ControlPanelWindow* panel = ControlPanel())
        if (QWidget* window = panel->Window())
            window->setEnabled(false);
    if (DataTreeWindow* tree = DataTree())
        if (QWidget* window = tree->Window())
            window->setEnabled(false);
    QWidget* main = GetMainWindow();
    if (!main)
        return;
    // These stay usable without a server. Null entries do no harm, since they match no child.
    // Children that are not windows of their own, such as the menu bar, are not touched.
    const QWidget* keep[] = {MessagesWindow(), AboutDialog(), StartupNotice()};
    for (QWidget* child : main->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isWindow() &&
            std::find(std::begin(keep), std::end(keep), child) == std::end(keep))
            child->setEnabled(false);
}

void DisableControls() {
    if (NoServerMode())
        return;
    if (ControlPanelWindow* panel = ControlPanel())
        if (QWidget* window = panel->Window())
            window->setEnabled(false);
}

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
    SndMsg(TimeZoneCmd{.mode = kind, .zone = TimeZoneSetting.text});
}

void OpenGraphicsWindow() {
    if (graphicsWindowOpened)
        return;
    graphicsWindowOpened = true;
    const QSize screen =
        gui::Application::Instance() ? gui::Application::Instance()->ScreenSize() : QSize();
    const int w = screen.width();
    const int h = screen.height();
    // Kept for small screens and when there is no application, as a default QSize has negative
    // sides. Both sides must reach a step: 1280 x 800 fails the first on its height and takes the
    // second.
    int place[4] = {140, 158, 396, 336};
    if (w >= 1200 && h >= 1000)
        place[0] = 177, place[1] = 162, place[2] = 923, place[3] = 807;
    else if (w >= 1000 && h >= 700)
        place[0] = 180, place[1] = 162, place[2] = 680, place[3] = 574;
    else if (w >= 700 && h >= 600)
        place[0] = 140, place[1] = 159, place[2] = 550, place[3] = 436;
    SndMsg(OpenWindowCmd{.kind = 1,
                         .x = place[0],
                         .y = place[1],
                         .width = place[2],
                         .height = place[3],
                         .parent = gui::Application::WindowSystemHandle(GetMainWindow())});
    GraphicsWindowOpened()();
}

ssCTime GetFrameTime() {
    if (ControlPanelWindow* panel = ControlPanel())
        return panel->FrameTime();
    return ssCTime(0);
}

// Returns the length up to the newline: "ab\ncd" with length 5 becomes "ab" and gives 2. Without a
// newline the length comes back unchanged and no terminator is written.
int CutAtNewline(char* buffer, int length) {
    if (!buffer)
        return length;
    for (int i = 0; i < length; ++i) {
        if (buffer[i] == '\n') {
            buffer[i] = '\0';
            return i;
        }
    }
    return length;
}
