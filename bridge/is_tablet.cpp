/*
 * Registers a page action and answers each call with a single result, which is built inside the
 * try block and sent after it, so a failure reaches the page too.
 */
#include "bridge/is_tablet.h"

#include <exception>

#include "shell/device.h"

namespace bridge {

IsTablet::IsTablet() { addAction("isTabletDevice", &IsTablet::isTabletDevice); }

void IsTablet::isTabletDevice(const shell::InvokedCommand& command) {
  using shell::CommandStatus;
  using shell::PluginResult;
  PluginResult result(CommandStatus::NoResult);
  try {
    const auto device = shell::Device::currentDevice();
    // No device, or one without a known idiom, counts as not a pad and answers 0 rather than
    // Error.
    const auto idiom = device ? device->userInterfaceIdiom() : std::nullopt;
    const bool pad = idiom && *idiom == shell::UserInterfaceIdiom::Pad;
    result = PluginResult::messageAsInt(CommandStatus::OK, pad ? 1 : 0);
  } catch (const std::exception& e) {
    result = PluginResult::messageAsString(CommandStatus::Error, e.what());
  } catch (...) {
    result = PluginResult::messageAsString(CommandStatus::Error, "Unknown error");
  }
  commandDelegate().sendPluginResult(result, command.callbackId());
}

}  // namespace bridge
