#pragma once
// Run-length packings of raster data: PackBits (runs and literals of up to
// 128 bytes) and the mobile printers' packing (up to 58 bytes per item).

#include <cstdint>
#include <span>

#include "printer/commands/types.h"

namespace printer {

// PackBits: a run of c equal bytes (2..128) is written as 1 - c and the byte,
// a literal of c bytes (1..128) as c - 1 and the bytes. Appends to out.
void appendPackBits(Bytes& out, std::span<const std::uint8_t> data);

// The mobile packing: a run of c equal bytes (2..58) is written as C0 + c and
// the byte, a literal of c bytes (1..58) as 80 + c and the bytes. Appends to out.
void appendPack58(Bytes& out, std::span<const std::uint8_t> data);

}  // namespace printer
