#pragma once

// The connections plot: the connection list of its data object for the
// current frame (a slice's sampling grid, the line elements of a set of
// points or a particle set) drawn as plain segments in the scene's
// foreground colour. Its one option is the line width. Main thread only.

#include "server/data_objects.h"
#include "server/operators.h"

#include <cstdint>

class Connections_c : public PlotOperator_c {
public:
    Connections_c(const char* name, DataObject_c* object);
    ~Connections_c() override;

    void Plot(DataSet* dataSet, const char* variable, PassRecord& pass, int mode) override;
    // Word 0: the line width (float bits); above 0 it is used, truncated.
    void SetOptions(const OperatorOptionWords& words) override;
    void SendOptions(OperatorOptionsReply& reply) override;
    void LoadConfig(RecordFile_c& file, int32_t type, int counter) override;
    void SaveConfig(RecordFile_c& file, int context) override;

    float LineWidth() const { return lineWidth_; }

private:
    // Draws the segments whose two ends lie among the point count.
    void DrawConnections(const DataEdges_t& edges, const float* locations, int32_t pointCount);

    DataObject_c* object_;
    float lineWidth_ = 0.0f;
};
