/*
 * Turns pairs of hex digits into bytes and bytes into spaced upper-case pairs; malformed text
 * throws, so a typing slip never yields a shortened result.
 */
#include "tests/support/hex.h"

#include <stdexcept>

namespace tests {

namespace {
int nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::vector<std::uint8_t> hex(std::string_view text) {
  std::vector<std::uint8_t> out;
  // The pending first digit, or -1 for none. Separators are skipped even inside a pair, so "1 B"
  // also gives 1 * 16 + 11 = 0x1B.
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == ';' || c == '\n' || c == '\t' || c == ',') continue;
    int v = nibble(c);
    if (v < 0) throw std::invalid_argument("hex: bad character in " + std::string(text));
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("hex: odd number of digits in " + std::string(text));
  return out;
}

std::string toHex(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) s += ' ';
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 15];
  }
  return s;
}

}  // namespace tests
