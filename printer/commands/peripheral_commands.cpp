#include "printer/commands/peripheral_commands.h"

#include <array>
#include <cstdint>

#include "printer/commands/command_values.h"
#include "printer/commands/generic.h"

namespace printer {

namespace {

constexpr std::array<std::uint8_t, 2> kVuvaDrawer = {0x07, 0x1A};    // ESC BEL n1 n2 c
constexpr std::array<std::uint8_t, 2> kEscPosDrawer = {0x30, 0x31};  // ESC p m t1 t2
constexpr std::array<std::uint8_t, 2> kBuzzer = {0x31, 0x32};

void appendBuzzer(Bytes& buffer, SCBSoundChannel channel, std::int64_t repeat) {
  const std::uint8_t m = optionByte(kBuzzer, channel);
  const std::uint8_t r = clampByte(repeat, 1, 20);
  SCBGeneric::appendBytes(buffer, {0x1B, 0x1D, 0x19, 0x11, m, 0x0A, 0x0A});  // on and off time, 10 each
  SCBGeneric::appendBytes(buffer, {0x1B, 0x1D, 0x19, 0x12, m, r, 0x00});     // sound r times
}

}  // namespace

void SCBPeripheral::appendVuva(Bytes& buffer, SCBPeripheralChannel channel, std::int64_t time) {
  const std::uint8_t t = clampByte(time / 10, 1, 127);  // units of 10 ms
  SCBGeneric::appendBytes(buffer, {0x1B, 0x07, t, t, optionByte(kVuvaDrawer, channel)});
}

void SCBPeripheral::appendEscPos(Bytes& buffer, SCBPeripheralChannel channel, std::int64_t time) {
  const std::uint8_t t = clampByte(time / 2, 1, 255);  // units of 2 ms, on and off alike
  SCBGeneric::appendBytes(buffer, {0x1B, 0x70, optionByte(kEscPosDrawer, channel), t, t});
}

void SCBPeripheral::appendEscPosMobile(Bytes& /*buffer*/, SCBPeripheralChannel /*channel*/,
                                       std::int64_t /*time*/) {}

void SCBSound::appendVuva(Bytes& buffer, SCBSoundChannel channel, std::int64_t repeat) {
  appendBuzzer(buffer, channel, repeat);
}

void SCBSound::appendEscPos(Bytes& buffer, SCBSoundChannel channel, std::int64_t repeat) {
  appendBuzzer(buffer, channel, repeat);
}

void SCBSound::appendEscPosMobile(Bytes& /*buffer*/, SCBSoundChannel /*channel*/, std::int64_t /*repeat*/) {}

}  // namespace printer
