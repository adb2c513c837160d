#pragma once
// "SenderRig", the test plugin of the senders' page: nothing on a page calls
// bridge::Communication, so its actions run the senders on the background
// runner, and find, describe and press the alert dialogs the senders leave
// over the app's window. The page takes its printers from "PrinterRig" and
// reports its cases there.

#include "shell/plugin_registry.h"

namespace e2e {

// Registers "SenderRig".
void registerSenderRig(shell::PluginRegistry& registry);

}  // namespace e2e
