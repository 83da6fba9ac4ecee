#pragma once

// The option dialogs of the two operators that colour values through a scaled
// colour block: coloured fields (range, distortion, transparency) and coloured
// lines (range, line width), with the colour tools of the operator.

#include "objects/option_dialog.h"

struct ColFieldOptions {
    float upper = kFloatMax;
    float lower = -kFloatMax;
    float distortion = 10.0f;
    int32_t distortionOn = 0;
    int32_t transparency = 0;

    bool operator==(const ColFieldOptions&) const = default;
};
static_assert(sizeof(ColFieldOptions) == 20);

struct ColLineOptions {
    float width = 0.0f;
    float upper = kFloatMax;
    float lower = -kFloatMax;

    bool operator==(const ColLineOptions&) const = default;
};
static_assert(sizeof(ColLineOptions) == 12);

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
    void ShowData(const OptionReply& reply);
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
    void SetDefaults() override { stored_ = ColFieldOptions(); }
    int ReceiveOptions(int32_t tag, const OptionReply& options) override;
    int Apply() override;

    void Refresh();
    void DefaultPressed();
    void DistortionChosen(bool on);
    const ColFieldOptions& Stored() const { return stored_; }

private:
    void ShowControls();

    ColFieldOptions stored_;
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
    void SetDefaults() override { stored_ = ColLineOptions(); }
    int ReceiveOptions(int32_t tag, const OptionReply& options) override;
    int Apply() override;

    void Refresh();
    void DefaultPressed();
    const ColLineOptions& Stored() const { return stored_; }

private:
    void ShowWidth(int width);

    ColLineOptions stored_;
    gui::TextBox* widthText_ = nullptr;
    gui::ScrollBar* widthBar_ = nullptr;
};
