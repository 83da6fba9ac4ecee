#pragma once

// What the plot operators that colour by value share: the binding to a scaled
// colour block (kept by the block registry, so that a block loaded over
// another one carries its operators along), the colour bar, switching the
// block's use on and off with the operator, and the colour records of their
// configuration blocks. Main thread only.

#include "server/operators.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>

class ColorScale_c;
class RecordFile_c;
class ScaleColorBlock_c;

// The record codes an operator's configuration block shares with the
// others: the variable's name, the switch and the colour records.
struct OperatorRecordTags {
    int variable;
    int enabled;
    int colorBlock;
    int colorBar;
};

// What an operator's cached colours were computed for: the value range, the
// colour and scale revisions and the variable's update time. The colours
// are computed again when any of them changes.
struct ColourComputation {
    float maximum = std::numeric_limits<float>::lowest();
    float minimum = std::numeric_limits<float>::max();
    int colourRevision = -1;
    int scaleRevision = -1;
    double updateTime = -1.0;

    bool operator==(const ColourComputation&) const = default;
};

class ScaledPlotOperator_c : public PlotOperator_c {
public:
    // kindName names the operator's class in trace lines.
    ScaledPlotOperator_c(const char* name, DataObject_c* object, const char* kindName);
    ~ScaledPlotOperator_c() override;

    ColorBlock_c* GetColorBlock() override;
    void NewColorBlock(int32_t blockId) override;
    int32_t MakeColorBar(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
    void Enable() override;
    void Disable() override;
    int IsScalable() override { return IsEnabled(); }

    ScaleColorBlock_c* ScaleBlock() const;
    int32_t ColorBarId() const { return colorBarId_; }

protected:
    // Tells the front end about the operator, then binds it to the default
    // scaled colour block; the kinds' constructors end with it.
    void AnnounceWithDefaultBlock(int32_t type);
    // Sets a scale up for drawing: the block, the value range, the
    // variable's scale list, and the current palette range. False without a
    // block (the debug log says so).
    bool PrepareScale(ColorScale_c& scale, float maximum, float minimum, const char* variable);
    // Writes the block records: the colour block (a nested block in mode 1,
    // else its id under blockTag) and the bar's rectangle under barTag.
    void SaveColorRecords(RecordFile_c& file, int mode, int blockTag, int barTag);
    // Reads a record handled here: blockTag and barTag, and nested blocks (a
    // scaled colour block is read and bound; another kind is skipped with the
    // error flag and unknownText). True when the record was one of them.
    bool LoadColorRecord(RecordFile_c& file, int tag, int type, int length, const void* data,
                         int blockTag, int barTag, const char* unknownText);
    // Opens the operator's block (kOperatorBlock, id type) with the common records:
    // the switch (on) and the variable's name. Returns the counter that
    // WriteBlockEnd takes.
    int SaveOperatorStart(RecordFile_c& file, int32_t type, const OperatorRecordTags& tags);
    // Reads the records of an operator's block up to its end. The common
    // records are handled here; every other one goes to take(tag, type,
    // length, data), which answers false for a code it does not know. An
    // unknown code sets the reader's error flag and reading goes on.
    void LoadOperatorRecords(
        RecordFile_c& file, const OperatorRecordTags& tags, const char* unknownText,
        const std::function<bool(int tag, int type, int length, const void* data)>& take);
    // Resolves a saved variable name in the object's data set; on success the
    // name becomes the variable's and back-message 26 tells the front end.
    void LoadVariableName(const char* saved);
    // The saving test: switched on, and the file includes the operator.
    bool ShouldSave(RecordFile_c& file);
    // The data set's frame id at the current time (0 without frames).
    static int32_t CurrentFrameId(const DataSet& dataSet);

private:
    const char* kindName_;
    int32_t colorBarId_ = -1;
    int32_t bar_[4] = {0, 0, 0, 0};
};

// Copies a record's four-byte word into out whether it came as an int32 or
// a float (the bits as they are); another type leaves out untouched.
void RecordTakeWord(int type, int length, const void* data, void* out);

// Makers of the contour, coloured-field, coloured-line and coloured-shape
// operators (shapes on slices and on sets of points), named in the table of
// operator kinds.
Operator_c* MakeContours(DataObject_c* object, const char* name);
Operator_c* MakeColorFields(DataObject_c* object, const char* name);
Operator_c* MakeColorLines(DataObject_c* object, const char* name);
Operator_c* MakeShapes(DataObject_c* object, const char* name);
