#include "server/map_object.h"

#include "server/coordinate_systems.h"
#include "server/data_set.h"
#include "server/empty_range.h"
#include "server/server_errors.h"
#include "server/server_link.h"

#include "link/back_messages.h"

#include <algorithm>
#include <utility>

namespace {

// The z range (display cube) of every loaded data set whose bounds are known.
bool LoadedZRange(float& zmax, float& zmin) {
    bool any = false;
    zmax = kEmptyRangeMaximum;
    zmin = kEmptyRangeMinimum;
    const ssInfArray<DataSet*>& all = DataSet::All();
    for (int i = 0; i < all.Count(); ++i) {
        float b[6];
        try {
            all[i]->GetBounds(b[0], b[1], b[2], b[3], b[4], b[5]);
        } catch (quorErr&) {
            continue;
        }
        zmax = std::max(zmax, b[4]);
        zmin = std::min(zmin, b[5]);
        any = true;
    }
    return any;
}

// The loaded data's z range in data units, through the current system's
// inverse; false without data or without a system.
bool DataZRange(double& upper, double& lower) {
    float zmax = 0.0f;
    float zmin = 0.0f;
    const Coord_c* coord = Coord_c::GetCurrent();
    if (coord == nullptr || !LoadedZRange(zmax, zmin))
        return false;
    double x = 0.0;
    double y = 0.0;
    coord->CubeToData(0.0, 0.0, zmax, x, y, upper);
    coord->CubeToData(0.0, 0.0, zmin, x, y, lower);
    if (upper < lower)
        std::swap(upper, lower);
    return true;
}

} // namespace

// ---- The map operator ---------------------------------------------------------------------

PlotMap_c::PlotMap_c(MapObject_c* object, const char* name)
    : PlotOperator_c(name, object), map_(object) {
    SetVariableKind(VariableNone);
    // The level starts at the loaded data's floor when it lies above 0, at
    // its top when it lies below 0, else at 0.
    double upper = 0.0;
    double lower = 0.0;
    if (DataZRange(upper, lower)) {
        if (upper > 0.0 && lower >= 0.0)
            level_ = static_cast<float>(lower);
        else if (upper <= 0.0 && lower < 0.0)
            level_ = static_cast<float>(upper);
    }
    Announce(OperatorMap);
}

void PlotMap_c::Plot(DataSet*, const char*, PassRecord& pass, int mode) {
    map_->DrawParts(pass, level_, width_, mode);
}

void PlotMap_c::SetOptions(const OperatorOptionWords& words) {
    const MapOptions record = ReadOptions<MapOptions>(words);
    level_ = record.level;
    width_ = record.lineWidth;
}

void PlotMap_c::SendOptions(OperatorOptionsReply& reply) {
    MapOptionsReply answer;
    answer.maximum = 10.0f;
    answer.minimum = -10.0f;
    double top = 0.0;
    double bottom = 0.0;
    if (DataZRange(top, bottom)) {
        if (top - bottom < 20.0) {
            top += 10.0;
            bottom -= 10.0;
        }
        answer.maximum = static_cast<float>(top);
        answer.minimum = static_cast<float>(bottom);
    }
    answer.options = {level_, width_};
    WriteOptions(reply.words, answer);
    SndBackMsg(reply);
}
