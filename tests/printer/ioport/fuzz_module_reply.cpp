// The search of a Bluetooth module's reply in the bytes gathered since its
// request. The first byte gives the length asked for after the title.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "printer/ioport/accessory/external_accessory_port.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int length = data[0] % 40;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string title = "*AILBA:";
  const auto reply = printer::searchModuleReply(text, title, length);
  if (reply.complete && reply.answer) {
    const std::string& a = *reply.answer;
    const bool fixed = a == "\r\nERROR\r\n";
    // An answer is the error text or the title with what follows it in the
    // text, never more than the text holds.
    if (!fixed && (a.rfind(title, 0) != 0 || text.find(a.substr(title.size())) == std::string::npos)) std::abort();
    if (!fixed && length > 0 && a.size() != title.size() + static_cast<std::size_t>(length)) std::abort();
  }
  return 0;
}
