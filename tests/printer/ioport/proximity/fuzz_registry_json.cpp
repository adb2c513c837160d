// The proximity registry read from JSON text. What it accepts must write
// back as JSON and read again as the same registry.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "printer/ioport/proximity/rariz_uved_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto registry = printer::registryFromJSON(data, size);
  if (!registry) return 0;
  for (const auto& [port, entry] : *registry) {
    if (!entry.is_object() || !entry.contains(printer::kRegistryNickName)) std::abort();
    const std::int64_t type = printer::registryDeviceType(entry);
    if (entry.contains(printer::kRegistryDeviceType) && type != 1 && type != 3) std::abort();
    (void)printer::registryMACAddress(entry);
  }
  std::string failure;
  const auto json = printer::registryToJSON(*registry, &failure);
  if (!json) std::abort();
  // Written entry by entry, it is the text of the whole copy.
  if (printer::writeRegistryJSON(printer::registryJSONCopy(*registry), &failure) != json) std::abort();
  const auto again = printer::registryFromJSON(json->data(), json->size());
  if (!again || *again != *registry) std::abort();
  return 0;
}
