// The IEEE 1284 device id of a USB printer, as the kernel reports it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/usb_printer_backend.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view id(reinterpret_cast<const char*>(data), size);
  const auto fields = platform::parseIeee1284Id(id);
  if (fields.size() > 64) std::abort();
  for (const auto& [key, value] : fields) {
    if (key.empty() || key.size() + value.size() > id.size()) std::abort();
  }
  return 0;
}
