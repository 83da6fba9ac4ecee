#include "server/bounds_box.h"

#include "bounds_box_shared.h"

#include "server/config_blocks.h"
#include "server/config_fields.h"

#include "link/record_file.h"
#include "tolix/text_sizes.h"

#include <cstring>
#include <string>

using bounds_box_shared::Global;
using bounds_box_shared::List;

namespace {

// Record codes of configuration block 13.
enum BoundsRecord : int {
    kRecName = 1,
    kRecDataSetId = 2,
    kRecDrawBounds = 3,
    kRecDrawTicks = 4,
    kRecNormal = 5,
    kRecLabelSize = 6,
    kRecFixedLabels = 7,
    kRecShowUnits = 8,
    kRecLabelEdgeX = 9,
    kRecHigh = 12,
    kRecLow = 13,
    kRecInterval = 14,
};

} // namespace

// ---- Configuration block 13 -----------------------------------------------------------------

void Bounds_c::SaveConfig(RecordFile_c& file) const {
    const int counter = file.WriteBlockStart(kBoundsBlock, 0);
    const char* name = Name();
    file.WriteRecord(kRecName, RecordBytes, static_cast<int>(std::strlen(name)) + 1, name);
    file.WriteRecord(kRecDataSetId, RecordInt32, 4, &dataSetId_);
    const int32_t words[3] = {options_.drawBounds, options_.drawTicks, options_.normal};
    for (int i = 0; i < 3; ++i)
        file.WriteRecord(kRecDrawBounds + i, RecordInt32, 4, &words[i]);
    file.WriteRecord(kRecLabelSize, RecordFloat, 4, &options_.labelSize);
    file.WriteRecord(kRecFixedLabels, RecordInt32, 4, &options_.fixedLabels);
    file.WriteRecord(kRecShowUnits, RecordInt32, 4, &options_.showUnits);
    for (size_t i = 0; i < 3; ++i)
        file.WriteRecord(kRecLabelEdgeX + static_cast<int>(i), RecordInt32, 4,
                         &options_.labelEdge[i]);
    for (size_t i = 0; i < 3; ++i) {
        file.WriteRecord(kRecHigh, RecordFloat, 4, &options_.high[i]);
        file.WriteRecord(kRecLow, RecordFloat, 4, &options_.low[i]);
        file.WriteRecord(kRecInterval, RecordFloat, 4, &options_.interval[i]);
    }
    file.WriteBlockEnd(kBoundsBlock, 0, counter);
}

void Bounds_c::LoadConfig(RecordFile_c& file, int, int) {
    BoundsOptionRecord options = DefaultBoundsOptions();
    char name[TXNameSize] = {}; // a data set's name
    bool haveName = false, haveId = false;
    int32_t id = 0;
    size_t highs = 0, lows = 0, intervals = 0;
    for (const auto& [tag, type, length, data] : BlockRecords(file)) {
        switch (tag) {
        case kRecName:
            if (type == RecordBytes)
                haveName = RecordCopyText(type, length, data, name, sizeof name) != 0;
            break;
        case kRecDataSetId:
            haveId = RecordTake(type, length, data, RecordInt32, &id, 1) != 0 || haveId;
            break;
        case kRecDrawBounds:
            RecordTake(type, length, data, RecordInt32, &options.drawBounds, 1);
            break;
        case kRecDrawTicks:
            RecordTake(type, length, data, RecordInt32, &options.drawTicks, 1);
            break;
        case kRecNormal:
            RecordTake(type, length, data, RecordInt32, &options.normal, 1);
            break;
        case kRecLabelSize:
            RecordTake(type, length, data, RecordFloat, &options.labelSize, 1);
            break;
        case kRecFixedLabels:
            RecordTake(type, length, data, RecordInt32, &options.fixedLabels, 1);
            break;
        case kRecShowUnits:
            RecordTake(type, length, data, RecordInt32, &options.showUnits, 1);
            break;
        case kRecLabelEdgeX:
        case kRecLabelEdgeX + 1:
        case kRecLabelEdgeX + 2:
            RecordTake(type, length, data, RecordInt32,
                       &options.labelEdge[static_cast<size_t>(tag - kRecLabelEdgeX)], 1);
            break;
        case kRecHigh:
            if (highs < 3)
                RecordTake(type, length, data, RecordFloat, &options.high[highs], 1);
            ++highs;
            break;
        case kRecLow:
            if (lows < 3)
                RecordTake(type, length, data, RecordFloat, &options.low[lows], 1);
            ++lows;
            break;
        case kRecInterval:
            if (intervals < 3)
                RecordTake(type, length, data, RecordFloat, &options.interval[intervals], 1);
            ++intervals;
            break;
        default:
            file.SetErrorFlag();
            break;
        }
    }
    // A block names its box by data-set id and name; the global box by id -1.
    // Without a name only the id can match, without an id only the name.
    Bounds_c* target = nullptr;
    if (haveId && id == -1) {
        target = Global();
    } else {
        const ssInfArray<Bounds_c*>& list = List();
        if (haveName) {
            for (int i = 0; i < list.Count() && target == nullptr; ++i)
                if (std::strcmp(list[i]->Name(), name) == 0 &&
                    (!haveId || list[i]->DataSetId() == id))
                    target = list[i];
            for (int i = 0; i < list.Count() && target == nullptr; ++i)
                if (std::strcmp(list[i]->Name(), name) == 0)
                    target = list[i];
        } else if (haveId) {
            for (int i = 0; i < list.Count() && target == nullptr; ++i)
                if (list[i]->DataSetId() == id)
                    target = list[i];
        }
    }
    if (!ConfigRecordInRange(file, std::string("the bounds block '") + name + "'", options))
        return;
    if (target != nullptr)
        target->ApplyOptions(options);
}

void SaveBoundsBlocks(RecordFile_c& file) {
    const ssInfArray<Bounds_c*>& list = List();
    for (int i = 0; i < list.Count(); ++i)
        list[i]->SaveConfig(file);
}
