/*
 * Installs the scene service through which colour allocation is switched.
 */
#include "server/colour_manager.h"
#include "server/config_blocks.h"

void InstallColourConfigBlocks() {
    SceneServices services;
    services.setColorAllocation = [](int on) { SetColorAllocation(on); };
    InstallSceneServices(services);
}
