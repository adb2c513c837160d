#pragma once
// What a LAN printer's answer to the printer search request says about it.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "printer/ioport/search/port_info.h"

namespace printer {

// An answer must reach past the printer's IPv4 address (offset 88, 4 bytes).
constexpr std::size_t kSearchAnswerMinimumLength = 92;

// The printer an answer datagram of length bytes describes: "TCP:" and its
// IPv4 address, its MAC address in lower-case hex pairs, and the model text
// at offset 204 up to a NUL or the end of the datagram. Nothing for an answer
// too short to carry the address.
std::optional<PortInfo> readSearchAnswer(const std::uint8_t* datagram, std::size_t length);

}  // namespace printer
