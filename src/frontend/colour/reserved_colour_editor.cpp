/*
 * Holds a working copy of the table's reserved colours, edits one of them at a time, and touches
 * the table itself only in Apply, which then sends the entries to the server. A press goes through
 * PickCell, which shows the stored colour in the bars, and a moved bar goes through ChannelMoved;
 * both end in ApplyColour, which stores the bars in the copy and asks for repaints. Default and
 * Load replace the whole copy and drop the selection. Raise reads the copy from the table again,
 * so edits that were not applied are lost there.
 */
#include "colour/reserved_colour_editor.h"

#include "colour/colour_controls.h"
#include "core/front_end_windows.h"
#include "core/messages.h"
#include "core/option_words.h"
#include "core/program_globals.h"
#include "core/server_link.h"

#include "ssclib/debug_log.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace {
// Goes null by itself when the editor is destroyed, so ResColorEditorInit can then make a new one.
QPointer<ResColorEditor_c> theReservedEditor;
} // namespace

// The order is fixed: name k belongs to table entry kFirstEntry + k, so the last name, index 12,
// is entry 31.
const std::array<const char*, 13> ResColorEditor_c::kNames = {
    "MAP 1 OUTLINES",
    "MAP 2 OUTLINES",
    "MAP 3 OUTLINES",
    "SINGLE COLOR ARROW",
    "COLOR FIELD POSITIVE CONTOURS",
    "COLOR FIELD NEGATIVE CONTOURS",
    "NONCOLOR FIELD POSITIVE CONTOURS",
    "NONCOLOR FIELD NEGATIVE CONTOURS",
    "COLOR FIELD STREAMLINES",
    "NONCOLOR FIELD STREAMLINES",
    "PARTICLE BY HEIGHT COLOR 1",
    "PARTICLE BY HEIGHT COLOR 2",
    "LABEL OPERATOR COLOR",
};

ResColorEditor_c::ResColorEditor_c(QWidget* parent, const std::string& archivePath)
    : ColorEditor_c(parent, archivePath, "ReservedColorDialog"), filePath_(InputFolder) {
    theReservedEditor = this;
    BindChannels(channelText_, channelBar_,
                 [this](int channel, int value) { ChannelMoved(channel, value); });
    BindButtons({{"DefaultButton", [this] { DefaultPressed(); }},
                 {"SaveButton", [this] { SavePressed(); }},
                 {"LoadButton", [this] { LoadPressed(); }}});
    listView_ = MakeCellView(0.675, [this](QPainter& painter) { PaintList(painter); });
    currentView_ =
        MakeCurrentView("ResColorFrame", [this](QPainter& painter) { PaintCurrent(painter); });
    // The defaults are the table's colours at construction; a later Raise reads colours_ again but
    // leaves defaults_ alone.
    LoadFromTable();
    defaults_ = colours_;
    ResetSliders();
    hide();
}

ResColorEditor_c::~ResColorEditor_c() = default;

// Clearing the pick makes ChannelMoved refuse the bars, clearing warned_ lets its pop-up appear
// once more, and the current box goes back to "NotSet". The colours stay as they are.
void ResColorEditor_c::ResetSliders() {
    ShowChannels({0, 0, 0});
    colourPicked_ = false;
    warned_ = false;
    selectedIndex_ = -1;
    drawnIndex_ = -1;
    colourApplied_ = false;
}

void ResColorEditor_c::LoadFromTable() {
    const ColorTable& table = GetColorTable();
    for (int k = 0; k < kReservedColors; ++k) {
        const ColorRecord& record = table[static_cast<size_t>(kFirstEntry + k)];
        colours_.red[k] = record.red;
        colours_.green[k] = record.green;
        colours_.blue[k] = record.blue;
    }
}

// Apart from the log line this only schedules repaints, including one of the colour-map editor if
// it has been made.
void ResColorEditor_c::ReloadPalette() {
    ssDebugSetSource(__FILE__, __LINE__);
    ssDebugPrintf("SetPaletteEntries = %d/%d", kReservedColors, kReservedColors);
    if (listView_)
        listView_->update();
    if (currentView_)
        currentView_->update();
    update();
    if (MultiColorEditor_c* editor = ColorEditor())
        editor->update();
}

void ResColorEditor_c::Raise() {
    ResetSliders();
    LoadFromTable();
    ReloadPalette();
    ShowAndRaise();
    SetUp(1);
    shown_ = true;
}

int ResColorEditor_c::Apply() {
    ColorTable& table = GetColorTable();
    for (int k = 0; k < kReservedColors; ++k) {
        ColorRecord& record = table[static_cast<size_t>(kFirstEntry + k)];
        record.red = static_cast<int16_t>(colours_.red[k]);
        record.green = static_cast<int16_t>(colours_.green[k]);
        record.blue = static_cast<int16_t>(colours_.blue[k]);
    }
    // The command is built from the table, so the loop above has to store the new colours first;
    // first and last mark out the reserved range in it.
    SndMsg(ColorTableCmd{
        .present = 1, .records = table, .first = kFirstEntry, .last = kLastEntry, .blockId = -1});
    return 1;
}

// Unapplied edits stay in colours_ after closing, until the next Raise overwrites them.
void ResColorEditor_c::Close() {
    RscDialog_c::Close();
    shown_ = false;
    SndMsg(RedrawCmd{});
}

// Painting and picking share these rectangles, so a press hits what is drawn. With a font height
// of 13 a row is 18 high and swatch 2 starts at y = 2 * 18 + 4 = 40.
std::vector<QRect> ResColorEditor_c::Swatches() const {
    std::vector<QRect> swatches;
    const int h = (listView_ ? listView_->fontMetrics().height() : 12) + 5;
    for (int k = 0; k < kReservedColors; ++k)
        swatches.emplace_back(5, k * h + 4, 30, h);
    return swatches;
}

void ResColorEditor_c::PickCell(int x, int y) {
    const std::vector<QRect> swatches = Swatches();
    for (int k = 0; k < kReservedColors; ++k) {
        if (!swatches[k].contains(x, y))
            continue;
        // Both members must be set before ApplyColour, which returns early without a pick. A press
        // outside the swatches keeps the earlier selection.
        selectedIndex_ = k;
        colourPicked_ = true;
        const int values[3] = {colours_.red[k], colours_.green[k], colours_.blue[k]};
        ShowChannels(values);
        ApplyColour();
        return;
    }
}

void ResColorEditor_c::ChannelMoved(int channel, int value) {
    if (!colourPicked_) {
        if (!warned_) {
            warned_ = true;
            puprintf(0, 0, kPopupError,
                     "Select a Color from the Pallete to edit by clicking on it");
        }
        // Without the blocker, putting the bar back to 0 would report another move and enter this
        // method again.
        const QSignalBlocker block(channelBar_[channel]);
        channelBar_[channel]->setValue(0);
        return;
    }
    gui::SetText(channelText_[channel], ChannelText(channel, value));
    ApplyColour();
}

void ResColorEditor_c::ApplyColour() {
    if (!colourPicked_ || selectedIndex_ < 0 || !channelBar_[0] || !channelBar_[1] ||
        !channelBar_[2])
        return;
    // All three bars are read, whichever one moved, so they must already show the selected colour.
    colours_.red[selectedIndex_] = channelBar_[0]->value();
    colours_.green[selectedIndex_] = channelBar_[1]->value();
    colours_.blue[selectedIndex_] = channelBar_[2]->value();
    colourApplied_ = true;
    drawnIndex_ = selectedIndex_;
    if (listView_)
        listView_->update();
    if (currentView_)
        currentView_->update();
}

void ResColorEditor_c::PaintList(QPainter& painter) {
    DrawCells();
    const int h = painter.fontMetrics().height() + 5;
    // Thirteen rows of 18 need 13 * 18 + 5 = 239 pixels. Resizing only on a difference keeps the
    // repaint it causes from repeating without end.
    if (listView_ && listView_->height() != kReservedColors * h + 5)
        listView_->resize(listView_->width(), kReservedColors * h + 5);
    const std::vector<QRect> swatches = Swatches();
    for (int k = 0; k < kReservedColors; ++k) {
        // QColor is invalid outside 0-255, so the values are clamped for drawing while the stored
        // ones stay unchanged.
        const QColor colour(std::clamp(colours_.red[k], 0, 255),
                            std::clamp(colours_.green[k], 0, 255),
                            std::clamp(colours_.blue[k], 0, 255));
        painter.fillRect(swatches[k], colour);
        painter.setPen(LabelColor(colour.red(), colour.green(), 127.5));
        painter.drawText(swatches[k], Qt::AlignCenter,
                         QString::fromStdString(Format("%3d", k + 1)));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRect(40, swatches[k].y(), listView_->width() - 40, h),
                         Qt::AlignLeft | Qt::AlignVCenter, kNames[static_cast<size_t>(k)]);
    }
}

void ResColorEditor_c::PaintCurrent(QPainter& painter) {
    DrawCurrentColor();
    if (!currentView_)
        return;
    const int k = drawnIndex_;
    // Before a colour is applied k is -1 and must not index the arrays; the conditional below then
    // passes an invalid colour.
    const bool set = colourApplied_ && k >= 0;
    const QColor colour =
        set ? QColor(std::clamp(colours_.red[k], 0, 255), std::clamp(colours_.green[k], 0, 255),
                     std::clamp(colours_.blue[k], 0, 255))
            : QColor();
    PaintCurrentColor(painter, currentView_->rect(), set, colour, k + 1);
}

void ResColorEditor_c::DefaultPressed() {
    ResetSliders();
    colours_ = defaults_;
    ReloadPalette();
}

void ResColorEditor_c::LoadPressed() {
    const std::string path = ChooseColourFile(
        this, false, "Load Color File", "Reserved Color Files (*.rcl) |*.rcl|All Files (*.*)|*.*",
        "rcl", filePath_);
    // A cancelled dialog gives an empty path and a refused file returns false; both keep the
    // present selection.
    if (!path.empty() && ReadReservedColorFile(path, colours_)) {
        ResetSliders();
        ReloadPalette();
    }
}

void ResColorEditor_c::SavePressed() {
    const std::string path = ChooseColourFile(
        this, true, "Save Color File", "Reserved Color Files (*.rcl) |*.rcl|All Files (*.*)|*.*",
        "rcl", filePath_);
    if (!path.empty())
        WriteReservedColorFile(path, colours_);
}

ResColorEditor_c* ReservedColorEditor() {
    return theReservedEditor.data();
}

void ResColorEditorInit(QWidget* parent, const std::string& popupsArchive) {
    // The pointer from new is not kept here, since the constructor registers the editor itself.
    if (!theReservedEditor)
        new ResColorEditor_c(parent, popupsArchive);
}

void ResColorRaise() {
    if (theReservedEditor)
        theReservedEditor->Raise();
}
