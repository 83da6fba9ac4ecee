#pragma once

// The frame dialog: the current frame's date and time in a chosen time zone;
// Apply sets the zone for the front end and the server and moves the
// animation to the typed date and time.

#include "core/dialog_bases.h"

#include <string>

class FrameDialog : public ApplyDialog_c {
public:
    FrameDialog(QWidget* parent, const std::string& archivePath);

    // Back-message 6: fills the dialog for the frame time and shows it.
    void Show(double frameTime);
    void Fill(double frameTime);
    // 1 when the time was sent; 0 (with a pop-up) when the zone offset, the date or the time is
    // refused.
    int Apply() override;
    void OnLocal();
    void OnGmt();

    const std::string& ZoneName() const { return zoneName_; }
    int ZoneOffset() const { return zoneOffset_; }

private:
    gui::EditLine* date_ = nullptr;
    gui::EditLine* time_ = nullptr;
    gui::EditLine* zoneNameLine_ = nullptr;
    gui::EditLine* zoneOffsetLine_ = nullptr;
    std::string zoneName_ = "GMT";
    int zoneOffset_ = 0;
};

// The one frame dialog, or null before FrameDialogCreate made it.
FrameDialog* TheFrameDialog();
// The panel's "SetFrameButton": command 20, answered by back-message 6; without a server the
// dialog shows frame time 0 at once. Nothing when the dialog does not exist.
void FrameDialogRequest();

void FrameDialogCreate(QWidget* parent, const std::string& popupsArchive);
void FrameDialogShow(double frameTime); // back-message 6
