/*
 * Tests the two run-length packings with fixed byte strings, with data that overflows an item, and
 * by packing random data and unpacking it again. PackBits writes a literal of n bytes under n - 1
 * and a run under 257 - n, up to 128 bytes per item. The other packing writes 80 + n for a literal
 * and C0 + n for a run, in hex, and stops at 58. The helpers packBits and pack58 turn the
 * appending functions into ones that return a fresh buffer.
 */
#include "printer/commands/raster/raster_packing.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/hex.h"
#include "tests/support/raster_replay.h"

namespace {

using printer::Bytes;
using tests::hex;
using tests::toHex;

Bytes packBits(const Bytes& data) {
  Bytes out;
  printer::appendPackBits(out, data);
  return out;
}

Bytes pack58(const Bytes& data) {
  Bytes out;
  printer::appendPack58(out, data);
  return out;
}

TEST(RasterPackingTest, PacksRunsAndLiterals) {
  struct Case {
    std::string data;
    std::string packBits;
    std::string pack58;
  };
  const std::vector<Case> cases = {
      {"01 02 02 03 03 03 04", "00 01 FF 02 FE 03 00 04", "81 01 C2 02 C3 03 81 04"},
      {"80 00 00 00 00 01", "00 80 FD 00 00 01", "81 80 C4 00 81 01"},
      {"01 02 03", "02 01 02 03", "83 01 02 03"},
      {"07", "00 07", "81 07"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toHex(packBits(hex(c.data))), toHex(hex(c.packBits))) << c.data;
    EXPECT_EQ(toHex(pack58(hex(c.data))), toHex(hex(c.pack58))) << c.data;
  }
  // 81 is a run of 128 and B9 one of 257 - 185 = 72, together 200.
  EXPECT_EQ(toHex(packBits(Bytes(200, 0))), "81 00 B9 00");
  EXPECT_EQ(toHex(pack58(Bytes(100, 0))), "FA 00 EA 00");  // runs of 58 and 42
  EXPECT_EQ(toHex(pack58(Bytes(59, 5))), "FA 05 81 05");   // a single byte left is a literal
}

TEST(RasterPackingTest, LiteralsStopAtTheItemLimit) {
  Bytes ramp(300);
  // The values wrap from 255 to 0, yet no two neighbours are equal, so no run can form.
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint8_t>(i);
  const Bytes bits = packBits(ramp);
  ASSERT_EQ(bits.size(), 300u + 3);  // literals of 128, 128 and 44
  EXPECT_EQ(bits[0], 0x7F);
  // The second item starts after one control byte and 128 data bytes.
  EXPECT_EQ(bits[129], 0x7F);
  EXPECT_EQ(bits[258], 43);
  const Bytes mobile = pack58(ramp);
  ASSERT_EQ(mobile.size(), 300u + 6);  // five literals of 58 and one of 10
  EXPECT_EQ(mobile[0], 0x80 + 58);
  EXPECT_EQ(mobile[5 * 59], 0x80 + 10);
}

TEST(RasterPackingTest, BothPackingsUnpackToTheirInput) {
  std::mt19937 rng(99);
  for (int round = 0; round < 300; ++round) {
    Bytes data;
    const int pieces = std::uniform_int_distribution<int>(0, 40)(rng);
    for (int p = 0; p < pieces; ++p) {
      // Every third round allows pieces longer than an item of either packing; the others mix many
      // short ones.
      const int length = std::uniform_int_distribution<int>(1, round % 3 == 0 ? 300 : 6)(rng);
      if (std::bernoulli_distribution(0.5)(rng)) {
        data.insert(data.end(), static_cast<std::size_t>(length),
                    static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 3)(rng)));
      } else {
        for (int i = 0; i < length; ++i) data.push_back(static_cast<std::uint8_t>(rng()));
      }
    }
    const auto bits = tests::unpackBits(packBits(data));
    ASSERT_TRUE(bits.has_value()) << round;
    EXPECT_EQ(*bits, data) << round;

    const Bytes packed = pack58(data);
    std::size_t used = 0;
    const auto mobile = tests::unpack58(packed, data.size(), &used);
    ASSERT_TRUE(mobile.has_value()) << round;
    EXPECT_EQ(*mobile, data) << round;
    // The unpacker is told how many bytes to produce, so surplus packed data would go unnoticed
    // without this check.
    EXPECT_EQ(used, packed.size()) << round;
  }
}

}  // namespace
