#pragma once
// The proximity registry: port name -> entry. An entry is a JSON object with
// the keys below; the manager reads only the MAC address and the device
// type, the rest is kept for the caller. Entries given with setSettings are
// taken as they are, so any JSON value (or binary data, which JSON text
// cannot carry) may stand in them.
//
// Its JSON text is one object whose members are the entries, with the
// device type as the text "Printer" or "RA-VezIder" instead of its number.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "printer/commands/types.h"

namespace printer {

enum class RarizUVEDDeviceType : std::int64_t {
  Printer = 1,
  VezIder = 3,
};

inline constexpr char kRegistryDeviceType[] = "Device Type";
inline constexpr char kRegistryWithDrawer[] = "With Drawer";
inline constexpr char kRegistryNickName[] = "Nick Name";
inline constexpr char kRegistryMACAddress[] = "MAC Address";
inline constexpr char kRegistryPortSettings[] = "Port Settings";
inline constexpr char kRegistryThresholdRSSI[] = "Threshold RSSI";

using RegistryEntry = nlohmann::json;
using RegistrySettings = std::map<std::string, RegistryEntry>;

// The pretty-printed UTF-8 text; nothing when an entry holds what JSON
// cannot carry (failure then describes the registry for the log). It is the
// text of the whole copy with the device types as texts (registryJSONCopy,
// writeRegistryJSON), written entry by entry.
std::optional<Bytes> registryToJSON(const RegistrySettings& settings, std::string* failure);
nlohmann::json registryJSONCopy(const RegistrySettings& settings);
std::optional<Bytes> writeRegistryJSON(const nlohmann::json& copy, std::string* failure);
// MAC address text -> the first port name (in the registry's order) whose
// entry has it, and that entry's device type.
using RegistryMACIndex = std::unordered_map<std::string, std::pair<std::string, std::int64_t>>;
// Adds an entry to the index, entries taken in the registry's order.
void indexRegistryEntry(RegistryMACIndex& index, const std::string& port, const RegistryEntry& entry);
RegistryMACIndex registryMACIndex(const RegistrySettings& settings);

// The registry of a JSON text; nothing for unreadable text, a top level or
// an entry that is no object, and a device type that is no text. An unknown
// device type text leaves the key out; a missing nick name becomes "".
// With an index, each entry joins it as it is read.
std::optional<RegistrySettings> registryFromJSON(const std::uint8_t* bytes, std::size_t length,
                                                 RegistryMACIndex* index = nullptr);

// The device type an entry names, as an integer (0 when it names none).
std::int64_t registryDeviceType(const RegistryEntry& entry);
// The entry's MAC address text, when it has one.
std::optional<std::string> registryMACAddress(const RegistryEntry& entry);

}  // namespace printer
