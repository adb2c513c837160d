#pragma once
// The pass-through frame that carries commands for a device behind the
// printer: 1B 1D 42 <device>, the command count as a 16-bit little-endian
// number, then the commands.

#include <cstddef>
#include <cstdint>

#include "printer/commands/types.h"

namespace printer {

inline constexpr std::uint8_t kPassThroughDisplay = 0x40;
inline constexpr std::uint8_t kPassThroughScale = 0x50;
// The most command bytes one frame can announce.
inline constexpr std::size_t kPassThroughFrameLimit = 0xFFFF;

// The commands wrapped for device. Empty commands give one empty frame; more
// than kPassThroughFrameLimit bytes go out as several consecutive frames, each
// full but the last, so the printer never takes the overflow for its own
// commands.
Bytes passThroughFrames(std::uint8_t device, const Bytes& commands);

}  // namespace printer
