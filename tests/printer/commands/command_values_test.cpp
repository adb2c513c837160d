/*
 * Pins down three number conversions used in commands: a two-byte field that wraps, a dot count
 * that saturates at 16 bits and a table look-up that falls back to zero. The values sit mostly at
 * the edges of the ranges.
 */
#include "printer/commands/command_values.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>

#include "tests/support/hex.h"

namespace {

using printer::Bytes;

TEST(CommandValues, TwoByteFieldIsLowByteThenQuotientTruncatedTowardZero) {
  struct Row {
    std::int64_t value;
    const char* bytes;
  };
  // The low byte is the value modulo 256 and the high byte the quotient: -300 gives D4, and -300 /
  // 256 = -1 gives FF. An arithmetic shift would round down to -2 and give FE.
  for (const Row row : {Row{0, "00 00"}, Row{255, "FF 00"}, Row{256, "00 01"}, Row{300, "2C 01"},
                        Row{65535, "FF FF"}, Row{-1, "FF 00"}, Row{-300, "D4 FF"}, Row{-256, "00 FF"}}) {
    SCOPED_TRACE(row.value);
    Bytes b;
    printer::appendTwoBytes(b, row.value);
    EXPECT_EQ(tests::toHex(b), tests::toHex(tests::hex(row.bytes)));
  }
}

TEST(CommandValues, SaturatedDots) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Row {
    double value;
    std::uint16_t dots;
  };
  // Fractions are cut off, not rounded. NaN fails every ordered comparison, so clamping by
  // comparisons alone would not settle it.
  for (const Row row : {Row{0, 0}, Row{10.9, 10}, Row{-0.9, 0}, Row{-300, 0}, Row{65534.99, 65534}, Row{65535, 65535},
                        Row{1e300, 65535}, Row{inf, 65535}, Row{-inf, 0},
                        Row{std::numeric_limits<double>::quiet_NaN(), 0}}) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(printer::saturatedDots(row.value), row.dots);
  }
  EXPECT_EQ(printer::saturatedDots(std::int64_t{-1}), 0);
  // Wrapping to 16 bits would give 4464 here.
  EXPECT_EQ(printer::saturatedDots(std::int64_t{70000}), 65535);
}

TEST(CommandValues, TableLookUpFallsBackToZero) {
  constexpr std::array<std::uint8_t, 3> table = {0x30, 0x31, 0x32};
  // Evaluated at compile time, where a read outside the array would not compile.
  static_assert(printer::tableByte(table, std::int64_t{2}) == 0x32);
  static_assert(printer::tableByte(table, std::int64_t{3}) == 0x00);
  static_assert(printer::tableByte(table, std::int64_t{-1}) == 0x00);
  static_assert(printer::tableByte(table, std::numeric_limits<std::int64_t>::min()) == 0x00);
  static_assert(printer::tableByte(table, std::numeric_limits<std::uint64_t>::max()) == 0x00);
}

}  // namespace
