/*
 * Shares the managed entries of the colour table, kManagedLowest to kManagedHighest, among the
 * colour blocks in use. ReserveColors and ReleaseColors keep the sum of committed entries and then
 * call Redistribute, which gives every block in use a new range through AssignRange. The free
 * functions reach the manager, the block ids and the change flag through the current colour model.
 * The rest loads and saves the reserved colours and takes in table entries sent for a block.
 */
#include "server/colour_manager.h"

#include "colour_manager_shared.h"

#include "server/colour_model.h"
#include "server/config_blocks.h"
#include "server/config_fields.h"
#include "server/message_output.h"
#include "server/program_name.h"
#include "server/server_errors.h"
#include "server/server_link.h"
#include "server/server_state.h"

#include "link/back_messages.h"
#include "link/record_file.h"
#include "sgl/sgl.h"

#include "ssclib/debug_log.h"

#include <algorithm>
#include <string>
#include <vector>

namespace colour_manager_shared {

// Looked up afresh at each call, so a reference should not be kept across a change of the current
// model.
ColourModel& Colour() {
    return ColourModel::Current();
}

ColorRecord* Table() {
    return Server().colorTable;
}

// The whole table is copied whatever the range; first and last only say which entries changed.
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

} // namespace colour_manager_shared

using colour_manager_shared::Colour;
using colour_manager_shared::SendColorTable;
using colour_manager_shared::Table;

// ---- The manager ------------------------------------------------------------------------

void ColorManager_c::ReserveColors(ColorBlock_c& block) {
    // With 200 managed entries and 190 committed, a block needing 8 and 2 extra just fits; one
    // entry more throws and leaves committed_ as it was.
    const int need = block.Fewest() + block.Extra();
    if ((kManagedHighest - kManagedLowest + 1) - committed_ < need)
        throw ErrColorMngr_NoColors(__FILE__, __LINE__, block.Fewest());
    committed_ += need;
    Redistribute();
}

void ColorManager_c::ReleaseColors(ColorBlock_c& block) {
    // A block that is not listed must not lower the sum, which covers listed blocks only.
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

// Places the blocks from kManagedLowest upwards in list order. While allocation is off the ranges
// stay as they are, though reservations still count.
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
            // The extra entries come out of the block's own stretch. With next 40, Fewest 50 and
            // Extra 2, the range is 42 to 89, with 40 and 41 below it, and next becomes 90.
            block->AssignRange(next + block->Fewest() - 1, next + block->Extra());
            next += block->Fewest();
            block->SetPlaced(1);
            ++placed;
            progress = true;
        }
    }
    const int remaining = inUse - placed;
    if (remaining > 0) {
        // The remainder of the division stays unused at the top: 40 entries for 3 blocks give 13
        // each and leave 1.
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

// Switching on with 1 shares out at once, which gives ranges to blocks that came into use while
// allocation was off.
void SetColorAllocation(int on) {
    Colour().allocationOn = on;
    if (on == 1 && Colour().manager)
        Colour().manager->Redistribute();
}

// However many blocks were published since the last call, the maps are loaded once.
void UpdateColorMaps() {
    if (Colour().colorTableChanged) {
        SGLLoadColorMaps();
        Colour().colorTableChanged = 0;
    }
}

int ColorFillCounter() {
    return Colour().fillCounter;
}

// Ids start again at 1, so blocks still alive could share an id with new ones, and FindBlock
// returns the first match.
void ResetColorBlockIds() {
    Colour().blockIdCounter = 0;
}

int NextColorBlockId() {
    return ++Colour().blockIdCounter;
}

// Never lowers the counter. After a raise to 7 the next block gets 8, and a later raise to 5
// changes nothing.
void RaiseColorBlockId(int n) {
    if (n > Colour().blockIdCounter)
        Colour().blockIdCounter = n;
}

// Each record is one colour: its tag counts from 0 at kReservedFirst, and its data are red, green
// and blue in 16 bits each.
void LoadReservedColors(RecordFile_c& file, int sub, int counter) {
    ColorRecord* table = Table();
    for (const auto& [tag, type, length, data] : BlockRecords(file)) {
        if (type != RecordInt16 || length != 6) {
            file.SetErrorFlag();
            file.SkipToBlockEnd(kReservedColorsBlock, sub, counter);
            msgprintf(0, 0, "Unknown codes in reserved color info: attempting to continue.\n");
            return;
        }
        // A tag outside the reserved colours is passed over and reading goes on.
        if (tag < 0 || tag >= kReservedCount || table == nullptr)
            continue;
        int16_t rgb[3] = {};
        RecordTake(type, length, data, RecordInt16, rgb, 3);
        // The new values are checked in a copy, so a colour out of range never reaches the table.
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
    // Block ids start at 1, so -1 stands for no block.
    SendColorTable(kReservedFirst, kManagedLowest, -1);
}

void SaveReservedColors(RecordFile_c& file) {
    // Without a colour table there are no reserved colours to keep.
    const ColorRecord* table = Table();
    if (table == nullptr)
        return;
    // The tags count from 0, and LoadReservedColors adds kReservedFirst back.
    const int counter = file.WriteBlockStart(kReservedColorsBlock, 0);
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
    file.WriteBlockEnd(kReservedColorsBlock, 0, counter);
}

void ResetColorBlockColors(int blockId) {
    if (ColorBlock_c* block = ReturnColBlock(blockId))
        block->ResetColors();
}

// The records are indexed by table entry. The table is written first, because ReadColorTable then
// takes the block's colours from it and marks the block as edited.
void NewColorTableEntries(const ColorRecord* records, int first, int last, int blockId) {
    ColorRecord* table = Table();
    ColorBlock_c* block = ReturnColBlock(blockId);
    // Entries outside the table are never written; a block's entries stay
    // within its own range and the extra entries below it.
    int low = std::max(first, 0);
    int high = std::min(last, kColorTableEntries - 1);
    // A block with the range 42 to 89 and 2 extra entries cuts records 30 to 100 down to 40 to 89.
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
