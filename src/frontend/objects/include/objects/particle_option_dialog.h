#pragma once

// The option dialog of a particle plot: what colours the particles, the height
// increment and a height clip range.

#include "objects/option_dialog.h"

#include <array>

class PartOptionDialog : public OptionDialog_c {
    Q_OBJECT
public:
    PartOptionDialog(QWidget* parent, const std::string& archivePath, ObjectEntry_c* object,
                     OperatorEntry_c* op);

    void Raise() override;
    void Cancel() override { Close(); }
    void SetDefaults() override { kept_ = ParticleOptions(); }
    int ReceiveOptions(int32_t tag, const OptionReply& options) override;
    int Apply() override;
    void OK() override { OKIgnoringApply(); }

    void RequestOptions();
    void ColourChosen(int32_t colourBy);
    const ParticleOptions& Kept() const { return kept_; }

private:
    ParticleOptions kept_;
    gui::EditLine* increment_ = nullptr;
    gui::EditLine* maxClip_ = nullptr;
    gui::EditLine* minClip_ = nullptr;
    // Indexed by the colour-by word: height, source, type.
    std::array<gui::RadioButton*, 3> buttons_{};
};
