#pragma once
// Small value rules shared by the fixed command encoders: clamping to a
// command's range, table look-ups with the 00 fallback, and the two-byte
// dot fields.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "printer/commands/types.h"

namespace printer {

// v raised to lo and lowered to hi, compared as signed 64-bit numbers.
constexpr std::int64_t clampValue(std::int64_t v, std::int64_t lo, std::int64_t hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// v clamped to lo..hi (both within 0..255) as one byte.
constexpr std::uint8_t clampByte(std::int64_t v, std::int64_t lo, std::int64_t hi) {
  return static_cast<std::uint8_t>(clampValue(v, lo, hi));
}

// The byte of an option number in a fixed table; 00 for a number that the
// table does not hold.
template <std::size_t N, class Number>
constexpr std::uint8_t tableByte(const std::array<std::uint8_t, N>& table, Number number) {
  if constexpr (std::is_signed_v<Number>) {
    if (number < 0) return 0x00;
  }
  return static_cast<std::uint64_t>(number) < N ? table[static_cast<std::size_t>(number)] : 0x00;
}

template <std::size_t N, class E>
constexpr std::uint8_t optionByte(const std::array<std::uint8_t, N>& table, E option) {
  return tableByte(table, toUnderlying(option));
}

// A dot count saturated to the two-byte range 0..65535. Fractions are cut
// toward zero; NaN gives 0.
constexpr std::uint16_t saturatedDots(std::int64_t v) {
  return static_cast<std::uint16_t>(clampValue(v, 0, 0xFFFF));
}
inline std::uint16_t saturatedDots(double v) {
  if (!(v > 0)) return 0;  // NaN, zero and negatives
  if (v >= 65535.0) return 0xFFFF;
  return static_cast<std::uint16_t>(std::trunc(v));
}

// A two-byte field: the low byte, then the low byte of the value divided by
// 256 with truncation toward zero (16-bit little-endian for 0..65535).
inline void appendTwoBytes(Bytes& buffer, std::int64_t v) {
  buffer.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) & 0xFF));
  buffer.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v / 256) & 0xFF));
}

}  // namespace printer
