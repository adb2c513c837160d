#pragma once
// "SenderRig", the test plugin of the senders' page: nothing on a page calls
// bridge::Communication, so its actions run the senders on the background
// runner against emulated LAN printers of its own (127.77.24.x), and find,
// describe and press the alert dialogs the senders leave over the app's
// window. The page reports its cases through "PrinterRig".

#include "shell/plugin_registry.h"

namespace e2e {

// Registers "SenderRig".
void registerSenderRig(shell::PluginRegistry& registry);

}  // namespace e2e
