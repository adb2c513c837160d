// Port names and settings: the grammar and the transport they choose. The
// input is a name, a NUL, and the settings.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "printer/ioport/facade/port_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = all.find('\0');
  // Without a NUL, cut is npos and the whole input becomes the name, with empty settings.
  const std::string_view name = all.substr(0, cut);
  const std::string_view settings = cut == std::string_view::npos ? std::string_view{} : all.substr(cut + 1);
  using namespace printer;
  const auto parameters = parsePortParameters(name, settings);
  // Settings alone must parse whatever they hold, and cannot choose an interface; that comes from
  // the name.
  const auto unnamed = parsePortParameters(std::nullopt, settings);
  if (!unnamed || unnamed->interfaceType != PortInterfaceType::None) __builtin_trap();
  // Checked before the early return, so it also covers inputs whose name is refused.
  if (containsNoCase(settings, "mini") &&
      (unnamed->deviceType != PortDeviceType::Portable || unnamed->emulation != PortEmulation::EscPos)) {
    __builtin_trap();
  }
  if (!parameters) return 0;
  // The name must not influence the device type or emulation.
  if (parameters->deviceType != unnamed->deviceType || parameters->emulation != unnamed->emulation) __builtin_trap();
  const PortTransportKind kind = choosePortTransport(*parameters, settings);
  const bool portable = parameters->deviceType == PortDeviceType::Portable;
  switch (kind) {
    case PortTransportKind::PortableBluetooth:
      if (parameters->interfaceType != PortInterfaceType::Bluetooth || !portable) __builtin_trap();
      break;
    case PortTransportKind::BluetoothLE:
      if (parameters->interfaceType != PortInterfaceType::BluetoothLE || !portable) __builtin_trap();
      break;
    case PortTransportKind::Negotiated: {
      if (!containsNoCase(settings, "WL")) __builtin_trap();
      const auto options = negotiatedPortOptions(name, settings);
      // A non-empty address must be at least four characters shorter than the name, the length of
      // a prefix such as "TCP:". Adding 4 on the left avoids an unsigned subtraction that would
      // wrap for shorter names.
      if (options.address.size() + 4 > name.size() && !options.address.empty()) __builtin_trap();
      break;
    }
    // The other kinds have no condition to check here.
    default:
      break;
  }
  return 0;
}
