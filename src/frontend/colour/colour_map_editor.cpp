/*
 * Lets the user edit the colours of one colour control, through a grid of cells, three channel
 * sliders and a set of buttons. The base class binds the dialog's controls and makes the painted
 * views; the derived editor works straight on the entries of the control it was given and mirrors
 * them in palette_ for painting. Picking a cell loads the sliders, and moving a slider writes the
 * entry and repaints. Edits reach the colour table and the server only through Apply, which tests
 * the control's edited flag, so Apply has to come before Close, which clears it.
 */
#include "colour/colour_map_editor.h"

#include "colour/colour_controls.h"
#include "core/messages.h"
#include "core/option_words.h"
#include "core/program_globals.h"
#include "core/server_link.h"

#include "gui/file_select.h"
#include "ssclib/debug_log.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {
// A QPointer turns null by itself when the widget is destroyed, so ColorEditor() then gives null
// and ColorEditorInit can make a new editor.
QPointer<MultiColorEditor_c> theColorEditor;
// The order is the channel numbering used throughout, and the words are also the prefixes of
// control names, as in RedTextBox and RedScrollBar.
const char* const kChannels[3] = {"Red", "Green", "Blue"};
} // namespace

// Either function may be empty: the view then paints nothing or ignores presses, as the
// current-colour view does.
ColorEditorView::ColorEditorView(QWidget* parent, std::function<void(QPainter&)> paint,
                                 std::function<void(int, int)> press)
    : gui::OwnControl(parent), paint_(std::move(paint)), press_(std::move(press)) {}

void ColorEditorView::Paint(QPainter& painter) {
    if (paint_)
        paint_(painter);
}

bool ColorEditorView::MouseDown(int x, int y, int) {
    if (press_)
        press_(x, y);
    return true;
}

// ---- The editors' base ----------------------------------------------------------------------

std::string ColorEditor_c::ChannelText(int channel, long value) {
    // The channel is used unchecked as an index and must be 0, 1 or 2. The padding keeps the
    // equals signs in step, so channel 0 at 7 gives "Red    = 7".
    static const char* const kFormats[3] = {"Red    = %ld", "Green  = %ld", "Blue   = %ld"};
    return Format(kFormats[channel], value);
}

// Picks a readable text colour for a background. Blue is left out, so pure blue (0, 0, 255) gets
// white text, while a red or green equal to the threshold already gives black.
QColor ColorEditor_c::LabelColor(int red, int green, double threshold) {
    return red >= threshold || green >= threshold ? Qt::black : Qt::white;
}

// The 0 to 255 range is what lets ApplyColor store slider values without clamping them.
void ColorEditor_c::SetUpChannelBar(QScrollBar* bar) {
    if (!bar)
        return;
    bar->setRange(0, 255);
    bar->setSingleStep(1);
    bar->setPageStep(25);
}

void ColorEditor_c::PaintCurrentColor(QPainter& painter, const QRect& box, bool set, QColor colour,
                                      int number) {
    // With a one-pixel pen drawRect reaches one pixel beyond the rectangle's width and height, so
    // the box is shrunk to keep its right and bottom edges visible.
    const QRect inner = box.adjusted(0, 0, -1, -1);
    if (!set) {
        painter.fillRect(inner, QColor(192, 192, 192));
        painter.setPen(Qt::black);
        painter.drawRect(inner);
        painter.drawText(inner, Qt::AlignCenter, "NotSet");
        return;
    }
    painter.fillRect(inner, colour);
    painter.setPen(Qt::black);
    painter.drawRect(inner);
    painter.setPen(LabelColor(colour.red(), colour.green(), 128));
    painter.drawText(inner, Qt::AlignCenter, QString::fromStdString(Format("%3d", number)));
}

// Fills the caller's two arrays by control name and reports slider moves as (channel, value). When
// the dialog isn't loaded the arrays are left as they were, and a bar that isn't found is skipped,
// so users of the arrays must allow for null.
void ColorEditor_c::BindChannels(gui::TextBox* (&text)[3], gui::ScrollBar* (&bar)[3],
                                 std::function<void(int, int)> moved) {
    for (int c = 0; c < 3 && Loaded(); ++c) {
        const std::string channel = kChannels[c];
        text[c] = Control<gui::TextBox>(channel + "TextBox");
        bar[c] = Control<gui::ScrollBar>(channel + "ScrollBar");
        SetUpChannelBar(bar[c]);
        if (bar[c])
            connect(bar[c], &QScrollBar::valueChanged, this,
                    [moved, c](int value) { moved(c, value); });
    }
}

// Each handler is copied into its connection because the initializer list is gone once this call
// returns, long before a click.
void ColorEditor_c::BindButtons(
    std::initializer_list<std::pair<const char*, std::function<void()>>> buttons) {
    for (const auto& button : buttons)
        if (gui::PushButton* control = Loaded() ? Control<gui::PushButton>(button.first) : nullptr)
            connect(control, &QPushButton::clicked, this, [handler = button.second] { handler(); });
}

ColorEditorView* ColorEditor_c::MakeCellView(double heightShare,
                                             std::function<void(QPainter&)> paint) {
    // The view is a child of the dialog, which therefore deletes it. Presses arrive in the view's
    // own coordinates, the same ones the cell rectangles use.
    auto* view =
        new ColorEditorView(this, std::move(paint), [this](int x, int y) { PickCell(x, y); });
    view->setGeometry(static_cast<int>(width() * 0.025), static_cast<int>(height() * 0.02),
                      static_cast<int>(width() * 0.95), static_cast<int>(height() * heightShare));
    return view;
}

// Puts a painted view where a placeholder frame stands in the dialog. A frame that is missing from
// a loaded dialog is reported, and null is returned, which callers must check for.
ColorEditorView* ColorEditor_c::MakeCurrentView(const std::string& frameName,
                                                std::function<void(QPainter&)> paint) {
    QWidget* frame = Loaded() ? Find<QWidget>(frameName) : nullptr;
    if (Loaded() && !frame)
        ReportMissingControl(frameName);
    if (!frame)
        return nullptr;
    // The view needs the same parent as the frame, because geometry() is relative to the parent.
    auto* view = new ColorEditorView(frame->parentWidget(), std::move(paint), nullptr);
    view->setGeometry(frame->geometry());
    frame->hide();
    return view;
}

// Shows three values without treating them as edits.
void ColorEditor_c::ShowChannels(const int (&values)[3]) {
    for (int c = 0; c < 3; ++c) {
        if (channelBar_[c]) {
            // Without the block, setting the first bar would run ChannelMoved, and its ApplyColor
            // would store the new red beside the green and blue of the previous cell.
            const QSignalBlocker block(channelBar_[c]);
            channelBar_[c]->setValue(values[c]);
        }
        gui::SetText(channelText_[c], ChannelText(c, values[c]));
    }
}

// Asks for a file until a usable path is chosen; an empty result means the user cancelled.
std::string ChooseColourFile(QWidget* parent, bool save, const std::string& title,
                             const std::string& filter, const std::string& extension,
                             const std::string& folder) {
    gui::FileSelectRequest request;
    request.mode = save ? gui::FileSelectRequest::Mode::Save : gui::FileSelectRequest::Mode::Open;
    request.caption = title;
    request.filter = filter;
    request.start = folder;
    for (;;) {
        const std::optional<gui::FileSelection> chosen = gui::SelectFile(parent, request);
        if (!chosen || chosen->path.empty())
            return {};
        std::error_code error;
        // Choosing a directory when saving reopens the dialog inside it. The error_code overload
        // keeps a failed lookup from throwing; the path then counts as no directory.
        if (save && std::filesystem::is_directory(chosen->path, error)) {
            request.start = chosen->path;
            continue;
        }
        std::filesystem::path path(chosen->path);
        // Only a name with no extension gets one: "map" becomes "map.clr", while "map.old" stays
        // as typed.
        if (save && !path.has_extension())
            path += "." + extension;
        return path.string();
    }
}

// ---- The colour-map editor ------------------------------------------------------------------

MultiColorEditor_c::MultiColorEditor_c(QWidget* parent, const std::string& archivePath)
    : ColorEditor_c(parent, archivePath, "ColorEditDialog"), filePath_(InputFolder) {
    BindChannels(channelText_, channelBar_,
                 [this](int channel, int value) { ChannelMoved(channel, value); });
    BindButtons({
        {"HoldButton", [this] { HoldPressed(); }},
        {"ClearButton", [this] { ClearPressed(); }},
        {"ClearAllButton", [this] { ClearAllPressed(); }},
        {"SmoothButton", [this] { Smooth(); }},
        {"SwapButton", [this] { Swap(); }},
        {"DefaultButton", [this] { DefaultPressed(); }},
        {"SaveButton", [this] { SavePressed(); }},
        {"LoadButton", [this] { LoadPressed(); }},
    });
    cellView_ = MakeCellView(0.565, [this](QPainter& painter) { PaintCells(painter); });
    currentView_ =
        MakeCurrentView("CurColorFrame", [this](QPainter& painter) { PaintCurrent(painter); });
    // Runs after the bars are bound, since it sets them to 0 through channelBar_.
    ResetSliders();
    hide();
}

MultiColorEditor_c::~MultiColorEditor_c() = default;

// Forgets the selection and re-arms the one-time warning of ChannelMoved. Selected and drawn
// indexes count in the colour table, not from the start of the control's range, and -1 means none.
void MultiColorEditor_c::ResetSliders() {
    ShowChannels({0, 0, 0});
    colourPicked_ = false;
    warned_ = false;
    selectedIndex_ = -1;
    drawnIndex_ = -1;
    drawnTextClass_ = -1;
    colourApplied_ = false;
}

// Switches to another control, or to none when null. The old selection is dropped first because
// its index belongs to the old control's range.
void MultiColorEditor_c::SetControl(ColorControl_c* control) {
    control_ = control;
    ResetSliders();
    if (control_) {
        palette_.assign(static_cast<size_t>(control_->Count()), QColor(Qt::black));
        RefreshPalette();
    }
}

void MultiColorEditor_c::Show(ColorControl_c* control) {
    SetControl(control);
    drawnIndex_ = -1;
    drawnTextClass_ = -1;
    shown_ = true;
    ShowAndRaise();
    SetUp(1);
}

// Called with a control that is going away; a control other than the edited one is ignored. The
// pointer is cleared before closing so that later slider and button handlers find null and return.
void MultiColorEditor_c::NoLongerValid(ColorControl_c* control) {
    ssDebugSetSource(__FILE__, __LINE__);
    ssDebugPrintf("NoLongerValid called.\n");
    if (control != control_)
        return;
    control_ = nullptr;
    RefreshPalette();
    RscDialog_c::Close();
}

void MultiColorEditor_c::RefreshPalette() {
    if (!control_)
        return;
    const std::vector<ColorEntry>& entries = control_->Entries();
    palette_.resize(entries.size());
    // QColor is invalid when a channel lies outside 0 to 255, so the entries are clamped for
    // display; the entries themselves are not changed.
    for (size_t i = 0; i < entries.size(); ++i)
        palette_[i] =
            QColor(std::clamp(entries[i].red, 0, 255), std::clamp(entries[i].green, 0, 255),
                   std::clamp(entries[i].blue, 0, 255));
    ssDebugSetSource(__FILE__, __LINE__);
    ssDebugPrintf("SetPaletteEntries = %d/%d", static_cast<int>(palette_.size()),
                  static_cast<int>(palette_.size()));
    UpdateViews();
}

void MultiColorEditor_c::UpdateViews() {
    LayOutCells();
    if (cellView_)
        cellView_->update();
    if (currentView_)
        currentView_->update();
    update();
}

QColor MultiColorEditor_c::CellColor(int entry) const {
    // Takes an index counted from the start of the range; outside the palette it gives an invalid
    // QColor.
    return entry >= 0 && entry < static_cast<int>(palette_.size()) ? palette_[entry] : QColor();
}

void MultiColorEditor_c::ChannelMoved(int channel, int value) {
    if (!colourPicked_ || !control_) {
        // One warning is enough for a drag that sends many moves; ResetSliders allows the next
        // one.
        if (!warned_) {
            warned_ = true;
            puprintf(0, 0, kPopupError,
                     "Select a Color from the Pallete to edit by clicking on it");
        }
        // Putting the bar back to 0 would otherwise call this method again.
        const QSignalBlocker block(channelBar_[channel]);
        channelBar_[channel]->setValue(0);
        return;
    }
    gui::SetText(channelText_[channel], ChannelText(channel, value));
    // Set here and not in ApplyColor, because PickCell also runs ApplyColor and merely picking a
    // cell must not count as an edit.
    control_->SetEdited(1);
    ApplyColor();
}

void MultiColorEditor_c::ApplyColor() {
    if (!control_ || !colourPicked_ || selectedIndex_ < 0 || !channelBar_[0] || !channelBar_[1] ||
        !channelBar_[2])
        return;
    // Turns the table index into an entry index: with First() at 16, selected index 20 is entry 4.
    // The check that follows guards against a range that changed after the pick.
    const int entry = selectedIndex_ - control_->First();
    if (entry < 0 || entry >= control_->Count())
        return;
    ColorEntry& colour = control_->Entries()[static_cast<size_t>(entry)];
    colour.red = channelBar_[0]->value();
    colour.green = channelBar_[1]->value();
    colour.blue = channelBar_[2]->value();
    palette_[static_cast<size_t>(entry)] = QColor(colour.red, colour.green, colour.blue);
    colourApplied_ = true;
    drawnIndex_ = selectedIndex_;
    drawnTextClass_ = colour.red >= 128 || colour.green >= 128 ? 1 : 0;
    UpdateViews();
}

// Places the cells in columns of twelve, filled downwards, and fits the view's height to twelve
// rows. With cells 40 wide and 20 high, entry 13 is column 1, row 1, so it starts at (41, 22) and
// measures 39 by 19.
void MultiColorEditor_c::LayOutCells() {
    cells_.clear();
    if (!cellView_ || !control_)
        return;
    const int height = cellView_->fontMetrics().height() + 5;
    const int width = std::max(cellView_->width() / 15, 1);
    cellView_->resize(cellView_->width(), 12 * height + 5);
    for (int i = 0; i < control_->Count(); ++i)
        cells_.emplace_back((i / 12) * width + 1, (i % 12) * height + 2, width - 1, height - 1);
}

void MultiColorEditor_c::PaintCells(QPainter& painter) {
    DrawCells();
    if (!control_)
        return;
    LayOutCells();
    const std::vector<ColorEntry>& entries = control_->Entries();
    for (size_t i = 0; i < cells_.size() && i < entries.size(); ++i) {
        const QRect& cell = cells_[i];
        const QColor colour = CellColor(static_cast<int>(i));
        painter.fillRect(cell, colour);
        painter.setPen(LabelColor(colour.red(), colour.green(), 128));
        painter.drawText(cell, Qt::AlignCenter,
                         QString::fromStdString(Format("%3d", static_cast<int>(i) + 1)));
        // A white border marks a held entry.
        painter.setPen(entries[i].hold == 1 ? Qt::white : Qt::black);
        painter.drawRect(cell.adjusted(0, 0, -1, -1));
    }
    MarkHeldCells();
}

void MultiColorEditor_c::PaintCurrent(QPainter& painter) {
    DrawCurrentColor();
    if (!currentView_)
        return;
    // Without a control or a drawn index the entry becomes -1, which PaintCurrentColor shows as
    // "NotSet". Otherwise the number drawn is entry + 1, matching the numbers in the cells.
    const int entry = control_ && drawnIndex_ >= 0 ? drawnIndex_ - control_->First() : -1;
    PaintCurrentColor(painter, currentView_->rect(), colourApplied_ && entry >= 0, CellColor(entry),
                      entry + 1);
}

void MultiColorEditor_c::DrawCells() {}
void MultiColorEditor_c::MarkHeldCells() {}
void MultiColorEditor_c::DrawCurrentColor() {}

void MultiColorEditor_c::PickCell(int x, int y) {
    if (!control_)
        return;
    // The rectangles are rebuilt from the present entries so that the hit test matches the current
    // range. A press between cells selects nothing.
    LayOutCells();
    for (size_t i = 0; i < cells_.size(); ++i) {
        if (!cells_[i].contains(x, y))
            continue;
        const int index = control_->First() + static_cast<int>(i);
        if (index < control_->First() || index > control_->Last())
            return;
        selectedIndex_ = index;
        colourPicked_ = true;
        const ColorEntry& colour = control_->Entries()[i];
        const int values[3] = {colour.red, colour.green, colour.blue};
        // The sliders must be filled before ApplyColor, which reads the colour back from them.
        ShowChannels(values);
        ApplyColor();
        return;
    }
}

void MultiColorEditor_c::HoldPressed() {
    if (!control_)
        return;
    if (selectedIndex_ >= control_->First() && selectedIndex_ <= control_->Last() &&
        selectedIndex_ >= 0) {
        // SetHold takes an index within the range, hence the subtraction.
        control_->SetHold(selectedIndex_ - control_->First());
        UpdateViews();
    } else {
        puprintf(0, 0, kPopupError, "No Current Color Selected to Hold");
    }
}

void MultiColorEditor_c::ClearPressed() {
    if (control_ && selectedIndex_ >= 0 && selectedIndex_ >= control_->First() &&
        selectedIndex_ <= control_->Last()) {
        control_->ClearHold(selectedIndex_ - control_->First());
        UpdateViews();
    }
}

void MultiColorEditor_c::ClearAllPressed() {
    if (!control_)
        return;
    control_->ClearAllHolds();
    UpdateViews();
}

// Blends the colours between each pair of neighbouring held entries; entries before the first hold
// and after the last keep theirs. A single hold has no pair, so nothing changes.
void MultiColorEditor_c::Smooth() {
    if (!control_)
        return;
    std::vector<ColorEntry>& e = control_->Entries();
    std::vector<int> held;
    for (size_t i = 0; i < e.size(); ++i)
        if (e[i].hold == 1)
            held.push_back(static_cast<int>(i));
    if (held.empty()) {
        puprintf(0, 0, kPopupError, "Unable to Smooth Colors, No Colors Held");
        return;
    }
    for (size_t k = 1; k < held.size(); ++k) {
        const int a = held[k - 1];
        const int b = held[k];
        const int s = b - a;
        int32_t ColorEntry::*channels[3] = {&ColorEntry::red, &ColorEntry::green,
                                            &ColorEntry::blue};
        for (int32_t ColorEntry::*c : channels) {
            // The step is the fall per entry from a to b. With red 0 held at entry 2 and red 100
            // at entry 6 it is -25, giving 25, 50 and 75 between them.
            const float step = static_cast<float>(e[a].*c - e[b].*c) / static_cast<float>(s);
            for (int t = 1; t < s; ++t) {
                const float value = static_cast<float>(e[a].*c) - static_cast<float>(t) * step;
                // The cast drops the fraction: 0 and 10 held three entries apart give 3 and 6.
                e[a + t].*c = std::clamp(static_cast<int32_t>(value), 0, 255);
            }
        }
        control_->SetEdited(1);
    }
    RefreshPalette();
}

// Reverses the colours inside consecutive groups of g entries. Holds and positions stay at their
// index, and entries left over after the last full group are untouched.
void MultiColorEditor_c::Swap() {
    if (!control_)
        return;
    std::vector<ColorEntry>& e = control_->Entries();
    const int n = static_cast<int>(e.size());
    // About one thirty-sixth of the count, rounded up: 60 entries give 2 and 100 give 3, while 256
    // give 8, which is out of range and changes nothing.
    const int k = static_cast<int>(std::ceil(static_cast<float>(n) * 0.02777777f));
    if (k < 2 || k > 7)
        return;
    // Groups hold at most five entries: 200 entries give k = 6 but g = 5. In an odd group the
    // middle entry stays put.
    const int g = std::min(k, 5);
    for (int group = 0; group < n / g; ++group) {
        const int start = group * g;
        for (int i = 0; i < g / 2; ++i) {
            ColorEntry& x = e[start + i];
            ColorEntry& y = e[start + g - 1 - i];
            std::swap(x.red, y.red);
            std::swap(x.green, y.green);
            std::swap(x.blue, y.blue);
        }
    }
    control_->SetEdited(1);
    RefreshPalette();
}

void MultiColorEditor_c::DefaultPressed() {
    if (!control_)
        return;
    control_->RequestDefault();
    // The current colour goes back to "NotSet" until a colour is applied again; the selection
    // itself is kept.
    drawnIndex_ = -1;
    drawnTextClass_ = -1;
}

void MultiColorEditor_c::LoadPressed() {
    if (!control_)
        return;
    const std::string path =
        ChooseColourFile(this, false, "Load Color File",
                         "Color Files (*.clr) |*.clr|All Files (*.*)|*.*", "clr", filePath_);
    // The result can be ignored because LoadFile reports its own failures to the user.
    if (!path.empty())
        control_->LoadFile(path);
}

void MultiColorEditor_c::SavePressed() {
    if (!control_)
        return;
    const std::string path = ChooseColourFile(this, true, "Save Color File",
                                              "Color Files (*.clr) |*.clr", "clr", filePath_);
    if (!path.empty())
        control_->SaveFile(path);
}

// Sends the edits and returns 1 whether or not there were any.
int MultiColorEditor_c::Apply() {
    if (control_ && control_->Edited()) {
        control_->SetEdited(0);
        // The entries must be written into the colour table before the message is built, since its
        // records are taken from that table.
        control_->WriteColors();
        SndMsg(ColorTableCmd{.present = 1,
                             .records = GetColorTable(),
                             .first = control_->First(),
                             .last = control_->Last(),
                             .blockId = control_->BlockId()});
    }
    return 1;
}

void MultiColorEditor_c::Close() {
    if (control_) {
        // With the flag cleared, a later Apply sends nothing until there is another edit.
        control_->SetEdited(0);
        UpdateViews();
    }
    drawnIndex_ = -1;
    drawnTextClass_ = -1;
    shown_ = false;
    RscDialog_c::Close();
}

void MultiColorEditor_c::OK() {
    Apply();
    Close();
}

void MultiColorEditor_c::showEvent(QShowEvent* event) {
    ColorEditor_c::showEvent(event);
    UpdateViews();
}

MultiColorEditor_c* ColorEditor() {
    return theColorEditor.data();
}

// Makes the editor on the first call; while it exists, further calls ignore their arguments and
// keep it.
int ColorEditorInit(QWidget* parent, const std::string& popupsArchive) {
    if (!theColorEditor)
        theColorEditor = new MultiColorEditor_c(parent, popupsArchive);
    ssDebugSetSource(__FILE__, __LINE__);
    ssDebugPrintf("ColorEditor Initialized");
    return theColorEditor ? 1 : 0;
}
