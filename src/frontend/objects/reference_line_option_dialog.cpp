/*
 * Edits the high, low and interval values of reference lines on three axes, beside the data range
 * and units of each. Raising the dialog sends a request, and the reply fills the fields and
 * enables just the axes that apply. Apply depends on that enabled state to decide which axes to
 * read, and sends nothing if an interval fails its check. The last options sent are kept in
 * stored_, which the reply does not change.
 */
#include "objects/reference_line_option_dialog.h"

#include "core/messages.h"

#include <cmath>

// Zero and magnitudes from 1e-6 to 1e5, both ends included, use fixed notation; others use an
// exponent. So 100000 gives "100000.000000" and 0.0000005 gives "5.000000e-07".
std::string FormatReferenceNumber(float value) {
    const float magnitude = std::fabs(value);
    if (value != 0.0f && (magnitude < 1e-6f || magnitude > 1e5f))
        return Format("%*.6e", 8, static_cast<double>(value));
    return Format("%*.6f", 8, static_cast<double>(value));
}

namespace {
const char* const kAxes[3] = {"X", "Y", "Z"};

// The match with the marker is exact, so the caller must pass the very marker its field uses, sign
// included.
std::string Number(float value, float none) {
    return value == none ? std::string() : FormatReferenceNumber(value);
}
} // namespace

RefLineOptionDialog::RefLineOptionDialog(QWidget* parent, const std::string& archivePath,
                                         ObjectEntry_c* object, OperatorEntry_c* op)
    : OptionDialog_c(parent, archivePath, "RefLineOptionDialog", object, op) {
    // Control names are the axis letter plus a suffix, as in "XMaxTextBox", so the layout must
    // name its controls the same way on each axis.
    for (int a = 0; a < 3; ++a) {
        const std::string axis = kAxes[a];
        axes_[a].maximum = Bind<gui::TextBox>(axis + "MaxTextBox");
        axes_[a].minimum = Bind<gui::TextBox>(axis + "MinTextBox");
        axes_[a].units = Bind<gui::TextBox>(axis + "UnitsTextBox");
        axes_[a].high = Bind<gui::EditLine>(axis + "HighEditLine");
        axes_[a].low = Bind<gui::EditLine>(axis + "LowEditLine");
        axes_[a].interval = Bind<gui::EditLine>(axis + "IntervalEditLine");
    }
    OnClick(Bind<gui::PushButton>("DefaultButton"), [this] { DefaultPressed(); });
}

void RefLineOptionDialog::SetDefaults() {
    stored_ = {};
}

void RefLineOptionDialog::Raise() {
    SendRequest();
    ShowRaised();
}

int RefLineOptionDialog::ReceiveOptions(int32_t, const OptionReply& reply) {
    const ReferenceLineOptionsReply answer = reply.Read<ReferenceLineOptionsReply>();
    for (size_t a = 0; a < 3; ++a) {
        const Axis& axis = axes_[a];
        QWidget* controls[] = {axis.maximum, axis.minimum, axis.units,
                               axis.high,    axis.low,     axis.interval};
        if (answer.applies[a] != 0) {
            const ContourOptions& block = answer.options.axes[a];
            // The data range marks a missing maximum with the negative value and a missing minimum
            // with the positive one, while the three option fields below all use the positive one.
            gui::SetText(axis.maximum, Number(answer.maximum[a], -kUnsetFloat));
            gui::SetText(axis.minimum, Number(answer.minimum[a], kUnsetFloat));
            gui::SetText(axis.units, answer.units[a].text);
            gui::SetText(axis.high, Number(block.top, kUnsetFloat));
            gui::SetText(axis.low, Number(block.bottom, kUnsetFloat));
            gui::SetText(axis.interval, Number(block.interval, kUnsetFloat));
            for (QWidget* control : controls)
                Enable(control, true);
        } else {
            // An axis that does not apply is cleared as well as disabled, so no values from an
            // earlier reply remain in view.
            gui::SetText(axis.maximum, "");
            gui::SetText(axis.minimum, "");
            gui::SetText(axis.units, "");
            gui::SetText(axis.high, "");
            gui::SetText(axis.low, "");
            gui::SetText(axis.interval, "");
            for (QWidget* control : controls)
                Enable(control, false);
        }
    }
    return 1;
}

int RefLineOptionDialog::Apply() {
    // The axes are gathered in a local array, so a failed check on a later axis leaves stored_ as
    // it was.
    std::array<ContourOptions, 3> blocks;
    for (int a = 0; a < 3; ++a) {
        const Axis& axis = axes_[a];
        // An axis disabled by the last reply is skipped and goes out with a default-constructed
        // block.
        if (!axis.high || !axis.high->isEnabled())
            continue;
        ContourOptions& block = blocks[a];
        block.top = ReadNumber(TextOf(axis.high));
        block.bottom = ReadNumber(TextOf(axis.low));
        const std::string interval = TextOf(axis.interval);
        block.interval = ReadNumber(interval);
        block.lineWidth = 0;
        if (!CheckInterval(block.top, block.bottom, block.interval)) {
            puprintf(0, 0, kPopupError,
                     "Invalid contour interval: %s\n\nInterval is too small for given range",
                     interval.c_str());
            // Returning 0 tells the caller that nothing was sent; the first axis that fails ends
            // the loop.
            return 0;
        }
    }
    stored_ = blocks;
    SendOptions(ReferenceLineOptions{stored_});
    return 1;
}

void RefLineOptionDialog::DefaultPressed() {
    // The fields are not touched here: the request after the defaults brings a reply, and that
    // refreshes them.
    stored_ = {};
    SendOptions(ReferenceLineOptions{stored_});
    SendRequest();
}
