#include "printer/ioport/proximity/rariz_uved_registry.h"

#include <cmath>
#include <string_view>

#include "platform/json_reader.h"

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

// A device type value as an integer (0 when it names none).
std::int64_t deviceTypeNumber(const nlohmann::json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) return static_cast<std::int64_t>(value.get<std::uint64_t>());
  if (value.is_number_float()) {
    const double d = value.get<double>();
    return d >= -9.2e18 && d <= 9.2e18 ? static_cast<std::int64_t>(d) : 0;
  }
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  return 0;
}

// The text a device type value is written as; none for an unknown type,
// which is left out.
const char* deviceTypeText(const nlohmann::json& value) {
  const std::int64_t type = deviceTypeNumber(value);
  if (type == static_cast<std::int64_t>(RarizUVEDDeviceType::Printer)) return kPrinterText;
  if (type == static_cast<std::int64_t>(RarizUVEDDeviceType::VezIder)) return kVezIderText;
  return nullptr;
}

// An entry's copy with its device type as text.
nlohmann::json entryJSONCopy(const RegistryEntry& entry) {
  nlohmann::json e = entry;
  if (e.is_object() && e.contains(kRegistryDeviceType)) {
    if (const char* text = deviceTypeText(e[kRegistryDeviceType])) {
      e[kRegistryDeviceType] = text;
    } else {
      e.erase(kRegistryDeviceType);
    }
  }
  return e;
}

void append(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// A value's dump(2) placed `depth` steps deep. Throws for a text that is no
// UTF-8.
void appendValue(Bytes& out, const nlohmann::json& value, std::size_t depth) {
  const std::string text = value.dump(2);
  if (!value.is_structured()) {
    append(out, text);
    return;
  }
  for (const char c : text) {
    out.push_back(static_cast<std::uint8_t>(c));
    if (c == '\n') out.insert(out.end(), 2 * depth, ' ');
  }
}

// An entry as its copy with the device type as text would be written one
// step deep, without copying it; false when it holds what JSON cannot carry.
bool appendEntry(Bytes& out, const RegistryEntry& entry) {
  if (!entry.is_object()) {
    if (!carriable(entry)) return false;
    appendValue(out, entry, 1);
    return true;
  }
  bool first = true;
  for (const auto& [key, value] : entry.get_ref<const nlohmann::json::object_t&>()) {
    const char* typeText = nullptr;
    if (key == kRegistryDeviceType) {
      typeText = deviceTypeText(value);
      if (typeText == nullptr) continue;
    } else if (!carriable(value)) {
      return false;
    }
    append(out, first ? "{\n    " : ",\n    ");
    first = false;
    append(out, nlohmann::json(key).dump());
    append(out, ": ");
    if (typeText != nullptr) {
      append(out, nlohmann::json(typeText).dump());
    } else {
      appendValue(out, value, 2);
    }
  }
  append(out, first ? "{}" : "\n  }");
  return true;
}

}  // namespace

nlohmann::json registryJSONCopy(const RegistrySettings& settings) {
  nlohmann::json copy = nlohmann::json::object();
  auto& members = copy.get_ref<nlohmann::json::object_t&>();
  for (const auto& [port, entry] : settings) members.emplace_hint(members.end(), port, entryJSONCopy(entry));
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

// The same text as the whole copy's dump(2), written entry by entry without
// a copy, so that a large registry is never copied whole. A line break in
// JSON text is always layout (strings carry theirs escaped), so a value's
// own dump is placed deeper by indenting after each of its line breaks.
std::optional<Bytes> registryToJSON(const RegistrySettings& settings, std::string* failure) {
  Bytes out{'{'};
  bool written = true;
  try {
    for (const auto& [port, entry] : settings) {
      append(out, out.size() == 1 ? "\n  " : ",\n  ");
      append(out, nlohmann::json(port).dump());
      append(out, ": ");
      if (!appendEntry(out, entry)) {
        written = false;
        break;
      }
    }
  } catch (const nlohmann::json::exception&) {
    written = false;  // A text that is no UTF-8.
  }
  if (!written) return writeRegistryJSON(registryJSONCopy(settings), failure);
  if (!settings.empty()) out.push_back('\n');
  out.push_back('}');
  return out;
}

void indexRegistryEntry(RegistryMACIndex& index, const std::string& port, const RegistryEntry& entry) {
  if (!entry.is_object()) return;
  const auto mac = entry.find(kRegistryMACAddress);
  if (mac == entry.end() || !mac->is_string()) return;
  index.emplace(mac->get_ref<const std::string&>(), std::make_pair(port, registryDeviceType(entry)));
}

RegistryMACIndex registryMACIndex(const RegistrySettings& settings) {
  RegistryMACIndex index;
  index.reserve(settings.size());
  for (const auto& [port, entry] : settings) indexRegistryEntry(index, port, entry);
  return index;
}

std::optional<RegistrySettings> registryFromJSON(const std::uint8_t* bytes, std::size_t length,
                                                 RegistryMACIndex* index) {
  if (bytes == nullptr && length > 0) return std::nullopt;
  nlohmann::json parsed = platform::readJSON(std::string_view(reinterpret_cast<const char*>(bytes), length));
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  // Each member's node moves into the registry as it is, key and value.
  auto& members = parsed.get_ref<nlohmann::json::object_t&>();
  RegistrySettings settings;
  if (index != nullptr) {
    index->clear();
    index->reserve(members.size());
  }
  while (!members.empty()) {
    auto node = members.extract(members.begin());
    nlohmann::json& entry = node.mapped();
    if (!entry.is_object()) return std::nullopt;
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
    const auto placed = settings.insert(settings.end(), std::move(node));
    if (index != nullptr) indexRegistryEntry(*index, placed->first, placed->second);
  }
  return settings;
}

std::int64_t registryDeviceType(const RegistryEntry& entry) {
  if (!entry.is_object()) return 0;
  const auto it = entry.find(kRegistryDeviceType);
  return it == entry.end() ? 0 : deviceTypeNumber(*it);
}

std::optional<std::string> registryMACAddress(const RegistryEntry& entry) {
  if (!entry.is_object()) return std::nullopt;
  const auto it = entry.find(kRegistryMACAddress);
  if (it == entry.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace printer
