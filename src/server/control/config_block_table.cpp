/*
 * Ties each listed kind of configuration block to the functions that load it, save it and write it
 * to a macro file, with null where there is no macro writer. Callers get a read-only span over the
 * table, which has static storage, so the span stays valid throughout the run and needs no
 * freeing.
 */
#include "server/config_block_table.h"

#include "server/annotations.h"
#include "server/bounds_box.h"
#include "server/colour_manager.h"
#include "server/data_file.h"
#include "server/object_config.h"
#include "server/parameter_scaling.h"
#include "server/scale_color_block.h"
#include "server/view_settings.h"

namespace {

// Only the objects are written in macro files.
constexpr ConfigBlockOwner kBlocks[] = {
    {kScaleColorBlock, LoadScaleColorBlockConfig, SaveScaleColorBlocks, nullptr},
    {kDataFileBlock, LoadDataFilesBlock, SaveDataFilesBlocks, nullptr},
    {kBoundsBlock, Bounds_c::LoadConfig, SaveBoundsBlocks, nullptr},
    {kDataObjectBlock, LoadObjectBlock, SaveObjectBlocks, SaveObjectMacroBlocks},
    {kViewStateBlock, LoadViewStateBlock, WriteViewState, nullptr},
    {kAnnotationBlock, AnnoList_c::LoadConfig, AnnoList_c::SaveConfig, nullptr},
    {kParameterScalingBlock, LoadParameterScaling, SaveParameterScalings, nullptr},
    {kReservedColorsBlock, LoadReservedColors, SaveReservedColors, nullptr},
};

} // namespace

std::span<const ConfigBlockOwner> ServerConfigBlocks() {
    return kBlocks;
}
