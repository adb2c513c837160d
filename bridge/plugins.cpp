/*
 * Registers VuvaPRNT and IsTablet under string literals, so renaming a class leaves its key
 * unchanged.
 */
#include "bridge/plugins.h"

#include "bridge/is_tablet.h"
#include "bridge/vuva_prnt.h"

namespace bridge {

void registerPlugins(shell::PluginRegistry& registry) {
  registry.registerClass<VuvaPRNT>("VuvaPRNT");
  registry.registerClass<IsTablet>("IsTablet");
}

}  // namespace bridge
