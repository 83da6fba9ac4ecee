#pragma once

// The option dialog of a contour operator: standard or custom levels, line
// width and style, label size and density, colouring by value or filling, and
// the colour-map tools.

#include "objects/option_dialog.h"

#include <array>
#include <vector>

// The test of standard levels: |(high − low) / interval| + 1 may not exceed 101 (a result that
// is not a number passes).
bool CheckInterval(float high, float low, float interval);

class ContourOptionDialog : public OptionDialog_c {
    Q_OBJECT
public:
    ContourOptionDialog(QWidget* parent, const std::string& archivePath, ObjectEntry_c* object,
                        OperatorEntry_c* op);

    void Raise() override;
    void Cancel() override { Close(); }
    void SetDefaults() override;
    int ReceiveOptions(int32_t tag, const OptionReply& options) override;
    int Apply() override;

    void RequestOptions();
    void DefaultPressed();
    void ToggleLevelMode();
    void SetLevelMode(bool custom);
    void AddLevel(float value);
    void AddPressed();
    void RemovePressed();
    void ClearLevels();
    void LogLevels();
    void ColorValueToggled();
    void FillToggled();
    void LineStyleChosen(int style);

    const ContourOptions& Stored() const { return stored_; }
    const std::vector<float>& Levels() const { return levels_; }
    bool CustomMode() const { return customMode_ != 0; }

private:
    void AddDecades(int sign, int lowest, int highest, int count);
    void EnableColourTools(bool on);
    void ShowLabelTexts();

    ContourOptions stored_;
    float dataMaximum_ = kUnsetFloat;
    float dataMinimum_ = kUnsetFloat;
    int customMode_ = 0;
    int lineStyle_ = 0;
    std::vector<float> levels_;

    gui::TextBox* maxText_ = nullptr;
    gui::TextBox* minText_ = nullptr;
    gui::TextBox* highText_ = nullptr;
    gui::EditLine* highLine_ = nullptr;
    gui::TextBox* lowText_ = nullptr;
    gui::EditLine* lowLine_ = nullptr;
    gui::TextBox* intervalText_ = nullptr;
    gui::EditLine* intervalLine_ = nullptr;
    gui::TextBox* customText_ = nullptr;
    gui::ListBox* customList_ = nullptr;
    gui::PushButton* addButton_ = nullptr;
    gui::PushButton* removeButton_ = nullptr;
    gui::PushButton* customButton_ = nullptr;
    gui::TextBox* lineWidthText_ = nullptr;
    gui::ScrollBar* lineWidthBar_ = nullptr;
    gui::TextBox* labelSizeText_ = nullptr;
    gui::ScrollBar* labelSizeBar_ = nullptr;
    gui::TextBox* labelDensityText_ = nullptr;
    gui::ScrollBar* labelDensityBar_ = nullptr;
    std::array<gui::RadioButton*, 5> styleButtons_{};
    gui::CheckBox* colourByValue_ = nullptr;
    gui::CheckBox* fill_ = nullptr;
    std::array<gui::PushButton*, 4> colourButtons_{}; // new map, share, edit colours, scale
};
