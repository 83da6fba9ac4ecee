/*
 * Edits contour options, with levels given either by a high, low and interval or by an explicit
 * list. The operator's answer fills stored_, the data range and the controls in ReceiveOptions;
 * later edits stay in the controls and in levels_ until Apply gathers them into a block and sends
 * it. customMode_ decides which level description Apply reads, and SetLevelMode keeps it in step
 * with the controls shown. levels_ and the rows of customList_ run in parallel, in descending
 * order when filled through AddLevel, so each change must touch both.
 */
#include "objects/contour_option_dialog.h"

#include "core/messages.h"
#include "core/text_format.h"

#include <algorithm>
#include <cmath>

// Counts the levels with both ends included and accepts up to 101. A range of 0 to 100 with
// interval 1 gives 101 and passes; interval 0.5 gives 201 and is refused. The absolute value makes
// the signs of range and interval irrelevant, and a zero interval over a real range gives
// infinity, which is refused too.
bool CheckInterval(float high, float low, float interval) {
    const float levels = std::fabs((high - low) / interval) + 1.0f;
    return !(levels > 101.0f);
}

namespace {
// The level entries' text: FormatValue of width 3, empty for the float maximum or 0.
std::string EntryText(float value) {
    return value == kUnsetFloat || value == 0.0f ? std::string() : FormatValue(value, 3);
}

std::string ListText(float value) {
    return Format(" %s", FormatValue(value, 3));
}
} // namespace

ContourOptionDialog::ContourOptionDialog(QWidget* parent, const std::string& archivePath,
                                         ObjectEntry_c* object, OperatorEntry_c* op)
    : OptionDialog_c(parent, archivePath, "ContourOptionDialog", object, op) {
    maxText_ = Bind<gui::TextBox>("MaxValueTextBox");
    minText_ = Bind<gui::TextBox>("MinValueTextBox");
    highText_ = Bind<gui::TextBox>("HighTextBox");
    highLine_ = Bind<gui::EditLine>("HighContEditLine");
    lowText_ = Bind<gui::TextBox>("LowTextBox");
    lowLine_ = Bind<gui::EditLine>("LowContEditLine");
    intervalText_ = Bind<gui::TextBox>("IntervalTextBox");
    intervalLine_ = Bind<gui::EditLine>("IntervalEditLine");
    customText_ = Bind<gui::TextBox>("CustomTextBox");
    customList_ = Bind<gui::ListBox>("CustomListBox");
    addButton_ = Bind<gui::PushButton>("AddButton");
    removeButton_ = Bind<gui::PushButton>("RemoveButton");
    customButton_ = Bind<gui::PushButton>("CustomButton");
    lineWidthText_ = Bind<gui::TextBox>("LineWidthTextBox");
    lineWidthBar_ = Bind<gui::ScrollBar>("LineWidthScrollBar");
    labelSizeText_ = Bind<gui::TextBox>("LabelSizeTextBox");
    labelSizeBar_ = Bind<gui::ScrollBar>("LabelSizeScrollbar");
    labelDensityText_ = Bind<gui::TextBox>("LabelDensityTextBox");
    labelDensityBar_ = Bind<gui::ScrollBar>("LabelDensityScrollbar");
    for (int i = 0; i < 5; ++i) {
        // The controls are named Line0RadioButton to Line4RadioButton, and the index is also the
        // stipple value Apply stores.
        styleButtons_[i] = Bind<gui::RadioButton>(Format("Line%dRadioButton", i));
        OnClick(styleButtons_[i], [this, i] { LineStyleChosen(i); });
    }
    colourByValue_ = Bind<gui::CheckBox>("ColorValueCheckBox");
    fill_ = Bind<gui::CheckBox>("FillCheckBox");
    colourButtons_[0] = Bind<gui::PushButton>("NewCmapButton");
    colourButtons_[1] = Bind<gui::PushButton>("ShareCmapButton");
    colourButtons_[2] = Bind<gui::PushButton>("EditColorsButton");
    colourButtons_[3] = Bind<gui::PushButton>("ScaleButton");
    OnClick(colourButtons_[0], [this] { NewColorMap(); });
    OnClick(colourButtons_[1], [this] { ShareColors(); });
    OnClick(colourButtons_[2], [this] { EditColors(); });
    OnClick(colourButtons_[3], [this] { EditScale(false); });
    OnClick(Bind<gui::PushButton>("DefaultButton"), [this] { DefaultPressed(); });
    OnClick(customButton_, [this] { ToggleLevelMode(); });
    OnClick(addButton_, [this] { AddPressed(); });
    OnClick(removeButton_, [this] { RemovePressed(); });
    OnClick(Bind<gui::PushButton>("LogButton"), [this] { LogLevels(); });
    OnClick(colourByValue_, [this] { ColorValueToggled(); });
    OnClick(fill_, [this] { FillToggled(); });
    SetUpBar(lineWidthBar_, 0, 10, 1, 1);
    // The bars hold whole steps of a hundredth: position 250 stands for 2.50, and the end at 1000
    // for 10.00.
    SetUpBar(labelSizeBar_, 0, 1000, 5, 25);
    SetUpBar(labelDensityBar_, 0, 1000, 5, 25);
    OnScroll(lineWidthBar_, [this](int p) { gui::SetText(lineWidthText_, LineWidthText(p)); });
    OnScroll(labelSizeBar_, [this](int) { ShowLabelTexts(); });
    OnScroll(labelDensityBar_, [this](int) { ShowLabelTexts(); });
    // The dialog opens in standard mode, so the controls of the custom list start hidden until
    // SetLevelMode shows them.
    Show(customText_, false);
    Show(customList_, false);
    Show(removeButton_, false);
    Show(addButton_, false);
    for (gui::EditLine* line : {highLine_, lowLine_, intervalLine_})
        if (line)
            line->setAlignment(Qt::AlignCenter);
}

void ContourOptionDialog::SetDefaults() {
    stored_ = ContourOptions();
}

// Fills only the three level entries from stored_; the remaining controls follow when
// ReceiveOptions gets the answer.
void ContourOptionDialog::RequestOptions() {
    gui::SetText(highLine_, EntryText(stored_.top));
    gui::SetText(lowLine_, EntryText(stored_.bottom));
    gui::SetText(intervalLine_, EntryText(stored_.interval));
    SendRequest();
}

void ContourOptionDialog::Raise() {
    RequestOptions();
    ShowRaised();
}

// Both texts are rebuilt from the bar positions, so this must run after the bars have been moved.
void ContourOptionDialog::ShowLabelTexts() {
    gui::SetText(labelSizeText_, Format("Label Size = %.2f", Position(labelSizeBar_) * 0.01));
    gui::SetText(labelDensityText_,
                 Format("Label Density = %.2f", Position(labelDensityBar_) * 0.01));
}

void ContourOptionDialog::EnableColourTools(bool on) {
    for (gui::PushButton* button : colourButtons_)
        Enable(button, on);
}

int ContourOptionDialog::ReceiveOptions(int32_t, const OptionReply& reply) {
    const ContourOptionsReply answer = reply.Read<ContourOptionsReply>();
    stored_ = answer.options;
    const float minimum = answer.minimum;
    dataMinimum_ = minimum;
    // The extremes with the sign reversed mark an absent range: a minimum still at the float
    // maximum, or a maximum still at its negative, means there is no data, and the text stays
    // blank.
    gui::SetText(minText_, minimum != kUnsetFloat ? std::string(FormatValue(minimum, 3)) : "");
    const float maximum = answer.maximum;
    // An absent maximum is turned into the same marker as an absent minimum, so LogLevels can test
    // both against kUnsetFloat.
    dataMaximum_ = maximum != -kUnsetFloat ? maximum : kUnsetFloat;
    gui::SetText(maxText_, maximum != -kUnsetFloat ? std::string(FormatValue(maximum, 3)) : "");

    // Cleared in either mode, so levels from an earlier answer or unsent edits do not linger
    // behind the standard controls.
    ClearLevels();
    if (stored_.explicitLevels != 0) {
        // The count comes from the message, so it is limited to the array's capacity before it is
        // used as an index bound.
        const int count = std::clamp(stored_.levelCount, 0, kMaxContourLevels);
        for (int i = 0; i < count; ++i) {
            levels_.push_back(stored_.levels[i]);
            if (customList_)
                customList_->addItem(QString::fromStdString(ListText(stored_.levels[i])));
        }
    }
    // Unlike EntryText, this shows a 0, which is a genuine top or bottom once the operator has
    // answered.
    auto entry = [](float value) {
        return value == kUnsetFloat ? std::string() : Format("    %s", FormatValue(value, 3));
    };
    gui::SetText(highLine_, entry(stored_.top));
    gui::SetText(lowLine_, entry(stored_.bottom));
    gui::SetText(intervalLine_, entry(stored_.interval));
    // Comes after the entries are filled because it takes over the interval line: custom mode
    // empties it for a new value, standard mode writes the stored interval.
    SetLevelMode(stored_.explicitLevels != 0);

    gui::SetText(lineWidthText_, stored_.lineWidth == 0
                                     ? std::string("Line Width: Use Global Setting")
                                     : Format("Line Width = %d", stored_.lineWidth));
    MoveBar(lineWidthBar_, stored_.lineWidth);
    MoveBar(labelSizeBar_, TruncatedPosition(static_cast<double>(stored_.labelDrawSize) * 100.0));
    MoveBar(labelDensityBar_,
            stored_.labelPlaceSize == 0.0f
                ? 1000
                : TruncatedPosition(1.0 / static_cast<double>(stored_.labelPlaceSize) * 100.0));
    ShowLabelTexts();

    for (int i = 0; i < 5; ++i)
        Check(styleButtons_[i], i == stored_.stipple);
    lineStyle_ = stored_.stipple;
    Check(fill_, stored_.fill != 0);
    Check(colourByValue_, stored_.colourLines != 0);
    EnableColourTools(stored_.colourLines != 0 || stored_.fill != 0);
    return 1;
}

int ContourOptionDialog::Apply() {
    // Works on a copy so that a refused interval leaves stored_ as it was. Fields not read below,
    // such as the level list in standard mode, keep their stored values.
    ContourOptions block = stored_;
    block.explicitLevels = customMode_;
    if (customMode_ == 0) {
        block.top = ReadNumber(TextOf(highLine_));
        block.bottom = ReadNumber(TextOf(lowLine_));
        const std::string interval = TextOf(intervalLine_);
        block.interval = ReadNumber(interval);
        if (!CheckInterval(block.top, block.bottom, block.interval)) {
            puprintf(0, 0, kPopupError,
                     "Invalid contour interval: %s\n\nInterval is too small for given range",
                     interval.c_str());
            // Returns 0 before anything is stored or sent, and the entries stay as typed for
            // correction.
            return 0;
        }
    } else {
        // Custom mode skips the interval check, as the interval line then holds a new level. Only
        // the first levelCount array elements are rewritten.
        block.levelCount =
            static_cast<int32_t>(std::min<size_t>(levels_.size(), kMaxContourLevels));
        std::copy_n(levels_.begin(), block.levelCount, block.levels.begin());
    }
    if (lineWidthBar_)
        block.lineWidth = Position(lineWidthBar_);
    if (colourByValue_)
        block.colourLines = Checked(colourByValue_) ? 1 : 0;
    if (fill_)
        block.fill = Checked(fill_) ? 1 : 0;
    if (labelDensityBar_)
        block.labelPlaceSize = 1.0f / (static_cast<float>(Position(labelDensityBar_)) * 0.01f);
    if (labelSizeBar_)
        block.labelDrawSize = static_cast<float>(Position(labelSizeBar_)) * 0.01f;
    // The first checked button wins; with none checked the style falls back to 0.
    block.stipple = 0;
    for (int i = 0; i < 5; ++i)
        if (Checked(styleButtons_[i])) {
            block.stipple = i;
            lineStyle_ = i;
            break;
        }
    stored_ = block;
    SendOptions(stored_);
    return 1;
}

void ContourOptionDialog::DefaultPressed() {
    const ContourOptions defaults;
    SendOptions(defaults);
    stored_ = defaults;
    lineStyle_ = stored_.stipple;
    RequestOptions();
}

// Changes what is visible and what Apply will read, but sends nothing and leaves levels_ alone, so
// switching back and forth keeps the custom list.
void ContourOptionDialog::SetLevelMode(bool custom) {
    Show(customText_, custom);
    Show(customList_, custom);
    Show(removeButton_, custom);
    Show(addButton_, custom);
    Show(highText_, !custom);
    Show(lowText_, !custom);
    Show(highLine_, !custom);
    Show(lowLine_, !custom);
    if (custom) {
        if (customButton_)
            customButton_->setText("Standard Values");
        // The interval line serves both modes: in custom mode it is where AddPressed reads the new
        // level.
        gui::SetText(intervalText_, "New Value");
        gui::SetText(intervalLine_, "");
    } else {
        update();
        if (customButton_)
            customButton_->setText("Custom Values");
        gui::SetText(intervalText_, "Interval");
        // Restored from stored_, because the line may hold text meant as a custom level; an
        // interval typed but not applied is lost here.
        gui::SetText(intervalLine_, stored_.interval == kUnsetFloat
                                        ? std::string()
                                        : std::string(FormatValue(stored_.interval, 3)));
    }
    customMode_ = custom ? 1 : 0;
}

void ContourOptionDialog::ToggleLevelMode() {
    SetLevelMode(customMode_ == 0);
}

// Keeps levels_ in descending order without duplicates. The scan stops at the first smaller level:
// adding 5 to 10, 7, 2 stops at index 2 and gives 10, 7, 5, 2. Equality is exact, so two values
// that merely print alike are both accepted.
void ContourOptionDialog::AddLevel(float value) {
    size_t at = 0;
    for (; at < levels_.size(); ++at) {
        if (levels_[at] == value) {
            puprintf(0, 0, kPopupError,
                     "You attempted to add a value that is already in the list.");
            return;
        }
        if (levels_[at] < value)
            break;
    }
    levels_.insert(levels_.begin() + static_cast<std::ptrdiff_t>(at), value);
    // The same index is used for the row, which keeps list and vector parallel.
    if (customList_)
        customList_->insertItem(static_cast<int>(at), QString::fromStdString(ListText(value)));
}

void ContourOptionDialog::AddPressed() {
    // Checked before the text is read, so a full list leaves the typed value in place.
    if (levels_.size() >= kMaxContourLevels) {
        puprintf(0, 0, kPopupError, "Maximum number of custom levels exceeded.");
        return;
    }
    const std::optional<float> value = ReadWholeNumber(TextOf(intervalLine_));
    if (!value) {
        puprintf(0, 0, kPopupError, "New custom value must be a proper floating point value");
        return;
    }
    AddLevel(*value);
    // Emptied and focused again so that several levels can be typed one after another.
    gui::SetText(intervalLine_, "");
    if (intervalLine_)
        intervalLine_->setFocus();
}

void ContourOptionDialog::RemovePressed() {
    if (!customList_)
        return;
    const int row = customList_->currentRow();
    // A list can have a current row that is not selected, so both are required before anything is
    // removed.
    if (row < 0 || !customList_->item(row) || !customList_->item(row)->isSelected())
        return;
    // takeItem hands ownership of the item to the caller, so it has to be deleted here.
    delete customList_->takeItem(row);
    if (row < static_cast<int>(levels_.size()))
        levels_.erase(levels_.begin() + row);
    if (customList_->count() > 0)
        customList_->setCurrentRow(row > 0 ? row - 1 : 0);
    else
        customList_->setCurrentRow(-1);
}

void ContourOptionDialog::ClearLevels() {
    levels_.clear();
    if (customList_)
        customList_->clear();
}

// Adds sign times powers of ten from highest down to lowest, ending early after count steps or
// when the list is full. With sign -1, highest 1 and count 5 it offers -10, -1, -0.1, -0.01 and
// -0.001; AddLevel puts them in order.
void ContourOptionDialog::AddDecades(int sign, int lowest, int highest, int count) {
    int added = 0;
    for (int k = highest; k >= lowest && added < count && levels_.size() < kMaxContourLevels;
         --k, ++added)
        AddLevel(static_cast<float>(sign * std::pow(10.0, k)));
}

void ContourOptionDialog::LogLevels() {
    const float maximum = dataMaximum_;
    const float minimum = dataMinimum_;
    // Without a known, properly ordered data range there is nothing to derive levels from, and the
    // existing list is kept.
    if (maximum == kUnsetFloat || minimum == kUnsetFloat || minimum > maximum)
        return;
    if (minimum == maximum) {
        AddLevel(minimum);
        return;
    }
    // The decade is the exponent of the power of ten at or below the magnitude: 2500 gives 3 and
    // 0.02 gives -2. Zero has no logarithm and gets -1000, but the branches below do not use the
    // decade of a zero bound.
    const int decadeMax =
        maximum != 0.0f ? static_cast<int>(std::floor(std::log10(std::fabs(maximum)))) : -1000;
    const int decadeMin =
        minimum != 0.0f ? static_cast<int>(std::floor(std::log10(std::fabs(minimum)))) : -1000;
    ClearLevels();
    if (minimum < 0.0f && maximum > 0.0f) {
        // Powers of ten never reach zero, so each side is cut off after five. Data from -50 to
        // 2000 gives 1000 down to 0.1 and -0.001 down to -10. The lower limit of -1000 leaves the
        // count to end the run.
        AddDecades(-1, -1000, decadeMin, 5);
        AddDecades(1, -1000, decadeMax, 5);
    } else if (minimum == 0.0f) {
        // With one bound at zero a single side remains, and it gets eight decades.
        AddDecades(1, -1000, decadeMax, 8);
    } else if (maximum == 0.0f) {
        AddDecades(-1, -1000, decadeMin, 8);
    } else if (minimum > 0.0f) {
        // Both bounds are positive, so the decades are finite: 3 to 2500 gives 1000, 100, 10 and
        // 1, the lowest lying just under the data.
        AddDecades(1, decadeMin, decadeMax, kMaxContourLevels);
    } else {
        // For negative data the minimum has the larger magnitude, so the two decades swap roles.
        AddDecades(-1, decadeMax, decadeMin, kMaxContourLevels);
    }
    // Custom mode makes the new list visible and has Apply send it.
    SetLevelMode(true);
}

// Colouring lines by value and filling exclude each other, so turning this on clears the fill.
// Both may be off, and the colour tools are then disabled.
void ContourOptionDialog::ColorValueToggled() {
    if (Checked(colourByValue_))
        Check(fill_, false);
    EnableColourTools(Checked(colourByValue_));
}

void ContourOptionDialog::FillToggled() {
    if (Checked(fill_))
        Check(colourByValue_, false);
    EnableColourTools(Checked(fill_));
}

// Keeps the five buttons exclusive by hand. The chosen one is checked even if it was current
// already, so a second click cannot leave none checked; the range test guards the index taken from
// a received stipple.
void ContourOptionDialog::LineStyleChosen(int style) {
    if (style != lineStyle_ && lineStyle_ >= 0 && lineStyle_ < 5)
        Check(styleButtons_[lineStyle_], false);
    Check(styleButtons_[style], true);
    lineStyle_ = style;
}
