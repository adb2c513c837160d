#pragma once
// The page plugin classes of this program.

#include "shell/plugin_registry.h"

namespace bridge {

// Registers every plugin class under its class name.
void registerPlugins(shell::PluginRegistry& registry);

}  // namespace bridge
