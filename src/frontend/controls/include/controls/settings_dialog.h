#pragma once

// The settings dialog (line width, significant digits, animation speed,
// vertical stretch, background, bounds box, model synchronisation, scaling,
// transparency method, inversion) and the four single-value dialogs for the
// animation speed, line width, significant digits and vertical stretch. The
// values live in FrontEndSettings; the dialogs show and send them.

#include "core/dialog_bases.h"
#include "link/back_messages.h"

#include <string>

class SettingsDialog : public ApplyDialog_c {
public:
    SettingsDialog(QWidget* parent, const std::string& archivePath);
    ~SettingsDialog() override;

    void Raise();
    void Refresh();
    // Sends every setting; 0 (with a pop-up, nothing sent) when a typed value is not a number.
    int Apply() override;

    void ShowDataBounds(int on);
    void ShowInvert(int on);
    void ShowModelSync(int on);
    void ShowScaling(int value);
    void ShowBackground(int value);
    void ShowTransparency(int mode);

private:
    void ShowWidth(int width);
    void ShowDigits(int digits);

    gui::TextBox* widthText_ = nullptr;
    gui::ScrollBar* widthBar_ = nullptr;
    gui::TextBox* digitsText_ = nullptr;
    gui::ScrollBar* digitsBar_ = nullptr;
    gui::EditLine* speedLine_ = nullptr;
    gui::EditLine* stretchLine_ = nullptr;
    gui::CheckBox* background_ = nullptr;
    gui::CheckBox* dataBounds_ = nullptr;
    gui::CheckBox* modelSync_ = nullptr;
    gui::CheckBox* scaling_ = nullptr;
    gui::RadioButton* alpha_ = nullptr;
    gui::RadioButton* screenDoor_ = nullptr;
    gui::CheckBox* invert_ = nullptr;
};

// A dialog that sets one value: Refresh shows the stored value, Raise refreshes and shows.
class ValueDialog : public ApplyDialog_c {
public:
    using ApplyDialog_c::ApplyDialog_c;
    virtual void Refresh() = 0;
    void Raise() {
        Refresh();
        ShowAndRaise();
        SetUp(1);
    }
};

// Animation speed in frames per second.
class ASpeedDialog : public ValueDialog {
public:
    ASpeedDialog(QWidget* parent, const std::string& archivePath);
    void Refresh() override;
    int Apply() override;

private:
    gui::EditLine* line_ = nullptr;
};

// Graphics line width, 1 to 10.
class LineWidthDialog : public ValueDialog {
public:
    LineWidthDialog(QWidget* parent, const std::string& archivePath);
    void Refresh() override;
    int Apply() override;

private:
    gui::TextBox* text_ = nullptr;
    gui::ScrollBar* bar_ = nullptr;
};

// Significant digits of printed values, 1 to 12.
class SigDigDialog : public ValueDialog {
public:
    SigDigDialog(QWidget* parent, const std::string& archivePath);
    void Refresh() override;
    int Apply() override;

private:
    gui::TextBox* text_ = nullptr;
    gui::ScrollBar* bar_ = nullptr;
};

// Vertical stretch of z.
class ZStretchDialog : public ValueDialog {
public:
    ZStretchDialog(QWidget* parent, const std::string& archivePath);
    void Refresh() override;
    int Apply() override;

private:
    gui::EditLine* line_ = nullptr;
};

SettingsDialog* TheSettingsDialog();
ASpeedDialog* TheASpeedDialog();
LineWidthDialog* TheLineWidthDialog();
SigDigDialog* TheSigDigDialog();
ZStretchDialog* TheZStretchDialog();

// The settings dialogs: the main menu raises them; back-messages 15, 36 and 43 update them.
void RaiseAnimationSpeedDialog();
void RaiseSignificantDigitsDialog();
void RaiseZStretchDialog();
void RaiseLineWidthDialog();
void RaiseSettingsDialog();
// Back-message 15, a setting the server read from a file: stored, and shown in the settings
// dialog (and the main menu's checks it echoes) when the dialog exists; unknown ids change
// nothing.
void ApplySetting(const SettingMsg& setting);
void RefreshAnimationSpeedDialog();
void RefreshSignificantDigitsDialog();
void RefreshZStretchDialog();
// Back-message 12's vertical stretch; command 76 is not sent back.
void SetZStretch(float stretch);
// Back-message 43.
void SetTransparencyMode(int mode);
