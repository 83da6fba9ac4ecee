/*
 * Draws an object's edges as straight lines between its points, and carries the line width through
 * option messages and configuration records. Plot borrows the point locations and the edge list of
 * the current frame and passes them to DrawConnections, which draws them with the width in
 * lineWidth_. SetOptions is the one place that stores that width, and LoadConfig goes through it
 * after checking the range.
 */
#include "server/connections.h"

#include "server/config_blocks.h"
#include "server/data_objects.h"
#include "server/data_set.h"
#include "server/interrupt_holds.h"
#include "server/memory_manager.h"
#include "server/object_config.h"
#include "server/server_link.h"
#include "server/view_settings.h"

#include "link/record_file.h"
#include "link/scene_format.h"
#include "sgl/sgl.h"

#include <cstring>

using namespace scene_tags;

namespace {

// Lines drawn between chances for a waiting command to interrupt.
constexpr int kLinesPerHold = 5000;

// Copying the bytes keeps the exact pattern, where a cast would round: 1.5f has to travel as its
// bits, not as 1.
int32_t FloatBits(float value) {
    int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

Connections_c::Connections_c(const char* name, DataObject_c* object)
    : PlotOperator_c(name, object), object_(object) {
    SetVariableKind(VariableNone);
    Announce(OperatorConnections);
}

Connections_c::~Connections_c() = default;

void Connections_c::Plot(DataSet* dataSet, const char*, PassRecord& pass, int mode) {
    FrameList_c* frames = dataSet->GetFrameList();
    // Without a frame list the frame is -1, and the same number serves for taking the edges,
    // counting the points and giving the edges back.
    const int frame = frames != nullptr ? frames->GetCurrentIndex() : -1;

    // What is taken here is given back on every way out, errors included.
    struct Taken {
        DataObject_c* object;
        int frame;
        bool locations = false;
        bool edges = false;
        // The edges go back before the locations, the reverse of the order they were taken in.
        ~Taken() {
            if (edges)
                object->ReleaseEdges(frame);
            if (locations)
                object->ReleaseXYZ(0, 0);
        }
    } taken{object_, frame};

    const float* locations = object_->AcquireXYZ(0, 0);
    // Each flag is set after its call has returned, so if AcquireEdges throws, the locations are
    // released and the edges are not.
    taken.locations = true;
    DataEdges_t* edges = object_->AcquireEdges(frame);
    taken.edges = true;
    // Lines are drawn in pass 1 alone; other passes and modes still take and release the data.
    if ((mode == OperatorDrawing || mode == OperatorPicking) && pass.pass == 1 &&
        edges != nullptr) {
        const int32_t pointCount = object_->PointCount(dataSet->GetId(), frame);
        DrawConnections(*edges, locations, pointCount);
    }
}

void Connections_c::DrawConnections(const DataEdges_t& edges, const float* locations,
                                    int32_t pointCount) {
    // Declared before restore, so it is destroyed after it: the width and shading are put back
    // first.
    SigHold hold;
    SGLSmoothShading(1);
    // A width of zero or less means the current drawing width. The later cast to int drops the
    // fraction, so 2.7 is set as 2.
    const float width = lineWidth_ > 0.0f ? lineWidth_ : static_cast<float>(SGLGetLineWidth());
    const int saved = SGLGetLineWidth();
    SGLSetLineWidth(static_cast<int>(width));
    // An interrupt leaves the width and the shading as they were.
    struct Restore {
        int width;
        ~Restore() {
            SGLSetLineWidth(width);
            SGLSmoothShading(0);
        }
    } restore{saved};
    SGLSetColor(ViewSettings::Current().foreground);
    if (locations != nullptr && edges.from != nullptr && edges.to != nullptr) {
        int counter = 0;
        for (int32_t i = 0; i < edges.count; ++i) {
            const int32_t a = edges.from[i];
            const int32_t b = edges.to[i];
            // A line that names a point outside the list is skipped.
            if (a >= 0 && b >= 0 && a < pointCount && b < pointCount) {
                const float* p = locations + 3 * static_cast<size_t>(a);
                const float* q = locations + 3 * static_cast<size_t>(b);
                SGLLine(p[0], p[1], p[2], q[0], q[1], q[2]);
            }
            // Skipped edges count as well, so a long list of bad indexes still lets a command
            // through.
            if (counter > kLinesPerHold) {
                SigRelease(hold);
                hold.Hold();
                counter = 0;
            } else {
                ++counter;
            }
        }
    }
}

void Connections_c::SetOptions(const OperatorOptionWords& words) {
    lineWidth_ = ReadOptions<ConnectionOptions>(words).lineWidth;
}

void Connections_c::SendOptions(OperatorOptionsReply& reply) {
    WriteOptions(reply.words, ConnectionOptions{lineWidth_});
    SndBackMsg(reply);
}

void Connections_c::SaveConfig(RecordFile_c& file, int) {
    // A disabled operator writes no block at all.
    if (!file.Includes(MacroName()) || !IsEnabled())
        return;
    const int counter = file.WriteBlockStart(kOperatorBlock, OperatorConnections);
    const int32_t enabled = IsEnabled();
    file.WriteRecord(connections::Enabled, RecordInt32, 4, &enabled);
    // The float's bits go out in an integer record, and LoadConfig puts them back unconverted into
    // the first option word.
    const int32_t bits = FloatBits(lineWidth_);
    file.WriteRecord(connections::Width, RecordInt32, 4, &bits);
    file.WriteBlockEnd(kOperatorBlock, OperatorConnections, counter);
}

void Connections_c::LoadConfig(RecordFile_c& file, int32_t, int) {
    OperatorOptionWords words{};
    // A bad record flags the file and reading goes on, so the records after it still take effect.
    for (const auto& [tag, type, length, data] : BlockRecords(file)) {
        if (tag == connections::Enabled && type == RecordInt32) {
            int32_t on = 0;
            if (!RecordTake(type, length, data, RecordInt32, &on, 1)) {
                file.SetErrorFlag();
                continue;
            }
            if (on)
                Enable();
            else
                Disable();
            SendOperatorState(*this, 1, object_->GetDataSetId(), -1);
        } else if (tag == connections::Width) {
            // The word's bits whatever the record's type says.
            if (!RecordTake(RecordInt32, length, data, RecordInt32, &words[0], 1))
                file.SetErrorFlag();
        } else {
            file.SetErrorFlag();
        }
    }
    // A width out of range leaves the old one in place, though an Enabled record in the same block
    // has already been applied.
    if (!OperatorOptionsInRange(file, *this, ReadOptions<ConnectionOptions>(words)))
        return;
    SetOptions(words);
}
