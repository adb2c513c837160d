#pragma once
// Rows of dots packed eight to a byte, the leftmost dot in the most
// significant bit: the form of every raster row the encoders send.

#include <cstdint>

namespace printer {

// Makes dot x (x >= 0) of the packed row black.
inline void setDot(std::uint8_t* row, std::int64_t x) {
  row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] | (0x80u >> (x & 7)));
}

// Makes dots [from, to) (0 <= from) of the packed row black, a byte at a
// time.
inline void setDots(std::uint8_t* row, std::int64_t from, std::int64_t to) {
  for (std::int64_t d = from; d < to;) {
    const std::int64_t byteIndex = d >> 3;
    const int first = static_cast<int>(d & 7);
    const int last = static_cast<int>(to - byteIndex * 8 < 8 ? to - byteIndex * 8 : 8);  // exclusive
    row[byteIndex] = static_cast<std::uint8_t>(row[byteIndex] | ((0xFFu >> first) & (0xFFu << (8 - last))));
    d = byteIndex * 8 + last;
  }
}

}  // namespace printer
