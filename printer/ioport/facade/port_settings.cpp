/*
 * Decides from a port name and a settings text how a printer is to be reached. parsePortParameters
 * yields the interface, device type and emulation; choosePortTransport combines these with the
 * settings text into one transport kind; negotiatedPortOptions reads what the negotiated kind
 * needs. Nothing is stored between calls, and letters are compared without regard to ASCII case.
 */
#include "printer/ioport/facade/port_settings.h"

#include <algorithm>
#include <array>
#include <utility>

namespace printer {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return upper(x) == upper(y);
         });
}

std::string_view trimSpacesAndTabs(std::string_view piece) {
  const std::size_t first = piece.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = piece.find_last_not_of(" \t");
  return piece.substr(first, last - first + 1);
}

// The colon is part of each prefix, and no prefix begins another, so the order of the entries does
// not matter.
constexpr std::array<std::pair<std::string_view, PortInterfaceType>, 4> kPrefixes = {{
    {"BT:", PortInterfaceType::Bluetooth},
    {"USB:", PortInterfaceType::USB},
    {"TCP:", PortInterfaceType::LAN},
    {"BLE:", PortInterfaceType::BluetoothLE},
}};

}  // namespace

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalNoCase(text.substr(0, prefix.size()), prefix);
}

bool containsNoCase(std::string_view text, std::string_view part) {
  if (part.empty()) return true;
  // Adding on the left avoids the unsigned wrap that text.size() - part.size() would give for a
  // part longer than the text.
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (equalNoCase(text.substr(i, part.size()), part)) return true;
  }
  return false;
}

std::optional<PortParameters> parsePortParameters(std::optional<std::string_view> portName,
                                                  std::string_view portSettings) {
  PortParameters result;
  if (portName) {
    const auto prefix = std::find_if(kPrefixes.begin(), kPrefixes.end(),
                                     [&](const auto& p) { return startsWithNoCase(*portName, p.first); });
    // An unknown prefix rejects the whole request, whereas a missing name only leaves the
    // interface at its default and the settings are still read.
    if (prefix == kPrefixes.end()) return std::nullopt;
    result.interfaceType = prefix->second;
  }
  // Found anywhere in the text, even inside a longer word, and it settles both values before any
  // piece is looked at.
  if (containsNoCase(portSettings, "MINI")) {
    result.deviceType = PortDeviceType::Portable;
    result.emulation = PortEmulation::EscPos;
    return result;
  }
  std::string_view rest = portSettings;
  for (;;) {
    const std::size_t cut = rest.find_first_of("|;,");
    // " Portable ; escpos" gives the pieces "Portable" and "escpos", so both values are set. At
    // the last piece cut is npos and substr takes all that remains; empty pieces match nothing.
    const std::string_view piece = trimSpacesAndTabs(rest.substr(0, cut));
    if (equalNoCase(piece, "portable")) result.deviceType = PortDeviceType::Portable;
    if (equalNoCase(piece, "escpos")) result.emulation = PortEmulation::EscPos;
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return result;
}

PortTransportKind choosePortTransport(const PortParameters& p, std::string_view portSettings) {
  const bool portable = p.deviceType == PortDeviceType::Portable;
  switch (p.interfaceType) {
    case PortInterfaceType::Bluetooth:
      return portable && p.emulation == PortEmulation::EscPos ? PortTransportKind::PortableBluetooth
                                                               : PortTransportKind::BluetoothAccessory;
    case PortInterfaceType::USB:
      return PortTransportKind::USBAccessory;
    case PortInterfaceType::BluetoothLE:
      if (portable && p.emulation == PortEmulation::Vuva) return PortTransportKind::BluetoothLE;
      break;
    default:
      break;
  }
  // Reached by whatever the switch did not return for, including a port without an interface.
  return containsNoCase(portSettings, "WL") ? PortTransportKind::Negotiated : PortTransportKind::LanApi;
}

NegotiatedPortOptions negotiatedPortOptions(std::string_view portName, std::string_view portSettings) {
  NegotiatedPortOptions options;
  // Drops four characters, the length of "TCP:": "TCP:printer1" gives "printer1". A name of four
  // characters or fewer gives an empty address.
  options.address = std::string(portName.size() > 4 ? portName.substr(4) : std::string_view{});
  // Single letters are looked for in the whole text, inside other words too: "WL;portable" has no
  // n but has an a, so doNagle and doKeepAlive are both false.
  options.doNagle = containsNoCase(portSettings, "n");
  options.doKeepAlive = !containsNoCase(portSettings, "a");
  return options;
}

}  // namespace printer
