/*
 * Decodes an answer datagram at fixed offsets into a port name, a MAC address and a model text,
 * checking the length before it reads.
 */
#include "printer/ioport/search/search_answer.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "printer/ioport/printer_search_request.h"

namespace printer {

std::optional<PortInfo> readSearchAnswer(const std::uint8_t* d, std::size_t length) {
  if (d == nullptr || length < kSearchAnswerMinimumLength) return std::nullopt;
  const std::uint8_t* ip = d + kSearchAnswerIPv4Address;
  const std::uint8_t* mac = d + kSearchAnswerMacAddress;
  char name[32];
  std::snprintf(name, sizeof name, "TCP:%d.%d.%d.%d", ip[0], ip[1], ip[2], ip[3]);
  char macText[32];
  std::snprintf(macText, sizeof macText, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4],
                mac[5]);
  std::string model;
  // A datagram that ends at or before the model offset is still accepted, with an empty model.
  if (length > kSearchAnswerModelText) {
    const std::uint8_t* from = d + kSearchAnswerModelText;
    // Without a NUL the search stops at the datagram's end, so the model is then all the remaining
    // bytes.
    const std::uint8_t* to = std::find(from, d + length, 0);
    model.assign(from, to);
  }
  return PortInfo(name, macText, std::move(model));
}

}  // namespace printer
