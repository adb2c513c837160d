#pragma once
// hex("1B 40; 0A") -> {0x1B, 0x40, 0x0A}: spaces and semicolons are ignored.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tests {

std::vector<std::uint8_t> hex(std::string_view text);
// The bytes as "1B 40 0A", for failure messages.
std::string toHex(const std::vector<std::uint8_t>& bytes);

}  // namespace tests
