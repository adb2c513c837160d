// The DIP-switch reply, the dictionary built from it, and the button
// security setting.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "printer/ioport/lan_replies.h"
#include "printer/ioport/printer_status.h"
#include "printer/ioport/util.h"

// Any reply the DIP-switch parser accepts must name a range inside the input; start is widened
// before the sum so it cannot wrap. The text found fills both switch entries of the dictionary,
// and the button security reader gets the same raw input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  unsigned start = 0, length = 0;
  if (printer::parseDipSwitchInfo(data, static_cast<long>(size), &start, &length) == 0) {
    if (static_cast<std::size_t>(start) + length > size) __builtin_trap();
    const printer::Bytes text(data + start, data + start + length);
    const std::vector<printer::Bytes> texts = {text, text};
    printer::Util::generateDipSwitchInformation(&texts);
  }
  printer::buttonSecurityTimeoutFromReply(data, size, 10000);
  return 0;
}
