#pragma once

// The coloured-field operator: paints a slice with the values of one scalar
// through its scaled colour block, smooth-shaded across each triangle;
// optionally distorted into a relief along the slice's normal, made partly
// transparent, or cut where the values lie beyond a limit. The vertex
// positions and colours of a frame are kept in a purgeable cache.
// Main thread only.

#include "server/array_cache.h"
#include "server/memory_handles.h"
#include "server/polylines.h"
#include "server/scaled_plot_operator.h"

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

class ColorScale_c;
class Slice_c;

// One computation of a frame's field: positions, colours and the cut mask.
class ColorFieldData_c : public MLObject_c {
public:
    int IsStale(const ColorFieldOptions& options, float maximum, float minimum, int colourRevision,
                int scaleRevision, double updateTime);
    void Compute(const float* plane, const Point3D* positions, const float* values,
                 int32_t vertexCount, const SGLTriangle* triangles, int32_t triangleCount,
                 const ColorFieldOptions& options, const ColorScale_c& scale, float maximum,
                 float minimum, int colourRevision, double updateTime);
    void Draw(const SGLTriangle* triangles, int32_t count) const;
    void DrawForPick(const SGLTriangle* triangles, int32_t count, int32_t first) const;

    const std::vector<Point3D>& Positions() const { return positions_; }
    const std::vector<int>& Colours() const { return colours_; }
    const std::vector<unsigned char>& Mask() const { return mask_; }

private:
    int dirty_ = 1;
    ColorFieldOptions snapshot_;
    ColourComputation computed_;
    std::vector<Point3D> positions_;
    std::vector<int> colours_;
    std::vector<unsigned char> mask_;
};

class ColorFields_c : public ScaledPlotOperator_c {
public:
    ColorFields_c(Slice_c* slice, const char* name = "Colored Fields");
    ~ColorFields_c() override;

    void Plot(DataSet* dataSet, const char* variable, PassRecord& pass, int mode) override;
    void SetOptions(const OperatorOptionWords& words) override;
    void SendOptions(OperatorOptionsReply& reply) override;
    void LoadConfig(RecordFile_c& file, int32_t type, int counter) override;
    void SaveConfig(RecordFile_c& file, int context) override;

    const ColorFieldOptions& Options() const { return options_; }
    // The limits of a variable ({no limit, no limit} when it has none).
    std::pair<float, float> LimitsOf(const char* variable) const;

private:
    void ApplyRecord(const ColorFieldOptions& record);

    Slice_c* slice_;
    ArrayCache_c cache_{64};
    std::map<std::string, std::pair<float, float>> limits_;
    ColorFieldOptions options_;
};

// Whether a switched-on coloured-field operator paints the object flat (without distorting it):
// the line colours of contours and streamlines follow it then.
bool SliceHasFlatColorField(DataObject_c* object);
