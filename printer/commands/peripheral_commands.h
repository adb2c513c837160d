#pragma once
// The cash-drawer pulse and the buzzer.

#include <cstdint>

#include "printer/commands/types.h"

namespace printer {

// Opens a cash drawer with a pulse of the given length in milliseconds.
class SCBPeripheral {
 public:
  static void appendVuva(Bytes& buffer, SCBPeripheralChannel channel, std::int64_t time);
  static void appendEscPos(Bytes& buffer, SCBPeripheralChannel channel, std::int64_t time);
  static void appendEscPosMobile(Bytes& buffer, SCBPeripheralChannel channel, std::int64_t time);  // nothing
};

// Sounds a buzzer the given number of times (1 to 20).
class SCBSound {
 public:
  static void appendVuva(Bytes& buffer, SCBSoundChannel channel, std::int64_t repeat);
  static void appendEscPos(Bytes& buffer, SCBSoundChannel channel, std::int64_t repeat);
  static void appendEscPosMobile(Bytes& buffer, SCBSoundChannel channel, std::int64_t repeat);  // nothing
};

}  // namespace printer
