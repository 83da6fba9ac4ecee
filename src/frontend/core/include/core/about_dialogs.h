#pragma once

// The about dialog and the start-up notice window: the product's name and the
// build's version text, one layout of each per product variant.

#include <chrono>
#include <string>

class QWidget;
class RscDialog_c;

// "Version 2.3  " and six blanks, the build date and the build time.
std::string VersionText();
// Layout names of the product variant.
std::string AboutLayoutName(int variant);
std::string StartupNoticeLayoutName(int variant);

// The about dialog (main menu item 7): made on first use from the pop-ups archive, then shown with
// its up flag set and raised.
RscDialog_c* ShowAboutDialog(QWidget* parent, const std::string& popupsArchive);
// The start-up notice window: made, shown and raised at once, and destroyed once it has been on the
// screen for its time (from when events are first handled), whether or not a modal box waits.
constexpr std::chrono::milliseconds kStartupNoticeTime{2000};
void CreateStartupNotice(QWidget* parent, const std::string& popupsArchive,
                         std::chrono::milliseconds shown = kStartupNoticeTime);
RscDialog_c* StartupNotice();
void DestroyStartupNotice();
// The about dialog once made, else null.
RscDialog_c* AboutDialog();
