/*
 * Lets the user choose how particles are coloured and the height step and clip limits that go with
 * it. Raising the dialog shows the options in kept_ and asks for the current ones; the reply
 * replaces kept_ and refreshes the same controls. Apply reads the controls back into kept_ and
 * sends it, so kept_ holds whatever was last received or applied.
 */
#include "objects/particle_option_dialog.h"

#include "core/text_format.h"

PartOptionDialog::PartOptionDialog(QWidget* parent, const std::string& archivePath,
                                   ObjectEntry_c* object, OperatorEntry_c* op)
    : OptionDialog_c(parent, archivePath, "PartOptionDialog", object, op) {
    increment_ = Bind<gui::EditLine>("HeightIncEditLine");
    maxClip_ = Bind<gui::EditLine>("MaxClipEditLine");
    minClip_ = Bind<gui::EditLine>("MinClipEditLine");
    buttons_[kParticlesByHeight] = Bind<gui::RadioButton>("HeightButton");
    buttons_[kParticlesBySubstance] = Bind<gui::RadioButton>("TypeButton");
    buttons_[kParticlesBySource] = Bind<gui::RadioButton>("SourceButton");
    for (int32_t i = 0; i < 3; ++i)
        OnClick(buttons_[i], [this, i] { ColourChosen(i); });
}

// A value outside the range returns before any button is touched, so the earlier choice stays
// visible.
void PartOptionDialog::ColourChosen(int32_t colourBy) {
    if (colourBy < kParticlesByHeight || colourBy > kParticlesBySubstance)
        return;
    for (int32_t i = 0; i < 3; ++i)
        Check(buttons_[i], i == colourBy);
}

void PartOptionDialog::RequestOptions() {
    // The marker for "no value" differs by field: the lower clip uses the negative one, so it is
    // passed in. Zero is shown as blank too.
    auto text = [](float value, float none) {
        return value == none || value == 0.0f ? std::string() : std::string(FormatValue(value, 3));
    };
    gui::SetText(increment_, text(kept_.heightStep, kUnsetFloat));
    gui::SetText(maxClip_, text(kept_.upperClip, kUnsetFloat));
    gui::SetText(minClip_, text(kept_.lowerClip, -kUnsetFloat));
    ColourChosen(kept_.style);
    SendRequest();
}

void PartOptionDialog::Raise() {
    RequestOptions();
    ShowRaised();
}

int PartOptionDialog::ReceiveOptions(int32_t, const OptionReply& reply) {
    kept_ = reply.Read<ParticleOptions>();
    gui::SetText(increment_, ValueText(kept_.heightStep, 3, true, true));
    gui::SetText(maxClip_, ValueText(kept_.upperClip, 3, true, true));
    gui::SetText(minClip_, ValueText(kept_.lowerClip, 3, false, true));
    ColourChosen(kept_.style);
    return 1;
}

int PartOptionDialog::Apply() {
    kept_.heightStep = ReadNumber(TextOf(increment_));
    const std::string maxClip = TextOf(maxClip_);
    const std::string minClip = TextOf(minClip_);
    // A blank clip field means no limit on that side. With 500 in the upper field and the lower
    // one blank, 500 and -kUnsetFloat are sent.
    kept_.upperClip = IsBlank(maxClip) ? kUnsetFloat : ReadNumber(maxClip);
    kept_.lowerClip = IsBlank(minClip) ? -kUnsetFloat : ReadNumber(minClip);
    // If no button is checked, the style already in kept_ is sent again.
    for (int32_t colourBy : {kParticlesByHeight, kParticlesBySubstance, kParticlesBySource})
        if (Checked(buttons_[colourBy])) {
            kept_.style = colourBy;
            break;
        }
    SendOptions(kept_);
    return 1;
}
