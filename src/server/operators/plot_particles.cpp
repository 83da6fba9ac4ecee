/*
 * Draws the particles of one frame of a data set as points, coloured either in alternating height
 * bands or by substance number, and leaves out those outside two clip heights. Plot borrows the
 * frame's location array, turns the clip heights from data to display units and compares them with
 * the points. The settings live in one option record, which SetOptions replaces whole, SendOptions
 * returns to the front end and the configuration methods save and load. Long drawing is cut into
 * parts, with the interrupt hold given up between them.
 */
#include "server/plot_particles.h"

#include "server/config_blocks.h"
#include "server/coordinate_systems.h"
#include "server/data_discrete.h"
#include "server/data_objects.h"
#include "server/frame_list.h"
#include "server/interrupt_holds.h"
#include "server/memory_manager.h"
#include "server/object_config.h"
#include "server/server_errors.h"
#include "server/server_link.h"
#include "server/view_settings.h"

#include "link/back_messages.h"
#include "link/record_file.h"
#include "link/scene_format.h"
#include "sgl/sgl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace scene_tags;

namespace {

constexpr int kYieldEvery = 1000;

// The display height of a data height above the point (x, y); the unlimited
// clips stay unlimited.
double DisplayHeight(const Coord_c* coord, float x, float y, float height) {
    if (height >= kUnsetFloat)
        return std::numeric_limits<double>::infinity();
    if (height <= -kUnsetFloat)
        return -std::numeric_limits<double>::infinity();
    if (coord == nullptr)
        return height;
    // The conversion takes a whole point, so the caller supplies an x and y; Plot uses those of
    // the first particle for every height it converts.
    double cx = 0.0, cy = 0.0, cz = 0.0;
    coord->DataToCube(x, y, height, cx, cy, cz);
    return cz;
}

void DrawInBatches(const std::vector<SGLPoint3>& points) {
    for (size_t first = 0; first < points.size(); first += kParticlesPerCall) {
        const size_t count =
            std::min(points.size() - first, static_cast<size_t>(kParticlesPerCall));
        SGLPoints(points.data() + first, static_cast<int>(count));
    }
}

} // namespace

// Numbers outside 0 to 9 get the foreground colour. Plot relies on this by passing -1 when the
// frame has no substance array.
int32_t SubstanceColor(int number) {
    static constexpr int32_t colours[10] = {15, 41, 50, 67, 102, 122, 147, 170, 183, 191};
    if (number < 0 || number > 9)
        return ViewSettings::Current().foreground;
    return colours[number];
}

PlotParticles_c::PlotParticles_c(DataObject_c* object, const char* name)
    : PlotOperator_c(name, object) {
    SetVariableKind(VariableNone);
    Announce(OperatorParticles);
}

void PlotParticles_c::Plot(DataSet* dataSet, const char*, PassRecord& pass, int mode) {
    if (mode != OperatorPreparing && pass.pass != 1)
        return;
    DataParticle* data = DataParticle::Of(dataSet);
    FrameList_c* frames = data->GetFrameList();
    const int frame = frames ? frames->GetCurrentIndex() : -1;
    const float* xyz = data->GetLocations(0, frame);
    if (xyz == nullptr)
        throw ErrPart_NoData(__FILE__, __LINE__);
    // Set up after the null test, so the release matches a successful fetch; it then covers every
    // way out, including the return for an empty frame or a preparing call.
    struct LocationsBack {
        DataParticle* data;
        int frame;
        ~LocationsBack() { data->ReleaseLocations(frame); }
    } locationsBack{data, frame};
    const int count = std::max(data->GetNumPoints(frame), 0);

    SigHold hold;
    if (count == 0 || mode == OperatorPreparing)
        return;
    const Coord_c* coord = data->GetCoordSystem();
    // A copy keeps style and clips the same to the end of the drawing, even if options_ were
    // replaced while the hold is given up.
    const ParticleOptions options = options_;
    const double top = DisplayHeight(coord, xyz[0], xyz[1], options.upperClip);
    const double bottom = DisplayHeight(coord, xyz[0], xyz[1], options.lowerClip);
    const auto drawn = [&](const float* p) { return bottom <= p[2] && p[2] <= top; };

    // A style other than the two tested here draws nothing.
    if (options.style == kParticlesByHeight) {
        const double z0 = DisplayHeight(coord, xyz[0], xyz[1], 0.0f);
        // A band is the display height of one step up from data height zero, so bands are equally
        // tall in display units. With z0 0 and band 0.1, a particle at 0.25 has index 2 and is
        // even, one at 0.35 has index 3 and is odd.
        const double band = DisplayHeight(coord, xyz[0], xyz[1], options.heightStep) - z0;
        // Sorting into two lists first means one colour change per list instead of one per
        // particle. Either list may have to take every particle, hence the full reserve for both.
        std::vector<SGLPoint3> even, odd;
        even.reserve(static_cast<size_t>(count));
        odd.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const float* p = xyz + 3 * static_cast<size_t>(i);
            if (!drawn(p))
                continue;
            // A zero or unusable band height puts every particle in one band.
            bool isOdd = false;
            if (band != 0.0 && std::isfinite(band)) {
                const double index = std::floor((p[2] - z0) / band);
                // fabs makes the bands below zero alternate too: index -1 would otherwise leave a
                // remainder of -1 and count as even.
                isOdd = std::isfinite(index) && std::fmod(std::fabs(index), 2.0) == 1.0;
            }
            (isOdd ? odd : even).push_back({p[0], p[1], p[2]});
        }
        SigRelease(hold);
        hold.Hold();
        SGLSetColor(kParticleHeightColor1);
        DrawInBatches(even);
        SigRelease(hold);
        hold.Hold();
        SGLSetColor(kParticleHeightColor2);
        DrawInBatches(odd);
    } else if (options.style == kParticlesBySubstance) {
        const int32_t* substances = data->GetSubstances(frame);
        struct SubstancesBack {
            DataParticle* data;
            int frame;
            ~SubstancesBack() { data->ReleaseSubstances(frame); }
        } substancesBack{data, frame};
        for (int i = 0; i < count; ++i) {
            if (i % kYieldEvery == 0) {
                SigRelease(hold);
                hold.Hold();
            }
            const float* p = xyz + 3 * static_cast<size_t>(i);
            if (!drawn(p))
                continue;
            SGLSetColor(SubstanceColor(substances ? substances[i] : -1));
            SGLPoint(p[0], p[1], p[2]);
        }
    }
}

void PlotParticles_c::SetOptions(const OperatorOptionWords& words) {
    options_ = ReadOptions<ParticleOptions>(words);
}

void PlotParticles_c::SendOptions(OperatorOptionsReply& reply) {
    WriteOptions(reply.words, options_);
    SndBackMsg(reply);
}

void PlotParticles_c::SaveConfig(RecordFile_c& file, int) {
    if (!file.Includes(MacroName()) || !IsEnabled())
        return;
    const int counter = file.WriteBlockStart(kOperatorBlock, OperatorParticles);
    const int32_t enabled = IsEnabled();
    file.WriteRecord(particles::Enabled, RecordInt32, 4, &enabled);
    file.WriteRecord(particles::Style, RecordInt32, 4, &options_.style);
    file.WriteRecord(particles::HeightStep, RecordFloat, 4, &options_.heightStep);
    file.WriteRecord(particles::UpperClip, RecordFloat, 4, &options_.upperClip);
    file.WriteRecord(particles::LowerClip, RecordFloat, 4, &options_.lowerClip);
    file.WriteBlockEnd(OperatorParticles, OperatorParticles, counter);
}

void PlotParticles_c::LoadConfig(RecordFile_c& file, int32_t, int) {
    // Starts from default options, so values missing from the block return to their defaults. The
    // Enabled record acts at once; without one the operator keeps its present state.
    ParticleOptions options;
    BlockRecords records(file);
    for (const auto& [tag, type, length, data] : records) {
        switch (tag) {
        case particles::Enabled: {
            int32_t on = 0;
            if (!RecordTake(type, length, data, RecordInt32, &on, 1))
                break;
            if (on)
                Enable();
            else
                Disable();
            DataObject_c* object = GetDataObject();
            SendOperatorState(*this, 1, object->GetDataSetId(), -1);
            break;
        }
        case particles::Style:
            RecordTake(type, length, data, RecordInt32, &options.style, 1);
            break;
        case particles::HeightStep:
            RecordTake(type, length, data, RecordFloat, &options.heightStep, 1);
            break;
        case particles::UpperClip:
            RecordTake(type, length, data, RecordFloat, &options.upperClip, 1);
            break;
        case particles::LowerClip:
            RecordTake(type, length, data, RecordFloat, &options.lowerClip, 1);
            break;
        default:
            file.SetErrorFlag();
            break;
        }
    }
    // The end of the data inside the block counts as a damaged block.
    if (records.End() == RecordEndOfData)
        file.SetErrorFlag();
    // Refused options leave options_ as it was, but an Enabled record has taken effect by then.
    if (!OperatorOptionsInRange(file, *this, options))
        return;
    OperatorOptionWords words{};
    WriteOptions(words, options);
    SetOptions(words);
}

Operator_c* MakePlotParticles(DataObject_c* object, const char* name) {
    return new (ML_HERE) PlotParticles_c(object, name);
}
