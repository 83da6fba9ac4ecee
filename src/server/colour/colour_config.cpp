#include "server/colour_manager.h"
#include "server/config_blocks.h"
#include "server/parameter_scaling.h"
#include "server/scale_color_block.h"

void InstallColourConfigBlocks() {
    RegisterConfigBlock(kParameterScalingBlock, LoadParameterScaling,
                        [](RecordFile_c& file, int mode) {
                            if (mode == kSaveConfiguration)
                                SaveParameterScalings(file);
                        });
    RegisterConfigBlock(kScaleColorBlock, LoadScaleColorBlockConfig,
                        [](RecordFile_c& file, int mode) {
                            if (mode == kSaveConfiguration)
                                SaveScaleColorBlocks(file);
                        });
    RegisterConfigBlock(kReservedColorsBlock, LoadReservedColors, [](RecordFile_c& file, int mode) {
        if (mode == kSaveConfiguration)
            SaveReservedColors(file);
    });
    SceneServices services;
    services.setColorAllocation = [](int on) { SetColorAllocation(on); };
    InstallSceneServices(services);
}
