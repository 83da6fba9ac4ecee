#pragma once

// The contour operator: contour lines of one scalar over a slice's
// triangulated surface, optionally with filled bands between the levels and
// value labels along the lines. Its options are kept per variable, so that
// switching back to a variable restores its levels; what it draws is a
// contour list per frame kept in a purgeable cache. Main thread only.

#include "server/array_cache.h"
#include "server/contour_list.h"
#include "server/scaled_plot_operator.h"

#include <map>
#include <string>

class DataGrid;
class Slice_c;
struct SGLTriangle;

class Contours_c : public ScaledPlotOperator_c {
public:
    Contours_c(Slice_c* slice, const char* name = "Plot Contours");
    ~Contours_c() override;

    void Plot(DataSet* dataSet, const char* variable, PassRecord& pass, int mode) override;
    int IsScalable() override { return IsEnabled() && colouring_ ? 1 : 0; }
    void SetOptions(const OperatorOptionWords& words) override;
    void SendOptions(OperatorOptionsReply& reply) override;
    void LoadConfig(RecordFile_c& file, int32_t type, int counter) override;
    void SaveConfig(RecordFile_c& file, int context) override;

    // The record in force for a variable (the unset record when it has none).
    ContourOptions OptionsOf(const char* variable) const;
    void SetRecord(const ContourOptions& record);
    int Colouring() const { return colouring_; }

private:
    Slice_c* slice_;
    int32_t colouring_ = 0;
    ArrayCache_c cache_{64};
    std::map<std::string, ContourOptions> options_;
};

// The contour operators of the object that fill between levels.
int FillingContourCount(DataObject_c* object);

// What a slice hands out for tracing over its surface (positions, triangles
// and, with withValues, the variable's values), given back whatever way the
// holder is left.
struct SliceSurfaceArrays {
    SliceSurfaceArrays(Slice_c* slice, int key, int variable, bool withValues = true);
    ~SliceSurfaceArrays();
    SliceSurfaceArrays(const SliceSurfaceArrays&) = delete;
    SliceSurfaceArrays& operator=(const SliceSurfaceArrays&) = delete;

    Slice_c* slice;
    int key;
    int variable;
    bool valuesTaken;
    const float* xyz = nullptr;
    const float* values = nullptr;
    const SGLTriangle* triangles = nullptr; // the slice's triangles
};

// The tracer's view of a slice's surface: its orientation, the positions of
// lattice nodes (0, 0), (1, 0) and (0, 1) and its outline's extent.
ContourSurface SliceContourSurface(Slice_c* slice, DataGrid* grid, const float* xyz);
