// MAC addresses out of accessory descriptions.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "printer/ioport/util.h"

// A MAC address drawn from arbitrary text must be empty or 17 characters, six two-digit pairs with
// five separators.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string mac =
      printer::Util::getMACAddressFromString(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!mac.empty() && mac.size() != 17) __builtin_trap();
  return 0;
}
