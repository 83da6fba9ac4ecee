/*
 * Writes a bounds box's options as a block of tagged records and reads such a block back onto a
 * box that already exists. LoadConfig gathers the records in local variables, looks up the target
 * by data-set id and name, and hands the options to its ApplyOptions only after the range check.
 * The target need not be the object whose LoadConfig runs, and a block that matches no box changes
 * none.
 */
#include "server/bounds_box.h"

#include "bounds_box_shared.h"

#include "server/config_blocks.h"
#include "server/config_fields.h"

#include "link/record_file.h"
#include "link/scene_format.h"
#include "tolix/text_sizes.h"

#include <cstring>
#include <string>

using namespace scene_tags;

using bounds_box_shared::Global;
using bounds_box_shared::List;

// ---- Configuration block 13 -----------------------------------------------------------------

void Bounds_c::SaveConfig(RecordFile_c& file) const {
    const int counter = file.WriteBlockStart(kBoundsBlock, 0);
    const char* name = Name();
    // The length includes the terminating zero, so a name of 3 characters is written as 4 bytes.
    file.WriteRecord(bounds::Name, RecordBytes, static_cast<int>(std::strlen(name)) + 1, name);
    file.WriteRecord(bounds::DataSetId, RecordInt32, 4, &dataSetId_);
    // The loop numbers the tags upward from DrawBounds while LoadConfig reads them by name, so
    // DrawBounds, DrawTicks and Normal must stay consecutive and in the order of this array.
    const int32_t words[3] = {options_.drawBounds, options_.drawTicks, options_.normal};
    for (int i = 0; i < 3; ++i)
        file.WriteRecord(bounds::DrawBounds + i, RecordInt32, 4, &words[i]);
    file.WriteRecord(bounds::LabelSize, RecordFloat, 4, &options_.labelSize);
    file.WriteRecord(bounds::FixedLabels, RecordInt32, 4, &options_.fixedLabels);
    file.WriteRecord(bounds::ShowUnits, RecordInt32, 4, &options_.showUnits);
    for (size_t i = 0; i < 3; ++i)
        file.WriteRecord(bounds::LabelEdgeX + static_cast<int>(i), RecordInt32, 4,
                         &options_.labelEdge[i]);
    // The three axes share one tag for each kind of limit, so only the order of the records tells
    // them apart: the second High belongs to axis 1.
    for (size_t i = 0; i < 3; ++i) {
        file.WriteRecord(bounds::High, RecordFloat, 4, &options_.high[i]);
        file.WriteRecord(bounds::Low, RecordFloat, 4, &options_.low[i]);
        file.WriteRecord(bounds::Interval, RecordFloat, 4, &options_.interval[i]);
    }
    file.WriteBlockEnd(kBoundsBlock, 0, counter);
}

void Bounds_c::LoadConfig(RecordFile_c& file, int, int) {
    // Loading starts from the defaults, so an option without a record goes back to its default
    // instead of keeping the target's present value.
    BoundsOptionRecord options = DefaultBoundsOptions();
    char name[TXNameSize] = {}; // a data set's name
    bool haveName = false, haveId = false;
    int32_t id = 0;
    size_t highs = 0, lows = 0, intervals = 0;
    for (const auto& [tag, type, length, data] : BlockRecords(file)) {
        switch (tag) {
        case bounds::Name:
            if (type == RecordBytes)
                haveName = RecordCopyText(type, length, data, name, sizeof name) != 0;
            break;
        case bounds::DataSetId:
            // Once an id has been read, a later record that fails doesn't clear haveId.
            haveId = RecordTake(type, length, data, RecordInt32, &id, 1) != 0 || haveId;
            break;
        case bounds::DrawBounds:
            RecordTake(type, length, data, RecordInt32, &options.drawBounds, 1);
            break;
        case bounds::DrawTicks:
            RecordTake(type, length, data, RecordInt32, &options.drawTicks, 1);
            break;
        case bounds::Normal:
            RecordTake(type, length, data, RecordInt32, &options.normal, 1);
            break;
        case bounds::LabelSize:
            RecordTake(type, length, data, RecordFloat, &options.labelSize, 1);
            break;
        case bounds::FixedLabels:
            RecordTake(type, length, data, RecordInt32, &options.fixedLabels, 1);
            break;
        case bounds::ShowUnits:
            RecordTake(type, length, data, RecordInt32, &options.showUnits, 1);
            break;
        case bounds::LabelEdgeX:
        case bounds::LabelEdgeX + 1:
        case bounds::LabelEdgeX + 2:
            // The tag's distance from LabelEdgeX is the axis: LabelEdgeX + 2 fills labelEdge[2].
            RecordTake(type, length, data, RecordInt32,
                       &options.labelEdge[static_cast<size_t>(tag - bounds::LabelEdgeX)], 1);
            break;
        case bounds::High:
            // The count picks the axis and rises even when the record isn't taken, so a bad first
            // High leaves axis 0 at its default and the next still goes to axis 1. A fourth is
            // ignored.
            if (highs < 3)
                RecordTake(type, length, data, RecordFloat, &options.high[highs], 1);
            ++highs;
            break;
        case bounds::Low:
            if (lows < 3)
                RecordTake(type, length, data, RecordFloat, &options.low[lows], 1);
            ++lows;
            break;
        case bounds::Interval:
            if (intervals < 3)
                RecordTake(type, length, data, RecordFloat, &options.interval[intervals], 1);
            ++intervals;
            break;
        default:
            // An unknown tag flags the file, but the remaining records are still read.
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
            // No box has both name and id, so the first with the name is taken: a block with id 7
            // can still reach a box whose id is now 3.
            for (int i = 0; i < list.Count() && target == nullptr; ++i)
                if (std::strcmp(list[i]->Name(), name) == 0)
                    target = list[i];
        } else if (haveId) {
            for (int i = 0; i < list.Count() && target == nullptr; ++i)
                if (list[i]->DataSetId() == id)
                    target = list[i];
        }
    }
    // The check covers the whole option record and runs even without a target; if it fails, none
    // of the block's options are applied.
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
