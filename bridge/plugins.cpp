#include "bridge/plugins.h"

#include "bridge/is_tablet.h"

namespace bridge {

void registerPlugins(shell::PluginRegistry& registry) { registry.registerClass<IsTablet>("IsTablet"); }

}  // namespace bridge
