#pragma once

// Scaled colour blocks: colour blocks whose ramp plots index by a fraction
// 0..1 of a scaled data value, and the registry that owns them, remembers
// which plot operator uses which block and keeps the default block that new
// operators share. Main thread only.

#include "server/colour_manager.h"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

class Operator_c;
class RecordFile_c;

class ScaleColorBlock_c : public ColorBlock_c {
public:
    // A block of its own for a plot operator: kind 1.
    ScaleColorBlock_c();
    ScaleColorBlock_c(int most, int fewest, int kind, const char* name);

    void FillColors() override;
    // Blue, cyan, green, yellow, red over the range.
    void MakeRainbow();
    // Palette index of a colour fraction, and the fraction shown at an index.
    int IndexOfFraction(float fraction) const;
    float FractionOfIndex(int index) const;

    // The colour block with the id and default records (sub 1): a top-level
    // kScaleColorBlock, or the same block inside an operator block
    // (kOperatorColorBlock), where its colours only are read.
    void LoadConfig(RecordFile_c& file, int sub, int counter, int coloursOnly);
    void SaveConfig(RecordFile_c& file);

protected:
    void DefaultColors() override { MakeRainbow(); }
};

// Tells an operator that keeps its block that it now uses another one.
using OperatorRebindHook = void (*)(Operator_c* op, ScaleColorBlock_c* block);
void SetOperatorRebindHook(OperatorRebindHook hook);

class ScaleBlockRegistry_c {
public:
    ScaleColorBlock_c* AttachDefaultBlock(Operator_c* op);
    ScaleColorBlock_c* DefaultBlock();
    // Binds the operator (dropping its old binding); returns the generation.
    int Bind(Operator_c* op, ScaleColorBlock_c* block);
    // Unbinds; a block that no operator uses any more is deleted.
    void Detach(Operator_c* op);
    void AddBlock(ScaleColorBlock_c* block);
    void RemoveBlock(ScaleColorBlock_c* block);
    ScaleColorBlock_c* FindBlock(int blockId) const;
    // The block the operator is bound to, or null.
    ScaleColorBlock_c* BlockOf(const Operator_c* op) const;
    // Whether any operator is bound to the block.
    bool IsBound(const ScaleColorBlock_c* block) const;
    void DeleteAllBlocks();
    // Every operator bound to `from` is bound to `to` instead.
    void Rebind(ScaleColorBlock_c* from, ScaleColorBlock_c* to);
    void SetDefault(ScaleColorBlock_c* block) { defaultBlock_ = block; }
    ScaleColorBlock_c* CurrentDefault() const { return defaultBlock_; }

    const std::vector<ScaleColorBlock_c*>& Blocks() const { return blocks_; }

private:
    std::unordered_map<const Operator_c*, ScaleColorBlock_c*> bindings_;
    std::vector<ScaleColorBlock_c*> blocks_;
    ScaleColorBlock_c* defaultBlock_ = nullptr;
};

// The registry of the colour state in use, made on first need, and whether
// it exists yet.
ScaleBlockRegistry_c& TheScaleBlockRegistry();
ScaleBlockRegistry_c* ScaleBlockRegistryIfAny();

ScaleColorBlock_c* FindScaleColorBlock(int blockId);
void SaveScaleColorBlocks(RecordFile_c& file);
// A block 10 at the top level of a configuration or macro file.
void LoadScaleColorBlockConfig(RecordFile_c& file, int sub, int counter);

// Incremented by every fill of a scaled block and every binding.
int ScaledColorGeneration();
// The scaled ramp in use: set by every fill, and by plots and colour bars
// while they draw.
void SetCurrentRamp(int last, int first);
int CurrentRampLast();
int CurrentRampFirst();
