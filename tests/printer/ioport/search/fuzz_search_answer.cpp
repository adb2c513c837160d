// A LAN printer's answer to the printer search request.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "printer/ioport/search/search_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto info = printer::readSearchAnswer(data, size);
  if (size < printer::kSearchAnswerMinimumLength) {
    if (info) __builtin_trap();
    return 0;
  }
  if (!info) __builtin_trap();
  char name[32];
  std::snprintf(name, sizeof name, "TCP:%d.%d.%d.%d", data[88], data[89], data[90], data[91]);
  if (info->portName() != name || info->macAddress().size() != 17) __builtin_trap();
  // The model text lies inside the datagram and holds no NUL.
  const std::size_t room = size > 204 ? size - 204 : 0;
  if (info->modelName().size() > room || info->modelName().find('\0') != std::string::npos) __builtin_trap();
  return 0;
}
