#pragma once
// "RasterRig", the test plugin of the print actions' page: it tells whether
// the raster a printer received prints what the image of a text or an
// address, converted to dots by this process, shows.

#include "shell/plugin_registry.h"

namespace e2e {

// Registers "RasterRig".
void registerRasterRig(shell::PluginRegistry& registry);

}  // namespace e2e
