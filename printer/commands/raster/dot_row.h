#pragma once
// Rows of dots packed eight to a byte, the leftmost dot in the most
// significant bit: the form of every raster row the encoders send.

#include <cstdint>

namespace printer {

// Makes dot x (x >= 0) of the packed row black.
inline void setDot(std::uint8_t* row, std::int64_t x) {
  row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] | (0x80u >> (x & 7)));
}

}  // namespace printer
