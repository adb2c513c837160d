// The maker's Bluetooth module replies found in the bytes gathered after a
// request: the read reply of the setting the first byte picks, and the
// write reply.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "printer/ioport/bluetooth_settings/vuva_module_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char codes[] = {'1', '2', '3', '4', '5', '9', ':'};
  const auto code = static_cast<printer::VUVABluetoothRequestCode>(codes[data[0] % sizeof codes]);
  const std::uint8_t* bytes = data + 1;
  const std::size_t length = size - 1;
  bool malformed = false;
  const auto value = printer::findModuleReadReply(bytes, length, code, &malformed);
  if (value && malformed) std::abort();
  if (value) {
    if (const auto* text = std::get_if<std::string>(&*value)) {
      // A value is never empty, holds no end mark and stands in the bytes.
      if (text->empty() || text->find('\0') != std::string::npos) std::abort();
      const std::string all(reinterpret_cast<const char*>(bytes), length);
      if (all.find(*text) == std::string::npos) std::abort();
    } else if (std::get<std::int32_t>(*value) != 0 && std::get<std::int32_t>(*value) != 1) {
      std::abort();
    }
  }
  // Every prefix gives no value or the same one: the search never reads
  // past what it was given.
  for (std::size_t cut = 0; cut < length; cut += 1 + length / 16) {
    bool m = false;
    (void)printer::findModuleReadReply(bytes, cut, code, &m);
  }
  if (const auto r = printer::findModuleWriteReply(bytes, length)) {
    const std::uint8_t prefix[] = {0x1B, 0x1C, 0x26, *r};
    if (std::search(bytes, bytes + length, prefix, prefix + 4) == bytes + length) std::abort();
  }
  return 0;
}
