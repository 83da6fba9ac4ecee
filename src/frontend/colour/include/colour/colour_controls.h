#pragma once

// The front end's mirror of the server's colour blocks: one colour control per
// block, holding its palette range and an editable copy of its colours, and the
// front end's copy of the 256-entry colour table.

#include "link/back_messages.h"
#include "link/message_records.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One palette index of a colour control: its colour, whether it is held, and its place in the
// range as a fraction (which carries holds across range changes).
struct ColorEntry {
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;
    int32_t hold = 0;
    float position = 0.0f;

    bool operator==(const ColorEntry&) const = default;
};

class ColorControl_c {
public:
    explicit ColorControl_c(int32_t blockId);
    virtual ~ColorControl_c();
    ColorControl_c(const ColorControl_c&) = delete;
    ColorControl_c& operator=(const ColorControl_c&) = delete;

    // A new palette range: a first range reads the colour table; later ones carry the colours
    // (when edited) or the holds (when not) over to the new size. Throws ErrAlloc, leaving the
    // control as it was, when the entries cannot be allocated.
    virtual void SetRange(int32_t first, int32_t last);

    // Colours of colour-table records first..last into the entries (holds stay).
    void ReadColors();
    // Colours of the entries into colour-table records first..last.
    void WriteColors();
    void SetHold(int index);
    void ClearHold(int index);
    void ClearAllHolds();
    // Spreads `count` source entries over this control's entries: holds move to the same place
    // in the range, colours land at their scaled index and the gaps between are interpolated.
    void Resample(const ColorEntry* source, int count);
    // The server released the block: not in use, and the colour editor lets it go.
    void Release();
    // Drops the edits and asks the server for the block's default colours (command 10).
    void RequestDefault();

    // The colour-map file (*.clr): 1 when it was read or written, 0 when not (the reasons are
    // reported to the user).
    int LoadFile(const std::string& path);
    int SaveFile(const std::string& path);

    int32_t BlockId() const { return blockId_; }
    int32_t First() const { return first_; }
    int32_t Last() const { return last_; }
    // A range that holds entries: first ≥ 0 and last ≥ first.
    bool HasRange() const { return first_ >= 0 && last_ >= first_ && !entries_.empty(); }
    int Count() const { return static_cast<int>(entries_.size()); }
    std::vector<ColorEntry>& Entries() { return entries_; }
    const std::vector<ColorEntry>& Entries() const { return entries_; }
    int32_t Holds() const { return holds_; }
    int32_t Edited() const { return edited_; }
    void SetEdited(int32_t edited) { edited_ = edited; }
    int32_t InUse() const { return inUse_; }
    void SetInUse(int32_t inUse) { inUse_ = inUse; }
    virtual bool IsScaled() const { return false; }

private:
    std::vector<ColorEntry> entries_;
    int32_t first_ = -1;
    int32_t last_ = -1;
    int32_t holds_ = 0;
    int32_t blockId_;
    int32_t edited_ = 0;
    int32_t inUse_ = 0;
};

// The control of a scaled colour block (block kinds 1 and 2), which the value-scale editor shows.
class ScaleColorControl_c : public ColorControl_c {
public:
    explicit ScaleColorControl_c(int32_t blockId);
    ~ScaleColorControl_c() override;
    bool IsScaled() const override { return true; }
};

// The first control of a block, among all controls or among the scaled ones; null when none.
ColorControl_c* FindColorControl(int32_t blockId);
ScaleColorControl_c* FindScaleColorControl(int32_t blockId);
// Destroys every control (the end of a run, and tests).
void DeleteAllColorControls();

// The front end's colour table: 256 records kept in step with the server. Made from the
// program's palette on first use.
ColorTable& GetColorTable();
// Hands the table to the program's palette.
void ApplyColorTableToPalette();

// The entry index a hold at `position` takes in a range of n entries: max(ceil(n × position) −
// 1, 0), the one rule of range changes, resampling and loaded files.
int HoldIndex(float position, int n);

void ColorControlMsg(const ColorBlockMsg& message);      // back-message 4
void NewColorTableEntries(const ColorTableMsg& message); // back-message 14
