#include "printer/ioport/proximity/rariz_uved_registry.h"

#include <cmath>

namespace printer {

namespace {

constexpr char kPrinterText[] = "Printer";
constexpr char kVezIderText[] = "RA-VezIder";

// A copy fit for the log: binary data shown by its size.
nlohmann::json printable(const nlohmann::json& value) {
  if (value.is_binary()) return "<" + std::to_string(value.get_binary().size()) + " bytes>";
  if (value.is_object()) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [k, v] : value.items()) out[k] = printable(v);
    return out;
  }
  if (value.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& v : value) out.push_back(printable(v));
    return out;
  }
  return value;
}

// Whether JSON text can carry the value: no binary data, no number that is
// not finite (texts that are no UTF-8 make the writer fail by itself).
bool carriable(const nlohmann::json& value) {
  if (value.is_binary()) return false;
  if (value.is_number_float()) return std::isfinite(value.get<double>());
  if (value.is_structured()) {
    for (const auto& v : value) {
      if (!carriable(v)) return false;
    }
  }
  return true;
}

}  // namespace

nlohmann::json registryJSONCopy(const RegistrySettings& settings) {
  nlohmann::json copy = nlohmann::json::object();
  auto& members = copy.get_ref<nlohmann::json::object_t&>();
  for (const auto& [port, entry] : settings) {
    nlohmann::json& e = members.emplace_hint(members.end(), port, entry)->second;
    if (e.is_object() && e.contains(kRegistryDeviceType)) {
      const std::int64_t type = registryDeviceType(e);
      if (type == static_cast<std::int64_t>(RarizUVEDDeviceType::Printer)) {
        e[kRegistryDeviceType] = kPrinterText;
      } else if (type == static_cast<std::int64_t>(RarizUVEDDeviceType::VezIder)) {
        e[kRegistryDeviceType] = kVezIderText;
      } else {
        e.erase(kRegistryDeviceType);
      }
    }
  }
  return copy;
}

std::optional<Bytes> writeRegistryJSON(const nlohmann::json& copy, std::string* failure) {
  if (carriable(copy)) {
    try {
      const std::string text = copy.dump(2);
      return Bytes(text.begin(), text.end());
    } catch (const nlohmann::json::exception&) {
      // A text that is no UTF-8.
    }
  }
  if (failure != nullptr) *failure = printable(copy).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  return std::nullopt;
}

std::optional<Bytes> registryToJSON(const RegistrySettings& settings, std::string* failure) {
  return writeRegistryJSON(registryJSONCopy(settings), failure);
}

std::optional<RegistrySettings> registryFromJSON(const std::uint8_t* bytes, std::size_t length) {
  if (bytes == nullptr && length > 0) return std::nullopt;
  nlohmann::json parsed = nlohmann::json::parse(bytes, bytes + length, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  RegistrySettings settings;
  for (auto& [port, member] : parsed.items()) {
    if (!member.is_object()) return std::nullopt;
    nlohmann::json entry = std::move(member);
    if (entry.contains(kRegistryDeviceType)) {
      const nlohmann::json& type = entry[kRegistryDeviceType];
      if (!type.is_string()) return std::nullopt;
      const std::string& text = type.get_ref<const std::string&>();
      if (text == kPrinterText) {
        entry[kRegistryDeviceType] = static_cast<std::int64_t>(RarizUVEDDeviceType::Printer);
      } else if (text == kVezIderText) {
        entry[kRegistryDeviceType] = static_cast<std::int64_t>(RarizUVEDDeviceType::VezIder);
      } else {
        entry.erase(kRegistryDeviceType);
      }
    }
    if (!entry.contains(kRegistryNickName)) entry[kRegistryNickName] = "";
    settings.emplace_hint(settings.end(), port, std::move(entry));
  }
  return settings;
}

std::int64_t registryDeviceType(const RegistryEntry& entry) {
  if (!entry.is_object()) return 0;
  const auto it = entry.find(kRegistryDeviceType);
  if (it == entry.end()) return 0;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_unsigned()) return static_cast<std::int64_t>(it->get<std::uint64_t>());
  if (it->is_number_float()) {
    const double d = it->get<double>();
    return d >= -9.2e18 && d <= 9.2e18 ? static_cast<std::int64_t>(d) : 0;
  }
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  return 0;
}

std::optional<std::string> registryMACAddress(const RegistryEntry& entry) {
  if (!entry.is_object()) return std::nullopt;
  const auto it = entry.find(kRegistryMACAddress);
  if (it == entry.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace printer
