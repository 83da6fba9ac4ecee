/*
 * Lets the user edit the scale of one parameter: a table of values that must not fall from top to
 * bottom, shown ten rows at a time beside the colours of a bound colour control. ScaleEditRaise
 * binds the control and asks the server for the scale; the answer comes back through
 * ShowParameterScaling to MsgScale, which fills the table. Typed text stays in its row until
 * another row is edited, the view scrolls or Apply is pressed, and only then is it checked and
 * stored. Apply sends the whole table back. Rows on screen map to table entries through the scroll
 * offset, so a pending row has to be stored before that offset changes.
 */
#include "colour/value_scale_editor.h"

#include "colour/colour_controls.h"
#include "colour/colour_files.h"
#include "colour/colour_map_editor.h"
#include "core/front_end_windows.h"
#include "core/messages.h"
#include "core/option_words.h"
#include "core/program_globals.h"
#include "core/server_link.h"
#include "data/data_list.h"

#include "link/back_messages.h"
#include "ssclib/debug_log.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Becomes null by itself when Qt deletes the dialog with its parent, so the entry points below
// test it before each use.
QPointer<ScaleEditDialog> theScaleEditor;

// The folder the file dialogs start in: the input folder variable of the product.
std::string InputFolderVariable() {
    static const char* const kNames[4] = {"QUOR_INPUT_PATH", "ZEL_INPUT_PATH", "PLIM_INPUT_PATH",
                                          "MOREX_INPUT_PATH"};
    // A variant outside 0 to 3 falls back to the first name, which keeps the array index in range.
    const int variant = ProductVariant >= 0 && ProductVariant <= 3 ? ProductVariant : 0;
    const char* value = std::getenv(kNames[variant]);
    // A std::string must not be built from a null pointer, which getenv returns for an unset
    // variable.
    return value ? value : "";
}

// A parameter name as commands 11 and 12 carry it: at most 63 characters.
std::string CommandName(const std::string& name) {
    return name.substr(0, std::min<size_t>(name.size(), 63));
}

} // namespace

std::string FormatScaleValue(float value) {
    const float magnitude = std::fabs(value);
    // Fixed notation with four decimals would show 0.00001 as 0.0000, and large values would
    // outgrow the column. Zero is excluded from the small case and stays 0.0000. Both forms come
    // out 13 characters wide, for example 12345 as 1.2345E+04 and 0.5 as 0.5000, each padded with
    // blanks.
    if (value > 9999.9f || value < -9999.9f || (value != 0.0f && magnitude < 0.0001f))
        return Format(" % 6.4E ", static_cast<double>(value));
    return Format(" % 11.4f ", static_cast<double>(value));
}

ScaleEditDialog::ScaleEditDialog(QWidget* parent, const std::string& archivePath)
    : ApplyDialog_c(parent, archivePath, "ScaleEditDialog"), folder_(InputFolderVariable()) {
    entries_.fill(kEmptyScaleEntry);
    auto button = [this](const char* name, auto handler) {
        gui::PushButton* control = Loaded() ? Control<gui::PushButton>(name) : nullptr;
        if (control)
            connect(control, &QPushButton::clicked, this, handler);
    };
    if (Loaded()) {
        paramText_ = Control<gui::TextBox>("ParamTextBox");
        countText_ = Control<gui::TextBox>("NumValsTextBox");
        scrollBar_ = Control<gui::ScrollBar>("ScaleScrollBar");
        for (const char* frame : {"ShadeFrameP", "ShadeFrame"})
            if (QWidget* control = Find<QWidget>(frame))
                control->hide();
            else
                ReportMissingControl(frame);
    }
    button("ClearValuesButton", [this] { ClearValues(); });
    button("UseScalarButton", [this] { UseVariable(false); });
    button("UseVectorButton", [this] { UseVariable(true); });
    button("SaveButton", [this] { SavePressed(); });
    button("LoadButton", [this] { LoadPressed(); });
    if (scrollBar_) {
        // With 50 entries and 10 rows the bar runs from 0 to 40, so the last position still fills
        // all the rows. The range is set before the signal is connected, so setting it up does not
        // call Scrolled.
        scrollBar_->setRange(0, kEntries - kRows);
        scrollBar_->setSingleStep(1);
        scrollBar_->setPageStep(kRows);
        connect(scrollBar_, &QScrollBar::valueChanged, this, [this](int p) { Scrolled(p); });
    }
    for (int r = 0; r < kRows && Loaded(); ++r) {
        valueLines_[r] = Control<gui::EditLine>(Format("Value%dEditLine", r + 1));
        if (valueLines_[r])
            connect(valueLines_[r], &QLineEdit::textChanged, this, [this] { TextChanged(); });
        gui::TextBox* frame = Control<gui::TextBox>(Format("Color%dTextBox", r + 1));
        if (!frame)
            continue;
        // The text box from the layout only marks the place: it is hidden, and a view that paints
        // the colour takes over its parent and geometry. The row number is captured by value so
        // that each view paints its own row.
        frame->hide();
        boxes_[r] = new ColorEditorView(
            frame->parentWidget(), [this, r](QPainter& painter) { PaintBox(r, painter); }, nullptr);
        boxes_[r]->setGeometry(frame->geometry());
    }
    RedrawRows();
    RedrawCount();
    hide();
}

ScaleEditDialog::~ScaleEditDialog() = default;

void ScaleEditDialog::SetControl(ColorControl_c* control) {
    control_ = control;
    update();
    RedrawRows();
}

// The entries on screen stay as they are until the answer arrives. The full name is remembered
// before the request goes out, because MsgScale compares the answer with it.
void ScaleEditDialog::SetParameter(const std::string& name) {
    if (name == shownName_)
        return;
    requestedName_ = name;
    SndMsg(ScaleRequestCmd{CommandName(name)});
}

// Called with any control that goes away; only the bound one matters. The pointer is cleared
// first, so the colour methods find no control and give no colour from then on.
void ScaleEditDialog::DropControl(ColorControl_c* control) {
    if (control != control_)
        return;
    control_ = nullptr;
    RscDialog_c::Close();
    SndMsg(RedrawCmd{});
}

void ScaleEditDialog::MsgScale(const ParameterScalingMsg& message) {
    // The server answers under the name command 11 carried: compare the names as they travel.
    if (CommandName(message.name) != CommandName(requestedName_))
        return;
    // The full name is shown and kept, not the cut one from the message, so that asking again for
    // the same long name is recognised in SetParameter.
    shownName_ = requestedName_;
    entries_ = message.table;
    gui::SetText(paramText_, shownName_);
    RedrawRows();
    RedrawCount();
}

int ScaleEditDialog::SetCount() const {
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                          [](const ScaleEntry& e) { return e.set != 0; }));
}

void ScaleEditDialog::RedrawCount() {
    gui::SetText(countText_, Format("  %d   ", SetCount()));
}

void ScaleEditDialog::RedrawRow(int row) {
    // Setting the text makes the line emit textChanged. The flag keeps TextChanged from taking the
    // program's own text for typing.
    textEvents_ = false;
    gui::EditLine* line = valueLines_[row];
    const int e = top_ + row;
    if (line) {
        const std::string text = e < kEntries && entries_[e].set != 0
                                     ? FormatScaleValue(entries_[e].value)
                                     : std::string();
        gui::SetText(line, text);
        line->setModified(false);
    }
    if (boxes_[row])
        boxes_[row]->update();
    textEvents_ = true;
}

void ScaleEditDialog::RedrawRows() {
    for (int r = 0; r < kRows; ++r)
        RedrawRow(r);
}

// One handler serves all the rows, so it looks for the line that Qt marks as modified by the user.
// A change counts when the text no longer gives the stored value; a blank line over an unset entry
// does not count.
void ScaleEditDialog::TextChanged() {
    if (!textEvents_)
        return;
    for (int r = 0; r < kRows; ++r) {
        gui::EditLine* line = valueLines_[r];
        const int e = top_ + r;
        if (!line || !line->isModified() || e >= kEntries)
            continue;
        const std::string text = gui::TextOf(line);
        const std::optional<double> number = LeadingNumber(text);
        const bool differs = (!number || static_cast<float>(*number) != entries_[e].value) &&
                             (!IsBlank(text) || entries_[e].set != 0);
        if (!differs)
            continue;
        // Typing in a second row finishes the first. With row 1 holding 10 and typing begun in row
        // 3, row 1 is stored and redrawn here. The pending row is cleared beforehand so that it
        // cannot be committed twice.
        if (editingRow_ >= 0 && editingRow_ != r) {
            const int previous = editingRow_;
            editingRow_ = -1;
            CommitRow(previous);
            RedrawRow(previous);
        }
        editingRow_ = r;
    }
    for (gui::EditLine* line : valueLines_)
        if (line)
            line->setModified(false);
}

void ScaleEditDialog::CommitRow(int row) {
    if (row < 0 || row >= kRows || !valueLines_[row])
        return;
    const int e = top_ + row;
    if (e >= kEntries)
        return;
    const std::optional<double> number = LeadingNumber(gui::TextOf(valueLines_[row]));
    // Text without a number, a blank line included, unsets the entry.
    if (!number) {
        entries_[e] = kEmptyScaleEntry;
        RedrawCount();
        return;
    }
    SetValue(row, static_cast<float>(*number));
}

void ScaleEditDialog::SetValue(int row, float value) {
    const int e = top_ + row;
    if (e < 0 || e >= kEntries)
        return;
    // CheckOrder reads the value from the table, so it is written before the check. A refused
    // value stays there with its set mark at 0, which makes the row show blank.
    entries_[e].value = value;
    if (CheckOrder(e)) {
        entries_[e].set = 1;
    } else {
        entries_[e].set = 0;
        puprintf(0, 0, kPopupError,
                 "Numbers must increase in value from top to bottom.\n  Data value for color %d "
                 "has been deleted",
                 e + 1);
    }
    RedrawCount();
}

// Compares the entry with the nearest set entry on each side and skips unset ones; that is enough
// while the set entries are in order. Equal values pass. With entry 1 at 10, a 5 in entry 3 is
// refused because 5 is less than 10.
bool ScaleEditDialog::CheckOrder(int entry) const {
    const float value = entries_[entry].value;
    for (int e = entry + 1; e < kEntries; ++e)
        if (entries_[e].set != 0) {
            if (value > entries_[e].value)
                return false;
            break;
        }
    for (int e = entry - 1; e >= 0; --e)
        if (entries_[e].set != 0) {
            if (value < entries_[e].value)
                return false;
            break;
        }
    return true;
}

int ScaleEditDialog::Apply() {
    // The row still being typed is stored first, or its text would be missing from the command. If
    // its value is refused, the table is still sent, with that entry unset.
    if (editingRow_ >= 0) {
        const int row = editingRow_;
        editingRow_ = -1;
        CommitRow(row);
        RedrawRow(row);
    }
    // Uses the name of the scale shown, not the one last requested, so entries never go out under
    // a parameter whose answer has not arrived.
    SndMsg(SetScaleCmd{.name = CommandName(shownName_), .table = entries_});
    return 1;
}

void ScaleEditDialog::Scrolled(int position) {
    // CommitRow finds the entry through the old offset, so it must run before top_ moves;
    // otherwise the text would land in another entry.
    if (editingRow_ >= 0) {
        const int row = editingRow_;
        editingRow_ = -1;
        CommitRow(row);
    }
    top_ = std::clamp(position, 0, kEntries - kRows);
    update();
    RedrawRows();
}

void ScaleEditDialog::ClearValues() {
    entries_.fill(kEmptyScaleEntry);
    // Forgets the pending row, so its old text is not committed later. Nothing is sent until
    // Apply.
    editingRow_ = -1;
    RedrawRows();
    RedrawCount();
}

void ScaleEditDialog::UseVariable(bool vector) {
    DataList_c* list = vector ? DT_CurVectorList() : DT_CurScalarList();
    if (!list || list->GetSelected() < 0)
        return;
    SetParameter(static_cast<const char*>(list->GetName(list->GetSelected())));
}

void ScaleEditDialog::LoadPressed() {
    const std::string path =
        ChooseColourFile(this, false, "Load Scale File",
                         "Scale Files (*.scl)|*.scl|All Files (*.*)|*.*", "scl", folder_);
    if (path.empty())
        return;
    ReadScaleFile(path, entries_);
    // Drops any half-typed row, which would otherwise overwrite a loaded value at the next commit.
    // The parameter name is unchanged, so Apply sends the loaded values for the parameter shown.
    editingRow_ = -1;
    RedrawRows();
    RedrawCount();
}

void ScaleEditDialog::SavePressed() {
    const std::string path =
        ChooseColourFile(this, true, "Save Scale File",
                         "Scale Files (*.scl)|*.scl|All Files (*.*)|*.*", "scl", folder_);
    if (!path.empty())
        WriteScaleFile(path, entries_);
}

int ScaleEditDialog::ScaleRowColor(int entry) const {
    if (!control_ || entry <= 0)
        return 0;
    const int n = control_->Count();
    if (n == kEntries)
        return entry;
    // Spreads the 50 entries over n colours, 0.02 being 1/50. With n = 25, entry 1 gives 2 * 25 *
    // 0.02 = 1, so colour 0, and entry 2 gives 1.5, rounded up to 2, so colour 1. The inner max
    // keeps the upper limit from falling below the lower one when n is 0.
    const float scaled = static_cast<float>(entry + 1) * static_cast<float>(n) * 0.02f;
    return std::clamp(static_cast<int>(std::ceil(scaled)) - 1, 0, std::max(n - 1, 0));
}

// Returns an invalid colour when there is nothing to show, and PaintBox then leaves the box
// unpainted. With a control starting at 40, entry 45 of 50 reads colour table index 85.
QColor ScaleEditDialog::BoxColor(int row) const {
    const int e = top_ + row;
    if (!control_ || !control_->HasRange() || e >= kEntries)
        return QColor();
    const int index = control_->First() + ScaleRowColor(e);
    if (index < 0 || index > 255)
        return QColor();
    const ColorRecord& record = GetColorTable()[static_cast<size_t>(index)];
    return QColor(std::clamp<int>(record.red, 0, 255), std::clamp<int>(record.green, 0, 255),
                  std::clamp<int>(record.blue, 0, 255));
}

std::string ScaleEditDialog::BoxLabel(int row) const {
    return Format("   %4d     ", top_ + row + 1);
}

void ScaleEditDialog::PaintBox(int row, QPainter& painter) {
    const QColor colour = BoxColor(row);
    if (!colour.isValid() || !boxes_[row])
        return;
    const QRect box = boxes_[row]->rect().adjusted(0, 0, -1, -1);
    painter.fillRect(box, colour);
    // Black text goes on strong red or green, white on the rest; pure blue therefore gets white.
    painter.setPen(colour.red() > 127.5 || colour.green() > 127.5 ? Qt::black : Qt::white);
    painter.drawText(box, Qt::AlignCenter, QString::fromStdString(BoxLabel(row)));
    painter.setPen(QColor(255, 255, 255));
    painter.drawLine(box.topLeft(), box.topRight());
    painter.drawLine(box.topLeft(), box.bottomLeft());
    painter.setPen(QColor(64, 64, 64));
    painter.drawLine(box.bottomLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomRight());
}

void ScaleEditorInit(QWidget* parent, const std::string& archivePath) {
    if (!theScaleEditor)
        theScaleEditor = new ScaleEditDialog(parent, archivePath);
}

void ScaleEditRaise(const std::string& parameter, ColorControl_c* control) {
    if (!theScaleEditor || !control)
        return;
    // The control is bound before the parameter is asked for, so the rows already have their
    // colours when the answer fills in the values.
    theScaleEditor->SetControl(control);
    theScaleEditor->SetParameter(parameter);
    if (theScaleEditor->BoundControl()) {
        theScaleEditor->ShowAndRaise();
        theScaleEditor->SetUp(1);
    }
}

ScaleEditDialog* ScaleEditor() {
    return theScaleEditor.data();
}

void ShowParameterScaling(const ParameterScalingMsg& message) {
    if (theScaleEditor)
        theScaleEditor->MsgScale(message);
}
