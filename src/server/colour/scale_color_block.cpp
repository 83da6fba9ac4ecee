/*
 * Builds the rainbow ramps that scaled values are drawn with, and keeps the registry that says
 * which operator draws with which block. A block enters the registry in its constructor; binding
 * an operator tells the client, and a block is deleted when its last binding is detached. Loading
 * a block can take over the id of an existing one, whose operators are moved across before it is
 * deleted. The registry, the current ramp and the generation counter belong to the current
 * ColourModel, and the counter rises whenever a ramp is filled or a binding is made or moved.
 */
#include "server/scale_color_block.h"

#include "record_reading.h"

#include "server/colour_model.h"
#include "server/config_blocks.h"
#include "server/data_objects.h"
#include "server/message_output.h"
#include "server/operators.h"
#include "server/server_link.h"
#include "server/view_settings.h"

#include "link/back_messages.h"
#include "link/record_file.h"
#include "link/scene_format.h"

#include "ssclib/debug_log.h"

#include <algorithm>
#include <cmath>
#include <memory>

using namespace scene_tags;

namespace {

// Installed once: what moves an operator to another block.
OperatorRebindHook rebindHook = nullptr;

ColourModel& Colour() {
    return ColourModel::Current();
}

// LoadConfig calls this only after the stored id has been taken, so that the message carries the
// final one.
void Announce(int blockId, int kind) {
    ColorBlockMsg message;
    message.subKind = kColorBlockMade;
    message.blockId = blockId;
    message.kind = kind;
    SndBackMsg(message);
}

void SendBinding(const Operator_c* op, const ScaleColorBlock_c* block) {
    ColorBlockMsg message;
    message.subKind = kColorBlockBound;
    message.blockId = block->BlockId();
    message.operatorId = op->GetId();
    // The bindings hold const operators, hence the cast. An operator without an object is reported
    // with object id -1.
    AnalObject_c* object = const_cast<Operator_c*>(op)->GetAnalObject();
    message.objectId = object != nullptr ? object->GetId() : -1;
    SndBackMsg(message);
}

bool ReadInt(RecordFile_c& file, int wantTag, int* value) {
    return colour_records::ReadInts(file, wantTag, value, 1);
}

// The factors of the reference colours 1-12: k/179 of the ramp above first.
constexpr int kReferenceSteps[12] = {20, 28, 37, 44, 51, 58, 89, 99, 109, 134, 156, 171};

} // namespace

void SetOperatorRebindHook(OperatorRebindHook hook) {
    rebindHook = hook;
}

// ---- Scaled blocks ------------------------------------------------------------------------

ScaleColorBlock_c::ScaleColorBlock_c()
    : ScaleColorBlock_c(256, 25, kScaledBlockKind, "Scaled Color Block") {}

// Registering here means that code creating a block need not keep the pointer, but also that a
// block must leave the registry before it is deleted.
ScaleColorBlock_c::ScaleColorBlock_c(int most, int fewest, int kind, const char* name)
    : ColorBlock_c(most, fewest, kind, name) {
    extra_ = 1;
    TheScaleBlockRegistry().AddBlock(this);
}

void ScaleColorBlock_c::FillColors() {
    if (Edited())
        ResampleColors();
    else
        MakeRainbow();
    // The ramp limits belong to the model and not to the block, so the block filled last sets
    // them.
    SetCurrentRamp(Last(), First());
    ++Colour().scaledGeneration;
    std::array<int32_t, 14>& reference = ViewSettings::Current().referenceColors;
    const int first = First();
    // The reference colours run from the first index to the last, cut to whole indexes: with first
    // 25 and last 125, entry 1 is 100 * 20 / 179 + 25 = 36 and entry 13 is 125.
    const double d = Last() - first;
    reference[0] = first;
    for (int k = 0; k < 12; ++k)
        reference[static_cast<size_t>(k + 1)] =
            static_cast<int32_t>(d * (static_cast<double>(kReferenceSteps[k]) / 179.0) + first);
    reference[13] = static_cast<int32_t>(d + first);
}

// Runs from blue through cyan, green and yellow to red in four segments, each moving one channel
// while the other two stand still.
void ScaleColorBlock_c::MakeRainbow() {
    const int n = Last() - First() + 1;
    if (n <= 0 || First() <= 0)
        return;
    std::vector<int> red(static_cast<size_t>(n)), green(static_cast<size_t>(n)),
        blue(static_cast<size_t>(n));
    // Each length is a share of what is still left, so rounding loses no entry: n = 102 gives 25,
    // 25, 26 and 26.
    const int q1 = n / 4;
    const int q2 = (n - q1) / 3;
    const int q3 = (n - q1 - q2) / 2;
    const int q4 = n - q1 - q2 - q3;
    size_t at = 0;
    // `at` runs on across the calls, so the segments have to be called in ramp order.
    auto segment = [&](int length, auto colour) {
        if (length <= 0)
            return;
        // A segment stops one step short of its end colour, since the next one starts there: with
        // length 25 the step is 9.24 and the first segment's green ends at 246 before the second
        // begins at 255.
        const float step = 231.0f / static_cast<float>(length);
        for (int k = 0; k < length; ++k, ++at)
            colour(static_cast<float>(k) * step, red[at], green[at], blue[at]);
    };
    segment(q1, [](float v, int& r, int& g, int& b) {
        r = 25;
        g = static_cast<int>(v + 25.0f);
        b = 255;
    });
    segment(q2, [](float v, int& r, int& g, int& b) {
        r = 25;
        g = 255;
        b = static_cast<int>(255.0f - v);
    });
    segment(q3, [](float v, int& r, int& g, int& b) {
        r = static_cast<int>(v + 25.0f);
        g = 255;
        b = 25;
    });
    segment(q4, [](float v, int& r, int& g, int& b) {
        r = 255;
        g = static_cast<int>(255.0f - v);
        b = 25;
    });
    // The local vectors are given up here, so SetColors has to get its arrays from the block
    // itself.
    HoldColors(std::move(red), std::move(green), std::move(blue));
    SetColors(First(), Last(), Red().data(), Green().data(), Blue().data());
}

// Splits the range 0 to 1 into n equal parts, each including its upper end: with first 25 and last
// 124, fraction 0.25 gives 49 and 1.0 gives 124. Zero needs its own case, as the formula would
// land one below First().
int ScaleColorBlock_c::IndexOfFraction(float fraction) const {
    if (fraction == 0.0f)
        return First();
    const int n = Last() - First() + 1;
    const double scaled = static_cast<double>(fraction) * n;
    return static_cast<int>(std::ceil(scaled) - 1 + First());
}

// Gives the upper end of the index's part, so that IndexOfFraction leads back to the index: with
// first 25 and last 124, index 49 gives 0.25. The first index gives 0 and not 1/n, which ties it
// to the start of the scale.
float ScaleColorBlock_c::FractionOfIndex(int index) const {
    const int n = Last() - First() + 1;
    if (index == First() || n == 0)
        return 0.0f;
    return static_cast<float>(index - First() + 1) / static_cast<float>(n);
}

// With `sub` 1 the colours are followed by the block's id and its default flag, read in that
// order; with another `sub` the block simply becomes the default. A nonzero `coloursOnly` takes
// the colours and leaves id, default and messages alone. The loaded colours are applied last, so a
// failed read of id or flag keeps the present ones.
void ScaleColorBlock_c::LoadConfig(RecordFile_c& file, int sub, int counter, int coloursOnly) {
    LoadedColors loaded;
    if (!ReadColorRecords(file, sub, counter, loaded))
        return;
    ScaleBlockRegistry_c& blocks = TheScaleBlockRegistry();
    if (sub == 1 && coloursOnly == 0) {
        int storedId = 0;
        if (!ReadInt(file, color_block::BlockId, &storedId)) {
            SetEdited(loaded.edited);
            file.SetErrorFlag();
            file.SkipToBlockEnd(kScaleColorBlock, sub, counter);
            msgprintf(0, 0,
                      "Unable to read Block Id flag from config file: attempting to continue.\n");
            return;
        }
        if (storedId != BlockId()) {
            if (ScaleColorBlock_c* old = blocks.FindBlock(storedId);
                old != nullptr && old != this) {
                ssDebugPrintf("Loading over old ScaleColorBlock %d!", storedId);
                // Operators still drawing with the old block move to this one
                // before the old one goes.
                blocks.Rebind(old, this);
                // The default pointer has to move as well, or it would point at the block deleted
                // below.
                if (blocks.CurrentDefault() == old)
                    blocks.SetDefault(this);
                blocks.RemoveBlock(old);
                delete old;
            }
            SetBlockId(storedId);
            RaiseColorBlockId(storedId);
        }
        int isDefault = 0;
        if (!ReadInt(file, color_block::Default, &isDefault)) {
            SetEdited(loaded.edited);
            file.SetErrorFlag();
            file.SkipToBlockEnd(kScaleColorBlock, sub, counter);
            msgprintf(0, 0,
                      "Unable to read default flag from config file: attempting to continue.\n");
            return;
        }
        if (isDefault != 0) {
            blocks.SetDefault(this);
            ssDebugPrintf("Loaded Default Scaled Color Block (%d).\n", BlockId());
            Announce(BlockId(), kDefaultScaledBlockKind);
        } else {
            Announce(BlockId(), kScaledBlockKind);
            ssDebugPrintf("Loaded Scaled Color Block (%d).\n", BlockId());
        }
    } else if (coloursOnly == 0) {
        blocks.SetDefault(this);
    }
    TakeLoadedColors(loaded);
    // Passes over records that were not read, such as id and default flag when only colours were
    // wanted.
    file.SkipToBlockEnd(kScaleColorBlock, sub, counter);
}

// Writes colours, id and default flag in the order LoadConfig reads them, under the sub number 1
// that makes it expect the last two. A block holding no colours writes nothing.
void ScaleColorBlock_c::SaveConfig(RecordFile_c& file) {
    if (ColorsHeld() == 0)
        return;
    const int counter = file.WriteBlockStart(kScaleColorBlock, 1);
    WriteColorRecords(file);
    const int id = BlockId();
    // Asks the model directly, so that saving does not create a registry.
    const ScaleBlockRegistry_c* registry = Colour().scaleBlocks.get();
    const int isDefault = registry && registry->CurrentDefault() == this ? 1 : 0;
    file.WriteRecord(color_block::BlockId, RecordInt32, 4, &id);
    file.WriteRecord(color_block::Default, RecordInt32, 4, &isDefault);
    file.WriteBlockEnd(kScaleColorBlock, 1, counter);
    ssDebugPrintf(isDefault ? "Saved Default Block (%d)" : "Saved Block (%d)", id);
}

// ---- The registry -------------------------------------------------------------------------

ScaleColorBlock_c* ScaleBlockRegistry_c::AttachDefaultBlock(Operator_c* op) {
    ScaleColorBlock_c* block = DefaultBlock();
    Bind(op, block);
    return block;
}

// Made on first need, and again after Detach has deleted the previous default. The constructor
// adds it to the list of blocks.
ScaleColorBlock_c* ScaleBlockRegistry_c::DefaultBlock() {
    if (defaultBlock_ == nullptr)
        defaultBlock_ =
            new ScaleColorBlock_c(256, 25, kDefaultScaledBlockKind, "Default Scaled Color Block");
    return defaultBlock_;
}

// An operator has one block at a time, so an earlier binding is detached first. Returns the new
// generation.
int ScaleBlockRegistry_c::Bind(Operator_c* op, ScaleColorBlock_c* block) {
    if (bindings_.count(op) != 0)
        Detach(op);
    bindings_[op] = block;
    SendBinding(op, block);
    return ++Colour().scaledGeneration;
}

// Does nothing for an operator without a binding. The binding is erased before the search, so that
// only other operators can keep the block alive; with none left the block is deleted, and the
// default pointer is cleared if it pointed there.
void ScaleBlockRegistry_c::Detach(Operator_c* op) {
    const auto at = bindings_.find(op);
    if (at == bindings_.end())
        return;
    ScaleColorBlock_c* block = at->second;
    bindings_.erase(at);
    for (const auto& binding : bindings_) {
        if (binding.second == block)
            return;
    }
    if (defaultBlock_ == block)
        defaultBlock_ = nullptr;
    RemoveBlock(block);
    delete block;
}

void ScaleBlockRegistry_c::AddBlock(ScaleColorBlock_c* block) {
    blocks_.push_back(block);
}

// Takes the block off the list only: bindings, the default pointer and the deletion are left to
// the caller.
void ScaleBlockRegistry_c::RemoveBlock(ScaleColorBlock_c* block) {
    const auto at = std::find(blocks_.begin(), blocks_.end(), block);
    if (at != blocks_.end())
        blocks_.erase(at);
}

ScaleColorBlock_c* ScaleBlockRegistry_c::FindBlock(int blockId) const {
    for (ScaleColorBlock_c* block : blocks_) {
        if (block->BlockId() == blockId)
            return block;
    }
    return nullptr;
}

bool ScaleBlockRegistry_c::IsBound(const ScaleColorBlock_c* block) const {
    for (const auto& binding : bindings_) {
        if (binding.second == block)
            return true;
    }
    return false;
}

// Null for an operator that has no binding.
ScaleColorBlock_c* ScaleBlockRegistry_c::BlockOf(const Operator_c* op) const {
    const auto at = bindings_.find(op);
    return at == bindings_.end() ? nullptr : at->second;
}

// Moves the operators of one block to another but leaves the old block in place for the caller to
// remove. The hook runs once the new binding is stored, and the generation rises once however many
// operators moved.
void ScaleBlockRegistry_c::Rebind(ScaleColorBlock_c* from, ScaleColorBlock_c* to) {
    bool moved = false;
    for (auto& binding : bindings_) {
        if (binding.second != from)
            continue;
        binding.second = to;
        if (rebindHook != nullptr)
            rebindHook(const_cast<Operator_c*>(binding.first), to);
        SendBinding(binding.first, to);
        moved = true;
    }
    // An operator drawing with the old block hands its use over.
    for (int uses = from->UseCount(); uses > 0; --uses) {
        to->Use();
        from->Release();
    }
    if (moved)
        ++Colour().scaledGeneration;
}

void ScaleBlockRegistry_c::DeleteAllBlocks() {
    // Operators that are still bound keep no pointer to a deleted block.
    bindings_.clear();
    // Swapping the list out first means that it is already empty while the blocks are being
    // deleted, and that the loop runs over a vector nobody else changes.
    std::vector<ScaleColorBlock_c*> blocks;
    blocks.swap(blocks_);
    defaultBlock_ = nullptr;
    for (ScaleColorBlock_c* block : blocks)
        delete block;
}

// Creates the model's registry on first use; ScaleBlockRegistryIfAny is for callers that must not
// create one.
ScaleBlockRegistry_c& TheScaleBlockRegistry() {
    std::unique_ptr<ScaleBlockRegistry_c>& registry = Colour().scaleBlocks;
    if (!registry)
        registry = std::make_unique<ScaleBlockRegistry_c>();
    return *registry;
}

ScaleBlockRegistry_c* ScaleBlockRegistryIfAny() {
    return Colour().scaleBlocks.get();
}

ScaleColorBlock_c* FindScaleColorBlock(int blockId) {
    ScaleBlockRegistry_c* registry = ScaleBlockRegistryIfAny();
    return registry ? registry->FindBlock(blockId) : nullptr;
}

void SaveScaleColorBlocks(RecordFile_c& file) {
    ScaleBlockRegistry_c* registry = ScaleBlockRegistryIfAny();
    if (!registry)
        return;
    // Only blocks that an operator uses are worth keeping, each once.
    const std::vector<ScaleColorBlock_c*> blocks = registry->Blocks();
    for (ScaleColorBlock_c* block : blocks) {
        if (registry->IsBound(block))
            block->SaveConfig(file);
    }
}

void LoadScaleColorBlockConfig(RecordFile_c& file, int sub, int counter) {
    if (sub == 1) {
        // The constructor has put the block in the registry, so it outlives this pointer.
        // LoadConfig announces it once its id is known.
        auto* block = new ScaleColorBlock_c(256, 25, kUnannouncedBlockKind, "Scaled Color Block");
        block->LoadConfig(file, 1, counter, 0);
    } else {
        TheScaleBlockRegistry().DefaultBlock()->LoadConfig(file, sub, counter, 0);
    }
}

// Comparing this with a number kept earlier shows whether ramps or bindings have changed since.
int ScaledColorGeneration() {
    return Colour().scaledGeneration;
}

// Takes the last index before the first; swapped arguments would still compile.
void SetCurrentRamp(int last, int first) {
    Colour().rampLast = last;
    Colour().rampFirst = first;
}

int CurrentRampLast() {
    return Colour().rampLast;
}

int CurrentRampFirst() {
    return Colour().rampFirst;
}
