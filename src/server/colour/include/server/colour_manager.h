#pragma once

// The colour manager and the colour blocks. Everything the server draws takes
// its colour from the 256-entry colour table; plots that colour by value need
// a run of consecutive entries of their own, a colour block. The manager
// hands the managed entries 32-204 to the blocks in use and shares them out
// again whenever a block starts or stops being used; entries 19-31 are the
// reserved colours. Main thread only.

#include "server/id_object.h"

#include "link/back_messages.h"
#include "link/scene_format.h"

#include <cstdint>
#include <string>
#include <vector>

class RecordFile_c;

// The division of the colour table.
inline constexpr int kColorTableEntries = 256;
inline constexpr int kManagedLowest = 32;
inline constexpr int kManagedHighest = 204;
// The reserved colours, stored in a scene under tags counted from the first.
inline constexpr int kReservedFirst = scene_tags::reserved_colors::kFirstColor;
inline constexpr int kReservedCount = scene_tags::reserved_colors::kColorCount;

class ColorBlock_c : public IdObject_c {
public:
    ColorBlock_c(int most, int fewest, int kind, const char* name);
    ~ColorBlock_c() override;
    ColorBlock_c(const ColorBlock_c&) = delete;
    ColorBlock_c& operator=(const ColorBlock_c&) = delete;

    // Fills the colour arrays for the current range and writes them into the
    // table.
    virtual void FillColors() = 0;
    // Forgets the user's colours and fills the current range anew.
    virtual void ResetColors();

    // One more user; the first one reserves colours (may throw
    // ErrColorMngr_NoColors and then stays unused).
    void Use();
    // One user less; the last one gives the range back.
    void Release();
    // Stores the range, fills it, announces it and publishes the table.
    void AssignRange(int last, int first);
    // Writes entries start..end from the arrays (element 0 at start).
    void SetColors(int start, int end, const int* red, const int* green, const int* blue);
    // Marks the table changed, asks for a repaint and sends the table.
    void Publish();
    // Takes the colours of the block's entries back from the table (the
    // front end has just written them).
    void ReadColorTable();
    void RefreshDisplay();
    // Refits the held (edited) colours to the current range.
    void ResampleColors();

    // The colour block without id records (sub 0), inside an operator block
    // (kOperatorColorBlock).
    void LoadColors(RecordFile_c& file, int sub, int counter);
    void SaveColors(RecordFile_c& file);

    int BlockId() const { return blockId_; }
    int First() const { return first_; }
    int Last() const { return last_; }
    int Most() const { return most_; }
    int Fewest() const { return fewest_; }
    int Placed() const { return placed_; }
    int Extra() const { return extra_; }
    int Edited() const { return edited_; }
    int UseCount() const { return useCount_; }
    int ColorsHeld() const { return static_cast<int>(red_.size()); }
    const std::vector<int>& Red() const { return red_; }
    const std::vector<int>& Green() const { return green_; }
    const std::vector<int>& Blue() const { return blue_; }

    void SetPlaced(int placed) { placed_ = placed; }
    void SetBlockId(int id) { blockId_ = id; }
    void SetEdited(int edited) { edited_ = edited; }
    // Replaces the held colours (all three the same length).
    void HoldColors(std::vector<int> red, std::vector<int> green, std::vector<int> blue);

protected:
    struct LoadedColors {
        std::vector<int> red, green, blue;
        int edited = 0;
    };
    // Reads records 418-422 into loaded and returns 1. On failure the
    // message is written, the file skipped to the block end and 0 returned.
    // Nothing is skipped on success.
    int ReadColorRecords(RecordFile_c& file, int sub, int counter, LoadedColors& loaded);
    // The loaded colours and edited flag become the block's.
    void TakeLoadedColors(LoadedColors& loaded);
    // The block's own colours for a range that held none to refit.
    virtual void DefaultColors();
    // Writes records 418-422.
    void WriteColorRecords(RecordFile_c& file);

    int extra_ = 0;

private:
    int last_ = 0;
    int first_ = 0;
    int most_;
    int fewest_;
    int placed_ = 0;
    int blockId_;
    std::vector<int> red_, green_, blue_;
    int edited_ = 0;
    int useCount_ = 0;
};

// The block with which lit surfaces are shaded: darker towards first.
class LightedColorBlock_c : public ColorBlock_c {
public:
    LightedColorBlock_c(int most, int fewest);
    void FillColors() override;
    // The default ramp from the base colour down.
    void MakeShades();

protected:
    void DefaultColors() override { MakeShades(); }

public:
    int baseRed = 204, baseGreen = 204, baseBlue = 204;
};

class ColorManager_c {
public:
    ColorManager_c() = default;

    // Commits the block's entries (ErrColorMngr_NoColors when they do not
    // fit) and shares the range out again.
    void ReserveColors(ColorBlock_c& block);
    void ReleaseColors(ColorBlock_c& block);
    void AddBlock(ColorBlock_c* block);
    void RemoveBlock(ColorBlock_c* block);
    ColorBlock_c* FindBlock(int blockId) const;
    void Redistribute();

    int Committed() const { return committed_; }
    const std::vector<ColorBlock_c*>& Blocks() const { return blocks_; }

private:
    int committed_ = 0;
    std::vector<ColorBlock_c*> blocks_;
};

// The manager, or null before the first block.
ColorManager_c* TheColorManager();

ColorBlock_c* ReturnColBlock(int blockId);
void SetColorAllocation(int on);
// Before a redraw: loads the colour maps when the table changed.
void UpdateColorMaps();
// Incremented after every successful fill of any block.
int ColorFillCounter();

void ResetColorBlockIds();
int NextColorBlockId();
void RaiseColorBlockId(int n);

// Block 11: the reserved colours.
void LoadReservedColors(RecordFile_c& file, int sub, int counter);
void SaveReservedColors(RecordFile_c& file);

// Command 10 sub-kind 0: the block's colours back to their defaults.
void ResetColorBlockColors(int blockId);
// Command 26: entries first..last of the records go into the table, clamped
// to the table and to the block's range, and the block takes them.
struct ColorRecord;
void NewColorTableEntries(const ColorRecord* records, int first, int last, int blockId);

// Installs the colour allocation switch that reading a configuration file
// uses (its blocks 9, 10 and 11 are read and written by LoadParameterScaling
// and SaveParameterScalings, LoadScaleColorBlockConfig and
// SaveScaleColorBlocks, LoadReservedColors and SaveReservedColors).
void InstallColourConfigBlocks();
