/*
 * Edits how the bounds box of each data set is drawn: its edges, tick marks, label size and label
 * edges. BoundsBoxes holds two lists matched by index, the edited and the applied boxes, and
 * Receive keeps them in step with the server's messages. The dialog changes the edited list; Apply
 * copies it to the applied one and sends a command for each box, while Raise goes back to the
 * applied options. The tick limits of one axis at a time are on screen, so they are checked and
 * stored before another axis or box is shown. While filling_ is set, handlers do not treat changes
 * to the controls as the user's.
 */
#include "controls/bounds_option_dialog.h"

#include "controls/control_state.h"
#include "controls/log_source.h"
#include "controls/typed_numbers.h"
#include "core/front_end_windows.h"
#include "core/messages.h"
#include "core/server_link.h"

#include <QPointer>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

using namespace controls;

namespace {

// The limit on (High - Low) / Interval. From 0 to 100 an interval of 2 gives 50 and passes, while
// 1 gives 100 and is refused.
constexpr int kMostTicks = 50;
const char* const kAxisNames[3] = {"X", "Y", "Z"};

std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

// The bar counts in hundredths: position 125 reads 1.25.
std::string SizeText(int position) {
    char text[64];
    std::snprintf(text, sizeof text, "Label Size = %1.2f ", position * 0.01);
    return text;
}

// One tick line: blank is automatic; refused when not a number or when a float holds it only as
// the "not set" marker or beyond.
bool ReadTickLine(const std::string& text, const char* what, std::optional<double>& value) {
    value.reset();
    if (IsBlankText(text))
        return true;
    value = ReadTypedNumber(text);
    if (!value) {
        puprintf(0, 0, kPopupError, "TickValueError: %s value must be a number", what);
        return false;
    }
    if (std::fabs(*value) >= kUnsetFloat) {
        puprintf(0, 0, kPopupError, "TickValueError: %s value is too large", what);
        return false;
    }
    return true;
}

} // namespace

// Returns true when the input is refused, the reverse of ReadTickLine, where true means the line
// is good. The values are written only on success, so a caller's array is untouched after a
// refusal.
bool TickValueError(const std::string& high, const std::string& low, const std::string& interval,
                    std::array<float, 3>& values) {
    std::optional<double> h, l, i;
    // Stops at the first bad line, so the user gets one popup and not three.
    if (!ReadTickLine(high, "High", h) || !ReadTickLine(low, "Low", l) ||
        !ReadTickLine(interval, "Interval", i))
        return true;
    // Limits are compared only when both were typed, and equal ones pass.
    if (h && l && *h < *l) {
        puprintf(0, 0, kPopupError, "TickValueError: High value must be greated than Low value");
        return true;
    }
    if (i && *i < 0) {
        puprintf(0, 0, kPopupError, "TickValueError: Interval value must not be negetive");
        return true;
    }
    // An interval of 0 with High above Low divides to infinity and is refused here too. With any
    // of the three blank the count is unknown and is not checked.
    if (h && l && i && (*h - *l) / *i > kMostTicks) {
        puprintf(0, 0, kPopupError, "TickValueError: Too many tickmarks will be generated");
        return true;
    }
    // A blank line stays automatic.
    values = {h ? static_cast<float>(*h) : kUnsetFloat, l ? static_cast<float>(*l) : kUnsetFloat,
              i ? static_cast<float>(*i) : kUnsetFloat};
    return false;
}

// ---- The dialog ---------------------------------------------------------------------------------

BoundsOptionDialog::BoundsOptionDialog(QWidget* parent, const std::string& archivePath,
                                       BoundsBoxes& boxes)
    : ApplyDialog_c(parent, archivePath, "BoundsOptionDialog"), boxes_(boxes) {
    if (!Loaded())
        return;
    {
        const LogSource source("CONTROLS/bounds_opt", __LINE__);
        list_ = Control<gui::ListBox>("BoundsSelectList");
        drawBounds_ = Control<gui::CheckBox>("DrawBoundsCheckBox");
        drawTicks_ = Control<gui::CheckBox>("DrawTicksCheckBox");
        normal_ = Control<gui::CheckBox>("NormalCheckBox");
        for (size_t axis = 0; axis < 3; ++axis)
            axisBoxes_[axis] = Control<gui::CheckBox>(std::string(kAxisNames[axis]) + "CheckBox");
        high_ = Control<gui::EditLine>("HighEditLine");
        low_ = Control<gui::EditLine>("LowEditLine");
        interval_ = Control<gui::EditLine>("IntervalEditLine");
        max_ = Control<gui::TextBox>("MaxTextBox");
        min_ = Control<gui::TextBox>("MinTextBox");
        sizeText_ = Control<gui::TextBox>("SizeTextBox");
        sizeBar_ = Control<gui::ScrollBar>("SizeScrollBar");
        fixed_ = Control<gui::CheckBox>("FixedLabelCheckBox");
        dynamic_ = Control<gui::CheckBox>("DynamicLabelCheckBox");
        for (size_t axis = 0; axis < 3; ++axis)
            for (size_t index = 0; index < 5; ++index) {
                char name[32];
                std::snprintf(name, sizeof name, "%sAxis%dCheckBox", kAxisNames[axis],
                              static_cast<int>(index) + 1);
                edges_[axis][index] = Control<gui::CheckBox>(name);
            }
        showUnits_ = Control<gui::CheckBox>("ShowUnitsCheckBox");
        if (auto* defaults = Control<gui::PushButton>("DefaultButton"))
            connect(defaults, &QPushButton::clicked, this, [this] { OnDefault(); });
    }
    if (sizeBar_) {
        // Label sizes run from 0.00 to 10.00, starting at 1.00. The signal is connected after
        // these calls, so setting them up does not touch the label.
        sizeBar_->setRange(0, 1000);
        sizeBar_->setSingleStep(10);
        sizeBar_->setPageStep(100);
        sizeBar_->setValue(100);
        connect(sizeBar_, &QScrollBar::valueChanged, this,
                [this](int position) { gui::SetText(sizeText_, SizeText(position)); });
    }
    if (list_)
        connect(list_, &QListWidget::currentRowChanged, this, [this](int row) { OnSelect(row); });
    // The check boxes are connected by clicked, which Qt emits for the user's clicks but not for
    // setChecked, so Fill can set them without starting these handlers.
    for (QAbstractButton* box : {drawBounds_, drawTicks_})
        if (box)
            connect(box, &QAbstractButton::clicked, this, [this] { UpdateEnabling(); });
    for (int axis = 0; axis < 3; ++axis) {
        if (QAbstractButton* box = axisBoxes_[static_cast<size_t>(axis)])
            connect(box, &QAbstractButton::clicked, this, [this, axis] { ShowAxis(axis); });
        for (QAbstractButton* box : edges_[static_cast<size_t>(axis)])
            if (box)
                connect(box, &QAbstractButton::clicked, this, [this, axis] { OnEdge(axis); });
    }
    if (fixed_)
        connect(fixed_, &QAbstractButton::clicked, this, [this] { OnFixed(); });
    if (dynamic_)
        connect(dynamic_, &QAbstractButton::clicked, this, [this] { OnDynamic(); });
}

// Gives null when there are no boxes or the index is out of date, so callers must test it. The
// pointer leads into the edited vector and must not be kept across a call that adds or removes
// boxes.
BoundsBoxMsg* BoundsOptionDialog::Current() {
    if (current_ < 0 || current_ >= static_cast<int>(boxes_.Edited().size()))
        return nullptr;
    return &boxes_.Edited()[static_cast<size_t>(current_)];
}

void BoundsOptionDialog::Raise() {
    // Edits that were not applied are dropped.
    std::vector<BoundsBoxMsg>& edited = boxes_.Edited();
    const std::vector<BoundsBoxMsg>& applied = boxes_.Applied();
    // Only the options are restored; the name and range of an edited box stay as they are. The
    // lists are matched by index, hence the test against both sizes.
    for (size_t i = 0; i < edited.size() && i < applied.size(); ++i)
        edited[i].options = applied[i].options;
    Fill();
    ShowAndRaise();
    SetUp(1);
}

void BoundsOptionDialog::Fill() {
    // Clearing the list and setting its row emit currentRowChanged. With the flag set, OnSelect
    // ignores that and ShowAxis does not store the old texts into the newly shown box.
    filling_ = true;
    // After the shown box was removed, or when the index is past the end, the first box is taken
    // and the axis choice forgotten.
    if (current_ < 0 || current_ >= static_cast<int>(boxes_.Edited().size())) {
        current_ = 0;
        shownAxis_ = -1;
    }
    if (list_) {
        list_->clear();
        for (const BoundsBoxMsg& entry : boxes_.Edited())
            list_->addItem(QString::fromStdString(entry.name));
        if (!boxes_.Edited().empty())
            list_->setCurrentRow(current_);
    }
    if (const BoundsBoxMsg* entry = Current()) {
        const BoundsOptionRecord& options = entry->options;
        SetChecked(drawBounds_, options.drawBounds != 0);
        SetChecked(drawTicks_, options.drawTicks != 0);
        SetChecked(normal_, options.normal != 0);
        const int size = static_cast<int>(std::lround(options.labelSize * 100.0));
        if (sizeBar_)
            sizeBar_->setValue(size);
        // Set explicitly, because the bar emits nothing when its value stays the same.
        gui::SetText(sizeText_, SizeText(size));
        SetChecked(fixed_, options.fixedLabels != 0);
        SetChecked(dynamic_, options.fixedLabels == 0);
        SetChecked(showUnits_, options.showUnits != 0);
        for (size_t axis = 0; axis < 3; ++axis)
            for (size_t index = 0; index < 5; ++index)
                SetChecked(edges_[axis][index], static_cast<int>(index) == options.labelEdge[axis]);
        // With no axis chosen yet, shownAxis_ being -1, X is shown.
        ShowAxis(shownAxis_ == 1 ? 1 : shownAxis_ == 2 ? 2 : 0);
    }
    UpdateEnabling();
    filling_ = false;
}

// Each level depends on the one above: ticks need bounds, the tick settings need ticks, and the
// four edge boxes of an axis also need fixed labels. It reads the boxes on screen, so it has to
// run after they are set.
void BoundsOptionDialog::UpdateEnabling() {
    const bool bounds = Checked(drawBounds_);
    const bool ticks = bounds && Checked(drawTicks_);
    SetEnabled(drawTicks_, bounds);
    const bool fixed = Checked(fixed_);
    for (QWidget* control : {static_cast<QWidget*>(normal_), static_cast<QWidget*>(high_),
                             static_cast<QWidget*>(low_), static_cast<QWidget*>(interval_),
                             static_cast<QWidget*>(sizeBar_), static_cast<QWidget*>(fixed_),
                             static_cast<QWidget*>(dynamic_), static_cast<QWidget*>(showUnits_)})
        SetEnabled(control, ticks);
    for (QWidget* box : axisBoxes_)
        SetEnabled(box, ticks);
    // The fifth edge box of each axis ("no labels") keeps the state its layout gives it.
    for (const auto& boxes : edges_)
        for (size_t index = 0; index < 4; ++index)
            SetEnabled(boxes[index], ticks && fixed);
}

// Makes the three separate check boxes behave like one choice.
void BoundsOptionDialog::CheckAxisBox(int axis) {
    for (size_t a = 0; a < 3; ++a)
        SetChecked(axisBoxes_[a], static_cast<int>(a) == axis);
}

void BoundsOptionDialog::ShowAxis(int axis) {
    BoundsBoxMsg* entry = Current();
    if (!entry || axis < 0 || axis > 2)
        return;
    // The texts belong to the axis still shown, so they are stored under it before the switch. If
    // they are refused, the click has already changed the check boxes, and CheckAxisBox puts the
    // mark back on the old axis.
    if (shownAxis_ != -1 && !filling_) {
        std::array<float, 3> values{};
        if (TickValueError(gui::TextOf(high_), gui::TextOf(low_), gui::TextOf(interval_), values)) {
            CheckAxisBox(shownAxis_);
            return;
        }
        const size_t shown = static_cast<size_t>(shownAxis_);
        entry->options.high[shown] = values[0];
        entry->options.low[shown] = values[1];
        entry->options.interval[shown] = values[2];
    }
    shownAxis_ = axis;
    CheckAxisBox(axis);
    const size_t a = static_cast<size_t>(axis);
    const std::pair<gui::EditLine*, float> lines[] = {{high_, entry->options.high[a]},
                                                      {low_, entry->options.low[a]},
                                                      {interval_, entry->options.interval[a]}};
    // An unset limit is shown as a blank, which ReadTickLine reads back as automatic, so showing
    // and storing it again changes nothing.
    for (const auto& [line, value] : lines)
        gui::SetText(line, value >= kUnsetFloat ? std::string(" ") : Number(value));
    // The range holds the three maxima first and the three minima after them: for Y, index 1 and
    // index 4.
    gui::SetText(max_, Number(entry->range[a]));
    gui::SetText(min_, Number(entry->range[a + 3]));
}

// Copies the controls into the edited box and returns false if the tick limits are refused. By
// then the check boxes and label size are already stored; only the limits keep their old values.
// The label edges are missing here because OnEdge stores them at each click.
bool BoundsOptionDialog::SaveControls() {
    BoundsBoxMsg* entry = Current();
    if (!entry)
        return true;
    BoundsOptionRecord& options = entry->options;
    options.drawBounds = Checked(drawBounds_) ? 1 : 0;
    options.drawTicks = Checked(drawTicks_) ? 1 : 0;
    options.normal = Checked(normal_) ? 1 : 0;
    if (sizeBar_)
        options.labelSize = static_cast<float>(sizeBar_->value() * 0.01);
    options.fixedLabels = Checked(fixed_) ? 1 : 0;
    options.showUnits = Checked(showUnits_) ? 1 : 0;
    if (shownAxis_ == -1)
        return true;
    std::array<float, 3> values{};
    if (TickValueError(gui::TextOf(high_), gui::TextOf(low_), gui::TextOf(interval_), values))
        return false;
    const size_t shown = static_cast<size_t>(shownAxis_);
    options.high[shown] = values[0];
    options.low[shown] = values[1];
    options.interval[shown] = values[2];
    return true;
}

void BoundsOptionDialog::OnSelect(int index) {
    if (filling_ || index == current_)
        return;
    // Must come before current_ changes, since SaveControls writes to the box that current_ names.
    if (!SaveControls()) {
        // Refused: the old selection stays.
        filling_ = true;
        // The list has already moved to the new row, so it is moved back. The flag keeps this from
        // coming round into OnSelect again.
        if (list_)
            list_->setCurrentRow(current_);
        filling_ = false;
        return;
    }
    current_ = index;
    // Makes Fill start the new box on the X axis.
    shownAxis_ = -1;
    Fill();
    UpdateEnabling();
}

// Keeps current_ on the same box after an erase: with box 2 shown, removing box 0 makes it 1. When
// the shown box itself goes, -1 makes the next Fill choose the first one.
void BoundsOptionDialog::EntryRemoved(int index) {
    // The shown entry went; one before it moves the shown one up.
    if (index == current_)
        current_ = -1;
    else if (index < current_)
        --current_;
}

void BoundsOptionDialog::OnDefault() {
    if (BoundsBoxMsg* entry = Current()) {
        // Changes the edited copy of the shown box alone; nothing is sent until Apply.
        entry->options = DefaultBoundsOptions();
        Fill();
    }
}

void BoundsOptionDialog::OnFixed() {
    // Set outright, because clicking a box that was already checked would have cleared it and left
    // neither choice marked.
    SetChecked(fixed_, true);
    SetChecked(dynamic_, false);
    UpdateEnabling();
}

void BoundsOptionDialog::OnDynamic() {
    SetChecked(dynamic_, true);
    SetChecked(fixed_, false);
    UpdateEnabling();
}

void BoundsOptionDialog::OnEdge(int axis) {
    BoundsBoxMsg* entry = Current();
    if (filling_ || !entry)
        return;
    const size_t a = static_cast<size_t>(axis);
    int32_t& edge = entry->options.labelEdge[a];
    if (!Checked(fixed_)) {
        // With dynamic labels only the fifth box counts: checked it means no labels (4), cleared
        // it goes back to edge 1 for Z and 0 for X and Y.
        edge = Checked(edges_[a][4]) ? 4 : (axis == 2 ? 1 : 0);
        return;
    }
    int taken = 0;
    for (int index = 0; index < 5; ++index)
        if (Checked(edges_[a][static_cast<size_t>(index)]) && index != edge) {
            taken = index;
            break;
        }
    for (int index = 0; index < 5; ++index)
        SetChecked(edges_[a][static_cast<size_t>(index)], index == taken);
    edge = taken;
}

int BoundsOptionDialog::Apply() {
    // Refused limits stop everything: no box is sent and 0 is returned.
    if (!SaveControls())
        return 0;
    const std::vector<BoundsBoxMsg>& edited = boxes_.Edited();
    std::vector<BoundsBoxMsg>& applied = boxes_.Applied();
    for (size_t i = 0; i < edited.size(); ++i) {
        if (i < applied.size())
            applied[i] = edited[i];
        // A command goes out for each box in the list, whether it was changed or not.
        SndMsg(BoundsOptionsCmd{.options = edited[i].options, .dataSetId = edited[i].dataSetId});
    }
    return 1;
}

// ---- The boxes ---------------------------------------------------------------------------------

BoundsOptionDialog* BoundsBoxes::MakeDialog(QWidget* parent, const std::string& archivePath) {
    // The dialog works on this object's lists, so the object has to outlive it.
    dialog_ = new BoundsOptionDialog(parent, archivePath, *this);
    return dialog_.data();
}

void BoundsBoxes::Raise(QWidget* parent, const std::string& archivePath) {
    if (!dialog_)
        MakeDialog(parent, archivePath);
    dialog_->Raise();
}

void BoundsBoxes::Forget() {
    // Both lists are emptied together because they are matched by index. A dialog still open then
    // finds no current box, as Current checks the index.
    edited_.clear();
    applied_.clear();
}

void BoundsBoxes::Receive(const BoundsBoxMsg& message) {
    auto indexOf = [this, &message]() -> int {
        for (size_t i = 0; i < edited_.size(); ++i)
            if (edited_[i].dataSetId == message.dataSetId)
                return static_cast<int>(i);
        return -1;
    };
    switch (message.subKind) {
    case kBoundsBoxMade:
        // A new box starts with the same options in both lists, so there is nothing unapplied in
        // it.
        edited_.push_back(message);
        applied_.push_back(message);
        break;
    case kBoundsBoxRemoved: {
        const int index = indexOf();
        if (index < 0)
            break;
        // The same index goes from both lists; removing it from one alone would pair the later
        // boxes with the wrong options. EntryRemoved then corrects the dialog's index before Fill
        // uses it below.
        edited_.erase(edited_.begin() + index);
        if (index < static_cast<int>(applied_.size()))
            applied_.erase(applied_.begin() + index);
        if (dialog_)
            dialog_->EntryRemoved(index);
        break;
    }
    case kBoundsBoxLaidOut: {
        const int index = indexOf();
        if (index < 0)
            break;
        // The whole message replaces both copies, options included, and not just the range.
        edited_[static_cast<size_t>(index)] = message;
        if (index < static_cast<int>(applied_.size()))
            applied_[static_cast<size_t>(index)] = message;
        break;
    }
    default:
        // Returns without the refill below, so other kinds of message leave the dialog's controls
        // alone.
        return;
    }
    if (dialog_)
        dialog_->Fill();
}
