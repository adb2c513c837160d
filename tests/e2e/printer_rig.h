#pragma once
// "PrinterRig", the test plugin of the printing pages: it starts emulated LAN
// printers on loopback addresses of its own (127.77.21.x, or the network a
// run names in E2E_PRINTER_NETWORK), tells the page what each one received,
// keeps the outcome of every case the page checks, and ends the app with a
// report.

#include "shell/plugin_registry.h"

namespace e2e {

// Registers "PrinterRig".
void registerPrinterRig(shell::PluginRegistry& registry);

}  // namespace e2e
