#include "server/colour_manager.h"

#include "record_reading.h"

#include "server/colour_model.h"
#include "server/config_fields.h"
#include "server/message_output.h"
#include "server/program_name.h"
#include "server/server_errors.h"
#include "server/server_link.h"
#include "server/server_state.h"

#include "link/back_messages.h"
#include "link/record_file.h"
#include "picture/palette.h"
#include "sgl/sgl.h"

#include "ssclib/debug_log.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace {

// Record tags of a colour block (block kind 10).
constexpr int kTagCount = 418;
constexpr int kTagRed = 419;
constexpr int kTagGreen = 420;
constexpr int kTagBlue = 421;
constexpr int kTagEdited = 422;
constexpr int kColorBlockKind = 10;
constexpr int kReservedBlockKind = 11;
// A record's length is 16 bits: four bytes a colour allow at most this many.
constexpr int kMostColorsInFile = 16383;

// The numbers of a colour block: how many colours it holds, and each colour's parts.
constexpr ConfigField kColorBlockFields[] = {
    {kTagCount, "count", field_range::Between(1, kMostColorsInFile)},
    {kTagRed, "red", field_range::Between(0, 255)},
    {kTagGreen, "green", field_range::Between(0, 255)},
    {kTagBlue, "blue", field_range::Between(0, 255)},
};

ColourModel& Colour() {
    return ColourModel::Current();
}

ColorRecord* Table() {
    return Server().colorTable;
}

void SendBlockEvent(int subKind, int blockId, int kind = 0, int first = 0, int last = 0) {
    ColorBlockMsg message;
    message.subKind = subKind;
    message.blockId = blockId;
    message.kind = kind;
    message.first = first;
    message.last = last;
    SndBackMsg(message);
}

void SendColorTable(int first, int last, int blockId) {
    ColorTableMsg message;
    message.present = 1;
    if (const ColorRecord* table = Table())
        std::copy(table, table + kColorTableEntries, message.records.begin());
    message.first = first;
    message.last = last;
    message.blockId = blockId;
    SndBackMsg(message);
}

// Nearest integer with halves rounded down, as the refit rounds.
int RoundHalfDown(double value) {
    return static_cast<int>(std::ceil(value - 0.5));
}

bool ReadInt(RecordFile_c& file, int wantTag, int* value) {
    return colour_records::ReadInts(file, wantTag, value, 1);
}

bool ReadInts(RecordFile_c& file, int wantTag, std::vector<int>& values) {
    return colour_records::ReadInts(file, wantTag, values.data(), static_cast<int>(values.size()));
}

void LoadFailure(RecordFile_c& file, int sub, int counter, const char* text) {
    file.SetErrorFlag();
    file.SkipToBlockEnd(kColorBlockKind, sub, counter);
    msgprintf(0, 0, "%s", text);
}

} // namespace

// ---- Colour blocks ------------------------------------------------------------------------

ColorBlock_c::ColorBlock_c(int most, int fewest, int kind, const char* name)
    : IdObject_c(name), most_(most), fewest_(fewest), blockId_(NextColorBlockId()) {
    if (kind != kUnannouncedBlockKind)
        SendBlockEvent(kColorBlockMade, blockId_, kind);
    if (!Colour().manager)
        Colour().manager = std::make_unique<ColorManager_c>();
    Colour().manager->AddBlock(this);
}

ColorBlock_c::~ColorBlock_c() {
    if (useCount_ > 0) {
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

void ColorBlock_c::ResetColors() {
    edited_ = 0;
    AssignRange(last_, first_);
}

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

void ColorBlock_c::Release() {
    if (useCount_ <= 0)
        return;
    if (--useCount_ == 0 && Colour().manager) {
        SendBlockEvent(kColorBlockReleased, blockId_);
        Colour().manager->ReleaseColors(*this);
    }
}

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

void ColorBlock_c::Publish() {
    Colour().colorTableChanged = 1;
    SGLPostEvent(SGLRepaint, 0);
    SendColorTable(first_ - extra_, last_, blockId_);
}

void ColorBlock_c::ReadColorTable() {
    const ColorRecord* table = Table();
    // Only the block's own entries are taken: a count held from a file may
    // be far larger than the range.
    if (table != nullptr && first_ > 0 && last_ >= first_) {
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

void ColorBlock_c::HoldColors(std::vector<int> red, std::vector<int> green, std::vector<int> blue) {
    red_ = std::move(red);
    green_ = std::move(green);
    blue_ = std::move(blue);
}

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
            DefaultColors();
            return;
        }
        std::fill(red.begin(), red.end(), red_[0]);
        std::fill(green.begin(), green.end(), green_[0]);
        std::fill(blue.begin(), blue.end(), blue_[0]);
    } else {
        std::vector<int> kept;
        for (int o = 0; o < held; ++o) {
            int p = 0;
            if (o > 0)
                p = static_cast<int>(std::ceil(static_cast<double>(n - 1) * o / (held - 1) - 0.5));
            if (o > 0 && p == 0)
                continue;
            red[static_cast<size_t>(p)] = red_[static_cast<size_t>(o)];
            green[static_cast<size_t>(p)] = green_[static_cast<size_t>(o)];
            blue[static_cast<size_t>(p)] = blue_[static_cast<size_t>(o)];
            kept.push_back(p);
        }
        for (size_t k = 1; k < kept.size(); ++k) {
            const int a = kept[k - 1], b = kept[k];
            if (a + 1 >= b)
                continue;
            const int span = b - a;
            std::vector<int>* channels[] = {&red, &green, &blue};
            for (std::vector<int>* channel : channels) {
                std::vector<int>& c = *channel;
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
    if (!ReadInt(file, kTagCount, &count)) {
        LoadFailure(file, sub, counter,
                    "Unable to read number of colors from config file: attempting to continue.\n");
        return 0;
    }
    if (!TakeConfigNumber(file, block, *FindConfigField(kColorBlockFields, kTagCount), count))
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
    if (!ReadInts(file, kTagRed, red)) {
        LoadFailure(
            file, sub, counter,
            "Unable to read red values of colors from config file: attempting to continue.\n");
        return 0;
    }
    if (!ReadInts(file, kTagGreen, green)) {
        LoadFailure(
            file, sub, counter,
            "Unable to read green values of colors from config file: attempting to continue.\n");
        return 0;
    }
    if (!ReadInts(file, kTagBlue, blue)) {
        LoadFailure(
            file, sub, counter,
            "Unable to read blue values of colors from config file: attempting to continue.\n");
        return 0;
    }
    if (!inRange(kTagRed, red) || !inRange(kTagGreen, green) || !inRange(kTagBlue, blue))
        return 0;
    int edited = 0;
    if (!ReadInt(file, kTagEdited, &edited)) {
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

void ColorBlock_c::WriteColorRecords(RecordFile_c& file) {
    const int count = ColorsHeld();
    file.WriteRecord(kTagCount, RecordInt32, 4, &count);
    file.WriteRecord(kTagRed, RecordInt32, 4 * count, red_.data());
    file.WriteRecord(kTagGreen, RecordInt32, 4 * count, green_.data());
    file.WriteRecord(kTagBlue, RecordInt32, 4 * count, blue_.data());
    file.WriteRecord(kTagEdited, RecordInt32, 4, &edited_);
}

void ColorBlock_c::LoadColors(RecordFile_c& file, int sub, int counter) {
    LoadedColors loaded;
    if (!ReadColorRecords(file, sub, counter, loaded))
        return;
    TakeLoadedColors(loaded);
    file.SkipToBlockEnd(kColorBlockKind, sub, counter);
}

void ColorBlock_c::SaveColors(RecordFile_c& file) {
    // A block that never held colours has nothing to write. Only as many as
    // a record can carry are written.
    if (ColorsHeld() == 0 || ColorsHeld() > kMostColorsInFile)
        return;
    const int counter = file.WriteBlockStart(kColorBlockKind, 0);
    WriteColorRecords(file);
    file.WriteBlockEnd(kColorBlockKind, 0, counter);
}

// ---- Lighted block ------------------------------------------------------------------------

LightedColorBlock_c::LightedColorBlock_c(int most, int fewest)
    : ColorBlock_c(most, fewest, kLightedBlockKind, "Lighted Color Block") {
    extra_ = 1;
}

void LightedColorBlock_c::FillColors() {
    if (Edited())
        ResampleColors();
    else
        MakeShades();
}

void LightedColorBlock_c::MakeShades() {
    if (Last() <= 0 || First() <= 0)
        return;
    const int n = Last() - First() + 1;
    if (n <= 0)
        return;
    const int base[3] = {baseRed, baseGreen, baseBlue};
    std::vector<int> channels[3];
    for (int c = 0; c < 3; ++c) {
        float floor = static_cast<float>(base[c] * 0.3333333333333333);
        if (floor < 25.0f)
            floor = 25.0f;
        const float step = (static_cast<float>(base[c]) - floor) / static_cast<float>(n);
        channels[c].resize(static_cast<size_t>(n));
        for (int j = 0; j < n; ++j)
            channels[c][static_cast<size_t>(n - 1 - j)] =
                base[c] - static_cast<int>(static_cast<float>(j) * step);
    }
    HoldColors(std::move(channels[0]), std::move(channels[1]), std::move(channels[2]));
    SetColors(First(), Last(), Red().data(), Green().data(), Blue().data());
}

// ---- The manager ------------------------------------------------------------------------

void ColorManager_c::ReserveColors(ColorBlock_c& block) {
    const int need = block.Fewest() + block.Extra();
    if ((kManagedHighest - kManagedLowest + 1) - committed_ < need)
        throw ErrColorMngr_NoColors(__FILE__, __LINE__, block.Fewest());
    committed_ += need;
    Redistribute();
}

void ColorManager_c::ReleaseColors(ColorBlock_c& block) {
    if (std::find(blocks_.begin(), blocks_.end(), &block) == blocks_.end())
        return;
    committed_ -= block.Fewest() + block.Extra();
    Redistribute();
}

void ColorManager_c::AddBlock(ColorBlock_c* block) {
    blocks_.push_back(block);
}

void ColorManager_c::RemoveBlock(ColorBlock_c* block) {
    const auto at = std::find(blocks_.begin(), blocks_.end(), block);
    if (at != blocks_.end())
        blocks_.erase(at);
}

ColorBlock_c* ColorManager_c::FindBlock(int blockId) const {
    for (ColorBlock_c* block : blocks_) {
        if (block->BlockId() == blockId)
            return block;
    }
    return nullptr;
}

void ColorManager_c::Redistribute() {
    if (!Colour().allocationOn || blocks_.empty())
        return;
    int next = kManagedLowest;
    int inUse = 0;
    for (ColorBlock_c* block : blocks_) {
        block->SetPlaced(0);
        if (block->UseCount() > 0)
            ++inUse;
    }
    if (inUse == 0)
        return;
    auto inUseNow = [](const ColorBlock_c* block) { return block->UseCount() > 0; };
    int placed = 0;
    // Blocks that need more than an even share get what they need first.
    for (bool progress = true; placed < inUse && progress;) {
        progress = false;
        const int share = (kManagedHighest - next + 1) / (inUse - placed);
        // A copy: filling a block may not change the list, but stay safe.
        const std::vector<ColorBlock_c*> blocks = blocks_;
        for (ColorBlock_c* block : blocks) {
            if (!inUseNow(block) || block->Placed() || block->Fewest() < share)
                continue;
            block->AssignRange(next + block->Fewest() - 1, next + block->Extra());
            next += block->Fewest();
            block->SetPlaced(1);
            ++placed;
            progress = true;
        }
    }
    const int remaining = inUse - placed;
    if (remaining > 0) {
        const int share = (kManagedHighest - next + 1) / remaining;
        const std::vector<ColorBlock_c*> blocks = blocks_;
        for (ColorBlock_c* block : blocks) {
            if (!inUseNow(block) || block->Placed())
                continue;
            block->AssignRange(next + share - 1, next + block->Extra());
            next += share;
            block->SetPlaced(1);
        }
    }
    SGLPostEvent(SGLRepaint, 0);
}

ColorManager_c* TheColorManager() {
    return Colour().manager.get();
}

// ---- Free functions ---------------------------------------------------------------------

ColorBlock_c* ReturnColBlock(int blockId) {
    if (!Colour().manager) {
        ssDebugPrintf("ReturnColBlock: Colormanager = NULL!\n");
        return nullptr;
    }
    return Colour().manager->FindBlock(blockId);
}

void SetColorAllocation(int on) {
    Colour().allocationOn = on;
    if (on == 1 && Colour().manager)
        Colour().manager->Redistribute();
}

void UpdateColorMaps() {
    if (Colour().colorTableChanged) {
        SGLLoadColorMaps();
        Colour().colorTableChanged = 0;
    }
}

int ColorFillCounter() {
    return Colour().fillCounter;
}

void ResetColorBlockIds() {
    Colour().blockIdCounter = 0;
}

int NextColorBlockId() {
    return ++Colour().blockIdCounter;
}

void RaiseColorBlockId(int n) {
    if (n > Colour().blockIdCounter)
        Colour().blockIdCounter = n;
}

void LoadReservedColors(RecordFile_c& file, int sub, int counter) {
    ColorRecord* table = Table();
    for (;;) {
        int tag = 0, type = 0, length = 0;
        const void* data = nullptr;
        file.ReadRecord(&tag, &type, &length, &data);
        if (tag == RecordBlockEnd || tag == RecordEndOfData)
            break;
        if (type != RecordInt16 || length != 6) {
            file.SetErrorFlag();
            file.SkipToBlockEnd(kReservedBlockKind, sub, counter);
            msgprintf(0, 0, "Unknown codes in reserved color info: attempting to continue.\n");
            return;
        }
        if (tag < 0 || tag >= kReservedCount || table == nullptr)
            continue;
        int16_t rgb[3] = {};
        RecordTake(type, length, data, RecordInt16, rgb, 3);
        ColorRecord colour = table[kReservedFirst + tag];
        colour.red = rgb[0];
        colour.green = rgb[1];
        colour.blue = rgb[2];
        if (!ConfigRecordInRange(file,
                                 "the reserved colours block (colour " +
                                     std::to_string(kReservedFirst + tag) + ")",
                                 colour))
            break;
        table[kReservedFirst + tag] = colour;
    }
    // A file that ends inside the block still shows what it set, so that the
    // front end's copy of the table stays the server's.
    SGLLoadColorMaps();
    SendColorTable(kReservedFirst, kManagedLowest, -1);
}

void SaveReservedColors(RecordFile_c& file) {
    // Without a colour table there are no reserved colours to keep.
    const ColorRecord* table = Table();
    if (table == nullptr)
        return;
    const int counter = file.WriteBlockStart(kReservedBlockKind, 0);
    for (int k = 0; k < kReservedCount; ++k) {
        int16_t rgb[3] = {};
        if (table != nullptr) {
            const ColorRecord& entry = table[kReservedFirst + k];
            rgb[0] = entry.red;
            rgb[1] = entry.green;
            rgb[2] = entry.blue;
        }
        file.WriteRecord(k, RecordInt16, 6, rgb);
    }
    file.WriteBlockEnd(kReservedBlockKind, 0, counter);
}

void ResetColorBlockColors(int blockId) {
    if (ColorBlock_c* block = ReturnColBlock(blockId))
        block->ResetColors();
}

void NewColorTableEntries(const ColorRecord* records, int first, int last, int blockId) {
    ColorRecord* table = Table();
    ColorBlock_c* block = ReturnColBlock(blockId);
    // Entries outside the table are never written; a block's entries stay
    // within its own range and the extra entries below it.
    int low = std::max(first, 0);
    int high = std::min(last, kColorTableEntries - 1);
    if (block != nullptr && block->First() > 0) {
        low = std::max(low, block->First() - block->Extra());
        high = std::min(high, block->Last());
    }
    if (table == nullptr) {
        ssDebugPrintf("%s: command 26: there is no colour table", ServerProgramName());
    } else if (low > high) {
        ssDebugPrintf("%s: command 26: colour records %d-%d hold no entry of the table; ignored",
                      ServerProgramName(), first, last);
    } else {
        for (int i = low; i <= high; ++i)
            table[i] = records[i];
    }
    if (block == nullptr) {
        ssDebugPrintf("mt_GetNewColormap: Couldn't get handle for Block %d.\n", blockId);
    } else {
        block->ReadColorTable();
    }
    SGLLoadColorMaps();
    if (block != nullptr)
        block->RefreshDisplay();
}
