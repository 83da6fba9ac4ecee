#pragma once

// The option dialog of a reference-line operator: per axis a highest and
// lowest position and an interval, with the axis's data range and units.

#include "objects/contour_option_dialog.h"

#include <array>

// "%*.6e" (width 8) for non-zero magnitudes below 1e-6 or above 1e5, else "%*.6f".
std::string FormatReferenceNumber(float value);

class RefLineOptionDialog : public OptionDialog_c {
    Q_OBJECT
public:
    RefLineOptionDialog(QWidget* parent, const std::string& archivePath, ObjectEntry_c* object,
                        OperatorEntry_c* op);

    void Raise() override;
    void Cancel() override { Close(); }
    void SetDefaults() override;
    int ReceiveOptions(int32_t tag, const OptionReply& options) override;
    int Apply() override;
    void DefaultPressed();

    const std::array<ContourOptions, 3>& Stored() const { return stored_; }

private:
    struct Axis {
        gui::TextBox* maximum = nullptr;
        gui::TextBox* minimum = nullptr;
        gui::TextBox* units = nullptr;
        gui::EditLine* high = nullptr;
        gui::EditLine* low = nullptr;
        gui::EditLine* interval = nullptr;
    };

    std::array<ContourOptions, 3> stored_;
    std::array<Axis, 3> axes_;
};
