#pragma once

// Parameter scaling and the value-to-colour mapping. A parameter (a variable,
// known by its name) may pin up to 50 data values to fixed positions along
// the colour ramp; every plot of that variable then interpolates its colours
// between them. ColorScale_c is what a plot or a colour bar builds for one
// drawing pass to turn values into palette indices. Main thread only.

#include "link/message_records.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RecordFile_c;
class ScaleColorBlock_c;

inline constexpr int kScaleSlots = 50;

// The colour fraction of a slot, and the slot of a fraction.
float SlotFraction(int slot);
int FractionSlot(float fraction);

// One scale point: a data value pinned to a colour fraction.
struct ScalePoint {
    float value;
    float fraction;
};

// One parameter's scale points in ascending order of value.
class ScaleList_c {
public:
    // Pins the value to the slot's fraction; returns the change counter.
    int SetPoint(float value, int slot);
    void Clear();
    // Writes {value, 1} into the entry of every point's slot.
    void ToTable(ScaleTable& table) const;

    int ChangeCounter() const { return changes_; }
    const std::vector<ScalePoint>& Points() const { return points_; }

private:
    int changes_ = 0;
    std::vector<ScalePoint> points_;
};

// The parameter table: name to scale list, shared with the colour scales.
std::shared_ptr<ScaleList_c> FindScaleList(const std::string& name);
// The scale table of a parameter; false when the parameter has no entry.
bool GetScalingTable(const std::string& name, ScaleTable& table);
// Command 11: back-message 5 with the parameter's table (all flags 0 when the
// parameter has none).
void SendParameterScaling(const std::string& name);
// Command 12 and block 9: the parameter's points become the set slots.
void SetParameterScaling(const std::string& name, const ScaleTable& table);
// Block 9.
void LoadParameterScaling(RecordFile_c& file, int sub, int counter);
void SaveParameterScalings(RecordFile_c& file);

class ColorScale_c {
public:
    explicit ColorScale_c(ScaleColorBlock_c* block) : block_(block) {}

    void AttachList(std::shared_ptr<ScaleList_c> list) { list_ = std::move(list); }
    void SetUpper(float upper) { upper_ = upper; }
    void SetLower(float lower) { lower_ = lower; }
    float Upper() const { return upper_; }
    float Lower() const { return lower_; }

    // Palette index of a data value.
    int ColorIndex(float value) const;
    void ColorRGB(float value, int* red, int* green, int* blue) const;
    // The list's change counter, -1 without a list.
    int ScaleRevision() const;
    // The data value shown at a palette index (0 without a block).
    float ValueOfIndex(int index) const;

    // Walks the scale's bands for a legend: 1 with a band, 0 when done.
    void ResetBands();
    int NextBand(float* top, float* bottom);

private:
    struct Anchor {
        float value;
        float fraction;
        bool present;
    };
    int IndexOf(float fraction) const;
    int Interp(const ScalePoint& a, const Anchor& b, float value) const;
    bool HasPoints() const { return list_ && !list_->Points().empty(); }

    std::shared_ptr<ScaleList_c> list_;
    float upper_ = 0.0f;
    float lower_ = 0.0f;
    ScaleColorBlock_c* block_;
    size_t cursor_ = 0;
    float previousTop_ = -kUnsetFloat;
    int bandsDone_ = 0;
};
