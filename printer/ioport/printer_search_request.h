#pragma once
// The datagram that asks LAN printers to identify themselves (UDP port
// 22222), and the fields of their answer.

#include <array>
#include <cstddef>
#include <cstdint>

namespace printer {

constexpr std::uint16_t kPrinterSearchPort = 22222;

// "VUV_OVADE", seven NULs, "RQ1.0.0", 00 00, 1C 64 31.
constexpr std::array<std::uint8_t, 28> kPrinterSearchRequest = {
    'V', 'U', 'V', '_', 'O', 'V', 'A', 'D', 'E', 0, 0, 0, 0, 0, 0, 0,
    'R', 'Q', '1', '.', '0', '.', '0', 0x00, 0x00, 0x1C, 0x64, 0x31};

// Offsets in the answer datagram.
constexpr std::size_t kSearchAnswerInterfaceName = 36;
constexpr std::size_t kSearchAnswerMacAddress = 78;
constexpr std::size_t kSearchAnswerIPv4Address = 88;
constexpr std::size_t kSearchAnswerModelText = 204;

}  // namespace printer
