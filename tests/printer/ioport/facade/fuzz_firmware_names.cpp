// The model name and version derived from a firmware text, and the number
// a version text stands for.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "printer/ioport/facade/firmware_information.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto names = printer::deriveFirmwareNames(text, false);
  if (names.modelName && *names.modelName != "VU700" && !text.starts_with(*names.modelName)) __builtin_trap();
  if (names.firmwareVersion && !text.starts_with("S7")) {
    for (char c : *names.firmwareVersion) {
      if (!((c >= '0' && c <= '9') || c == '.')) __builtin_trap();
    }
    if (names.firmwareVersion->empty()) __builtin_trap();
  }
  const auto fixed = printer::deriveFirmwareNames(text, true);
  if (fixed.modelName || fixed.firmwareVersion) __builtin_trap();
  const float value = printer::versionFloatValue(text);
  if (value != value) __builtin_trap();  // never NaN
  return 0;
}
