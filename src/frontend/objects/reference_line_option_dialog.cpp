#include "objects/reference_line_option_dialog.h"

#include "core/messages.h"

#include <cmath>

std::string FormatReferenceNumber(float value) {
    const float magnitude = std::fabs(value);
    if (value != 0.0f && (magnitude < 1e-6f || magnitude > 1e5f))
        return Format("%*.6e", 8, static_cast<double>(value));
    return Format("%*.6f", 8, static_cast<double>(value));
}

namespace {
const char* const kAxes[3] = {"X", "Y", "Z"};

// Byte offsets in the reply's option words.
constexpr int32_t kUnitsOffset = 24;
constexpr int32_t kUnitsSize = 257;
constexpr int32_t kAvailableWord = 199;
constexpr int32_t kRecordsWord = 202;

std::string Number(float value, float none) {
    return value == none ? std::string() : FormatReferenceNumber(value);
}
} // namespace

RefLineOptionDialog::RefLineOptionDialog(QWidget* parent, const std::string& archivePath,
                                         ObjectEntry_c* object, OperatorEntry_c* op)
    : OptionDialog_c(parent, archivePath, "RefLineOptionDialog", object, op) {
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
    for (int a = 0; a < 3; ++a) {
        const Axis& axis = axes_[a];
        QWidget* controls[] = {axis.maximum, axis.minimum, axis.units,
                               axis.high,    axis.low,     axis.interval};
        if (reply.Int(kAvailableWord + a) != 0) {
            const ContourOptions block = ContourOptions::FromReply(reply, kRecordsWord + 61 * a);
            gui::SetText(axis.maximum, Number(reply.Float(a), -kFloatMax));
            gui::SetText(axis.minimum, Number(reply.Float(3 + a), kFloatMax));
            gui::SetText(axis.units, reply.Text(kUnitsOffset + kUnitsSize * a, kUnitsSize));
            gui::SetText(axis.high, Number(block.high, kFloatMax));
            gui::SetText(axis.low, Number(block.low, kFloatMax));
            gui::SetText(axis.interval, Number(block.interval, kFloatMax));
            for (QWidget* control : controls)
                Enable(control, true);
        } else {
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
    std::array<ContourOptions, 3> blocks;
    for (int a = 0; a < 3; ++a) {
        const Axis& axis = axes_[a];
        if (!axis.high || !axis.high->isEnabled())
            continue;
        ContourOptions& block = blocks[a];
        block.high = ReadNumber(TextOf(axis.high));
        block.low = ReadNumber(TextOf(axis.low));
        const std::string interval = TextOf(axis.interval);
        block.interval = ReadNumber(interval);
        block.lineWidth = 0;
        if (!CheckInterval(block.high, block.low, block.interval)) {
            puprintf(0, 0, 0,
                     "Invalid contour interval: %s\n\nInterval is too small for given range",
                     interval.c_str());
            return 0;
        }
    }
    stored_ = blocks;
    SendOptions(stored_.data(), sizeof stored_);
    return 1;
}

void RefLineOptionDialog::DefaultPressed() {
    stored_ = {};
    SendOptions(stored_.data(), sizeof stored_);
    SendRequest();
}
