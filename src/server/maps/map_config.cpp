/*
 * Writes a map object and its plot operators into a configuration file as nested blocks and reads
 * them back. The object's block holds the map's name first, then one block for each operator with
 * its on/off state, line width and level. Loading makes no map: it looks the name up among the
 * maps already loaded and hands each operator block to that map's first operator or to one it
 * adds. The name record therefore has to come before the operator blocks.
 */
#include "server/map_object.h"

#include "map_files.h"

#include "server/config_blocks.h"
#include "server/config_file.h"
#include "server/message_output.h"
#include "server/object_config.h"
#include "server/server_link.h"

#include "link/record_file.h"
#include "link/scene_format.h"
#include "ssclib/debug_log.h"

#include <cstring>

using namespace scene_tags;

using map_files::kPathLength;

// ---- Configuration blocks -----------------------------------------------------------------

void MapObject_c::SaveConfig(RecordFile_c& file, int context) {
    if (!file.Includes(MacroName()))
        return;
    const int counter = file.WriteBlockStart(kDataObjectBlock, ObjectMap);
    const char* name = GetNameText();
    // The length counts the closing zero, so a name of 5 characters is written as 6 bytes.
    file.WriteRecord(data_object::MapName, RecordBytes, static_cast<int>(std::strlen(name)) + 1,
                     name);
    // The operators go inside the object's block, after the name, because LoadConfig can place an
    // operator block only once the name has found a map.
    for (int i = 0; i < PlotOperators().Count(); ++i)
        if (PlotOperators()[i] != nullptr)
            PlotOperators()[i]->SaveConfig(file, context);
    file.WriteBlockEnd(kDataObjectBlock, ObjectMap, counter);
}

void MapObject_c::LoadConfig(RecordFile_c& file, int32_t, int, DataFile*) {
    MapObject_c* target = nullptr;
    PlotOperator_c* remembered = nullptr;
    bool firstUsed = false;
    for (const auto& [tag, type, length, data] : BlockRecords(file)) {
        if (tag == data_object::MapName) {
            char name[kPathLength + 1];
            if (!RecordCopyText(type, length, data, name, sizeof name))
                continue;
            // The first name that finds a loaded map decides the target; later names are passed
            // over. A name that finds none leaves the target null, so a following name record may
            // still match.
            if (target == nullptr) {
                target = FindLoadedMap(name);
                if (target != nullptr) {
                    file.NoteUsedObject(target->GetId());
                    // The map's first operator is reused for the first operator block, so loading
                    // does not leave an untouched extra operator beside the loaded ones.
                    if (target->PlotOperators().Count() > 0)
                        remembered = target->PlotOperators()[0];
                }
            }
            continue;
        }
        if (tag != RecordBlockStart)
            continue;
        // The start record carries three 16-bit values, 6 bytes in all: the block's kind, its type
        // and the counter that SkipBlock and the operator's LoadConfig need to recognise the
        // matching end.
        int16_t block[3] = {0, 0, 0};
        const bool holds = type == RecordInt16 && length == 6;
        if (holds)
            std::memcpy(block, data, sizeof block);
        const char* objectName = target != nullptr ? target->GetNameText() : "";
        if (holds && block[0] != kOperatorBlock) {
            RefuseNestedBlock(file, objectName, block[0]);
            return;
        }
        if (holds && !KnownOperatorBlock(file, objectName, block[1], ObjectMap))
            return;
        // Reached with no map found, no operator to reuse or a malformed start record. The block
        // is passed over and reading goes on, so one bad operator does not cost the rest of the
        // file.
        if (!holds || block[0] != kOperatorBlock || block[1] != OperatorMap || target == nullptr ||
            remembered == nullptr) {
            msgprintf(0, 0, "Unable to read map operator information: attempting to continue.\n");
            if (holds)
                SkipBlock(file, block[0], block[1], block[2]);
            continue;
        }
        // A macro leaves a map operator that shows as it is and adds its own.
        const auto* scene = dynamic_cast<const SceneFile_c*>(&file);
        if (!firstUsed && scene != nullptr && scene->AddsAlongside() && remembered->IsEnabled())
            firstUsed = true;
        // With two operator blocks, the first normally fills the existing operator and the second
        // gets a new one. When the test above has set firstUsed already, both get new ones.
        Operator_c* op = remembered;
        if (firstUsed) {
            op = target->AddOperator(OperatorMap);
            if (op == nullptr) {
                SkipBlock(file, block[0], block[1], block[2]);
                continue;
            }
        }
        op->LoadConfig(file, OperatorMap, block[2]);
        file.NoteNewOperator(op->GetId());
        ssDebugSetSource(__FILE__, __LINE__);
        ssDebugPrintf("Check");
        // Only an operator added here has its state sent from this place; the reused one does not.
        if (firstUsed)
            SendOperatorState(*op, 1);
        firstUsed = true;
    }
}

void PlotMap_c::SaveConfig(RecordFile_c& file, int) {
    if (!file.Includes(MacroName()))
        return;
    const int counter = file.WriteBlockStart(kOperatorBlock, OperatorMap);
    const int32_t enabled = IsEnabled();
    file.WriteRecord(map::Enabled, RecordInt32, 4, &enabled);
    file.WriteRecord(map::LineWidth, RecordInt32, 4, &width_);
    file.WriteRecord(map::Level, RecordFloat, 4, &level_);
    file.WriteBlockEnd(kOperatorBlock, OperatorMap, counter);
}

void PlotMap_c::LoadConfig(RecordFile_c& file, int32_t, int) {
    // Starts from the present values, so a record absent from the block leaves its setting as it
    // was.
    MapOptions options{level_, width_};
    for (const auto& [tag, type, length, data] : BlockRecords(file)) {
        if (tag == map::Enabled && type == RecordInt32 && length >= 4) {
            int32_t on = 0;
            std::memcpy(&on, data, 4);
            // Acts only on a real change, so an operator that is already on is not enabled a
            // second time.
            if (on != 0 && !IsEnabled())
                Enable();
            else if (on == 0 && IsEnabled())
                Disable();
        } else if (tag == map::LineWidth && type == RecordInt32 && length >= 4) {
            std::memcpy(&options.lineWidth, data, 4);
        } else if (tag == map::Level && length >= 4) {
            std::memcpy(&options.level, data, 4);
        }
    }
    // Level and width are taken over together or not at all: a refusal by the range check keeps
    // both old values.
    if (!OperatorOptionsInRange(file, *this, options))
        return;
    level_ = options.level;
    width_ = options.lineWidth;
}
