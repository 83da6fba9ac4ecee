#pragma once

// What the plot operators that colour by value share: the binding to a scaled
// colour block (kept by the block registry, so that a block loaded over
// another one carries its operators along), the colour bar, switching the
// block's use on and off with the operator, and the colour records of their
// configuration blocks. Main thread only.

#include "server/operators.h"

#include <cstddef>
#include <cstdint>

class ColorScale_c;
class RecordFile_c;
class ScaleColorBlock_c;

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
    // Resolves a saved variable name in the object's data set; on success the
    // name becomes the variable's and back-message 26 tells the front end.
    void LoadVariableName(const char* saved);
    // The saving test: switched on, and the file includes the operator.
    bool ShouldSave(RecordFile_c& file);
    // The data set's frame id at the current time (0 without frames).
    int32_t CurrentFrameId() const;

private:
    const char* kindName_;
    int32_t colorBarId_ = -1;
    int32_t bar_[4] = {0, 0, 0, 0};
};

// A copy of a name into a fixed field, always terminated; a name that does
// not fit is cut.
void CopyNameField(char* field, size_t size, const char* name);

// Puts the makers of the contour, coloured-field, coloured-line and
// coloured-shape operators in place for the operator factory. Running it
// again changes nothing.
void InstallColouringOperators();
