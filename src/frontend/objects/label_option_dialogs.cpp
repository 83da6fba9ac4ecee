/*
 * Implements the shared dialog for text placed in a plot, and its label and tag variants. One flag
 * chosen by the variant decides whether value limits, data range, missing-data and units controls
 * take part. Stored options are shown on raising, a reply refreshes the controls, and Apply builds
 * a new record from them, stores it and sends it.
 */
#include "objects/label_option_dialogs.h"

// The numbers are scroll-bar positions, not offsets: 20 is the middle of a bar and means no
// offset. The upper left anchor at 10, 30 therefore gives x = -10 and y = +10.
const std::array<AnchorButton, 5> kAnchorButtons = {{
    {"UpLeftButton", 10, 30},
    {"UpRightButton", 30, 30},
    {"CenterButton", 20, 20},
    {"LowLeftButton", 10, 10},
    {"LowRightButton", 30, 10},
}};

namespace {
const char* const kOffsetBars[3] = {"XOffsetScrollBar", "YOffsetScrollBar", "ZOffsetScrollBar"};
// The direction buttons, by the way each faces (LabelFacing).
const char* const kDirections[6] = {"XPosButton", "YPosButton", "ZPosButton",
                                    "XNegButton", "YNegButton", "ZNegButton"};

} // namespace

PlacedTextDialog::PlacedTextDialog(QWidget* parent, const std::string& archivePath,
                                   const std::string& layout, ObjectEntry_c* object,
                                   OperatorEntry_c* op, bool labels)
    : OptionDialog_c(parent, archivePath, layout, object, op), labels_(labels) {
    // Tags skip these lookups, so their pointers stay unbound and the missing controls cause no
    // debug-log lines.
    if (labels_) {
        upper_ = Bind<gui::EditLine>("UpValueEditLine");
        lower_ = Bind<gui::EditLine>("LowValueEditLine");
        maxData_ = Bind<gui::TextBox>("MaxDataTextBox");
        minData_ = Bind<gui::TextBox>("MinDataTextBox");
        badData_ = Bind<gui::CheckBox>("BadDataButton");
        units_ = Bind<gui::CheckBox>("UnitsButton");
    }
    for (const AnchorButton& anchor : kAnchorButtons)
        OnClick(Bind<gui::PushButton>(anchor.name), [this, anchor] { Anchor(anchor.x, anchor.y); });
    for (int a = 0; a < 3; ++a) {
        offsets_[a] = Bind<gui::ScrollBar>(kOffsetBars[a]);
        // Positions 0 to 40 stand for offsets -20 to +20, since a bar cannot be read as an offset
        // without subtracting 20.
        SetUpBar(offsets_[a], 0, 40, 1, 5);
    }
    sizeText_ = Bind<gui::TextBox>("SizeTextBox");
    sizeBar_ = Bind<gui::ScrollBar>("SizeScrollBar");
    // The bar counts hundredths, so 0 to 1000 covers sizes 0.00 to 10.00.
    SetUpBar(sizeBar_, 0, 1000, 1, 20);
    OnScroll(sizeBar_, [this](int position) {
        gui::SetText(sizeText_, Format(labels_ ? "Label Size = %1.2f " : "Tag Size = %1.2f ",
                                       position * 0.01));
    });
    for (int d = 0; d < 6; ++d) {
        directions_[d] = Bind<gui::RadioButton>(kDirections[d]);
        OnClick(directions_[d], [this, d] { DirectionChosen(d); });
    }
    point_ = Bind<gui::CheckBox>("PointButton");
    // The defaults go out before the request, so the options asked for are those that follow the
    // reset. RequestOptions also shows the stored record that SendDefaults has just replaced.
    OnClick(Bind<gui::PushButton>("DefaultButton"), [this] {
        SendDefaults();
        RequestOptions();
    });
}

// Copies a record into the controls without touching stored_, so it serves both the stored options
// and a reply.
void PlacedTextDialog::Fill(const LabelOptions& block) {
    if (labels_) {
        gui::SetText(upper_, ValueText(block.upper, 4, true, true));
        gui::SetText(lower_, ValueText(block.lower, 4, true, true));
    }
    const char* sizeFormat = labels_ ? "Label Size = %1.2f " : "Tag Size = %1.2f ";
    // A size that is not set is shown as 1.00 with the bar at 100; a size of 2.5 puts the bar at
    // 250.
    if (ShownBlank(block.size)) {
        gui::SetText(sizeText_, Format(sizeFormat, 1.0));
        MoveBar(sizeBar_, 100);
    } else {
        gui::SetText(sizeText_, Format(sizeFormat, static_cast<double>(block.size)));
        MoveBar(sizeBar_, TruncatedPosition(static_cast<double>(block.size) * 100.0));
    }
    if (labels_) {
        Check(badData_, block.labelMissing != 0);
        Check(units_, block.units != 0);
    }
    Check(point_, block.dots != 0);
    // An orientation outside the six facings leaves the direction buttons as they were.
    if (block.orientation >= FacingPlusX && block.orientation <= FacingMinusZ)
        for (int d = 0; d < 6; ++d)
            Check(directions_[d], d == block.orientation);
    // An offset of -5 puts its bar at 15, and one that is not set puts it in the middle at 20.
    const float offsets[3] = {block.xOffset, block.yOffset, block.zOffset};
    for (int a = 0; a < 3; ++a)
        MoveBar(offsets_[a], ShownBlank(offsets[a])
                                 ? 20
                                 : TruncatedPosition(static_cast<double>(offsets[a]) + 20.0));
}

void PlacedTextDialog::RequestOptions() {
    Fill(stored_);
    SendRequest();
}

void PlacedTextDialog::Raise() {
    RequestOptions();
    ShowRaised();
}

int PlacedTextDialog::ReceiveOptions(int32_t, const OptionReply& reply) {
    const LabelOptionsReply answer = reply.Read<LabelOptionsReply>();
    if (labels_) {
        gui::SetText(maxData_, ValueText(answer.maximum, 4, true, true));
        gui::SetText(minData_, ValueText(answer.minimum, 4, true, true));
    }
    // The reply goes into the controls only; stored_ still holds the earlier record until it is
    // replaced by an apply or a reset.
    Fill(answer.options);
    return 1;
}

int PlacedTextDialog::Apply() {
    // Starting from the stored record keeps its size, offsets and dots when the control for one of
    // them is missing.
    LabelOptions block = stored_;
    if (sizeBar_)
        block.size = static_cast<float>(Position(sizeBar_)) * 0.01f;
    float* offsets[3] = {&block.xOffset, &block.yOffset, &block.zOffset};
    for (int a = 0; a < 3; ++a)
        if (offsets_[a])
            *offsets[a] = static_cast<float>(Position(offsets_[a]) - 20);
    if (labels_) {
        const std::string upper = TextOf(upper_);
        const std::string lower = TextOf(lower_);
        // A blank limit means unbounded, so the upper one becomes the marker and the lower one its
        // negative, the pair that Fill shows as blank again.
        block.upper = IsBlank(upper) ? kUnsetFloat : ReadNumber(upper);
        block.lower = IsBlank(lower) ? -kUnsetFloat : ReadNumber(lower);
        if (badData_)
            block.labelMissing = Checked(badData_) ? 1 : 0;
        if (units_)
            block.units = Checked(units_) ? 1 : 0;
    }
    if (point_)
        block.dots = Checked(point_) ? 1 : 0;
    // Plus Z is the fallback when no direction button is checked; otherwise the first checked one
    // wins.
    block.orientation = FacingPlusZ;
    for (int d = 0; d < 6; ++d)
        if (Checked(directions_[d])) {
            block.orientation = d;
            break;
        }
    stored_ = block;
    SendOptions(stored_);
    return 1;
}

void PlacedTextDialog::SendDefaults() {
    stored_ = LabelOptions();
    SendOptions(stored_);
}

// Moves the bars only; nothing is stored or sent until Apply reads them. The z bar goes back to
// 20, which is no offset.
void PlacedTextDialog::Anchor(int x, int y) {
    MoveBar(offsets_[0], x);
    MoveBar(offsets_[1], y);
    MoveBar(offsets_[2], 20);
}

void PlacedTextDialog::DirectionChosen(int direction) {
    // Setting all six buttons keeps the choice exclusive without relying on how the layout groups
    // them.
    for (int d = 0; d < 6; ++d)
        Check(directions_[d], d == direction);
}

LabelOptionDialog::LabelOptionDialog(QWidget* parent, const std::string& archivePath,
                                     ObjectEntry_c* object, OperatorEntry_c* op, int32_t kind)
    : PlacedTextDialog(parent, archivePath, "LabelOptionDialog", object, op, true), kind_(kind) {}

TagOptionDialog::TagOptionDialog(QWidget* parent, const std::string& archivePath,
                                 ObjectEntry_c* object, OperatorEntry_c* op)
    : PlacedTextDialog(parent, archivePath, "TagOptionDialog", object, op, false) {}
