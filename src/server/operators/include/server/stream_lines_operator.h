#pragma once

// The streamline plot on a slice: evenly spaced streamlines of one vector
// variable over the slice's triangulated surface, with arrowheads. The lines
// of a frame are traced once and kept in a purgeable cache keyed by frame and
// vector; they are traced again only when the data, the options or the
// vertical stretch change. Options are remembered per variable. Main thread
// only.

#include "server/array_cache.h"
#include "server/operators.h"
#include "server/stream_lines.h"

#include <cstdint>
#include <map>
#include <string>

class Slice_c;

// Memory tag of the streamline caches.
inline constexpr int kStreamLineMemoryTag = 11;

class StreamLines_c : public PlotOperator_c {
public:
    StreamLines_c(const char* name, Slice_c* slice);
    ~StreamLines_c() override;

    void Plot(DataSet* dataSet, const char* variable, PassRecord& pass, int mode) override;
    void SetOptions(const OperatorOptionWords& words) override;
    void SendOptions(OperatorOptionsReply& reply) override;
    void LoadConfig(RecordFile_c& file, int32_t type, int counter) override;
    void SaveConfig(RecordFile_c& file, int context) override;

    // The in-plane axes and the normal of a slice's plane (a SlicePlane: by the axis the slice
    // is perpendicular to; a turned plane gives axes 3 and the slice's unit normal).
    void GetSliceAxes(int kind, int& u, int& v, float normal[3]);
    // The stored options of a variable, or the unset ones.
    StreamOptions OptionsFor(const char* variable) const;

private:
    Slice_c* slice_;
    ArrayCache_c cache_{64};
    std::map<std::string, StreamOptions> optionsByVariable_;
};
