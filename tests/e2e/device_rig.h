#pragma once
// "DeviceRig", the test plugin of the connection page: it starts emulated
// LAN printers on loopback addresses of its own (127.77.23.x), changes their
// state while a device monitor watches them (cover, paper, drawer, offline,
// a barcode scan), stops them, and tells the page what they received.

#include "shell/plugin_registry.h"

namespace e2e {

// Registers "DeviceRig".
void registerDeviceRig(shell::PluginRegistry& registry);

}  // namespace e2e
