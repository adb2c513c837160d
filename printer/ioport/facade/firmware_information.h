#pragma once
// The model name and firmware version a port derives from the firmware text
// its printer reports, and the number a version text stands for.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace printer {

// {"ModelName": ..., "FirmwareVersion": ...}; a value that cannot be derived
// is the empty text.
using FirmwareDictionary = std::map<std::string, std::string>;
inline constexpr const char* kModelNameKey = "ModelName";
inline constexpr const char* kFirmwareVersionKey = "FirmwareVersion";

struct FirmwareNames {
  std::optional<std::string> modelName;
  std::optional<std::string> firmwareVersion;
};

// From the firmware text, in this order: a LAN printer on a fixed port has
// neither; "DOR100LAN..." is its own model name; "S7..." is a VU700 whose
// version follows the two- or four-character code; otherwise the text before
// "Ver" (any case) is the model and the run of digits and dots after it the
// version.
FirmwareNames deriveFirmwareNames(std::string_view firmware, bool fixedPort);

// The decimal number a version text begins with, whatever the locale: "2.4a"
// is 2.4, "10" is 10, "" and "a1" are 0.
float versionFloatValue(std::string_view version);

}  // namespace printer
