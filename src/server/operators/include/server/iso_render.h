#pragma once

// The "Render Isosurface" operator (type 12), the one operator of an
// isosurface: it keeps an iso value and a transparency level per variable,
// hands them to its object at every drawing and draws the surface as smooth
// shaded triangles lit from above, with colours from its own lighted colour
// block whose base colour follows the iso value. Main thread only.

#include "server/array_cache.h"
#include "server/colour_manager.h"
#include "server/memory_handles.h"
#include "server/operators.h"

#include "link/operator_options.h"

#include <map>
#include <string>

class DataGrid;
class Isosurface;

// The colour indices of one surface, one per vertex.
class IsoShading_c : public MLObject_c {
public:
    explicit IsoShading_c(Isosurface* object) : object_(object) {}
    ~IsoShading_c() override;

    // Shades every vertex by the vertical part of its normal, mid + half for
    // a normal straight up, mid - half straight down, and keeps the settings
    // it was built for.
    void Build(int mid, int half, double stamp, float stretch, const IsoSettings& settings);
    void Draw();
    void DrawForPick();

    Isosurface* object_;
    double stamp = 0.0;
    // The iso value the colours were built for and the level they are drawn with.
    IsoSettings settings;
    float stretch = 0.0f;
    int fillCounter = -1;
    int* colours = nullptr;
    int32_t colourCount = 0;
};

class IsoRender_c : public PlotOperator_c, public LightedColorBlock_c {
public:
    explicit IsoRender_c(Isosurface* object);
    ~IsoRender_c() override;

    void Plot(DataSet* dataSet, const char* variable, PassRecord& pass, int mode) override;
    ColorBlock_c* GetColorBlock() override { return this; }
    void Enable() override;
    void Disable() override;
    // Words 4 (iso value, float) and 5 (transparency level).
    void SetOptions(const OperatorOptionWords& words) override;
    // Reply words 4-9: the variable's maximum and minimum, the lighted
    // block's object and block ids, the iso value and the level.
    void SendOptions(OperatorOptionsReply& reply) override;
    void LoadConfig(RecordFile_c& file, int32_t type, int counter) override;
    void SaveConfig(RecordFile_c& file, int context) override;

    // The base colour of the lighted block for the iso value, from the
    // variable's range in the object's data set (the grid handed, or the
    // one looked up).
    void SetIsoColour(float iso);
    void SetIsoColour(DataGrid& grid, float iso);

    // The settings of a variable (the record's defaults, iso value not set, when none).
    IsoSettings SettingsOf(const std::string& name) const;

private:
    Isosurface* object_;
    ArrayCache_c shading_{64};
    std::map<std::string, IsoSettings> settings_;
};

// Makes the rendering operator of an isosurface; named in the table of
// operator kinds.
Operator_c* MakeIsoRender(DataObject_c* object, const char* name);
