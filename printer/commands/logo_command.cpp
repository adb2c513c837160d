#include "printer/commands/logo_command.h"

#include <array>
#include <cstdint>

#include "printer/commands/command_values.h"
#include "printer/commands/generic.h"

namespace printer {

namespace {

// By size: normal, double width, double height, both.
constexpr std::array<std::uint8_t, 4> kSize = {0x30, 0x31, 0x32, 0x33};
constexpr std::array<std::uint8_t, 4> kWidthFactor = {1, 2, 1, 2};
constexpr std::array<std::uint8_t, 4> kHeightFactor = {1, 1, 2, 2};

std::uint8_t logoNumber(std::int64_t number) { return clampByte(number, 1, 255); }

}  // namespace

void SCBLogo::appendVuva(Bytes& buffer, SCBLogoSize size, std::int64_t number) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x1C, 0x70, logoNumber(number), optionByte(kSize, size)});
}

void SCBLogo::appendVuvaPRNT(Bytes& buffer, SCBLogoSize size, std::int64_t number) {
  // Key codes: "01" to "99" as two digits, then from 100 on two printable
  // characters counting from 20 20 in base 95.
  const int n = logoNumber(number);
  std::uint8_t k1 = 0;
  std::uint8_t k2 = 0;
  if (n <= 99) {
    k1 = static_cast<std::uint8_t>('0' + n / 10);
    k2 = static_cast<std::uint8_t>('0' + n % 10);
  } else {
    const int v = n - 100;
    k1 = static_cast<std::uint8_t>(0x20 + v / 95);
    k2 = static_cast<std::uint8_t>(0x20 + v % 95);
  }
  // ESC GS ( L with six parameter bytes: 30, function 45 (print stored
  // graphics), the key code k1 k2 and the magnification x by y.
  SCBGeneric::appendBytes(buffer, {0x1B, 0x1D, 0x28, 0x4C, 0x06, 0x00, 0x30, 0x45, k1, k2,
                                   optionByte(kWidthFactor, size), optionByte(kHeightFactor, size)});
}

void SCBLogo::appendVuvaGraphic(Bytes& /*buffer*/, SCBLogoSize /*size*/, std::int64_t /*number*/) {}

void SCBLogo::appendEscPos(Bytes& buffer, SCBLogoSize size, std::int64_t number) {
  SCBGeneric::appendBytes(buffer, {0x1C, 0x70, logoNumber(number), optionByte(kSize, size)});  // FS p n m
}

void SCBLogo::appendEscPosMobile(Bytes& buffer, SCBLogoSize /*size*/, std::int64_t number) {
  SCBGeneric::appendBytes(buffer, {0x1B, 0x66, static_cast<std::uint8_t>(logoNumber(number) - 1), 0x0A});
}

}  // namespace printer
