#pragma once

// The option dialogs of the two operators that colour values through a scaled
// colour block: coloured fields (range, distortion, transparency) and coloured
// lines (range, line width), with the colour tools of the operator.

#include "objects/option_dialog.h"

// " %6.4E " beyond ±9999.9 or for non-zero magnitudes below 0.0001, else " %11.4f ".
std::string FormatDistortion(float value);

// What both dialogs share: the value range and the colour tools.
class ColouredPlotDialog : public OptionDialog_c {
    Q_OBJECT
public:
    ColouredPlotDialog(QWidget* parent, const std::string& archivePath, const std::string& layout,
                       ObjectEntry_c* object, OperatorEntry_c* op, bool scaledControlOnly);

    void OK() override { OKIgnoringApply(); }

protected:
    // The range edit lines: empty for either extreme.
    void ShowRange(float upper, float lower);
    // The variable's range of the operator's answer.
    void ShowData(float maximum, float minimum);
    float ReadUpper() const;
    float ReadLower() const;

    gui::TextBox* maxText_ = nullptr;
    gui::TextBox* minText_ = nullptr;
    gui::EditLine* upper_ = nullptr;
    gui::EditLine* lower_ = nullptr;
};

class ColFieldOptionDialog : public ColouredPlotDialog {
    Q_OBJECT
public:
    ColFieldOptionDialog(QWidget* parent, const std::string& archivePath, ObjectEntry_c* object,
                         OperatorEntry_c* op);

    void Raise() override;
    void Cancel() override { Close(); }
    void SetDefaults() override { stored_ = ColorFieldOptions(); }
    int ReceiveOptions(int32_t tag, const OptionReply& options) override;
    int Apply() override;

    void Refresh();
    void DefaultPressed();
    void DistortionChosen(bool on);
    const ColorFieldOptions& Stored() const { return stored_; }

private:
    void ShowControls();

    ColorFieldOptions stored_;
    gui::EditLine* distortion_ = nullptr;
    gui::PushButton* distOn_ = nullptr;
    gui::PushButton* distOff_ = nullptr;
    gui::TextBox* transText_ = nullptr;
    gui::ScrollBar* transBar_ = nullptr;
};

class ColLineOptionDialog : public ColouredPlotDialog {
    Q_OBJECT
public:
    ColLineOptionDialog(QWidget* parent, const std::string& archivePath, ObjectEntry_c* object,
                        OperatorEntry_c* op);

    void Raise() override;
    void Cancel() override;
    void SetDefaults() override { stored_ = ColorLineOptions(); }
    int ReceiveOptions(int32_t tag, const OptionReply& options) override;
    int Apply() override;

    void Refresh();
    void DefaultPressed();
    const ColorLineOptions& Stored() const { return stored_; }

private:
    void ShowWidth(int width);

    ColorLineOptions stored_;
    gui::TextBox* widthText_ = nullptr;
    gui::ScrollBar* widthBar_ = nullptr;
};
