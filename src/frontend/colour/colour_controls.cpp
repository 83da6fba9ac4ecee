/*
 * Keeps colour controls, each covering a range of one shared colour table, in step with that
 * table, the palette and the editors. Back-messages create, resize, release and delete controls by
 * block id. A table message overwrites part of the table, sends it to the palette and then refills
 * the named control unless it was edited. Controls enter file-wide lists when constructed and
 * leave them when destroyed, and every lookup goes through those lists. WriteColors changes only
 * the table, so ApplyColorTableToPalette has to follow before the palette changes.
 */
#include "colour/colour_controls.h"

#include "colour/colour_map_editor.h"
#include "colour/value_scale_editor.h"
#include "core/front_end_windows.h"
#include "core/server_link.h"

#include "link/back_messages.h"
#include "link/command_messages.h"
#include "picture/palette.h"
#include "ssclib/debug_log.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

std::vector<ColorControl_c*> allControls;
std::vector<ScaleColorControl_c*> scaledControls;

// The editor shows this control now.
bool EditorShows(const ColorControl_c* control) {
    MultiColorEditor_c* editor = ColorEditor();
    return editor && editor->CurrentControl() == control;
}

} // namespace

int HoldIndex(float position, int n) {
    if (n <= 0 || !std::isfinite(position))
        return 0;
    // A hold set at entry i of n sits at (i + 1) / n; the small allowance keeps the float
    // rounding of that fraction from pushing it into the next entry.
    const double scaled = static_cast<double>(n) * position * (1.0 - 1e-6);
    // Clamping before the cast keeps a huge position from overflowing the int. With n = 8 and
    // position 0.5, scaled is just under 4, ceil gives 4 and the index is 3. Position 0 gives -1
    // here, which the last clamp turns into entry 0.
    const double index = std::ceil(std::clamp(scaled, -1.0, static_cast<double>(n))) - 1.0;
    return std::clamp(static_cast<int>(index), 0, n - 1);
}

// ---- Controls -------------------------------------------------------------------------------

ColorControl_c::ColorControl_c(int32_t blockId) : blockId_(blockId) {
    allControls.push_back(this);
}

// Either editor may still refer to this control, so each one bound to it is told before the object
// is gone.
ColorControl_c::~ColorControl_c() {
    allControls.erase(std::remove(allControls.begin(), allControls.end(), this), allControls.end());
    if (EditorShows(this))
        ColorEditor()->NoLongerValid(this);
    // The option dialogs may bind any control to the scale editor, not only scaled ones.
    if (ScaleEditDialog* editor = ScaleEditor(); editor && editor->BoundControl() == this)
        editor->DropControl(this);
}

void ColorControl_c::SetRange(int32_t first, int32_t last) {
    if (first < 0 || last < first || last > 255) {
        ssDebugSetSource(__FILE__, __LINE__);
        ssDebugPrintf("ColorControl %d: range %d..%d is outside the colour table; kept %d..%d",
                      blockId_, first, last, first_, last_);
        return;
    }
    const int n = last - first + 1;
    std::vector<ColorEntry> entries(static_cast<size_t>(n)); // throws before anything changes
    std::vector<ColorEntry> old = std::move(entries_);
    entries_ = std::move(entries);
    first_ = first;
    last_ = last;
    // The colours come from one of three places: the table on the first range, the old entries if
    // the user edited them, or the table again with only the holds carried over.
    if (old.empty()) {
        ReadColors();
    } else if (edited_) {
        Resample(old.data(), static_cast<int>(old.size()));
    } else {
        for (const ColorEntry& entry : old) {
            if (entry.hold != 1)
                continue;
            // The hold moves by its fractional position: entry 1 of 4 is at 0.5 and lands on entry
            // 3 of 8. The position is copied, not recomputed, so repeated resizing does not make
            // it drift. When shrinking, several holds can meet on one entry and the last position
            // stays.
            ColorEntry& target = entries_[static_cast<size_t>(HoldIndex(entry.position, n))];
            target.hold = entry.hold;
            target.position = entry.position;
        }
        // Only red, green and blue are overwritten, so the holds just placed survive.
        ReadColors();
    }
    if (EditorShows(this))
        ColorEditor()->SetControl(this);
}

void ColorControl_c::ReadColors() {
    if (first_ < 0 || last_ <= 0 || first_ > last_ || entries_.empty())
        return;
    const ColorTable& table = GetColorTable();
    for (int i = 0; i < Count(); ++i) {
        const ColorRecord& record = table[static_cast<size_t>(first_ + i)];
        entries_[i].red = record.red;
        entries_[i].green = record.green;
        entries_[i].blue = record.blue;
    }
}

void ColorControl_c::WriteColors() {
    if (!HasRange())
        return;
    ColorTable& table = GetColorTable();
    for (int i = 0; i < Count(); ++i) {
        ColorRecord& record = table[static_cast<size_t>(first_ + i)];
        record.red = static_cast<int16_t>(entries_[i].red);
        record.green = static_cast<int16_t>(entries_[i].green);
        record.blue = static_cast<int16_t>(entries_[i].blue);
    }
}

void ColorControl_c::SetHold(int index) {
    if (index < 0 || index >= Count())
        return;
    ++holds_;
    entries_[index].hold = 1;
    entries_[index].position =
        index == 0 ? 0.0f : static_cast<float>(index + 1) / static_cast<float>(Count());
}

void ColorControl_c::ClearHold(int index) {
    if (index < 0 || index >= Count())
        return;
    --holds_;
    entries_[index].hold = 0;
}

void ColorControl_c::ClearAllHolds() {
    for (ColorEntry& entry : entries_)
        entry.hold = 0;
    holds_ = 0;
}

// Spreads the source colours evenly over the current entries and fills the gaps by linear
// interpolation. The source must not be this control's own entries, because they are written while
// it is still being read.
void ColorControl_c::Resample(const ColorEntry* source, int count) {
    const int n = Count();
    if (n == 0 || source == nullptr || count <= 0)
        return;
    for (int i = 0; i < count; ++i) {
        if (source[i].hold != 1)
            continue;
        ColorEntry& target = entries_[static_cast<size_t>(HoldIndex(source[i].position, n))];
        target.hold = source[i].hold;
        target.position = source[i].position;
    }
    std::vector<int> landed;
    landed.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        int d = 0;
        // Skipping i = 0 also avoids dividing by zero when count is 1; then only entry 0 gets a
        // colour.
        if (i > 0) {
            const float scaled =
                static_cast<float>(i) * static_cast<float>(n - 1) / static_cast<float>(count - 1);
            // Rounds to the nearest entry, with halves going down. Stretching 3 colours over 5
            // entries lands them on 0, 2 and 4. Squeezing 5 into 3 gives 0, 0, 1, 1, 2, where the
            // later colour overwrites the earlier.
            d = static_cast<int>(std::ceil(scaled - 0.5f));
            d = std::clamp(d, 0, n - 1);
        }
        entries_[d].red = source[i].red;
        entries_[d].green = source[i].green;
        entries_[d].blue = source[i].blue;
        landed.push_back(d);
    }
    for (size_t k = 1; k < landed.size(); ++k) {
        const int a = landed[k - 1];
        const int b = landed[k];
        // Neighbours that share an entry or sit side by side leave nothing to fill.
        if (a + 1 >= b)
            continue;
        const int s = b - a;
        int32_t ColorEntry::*channels[3] = {&ColorEntry::red, &ColorEntry::green,
                                            &ColorEntry::blue};
        for (int32_t ColorEntry::*c : channels) {
            const float step =
                static_cast<float>(entries_[b].*c - entries_[a].*c) / static_cast<float>(s);
            // Only the entries strictly between a and b change. From 0 to 101 over s = 2, step is
            // 50.5 and the middle entry becomes 50.
            for (int t = 1; t < s; ++t)
                entries_[a + t].*c =
                    entries_[a].*c +
                    static_cast<int32_t>(std::ceil(static_cast<float>(t) * step - 0.5f));
        }
    }
}

void ColorControl_c::Release() {
    inUse_ = 0;
    if (EditorShows(this))
        ColorEditor()->NoLongerValid(this);
}

void ColorControl_c::RequestDefault() {
    // Must be cleared for the rebuilt colours to get in: NewColorTableEntries skips a control that
    // is still marked edited.
    edited_ = 0;
    SndMsg(ColorBlockCmd{.subKind = kColorBlockRebuild, .blockId = blockId_, .operatorId = -1});
}

ScaleColorControl_c::ScaleColorControl_c(int32_t blockId) : ColorControl_c(blockId) {
    // The base constructor has already added it to allControls, so a scaled control is in both
    // lists.
    scaledControls.push_back(this);
}

ScaleColorControl_c::~ScaleColorControl_c() {
    scaledControls.erase(std::remove(scaledControls.begin(), scaledControls.end(), this),
                         scaledControls.end());
}

ColorControl_c* FindColorControl(int32_t blockId) {
    for (ColorControl_c* control : allControls)
        if (control->BlockId() == blockId)
            return control;
    return nullptr;
}

ScaleColorControl_c* FindScaleColorControl(int32_t blockId) {
    for (ScaleColorControl_c* control : scaledControls)
        if (control->BlockId() == blockId)
            return control;
    return nullptr;
}

void DeleteAllColorControls() {
    // Each destructor removes its control from the list, which ends the loop; iterating over the
    // list directly would use invalidated iterators.
    while (!allControls.empty())
        delete allControls.back();
}

// ---- The colour table -----------------------------------------------------------------------

ColorTable& GetColorTable() {
    // Built once, on the first call, from the palette's colours, creating the palette first if
    // there is none.
    static ColorTable* table = [] {
        auto* made = new ColorTable{};
        if (!PalGetHandle())
            PalCreate();
        PalGetColors(made->data());
        return made;
    }();
    return *table;
}

void ApplyColorTableToPalette() {
    PalSetColors(GetColorTable().data());
}

// ---- Back-messages --------------------------------------------------------------------------

void ColorControlMsg(const ColorBlockMsg& message) {
    // A block bound to an operator is the operator rows' (objects/).
    switch (message.subKind) {
    // The new pointer is not stored here because the constructor registers it; the control lives
    // until a delete message or DeleteAllColorControls.
    case kColorBlockMade:
        if (message.kind == kScaledBlockKind || message.kind == kDefaultScaledBlockKind)
            new ScaleColorControl_c(message.blockId);
        else
            new ColorControl_c(message.blockId);
        break;
    case kColorBlockDeleted:
        // An unknown id gives null, and deleting null does nothing.
        delete FindColorControl(message.blockId);
        break;
    case kColorBlockNewRange:
        if (ColorControl_c* control = FindColorControl(message.blockId)) {
            control->SetRange(message.first, message.last);
        } else {
            ssDebugSetSource(__FILE__, __LINE__);
            ssDebugPrintf("Couldn't get ColorControl %d to set new ColorRange.\n", message.blockId);
        }
        break;
    case kColorBlockInUse:
        if (ColorControl_c* control = FindColorControl(message.blockId))
            control->SetInUse(1);
        break;
    case kColorBlockReleased:
        if (ColorControl_c* control = FindColorControl(message.blockId))
            control->Release();
        break;
    // Searches only the scaled controls, so the id of a plain control is ignored.
    case kColorBlockOfOperator:
        if (MultiColorEditor_c* editor = ColorEditor())
            if (ScaleColorControl_c* control = FindScaleColorControl(message.blockId))
                editor->Show(control);
        break;
    default:
        break;
    }
}

void NewColorTableEntries(const ColorTableMsg& message) {
    if (message.present != 1)
        return;
    ssDebugSetSource(__FILE__, __LINE__);
    ssDebugPrintf(" In MsgNew First = %d Last = %d", message.first, message.last);
    ColorTable& table = GetColorTable();
    // Limits the copy to valid table indices: -5..300 becomes 0..255. Records are indexed by table
    // entry, not by offset from first.
    const int first = std::max(message.first, 0);
    const int last = std::min(message.last, 255);
    for (int i = first; i <= last; ++i)
        table[static_cast<size_t>(i)] = message.records[static_cast<size_t>(i)];
    ApplyColorTableToPalette();
    ColorControl_c* control = FindColorControl(message.blockId);
    // An edited control keeps its own colours, although the table and palette have already
    // changed.
    if (control && !control->Edited()) {
        control->ReadColors();
        if (MultiColorEditor_c* editor = ColorEditor(); editor && editor->isVisible())
            editor->RefreshPalette();
    }
}
