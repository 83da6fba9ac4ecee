/*
 * Lets the user type a date, a time and a time zone, and sends the frame time they stand for to
 * the graphics server. Fill writes a time and the stored zone into the four edit lines, the Local
 * and GMT buttons rewrite only the zone lines, and Apply checks the typed texts, sets the zone,
 * sends the step command and fills the lines again. The zone kind lives in the shared
 * TimeZoneSetting, while the name and offset are kept in the dialog. The free functions at the end
 * work on the single kept dialog.
 */
#include "controls/frame_dialog.h"

#include "controls/control_state.h"
#include "controls/log_source.h"
#include "controls/typed_numbers.h"
#include "core/date_time.h"
#include "core/front_end_settings.h"
#include "core/front_end_windows.h"
#include "core/messages.h"
#include "core/program_globals.h"
#include "core/server_link.h"
#include "ssclib/calendar_time.h"

#include <QPointer>

#include <cstdio>
#include <sstream>
#include <vector>

using namespace controls;

namespace {

// Made once and kept for the run (its parent window owns it); tests may delete it.
QPointer<FrameDialog> theDialog;

// An empty text gives no parts, which callers must allow for.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    // std::getline yields nothing after a final separator, so the empty last part is added by
    // hand: "3/15/" gives "3", "15" and "", not just two parts.
    if (!text.empty() && text.back() == separator)
        parts.push_back("");
    return parts;
}

// One to three numbers between separators, all whole but the third where `fractionalThird`.
bool IsNumberFieldsText(const std::string& text, char separator, bool fractionalThird) {
    const std::vector<std::string> parts = Split(text, separator);
    if (parts.empty() || parts.size() > 3)
        return false;
    for (size_t i = 0; i < parts.size(); ++i) {
        // With `fractionalThird`, "13:30:5.5" passes because its fraction is in part 2, while
        // "13:30.5" fails on part 1.
        const bool ok = i == 2 && fractionalThird ? ReadTypedNumber(parts[i]).has_value()
                                                  : ReadTypedWholeNumber(parts[i]).has_value();
        if (!ok)
            return false;
    }
    return true;
}

// "month / day / year": one to three whole numbers between slashes.
bool IsDateText(const std::string& text) {
    return !IsBlankText(text) && IsNumberFieldsText(text, '/', false);
}

// "hours : minutes : seconds": up to three numbers between colons, only the seconds with a
// fraction; an empty time is midnight.
bool IsTimeText(const std::string& text) {
    return IsBlankText(text) || IsNumberFieldsText(text, ':', true);
}

} // namespace

FrameDialog::FrameDialog(QWidget* parent, const std::string& archivePath)
    : ApplyDialog_c(parent, archivePath, "FrameDialog") {
    if (!Loaded())
        return;
    const LogSource source("CONTROLS/framebox", __LINE__);
    date_ = Control<gui::EditLine>("DateEditLine");
    time_ = Control<gui::EditLine>("TimeEditLine");
    zoneNameLine_ = Control<gui::EditLine>("TZNameEditLine");
    zoneOffsetLine_ = Control<gui::EditLine>("TZOffsetEditLine");
    if (auto* local = Control<gui::PushButton>("LocalPushButton"))
        connect(local, &QPushButton::clicked, this, [this] { OnLocal(); });
    if (auto* gmt = Control<gui::PushButton>("GmtPushButton"))
        connect(gmt, &QPushButton::clicked, this, [this] { OnGmt(); });
}

// Shows the stored zone name and offset as they are, so a caller that changes the zone must store
// both before calling this.
void FrameDialog::Fill(double frameTime) {
    char date[64] = {};
    char time[64] = {};
    FormatDateTime(frameTime, date, sizeof date, time, sizeof time);
    gui::SetText(date_, date);
    gui::SetText(time_, time);
    gui::SetText(zoneNameLine_, zoneName_);
    char offset[32];
    std::snprintf(offset, sizeof offset, " %d", zoneOffset_);
    gui::SetText(zoneOffsetLine_, offset);
}

void FrameDialog::Show(double frameTime) {
    Fill(frameTime);
    ShowAndRaise();
    SetUp(1);
}

// The shared zone kind changes at once, but the new name and offset reach SetTimeZone only when
// Apply runs.
void FrameDialog::OnLocal() {
    TimeZoneSetting.kind = kTimeZoneOfMachine;
    // A field that the texts do not give is that of 1 January 1970, midnight.
    ssCTime::tm_struct fields;
    ReadDateTimeFields(Cut(gui::TextOf(date_), 50).c_str(), Cut(gui::TextOf(time_), 50).c_str(),
                       fields);
    ssCTime::Normalize(fields);
    double at = 0;
    ssCTime::ConvertToSeconds(fields, at);
    ssCTime moment;
    moment.SetTimeGMT(at);
    // The daylight part depends on the moment, so the typed date is worked out first. Both parts
    // are turned from seconds into hours: 3600 and -18000 give 1 + -5 = -4.
    zoneOffset_ =
        moment.GetDayLightOffsetAtTime() / 3600 + ssCTime::GetMachineTimeZoneOffset() / 3600;
    zoneName_ = moment.GetMachineTimeZoneName();
    gui::SetText(zoneNameLine_, zoneName_);
    char offset[32];
    std::snprintf(offset, sizeof offset, " %ld", static_cast<long>(zoneOffset_));
    gui::SetText(zoneOffsetLine_, offset);
}

// Unlike OnLocal this needs no date, since the offset is a constant 0.
void FrameDialog::OnGmt() {
    TimeZoneSetting.kind = kTimeZoneNamed;
    zoneName_ = "GMT";
    zoneOffset_ = 0;
    gui::SetText(zoneNameLine_, zoneName_);
    char offset[32];
    std::snprintf(offset, sizeof offset, " %ld", static_cast<long>(zoneOffset_));
    gui::SetText(zoneOffsetLine_, offset);
}

// All three checks come before the first change, so a refused text returns 0 with the zone, the
// fields and the server untouched.
int FrameDialog::Apply() {
    const std::string date = Cut(gui::TextOf(date_), 50);
    const std::string time = Cut(gui::TextOf(time_), 50);
    // Three characters is the width of the name in the zone text built below; a longer one would
    // push the offset out of its place.
    const std::string name = Cut(gui::TextOf(zoneNameLine_), 3);
    const std::optional<int32_t> offset = ReadTypedWholeNumber(gui::TextOf(zoneOffsetLine_));
    // The test for a missing number must come first, as the offset is read only when there is one.
    // Both limits, -24 and 24, are accepted.
    if (!offset || *offset > 24 || *offset < -24) {
        puprintf(0, 0, kPopupError,
                 "Time Zone Offset is the number of hours offset from GMT and must be in the "
                 "range of -24 to 24");
        return 0;
    }
    if (!IsDateText(date)) {
        puprintf(0, 0, kPopupError,
                 "The date must be typed as month / day / year, for example 3 / 15 / 1999");
        return 0;
    }
    if (!IsTimeText(time)) {
        puprintf(0, 0, kPopupError,
                 "The time must be typed as hours : minutes : seconds, for example 13 : 30 : 00");
        return 0;
    }
    zoneOffset_ = *offset;
    zoneName_ = name;
    // The zone text is read back as three characters of name and the hours after them: a
    // shorter name is padded with blanks, so that its offset is never taken for part of it.
    char zone[32];
    // "EST" with -5 gives "EST-5", and "Z" with -5 gives "Z  -5": the hours start at the fourth
    // character either way.
    std::snprintf(zone, sizeof zone, "%-3s%d", name.c_str(), zoneOffset_);
    SetTimeZone(TimeZoneSetting.kind, zone);
    double seconds = 0;
    ParseDateTime(date.c_str(), time.c_str(), &seconds);
    SndMsg(FrameStepCmd{.kind = kStepToTime, .time = seconds});
    // Rewrites the lines from the parsed seconds, so the user sees the time that was sent rather
    // than the text as typed.
    Fill(seconds);
    return 1;
}

// Null before FrameDialogCreate and again once the dialog is deleted, because QPointer clears
// itself.
FrameDialog* TheFrameDialog() {
    return theDialog.data();
}

// While a dialog exists a further call changes nothing, and its parent and archive are ignored.
void FrameDialogCreate(QWidget* parent, const std::string& popupsArchive) {
    if (!theDialog)
        theDialog = new FrameDialog(parent, popupsArchive);
}

void FrameDialogShow(double frameTime) {
    if (theDialog)
        theDialog->Show(frameTime);
}

// Without a server the dialog opens at once at time 0; otherwise this only sends the request for
// the time range and shows nothing itself.
void FrameDialogRequest() {
    if (!theDialog)
        return;
    if (NoServerMode())
        theDialog->Show(0);
    else
        SndMsg(TimeRangeRequestCmd{});
}
