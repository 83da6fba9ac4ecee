#pragma once

// The option dialog of an arrows operator: components drawn, their multipliers
// and offsets, the arrow length, colour by speed, arrows or barbs, bad data.

#include "objects/option_dialog.h"

#include <array>

// "%*.4e" for magnitudes below 0.0001 (not 0) and beyond ±1000, else "%*.6f", width 8.
std::string FormatArrowNumber(float value);

class ArrowsOptionDialog : public OptionDialog_c {
    Q_OBJECT
public:
    ArrowsOptionDialog(QWidget* parent, const std::string& archivePath, ObjectEntry_c* object,
                       OperatorEntry_c* op);

    void Raise() override;
    void Cancel() override;
    void SetDefaults() override;
    int ReceiveOptions(int32_t tag, const OptionReply& options) override;
    int Apply() override;
    void OK() override { OKIgnoringApply(); }

    const ArrowOptions& Stored() const { return stored_; }
    void DefaultPressed();

private:
    void Refresh();
    void ComponentChosen(int axis, bool on);
    void ColourChosen(bool bySpeed);
    void StyleChosen(bool barbs);

    ArrowOptions stored_;
    std::array<gui::TextBox*, 3> minText_{};
    std::array<gui::TextBox*, 3> maxText_{};
    std::array<gui::EditLine*, 3> multiplier_{};
    std::array<gui::EditLine*, 3> offset_{};
    gui::EditLine* length_ = nullptr;
    std::array<gui::RadioButton*, 3> onButton_{};
    std::array<gui::RadioButton*, 3> offButton_{};
    gui::CheckBox* speed_ = nullptr;
    gui::CheckBox* single_ = nullptr;
    gui::CheckBox* standard_ = nullptr;
    gui::CheckBox* barbs_ = nullptr;
    gui::CheckBox* badData_ = nullptr;
    std::array<gui::PushButton*, 4> colourButtons_{}; // edit colours, scale, new map, share
};
