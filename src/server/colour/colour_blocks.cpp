/*
 * Keeps a colour block's own colours in step with its range of entries in the server's colour
 * table. The first Use reserves entries with the manager, which, while allocation is on, calls
 * AssignRange on the blocks in use; that fills each range and publishes the table. Colours live
 * twice, in the block's red, green and blue vectors and in the table: SetColors writes the table,
 * ReadColorTable copies back, and ResampleColors refits the held colours to a new range. Loading
 * and saving pass the held colours and the edited flag through tagged records. Changes of use and
 * range go out as back-messages.
 */
#include "server/colour_manager.h"

#include "colour_manager_shared.h"
#include "record_reading.h"

#include "server/colour_model.h"
#include "server/config_blocks.h"
#include "server/config_fields.h"
#include "server/message_output.h"
#include "server/server_errors.h"
#include "server/server_link.h"

#include "link/back_messages.h"
#include "link/record_file.h"
#include "link/scene_format.h"
#include "picture/palette.h"
#include "sgl/sgl.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

using namespace scene_tags;

using colour_manager_shared::Colour;
using colour_manager_shared::SendColorTable;
using colour_manager_shared::Table;

namespace {

// A record's length is 16 bits: four bytes a colour allow at most this many.
constexpr int kMostColorsInFile = 16383;

// The numbers of a colour block: how many colours it holds, and each colour's parts.
constexpr ConfigField kColorBlockFields[] = {
    {color_block::Count, "count", field_range::Between(1, kMostColorsInFile)},
    {color_block::Red, "red", field_range::Between(0, 255)},
    {color_block::Green, "green", field_range::Between(0, 255)},
    {color_block::Blue, "blue", field_range::Between(0, 255)},
};

void SendBlockEvent(int subKind, int blockId, int kind = 0, int first = 0, int last = 0) {
    ColorBlockMsg message;
    message.subKind = subKind;
    message.blockId = blockId;
    message.kind = kind;
    message.first = first;
    message.last = last;
    SndBackMsg(message);
}

// Nearest integer with halves rounded down, as the refit rounds.
int RoundHalfDown(double value) {
    // 2.5 gives ceil(2.0) = 2 and 2.6 gives ceil(2.1) = 3; -2.5 goes down to -3.
    return static_cast<int>(std::ceil(value - 0.5));
}

bool ReadInt(RecordFile_c& file, int wantTag, int* value) {
    return colour_records::ReadInts(file, wantTag, value, 1);
}

bool ReadInts(RecordFile_c& file, int wantTag, std::vector<int>& values) {
    return colour_records::ReadInts(file, wantTag, values.data(), static_cast<int>(values.size()));
}

// Marks the file as faulty and skips the rest of the block, so that reading can go on behind it.
// The caller must return at once, as the block's remaining records are gone.
void LoadFailure(RecordFile_c& file, int sub, int counter, const char* text) {
    file.SetErrorFlag();
    // Read at the top level and inside an operator block alike: one kind.
    file.SkipToBlockEnd(kScaleColorBlock, sub, counter);
    msgprintf(0, 0, "%s", text);
}

} // namespace

// ---- Colour blocks ------------------------------------------------------------------------

ColorBlock_c::ColorBlock_c(int most, int fewest, int kind, const char* name)
    : IdObject_c(name), most_(most), fewest_(fewest), blockId_(NextColorBlockId()) {
    if (kind != kUnannouncedBlockKind)
        SendBlockEvent(kColorBlockMade, blockId_, kind);
    // The first block brings the manager into being. The manager keeps a plain pointer to each
    // block, which the destructor has to take out again.
    if (!Colour().manager)
        Colour().manager = std::make_unique<ColorManager_c>();
    Colour().manager->AddBlock(this);
}

// Gives back the reservation before leaving the manager's list: ReleaseColors ignores a block that
// is not listed, so in the other order its entries would stay committed.
ColorBlock_c::~ColorBlock_c() {
    if (useCount_ > 0) {
        // However many users are left, the single Release below must reach zero.
        useCount_ = 1;
        try {
            Release();
        } catch (const ssError&) {
            // Filling the other blocks reports its own errors; the block goes
            // all the same.
        }
    }
    if (Colour().manager)
        Colour().manager->RemoveBlock(this);
    SendBlockEvent(kColorBlockDeleted, blockId_);
}

// Hands the block the range it already has, which refills and publishes it. The flag is cleared
// first, so FillColors runs with the block unedited.
void ColorBlock_c::ResetColors() {
    edited_ = 0;
    AssignRange(last_, first_);
}

// Only the step from unused to used reserves entries, and it throws when too few are free. Further
// users just raise the count, as does any user while there is no manager.
void ColorBlock_c::Use() {
    if (useCount_ == 0 && Colour().manager) {
        // The block counts as in use while its colours are shared out; a
        // refusal leaves it unused.
        useCount_ = 1;
        try {
            Colour().manager->ReserveColors(*this);
        } catch (...) {
            useCount_ = 0;
            throw;
        }
        SendBlockEvent(kColorBlockInUse, blockId_);
        return;
    }
    ++useCount_;
}

// A release without a matching use is ignored. The count drops before the manager is called, so
// that Redistribute leaves this block out and shares its entries among the others.
void ColorBlock_c::Release() {
    if (useCount_ <= 0)
        return;
    if (--useCount_ == 0 && Colour().manager) {
        SendBlockEvent(kColorBlockReleased, blockId_);
        Colour().manager->ReleaseColors(*this);
    }
}

// Takes last before first. The range is stored before FillColors runs, because filling works on
// first_ and last_. A quorErr is reported here and goes no further, so the manager can still place
// the blocks that follow; the range is announced and the table published even then.
void ColorBlock_c::AssignRange(int last, int first) {
    last_ = last;
    first_ = first;
    try {
        FillColors();
        ++Colour().fillCounter;
    } catch (quorErr& error) {
        error.Report();
    }
    SendBlockEvent(kColorBlockNewRange, blockId_, 0, first_, last_);
    Publish();
}

// The three arrays are indexed from 0 for entry start, not by table entry. Both ends must lie in
// the block's range, otherwise it throws before anything is written.
void ColorBlock_c::SetColors(int start, int end, const int* red, const int* green,
                             const int* blue) {
    if (start < first_ || start > last_ || end < first_ || end > last_)
        throw ErrColorMngr_BadIndex(__FILE__, __LINE__);
    ColorRecord* table = Table();
    if (table != nullptr) {
        for (int entry = start; entry <= end; ++entry) {
            const int i = entry - start;
            if (entry < 0 || entry >= kColorTableEntries)
                continue;
            table[entry].red = static_cast<int16_t>(red[i]);
            table[entry].green = static_cast<int16_t>(green[i]);
            table[entry].blue = static_cast<int16_t>(blue[i]);
        }
        // The extra entries just below the range repeat its first colour, so they change only when
        // that colour does. With first_ 42 and extra_ 2, entries 41 and 40 take the colour of 42.
        if (start == first_) {
            for (int k = 1; k <= extra_; ++k) {
                const int entry = first_ - k;
                if (entry < 0)
                    break;
                table[entry].red = table[first_].red;
                table[entry].green = table[first_].green;
                table[entry].blue = table[first_].blue;
            }
        }
    }
    Publish();
}

// Leaves the loading of the colour maps to the next UpdateColorMaps, which looks at this flag. The
// range sent starts at the extra entries, since they may have changed too.
void ColorBlock_c::Publish() {
    Colour().colorTableChanged = 1;
    SGLPostEvent(SGLRepaint, 0);
    SendColorTable(first_ - extra_, last_, blockId_);
}

// The reverse of SetColors: takes the table's entries into the held colours. A first_ of 0 or less
// counts as having no range.
void ColorBlock_c::ReadColorTable() {
    const ColorRecord* table = Table();
    // Only the block's own entries are taken: a count held from a file may
    // be far larger than the range.
    if (table != nullptr && first_ > 0 && last_ >= first_) {
        // A block holding 100 colours with the range 42 to 89 takes min(100, 48) = 48 and keeps
        // its other 52 as they were.
        const int count =
            std::min(ColorsHeld(), std::min(last_, kColorTableEntries - 1) - first_ + 1);
        for (int i = 0; i < count; ++i) {
            red_[static_cast<size_t>(i)] = table[first_ + i].red;
            green_[static_cast<size_t>(i)] = table[first_ + i].green;
            blue_[static_cast<size_t>(i)] = table[first_ + i].blue;
        }
        ColorRecord* writable = Table();
        for (int k = 1; k <= extra_ && first_ - k >= 0; ++k) {
            writable[first_ - k].red = table[first_].red;
            writable[first_ - k].green = table[first_].green;
            writable[first_ - k].blue = table[first_].blue;
        }
        if (extra_ > 0)
            Publish();
    }
    edited_ = 1;
}

void ColorBlock_c::RefreshDisplay() {
    SGLLoadColorMaps();
    Colour().colorTableChanged = 1;
    SGLPostEvent(SGLRepaint, 0);
}

// The three vectors must be equally long: resampling and saving index all of them with the one
// count from ColorsHeld.
void ColorBlock_c::HoldColors(std::vector<int> red, std::vector<int> green, std::vector<int> blue) {
    red_ = std::move(red);
    green_ = std::move(green);
    blue_ = std::move(blue);
}

// Spreads the held colours evenly over the range, first on first and last on last, and fills the
// gaps by straight lines. The result replaces the held colours, so detail lost in a narrow range
// does not return when the range widens.
void ColorBlock_c::ResampleColors() {
    const int held = ColorsHeld();
    const int n = last_ - first_ + 1;
    if (n <= 0)
        return;
    std::vector<int> red(static_cast<size_t>(n)), green(static_cast<size_t>(n)),
        blue(static_cast<size_t>(n));
    if (held < 2) {
        // One colour fills the range; with none the block's own ramp does.
        if (held == 0) {
            // DefaultColors calls FillColors, which must not come straight back here while nothing
            // is held, or the two would recurse without end.
            DefaultColors();
            return;
        }
        std::fill(red.begin(), red.end(), red_[0]);
        std::fill(green.begin(), green.end(), green_[0]);
        std::fill(blue.begin(), blue.end(), blue_[0]);
    } else {
        // The entries that received a held colour, in rising order; repeats can occur when there
        // are more colours than entries.
        std::vector<int> kept;
        for (int o = 0; o < held; ++o) {
            int p = 0;
            if (o > 0)
                p = static_cast<int>(std::ceil(static_cast<double>(n - 1) * o / (held - 1) - 0.5));
            // Keeps the first colour on entry 0 when there are more colours than entries. Five
            // colours over three entries give 0, 0, 1, 1, 2: the second is dropped here, and the
            // fourth overwrites the third.
            if (o > 0 && p == 0)
                continue;
            red[static_cast<size_t>(p)] = red_[static_cast<size_t>(o)];
            green[static_cast<size_t>(p)] = green_[static_cast<size_t>(o)];
            blue[static_cast<size_t>(p)] = blue_[static_cast<size_t>(o)];
            kept.push_back(p);
        }
        for (size_t k = 1; k < kept.size(); ++k) {
            const int a = kept[k - 1], b = kept[k];
            // Neighbours leave no gap, and equal positions would make span 0 and the division
            // below fail.
            if (a + 1 >= b)
                continue;
            const int span = b - a;
            std::vector<int>* channels[] = {&red, &green, &blue};
            for (std::vector<int>* channel : channels) {
                std::vector<int>& c = *channel;
                // Red 10 to 15 over a span of 2 gives a step of 2.5; the entry between gets
                // RoundHalfDown(2.5) + 10 = 12.
                const float step =
                    static_cast<float>(c[static_cast<size_t>(b)] - c[static_cast<size_t>(a)]) /
                    static_cast<float>(span);
                for (int j = 1; j < span; ++j)
                    c[static_cast<size_t>(a + j)] =
                        RoundHalfDown(static_cast<double>(j * step)) + c[static_cast<size_t>(a)];
            }
        }
    }
    HoldColors(std::move(red), std::move(green), std::move(blue));
    SetColors(first_, last_, red_.data(), green_.data(), blue_.data());
}

void ColorBlock_c::DefaultColors() {
    edited_ = 0;
    FillColors();
}

// Returns 1 with loaded filled, or 0 with loaded untouched: the values stay in local vectors until
// the last record has been read and checked. The records are expected in the order
// WriteColorRecords writes them.
int ColorBlock_c::ReadColorRecords(RecordFile_c& file, int sub, int counter, LoadedColors& loaded) {
    const std::string block = std::string("the colour block '") + GetNameText() + "'";
    const auto inRange = [&](int tag, std::vector<int>& values) {
        const ConfigField& field = *FindConfigField(kColorBlockFields, tag);
        for (size_t i = 0; i < values.size(); ++i)
            if (!TakeConfigNumber(file, block, field, values[i], static_cast<int>(i)))
                return false;
        return true;
    };
    int count = 0;
    if (!ReadInt(file, color_block::Count, &count)) {
        LoadFailure(file, sub, counter,
                    "Unable to read number of colors from config file: attempting to continue.\n");
        return 0;
    }
    // The count is checked before it sizes the vectors, so a bad number in the file cannot ask for
    // a huge allocation.
    if (!TakeConfigNumber(file, block, *FindConfigField(kColorBlockFields, color_block::Count),
                          count))
        return 0;
    std::vector<int> red, green, blue;
    try {
        red.resize(static_cast<size_t>(count));
        green.resize(static_cast<size_t>(count));
        blue.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        LoadFailure(file, sub, counter,
                    "Unable allocate memory for reading colors: attempting to continue.\n");
        return 0;
    }
    if (!ReadInts(file, color_block::Red, red)) {
        LoadFailure(
            file, sub, counter,
            "Unable to read red values of colors from config file: attempting to continue.\n");
        return 0;
    }
    if (!ReadInts(file, color_block::Green, green)) {
        LoadFailure(
            file, sub, counter,
            "Unable to read green values of colors from config file: attempting to continue.\n");
        return 0;
    }
    if (!ReadInts(file, color_block::Blue, blue)) {
        LoadFailure(
            file, sub, counter,
            "Unable to read blue values of colors from config file: attempting to continue.\n");
        return 0;
    }
    if (!inRange(color_block::Red, red) || !inRange(color_block::Green, green) ||
        !inRange(color_block::Blue, blue))
        return 0;
    int edited = 0;
    if (!ReadInt(file, color_block::Edited, &edited)) {
        LoadFailure(file, sub, counter,
                    "Unable to read color edit flag from config file: attempting to continue.\n");
        return 0;
    }
    loaded.red = std::move(red);
    loaded.green = std::move(green);
    loaded.blue = std::move(blue);
    loaded.edited = edited;
    return 1;
}

void ColorBlock_c::TakeLoadedColors(LoadedColors& loaded) {
    HoldColors(std::move(loaded.red), std::move(loaded.green), std::move(loaded.blue));
    edited_ = loaded.edited;
}

// The tags and their order must match ReadColorRecords. At the limit of 16383 colours a record
// takes 65532 bytes; one colour more would need 65536, which 16 bits cannot hold.
void ColorBlock_c::WriteColorRecords(RecordFile_c& file) {
    const int count = ColorsHeld();
    file.WriteRecord(color_block::Count, RecordInt32, 4, &count);
    file.WriteRecord(color_block::Red, RecordInt32, 4 * count, red_.data());
    file.WriteRecord(color_block::Green, RecordInt32, 4 * count, green_.data());
    file.WriteRecord(color_block::Blue, RecordInt32, 4 * count, blue_.data());
    file.WriteRecord(color_block::Edited, RecordInt32, 4, &edited_);
}

// A failed read leaves the block's colours and edited flag as they were. A good one changes only
// these; the colour table is not written here.
void ColorBlock_c::LoadColors(RecordFile_c& file, int sub, int counter) {
    LoadedColors loaded;
    if (!ReadColorRecords(file, sub, counter, loaded))
        return;
    TakeLoadedColors(loaded);
    file.SkipToBlockEnd(kOperatorColorBlock, sub, counter);
}

void ColorBlock_c::SaveColors(RecordFile_c& file) {
    // A block that never held colours has nothing to write. Only as many as
    // a record can carry are written.
    if (ColorsHeld() == 0 || ColorsHeld() > kMostColorsInFile)
        return;
    const int counter = file.WriteBlockStart(kOperatorColorBlock, 0);
    WriteColorRecords(file);
    file.WriteBlockEnd(kOperatorColorBlock, 0, counter);
}
