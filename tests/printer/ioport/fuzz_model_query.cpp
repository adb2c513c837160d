// The answer datagram of the model query.
#include <cstddef>
#include <cstdint>

#include "printer/ioport/lan_replies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  printer::parseModelQueryAnswer(data, size);
  return 0;
}
