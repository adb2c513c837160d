#pragma once
// Table-driven checks of command encoders: each case appends to a buffer
// that already holds a marker byte, so a case also shows that the encoder
// only appends.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "printer/commands/types.h"
#include "tests/support/hex.h"

namespace tests {

struct EncoderCase {
  std::string label;
  std::function<void(printer::Bytes&)> append;
  std::string expected;  // hex, "" for nothing
};

inline printer::Bytes appended(const std::function<void(printer::Bytes&)>& append) {
  constexpr std::uint8_t kMarker = 0xEE;
  printer::Bytes buffer{kMarker};
  append(buffer);
  EXPECT_FALSE(buffer.empty());
  if (buffer.empty() || buffer.front() != kMarker) {
    ADD_FAILURE() << "the bytes already in the buffer were changed";
    return buffer;
  }
  return printer::Bytes(buffer.begin() + 1, buffer.end());
}

inline void expectCases(const std::vector<EncoderCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(toHex(appended(c.append)), toHex(hex(c.expected)));
  }
}

}  // namespace tests
