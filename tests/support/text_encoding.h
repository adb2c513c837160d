#pragma once
// Base64 and percent-encoding of bytes, written plainly as independent
// encoders for the decoders under test. Header-only, so that the fuzz
// targets, which link no test support, can use them too.

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace tests {

inline std::string base64(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  char* to = out.data();
  for (std::size_t i = 0; i < bytes.size(); i += 3, to += 4) {
    const std::size_t left = bytes.size() - i;
    const std::uint32_t n = static_cast<std::uint32_t>(bytes[i]) << 16 |
                            (left > 1 ? static_cast<std::uint32_t>(bytes[i + 1]) << 8 : 0) |
                            (left > 2 ? bytes[i + 2] : 0);
    to[0] = kAlphabet[n >> 18 & 63];
    to[1] = kAlphabet[n >> 12 & 63];
    if (left > 1) to[2] = kAlphabet[n >> 6 & 63];
    if (left > 2) to[3] = kAlphabet[n & 63];
  }
  return out;
}

// Every byte but ASCII letters and digits as %XX.
inline std::string percentEncoded(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (const std::uint8_t b : bytes) {
    if (std::isalnum(b) != 0 && b < 0x80) {
      out += static_cast<char>(b);
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

}  // namespace tests
