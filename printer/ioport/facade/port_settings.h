#pragma once
// The grammar of port names and port settings, and the transport a pair of
// them selects.
//
// A port name is an interface prefix ("BT:", "BLE:", "TCP:", "USB:", in any
// case) and an address or device name. The settings are pieces separated by
// "|", ";" or ","; "portable" makes a portable printer, "escpos" an ESC/POS
// one, and "mini" anywhere in the text means both. The transports read other
// pieces themselves ("WL", the letters "n" and "a", a fixed port number).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace printer {

enum class PortInterfaceType : std::int32_t {
  None = 0,  // no port name
  Bluetooth = 1,
  BluetoothLE = 2,
  LAN = 3,
  USB = 4,
};

enum class PortDeviceType : std::int32_t {
  Standard = 1,
  Portable = 2,
};

enum class PortEmulation : std::int32_t {
  Vuva = 1,
  EscPos = 2,
};

struct PortParameters {
  PortInterfaceType interfaceType = PortInterfaceType::None;
  PortDeviceType deviceType = PortDeviceType::Standard;
  PortEmulation emulation = PortEmulation::Vuva;
  bool operator==(const PortParameters&) const = default;
};

// Time-outs given to a port are raised to this.
constexpr std::uint32_t kMinimumPortTimeoutMillis = 10000;

// The interface, device type and emulation of a port name and settings. A
// missing name gives the interface None; nothing for a name whose prefix
// names no interface.
std::optional<PortParameters> parsePortParameters(std::optional<std::string_view> portName,
                                                  std::string_view portSettings);

// The transport a port opens, first matching row first.
enum class PortTransportKind {
  PortableBluetooth,  // Bluetooth, portable, ESC/POS: the portable Bluetooth port
  BluetoothAccessory,  // any other Bluetooth printer: the accessory session port
  USBAccessory,        // USB
  BluetoothLE,         // Bluetooth LE, portable, Vuva
  Negotiated,          // settings holding "WL" in any case: the negotiated LAN port
  LanApi,              // everything else: the LAN port API (which takes only "TCP:" and "tcp:")
};
PortTransportKind choosePortTransport(const PortParameters& parameters, std::string_view portSettings);

// What the negotiated LAN port is made with: the address after the name's
// 4-character prefix, Nagle kept when the settings hold an "n" and
// keep-alive on unless they hold an "a" (both in any case).
struct NegotiatedPortOptions {
  std::string address;
  bool doNagle = false;
  bool doKeepAlive = true;
};
NegotiatedPortOptions negotiatedPortOptions(std::string_view portName, std::string_view portSettings);

// Case-insensitive (ASCII) text helpers of the grammar.
bool startsWithNoCase(std::string_view text, std::string_view prefix);
bool containsNoCase(std::string_view text, std::string_view part);

}  // namespace printer
