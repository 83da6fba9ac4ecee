#pragma once

// The settings dialog (line width, significant digits, animation speed,
// vertical stretch, background, bounds box, model synchronisation, scaling,
// transparency method, inversion) and the four single-value dialogs for the
// animation speed, line width, significant digits and vertical stretch. The
// values live in FrontEndSettings; the dialogs show and send them.

#include "core/dialog_bases.h"
#include "link/back_messages.h"

#include <QPointer>

#include <string>
#include <type_traits>

class SettingsDialog : public ApplyDialog_c {
public:
    SettingsDialog(QWidget* parent, const std::string& archivePath);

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

// The settings dialogs of a run, kept by the controls unit (controls_unit.h). Each is made on
// first use under the main window from the main layout archive (the main window deletes it with
// it); the back-messages and the settings the core changes reach the ones that exist.
class SettingsDialogs {
public:
    SettingsDialog* Settings() const { return settings_.data(); }
    ASpeedDialog* AnimationSpeed() const { return speed_.data(); }
    LineWidthDialog* LineWidth() const { return width_.data(); }
    SigDigDialog* SignificantDigits() const { return digits_.data(); }
    ZStretchDialog* ZStretch() const { return stretch_.data(); }

    // Makes the dialog under `parent` from `archivePath` and keeps it in place of the one kept
    // before; the caller (or the parent) owns it.
    template <class Dialog> Dialog* Make(QWidget* parent, const std::string& archivePath) {
        auto* dialog = new Dialog(parent, archivePath);
        Kept<Dialog>() = dialog;
        return dialog;
    }

    // The main menu's items: made on first use, refreshed and shown.
    void RaiseSettings();
    void RaiseAnimationSpeed();
    void RaiseLineWidth();
    void RaiseSignificantDigits();
    void RaiseZStretch();
    // The stored value shown again, in the dialog when it exists.
    void RefreshAnimationSpeed();
    void RefreshSignificantDigits();
    void RefreshZStretch();

    // Back-message 15, a setting the server read from a file: stored, and shown in the settings
    // dialog (and the main menu's checks it echoes) when the dialog exists; unknown ids change
    // nothing.
    void ApplySetting(const SettingMsg& setting);
    // Back-message 12's vertical stretch, or the settings dialog's: stored and shown; command 76
    // is not sent.
    void SetZStretch(float stretch);
    // Back-message 43.
    void SetTransparencyMode(int mode);

private:
    template <class Dialog> QPointer<Dialog>& Kept() {
        if constexpr (std::is_same_v<Dialog, SettingsDialog>)
            return settings_;
        else if constexpr (std::is_same_v<Dialog, ASpeedDialog>)
            return speed_;
        else if constexpr (std::is_same_v<Dialog, LineWidthDialog>)
            return width_;
        else if constexpr (std::is_same_v<Dialog, SigDigDialog>)
            return digits_;
        else {
            static_assert(std::is_same_v<Dialog, ZStretchDialog>);
            return stretch_;
        }
    }
    template <class Dialog> Dialog* MadeOnFirstUse();

    QPointer<SettingsDialog> settings_;
    QPointer<ASpeedDialog> speed_;
    QPointer<LineWidthDialog> width_;
    QPointer<SigDigDialog> digits_;
    QPointer<ZStretchDialog> stretch_;
};
