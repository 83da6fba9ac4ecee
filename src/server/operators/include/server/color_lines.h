#pragma once

// The coloured-line operator: the edge list of a data object (the lattice
// lines of a slice, the lines of a set of points) coloured by one scalar. A
// scalar at the points shades each line from one end's colour to the
// other's; a scalar per line colours each line whole. Values beyond a limit,
// and missing values, leave their lines out. Main thread only.

#include "server/array_cache.h"
#include "server/memory_handles.h"
#include "server/scaled_plot_operator.h"

#include <cstdint>
#include <limits>
#include <vector>

class ColorScale_c;
struct DataEdges_t;

class ColorLineData_c : public MLObject_c {
public:
    int IsStale(const ColorLineOptions& options, float maximum, float minimum, int colourRevision,
                int scaleRevision, double updateTime, int location) const;
    void Compute(const float* values, int count, const ColorLineOptions& options,
                 const ColorScale_c& scale, float maximum, float minimum, int colourRevision,
                 double updateTime, int location);
    void Draw(const DataEdges_t& edges, const float* xyz, int pointCount) const;

    const std::vector<int>& Colours() const { return colours_; }

private:
    int dirty_ = 1;
    ColorLineOptions snapshot_;
    ColourComputation computed_;
    std::vector<int> colours_;
    int location_ = -1;
};

class ColorLines_c : public ScaledPlotOperator_c {
public:
    ColorLines_c(DataObject_c* object, const char* name = "Colored Lines");
    ~ColorLines_c() override;

    void Plot(DataSet* dataSet, const char* variable, PassRecord& pass, int mode) override;
    void SetOptions(const OperatorOptionWords& words) override;
    void SendOptions(OperatorOptionsReply& reply) override;
    void LoadConfig(RecordFile_c& file, int32_t type, int counter) override;
    void SaveConfig(RecordFile_c& file, int context) override;

    const ColorLineOptions& Options() const { return options_; }

private:
    DataObject_c* object_;
    ArrayCache_c cache_{64};
    ColorLineOptions options_;
};
