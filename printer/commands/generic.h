#pragma once
// Verbatim appends to a command buffer.

#include <cstdint>
#include <initializer_list>

#include "printer/commands/types.h"

namespace printer {

class SCBGeneric {
 public:
  static void appendByte(Bytes& buffer, std::uint8_t data) { buffer.push_back(data); }
  static void appendData(Bytes& buffer, const Bytes& otherData) {
    buffer.insert(buffer.end(), otherData.begin(), otherData.end());
  }
  // Convenience for encoders: appends a fixed byte sequence.
  static void appendBytes(Bytes& buffer, std::initializer_list<std::uint8_t> bytes) {
    buffer.insert(buffer.end(), bytes.begin(), bytes.end());
  }
};

}  // namespace printer
