/*
 * Gives plot operators that colour by value a colour block, a colour bar and the saving and
 * loading of both. The registry holds the tie between operator and block, so each method asks
 * ScaleBlock for it anew and has to cope with null. Enable and Disable take and give back the use
 * of the bound block, and NewColorBlock moves that use when the block changes. On loading,
 * LoadOperatorRecords offers a record first to the common tags, then to the caller's function and
 * last to LoadColorRecord, which leads into NewColorBlock and MakeColorBar.
 */
#include "server/scaled_plot_operator.h"

#include "server/color_bar.h"
#include "server/config_blocks.h"
#include "server/data_objects.h"
#include "server/data_set.h"
#include "server/frame_list.h"
#include "server/message_output.h"
#include "server/object_config.h"
#include "server/parameter_scaling.h"
#include "server/scale_color_block.h"
#include "server/server_errors.h"
#include "server/server_link.h"

#include "link/back_messages.h"
#include "link/record_file.h"
#include "ssclib/debug_log.h"
#include "tolix/text_sizes.h"

#include <cstring>

// Takes the record in its own type, so a float is stored as a float and an int as an int, without
// conversion. The caller's variable must have room for either and match what it expects. Records
// of other types leave it unchanged.
void RecordTakeWord(int type, int length, const void* data, void* out) {
    if (type == RecordInt32 || type == RecordFloat)
        RecordTake(type, length, data, type, out, 1);
}

ScaledPlotOperator_c::ScaledPlotOperator_c(const char* name, DataObject_c* object,
                                           const char* kindName)
    : PlotOperator_c(name, object), kindName_(kindName) {}

void ScaledPlotOperator_c::AnnounceWithDefaultBlock(int32_t type) {
    Announce(type);
    TheScaleBlockRegistry().AttachDefaultBlock(this);
}

ScaledPlotOperator_c::~ScaledPlotOperator_c() {
    // The registry may already be gone when the operator is destroyed, so it is asked for without
    // being assumed.
    if (ScaleBlockRegistry_c* registry = ScaleBlockRegistryIfAny())
        registry->Detach(this);
    if (colorBarId_ != -1) {
        // The bar is looked up by id rather than held by pointer, so one that has already been
        // deleted elsewhere is simply not found.
        if (ColorBar_c* bar = FindColorBar(colorBarId_))
            delete bar;
        colorBarId_ = -1;
    }
}

ScaleColorBlock_c* ScaledPlotOperator_c::ScaleBlock() const {
    ScaleBlockRegistry_c* registry = ScaleBlockRegistryIfAny();
    return registry != nullptr ? registry->BlockOf(this) : nullptr;
}

ColorBlock_c* ScaledPlotOperator_c::GetColorBlock() {
    return ScaleBlock();
}

// Binds the operator to another colour block. The id -1 asks for a new block; other ids must name
// an existing one. Asking for the block already bound does nothing, and an unknown id is logged
// and leaves the present binding alone.
void ScaledPlotOperator_c::NewColorBlock(int32_t blockId) {
    ScaleBlockRegistry_c* registry = ScaleBlockRegistryIfAny();
    if (registry == nullptr)
        return;
    ScaleColorBlock_c* bound = ScaleBlock();
    if (bound != nullptr && bound->BlockId() == blockId)
        return;
    ScaleColorBlock_c* block = nullptr;
    const bool made = blockId == -1;
    if (made) {
        block = new ScaleColorBlock_c();
    } else {
        block = FindScaleColorBlock(blockId);
        if (block == nullptr) {
            ssDebugSetSource(__FILE__, __LINE__);
            ssDebugPrintf("NewColorBlock: %s couldn't get handle on Block %d. - Bad News!\n",
                          kindName_, blockId);
            return;
        }
    }
    // A disabled operator holds no use of its block, so there is nothing to move; its later Enable
    // calls Use on whichever block is bound by then. The old block was fetched before Bind, since
    // ScaleBlock would return the new one afterwards.
    if (IsEnabled() && bound != nullptr)
        bound->Release();
    if (IsEnabled())
        block->Use();
    registry->Bind(this, block);
    // A new block has an id that the receiver of the message cannot know yet. For an existing
    // block the id came from the caller, and no message is sent.
    if (made) {
        ColorBlockMsg message;
        message.subKind = kColorBlockOfOperator;
        message.blockId = block->BlockId();
        message.operatorId = GetId();
        SndBackMsg(message);
    }
}

// An operator has at most one bar, so the former one is deleted first. The corners are also kept
// in bar_, from which SaveColorRecords writes them.
int32_t ScaledPlotOperator_c::MakeColorBar(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (colorBarId_ != -1) {
        if (ColorBar_c* bar = FindColorBar(colorBarId_))
            delete bar;
        colorBarId_ = -1;
    }
    auto* bar = new ColorBar_c(this, x0, y0, x1, y1);
    colorBarId_ = bar->GetId();
    bar_[0] = x0, bar_[1] = y0, bar_[2] = x1, bar_[3] = y1;
    return colorBarId_;
}

void ScaledPlotOperator_c::Enable() {
    if (ScaleColorBlock_c* block = ScaleBlock())
        block->Use();
    PlotOperator_c::Enable();
}

void ScaledPlotOperator_c::Disable() {
    if (ScaleColorBlock_c* block = ScaleBlock())
        block->Release();
    PlotOperator_c::Disable();
}

// Fills in the scale for one plot from the bound block, the given limits and the variable's scale
// list if there is one. Returns false without touching scale when no block is bound, and the
// caller should then not use it.
bool ScaledPlotOperator_c::PrepareScale(ColorScale_c& scale, float maximum, float minimum,
                                        const char* variable) {
    ScaleColorBlock_c* block = ScaleBlock();
    if (block == nullptr) {
        ssDebugSetSource(__FILE__, __LINE__);
        ssDebugPrintf("ScaleColorBlock = NULL for Plot!");
        return false;
    }
    // This assignment replaces the whole scale, so the limits and the list have to be set after
    // it.
    scale = ColorScale_c(block);
    scale.SetUpper(maximum);
    scale.SetLower(minimum);
    if (std::shared_ptr<ScaleList_c> list = FindScaleList(variable != nullptr ? variable : ""))
        scale.AttachList(std::move(list));
    SetCurrentRamp(block->Last(), block->First());
    return true;
}

// Mode 1 writes the whole block into the file; other modes write just its id. With no block bound,
// -1 is written in either case, which NewColorBlock reads on loading as a request for a new block.
void ScaledPlotOperator_c::SaveColorRecords(RecordFile_c& file, int mode, int blockTag,
                                            int barTag) {
    ScaleColorBlock_c* block = ScaleBlock();
    if (block != nullptr && mode == 1) {
        block->SaveConfig(file);
    } else {
        const int32_t id = block != nullptr ? block->BlockId() : -1;
        file.WriteRecord(blockTag, RecordInt32, 4, &id);
    }
    // The 16 bytes are the four int32 corners in bar_. A bar that has been deleted since is left
    // out, even though its id is still remembered here.
    if (colorBarId_ != -1 && FindColorBar(colorBarId_) != nullptr)
        file.WriteRecord(barTag, RecordInt32, 16, bar_);
}

// The result tells whether the record was dealt with, not whether its contents were good: a colour
// bar that fails the range check still returns true. False means that the tag is unknown here and
// the caller must handle it.
bool ScaledPlotOperator_c::LoadColorRecord(RecordFile_c& file, int tag, int type, int length,
                                           const void* data, int blockTag, int barTag,
                                           const char* unknownText) {
    if (tag == blockTag) {
        int32_t id = 0;
        if (RecordTake(type, length, data, RecordInt32, &id, 1))
            NewColorBlock(id);
        return true;
    }
    if (tag == barTag) {
        int32_t rect[4] = {0, 0, 0, 0};
        if (RecordTake(type, length, data, RecordInt32, rect, 4) &&
            ColorBarInRange(file, *this, rect))
            MakeColorBar(rect[0], rect[1], rect[2], rect[3]);
        return true;
    }
    if (tag != RecordBlockStart)
        return false;
    int16_t start[3] = {0, 0, 0};
    RecordTake(type, length, data, RecordInt16, start, 3);
    if (start[0] == kOperatorColorBlock) {
        auto* block = new ScaleColorBlock_c();
        // The block reads its own records from the file before it is bound by its id, so the
        // operator never switches to a half-loaded block.
        block->LoadConfig(file, start[1], start[2], 1);
        NewColorBlock(block->BlockId());
        // A block that nothing took stays with the registry until it goes.
        return true;
    }
    // Another kind of nested block marks the file as faulty and is passed to
    // RefuseNestedOperatorBlock with its kind.
    file.SetErrorFlag();
    msgprintf(0, 0, "%s", unknownText);
    RefuseNestedOperatorBlock(file, *this, start[0]);
    return true;
}

// Opens the operator's block and writes the records common to these operators. The returned
// counter is needed later to close the block. Enabled is the constant 1, in line with ShouldSave,
// which turns down disabled operators.
int ScaledPlotOperator_c::SaveOperatorStart(RecordFile_c& file, int32_t type,
                                            const OperatorRecordTags& tags) {
    const int counter = file.WriteBlockStart(kOperatorBlock, type);
    const int32_t enabled = 1;
    file.WriteRecord(tags.enabled, RecordInt32, 4, &enabled);
    const char* name = GetVariableName();
    // The length includes the closing zero, so a name of three letters is written as four bytes.
    file.WriteRecord(tags.variable, RecordBytes, static_cast<int>(std::strlen(name) + 1), name);
    return counter;
}

void ScaledPlotOperator_c::LoadOperatorRecords(
    RecordFile_c& file, const OperatorRecordTags& tags, const char* unknownText,
    const std::function<bool(int tag, int type, int length, const void* data)>& take) {
    for (const auto& [tag, type, length, data] : BlockRecords(file)) {
        if (tag == tags.variable) {
            char name[TXNameSize];
            if (RecordCopyText(type, length, data, name, sizeof name))
                LoadVariableName(name);
        } else if (tag == tags.enabled) {
            int32_t on = 0;
            if (RecordTake(type, length, data, RecordInt32, &on, 1))
                on != 0 ? Enable() : Disable();
        } else if (!take(tag, type, length, data) &&
                   !LoadColorRecord(file, tag, type, length, data, tags.colorBlock, tags.colorBar,
                                    unknownText)) {
            file.SetErrorFlag();
        }
    }
}

void ScaledPlotOperator_c::LoadVariableName(const char* saved) {
    DataObject_c* object = GetDataObject();
    if (object == nullptr)
        return;
    DataSet* dataSet = DataSet::Find(object->GetDataSetId());
    // The saved name may not match the present data set directly, so it is resolved there first.
    // If that fails, the operator keeps its current variable and no state is sent.
    const char* resolved = dataSet->ResolveScalarName(saved);
    if (resolved == nullptr)
        return;
    SetVariableName(resolved);
    SendOperatorState(*this, 1, object->GetDataSetId(), dataSet->GetScalarId(GetVariableName()));
}

bool ScaledPlotOperator_c::ShouldSave(RecordFile_c& file) {
    return IsEnabled() != 0 && file.Includes(MacroName()) != 0;
}

int32_t ScaledPlotOperator_c::CurrentFrameId(const DataSet& dataSet) {
    FrameList_c* frames = dataSet.GetFrameList();
    // A data set without a frame list yields 0 as its frame id.
    if (frames == nullptr)
        return 0;
    FrameId id = 0;
    frames->GetFrameId(&id, frames->GetCurrentIndex());
    return id;
}
