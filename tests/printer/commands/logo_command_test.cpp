/*
 * Checks the stored-logo commands byte by byte for each printer family, through expectCases and
 * its marker buffer. Logo numbers are held to 1..255 in every form that sends one, while the size
 * is coded differently per family or left out. The PRNT form turns the number into a two-character
 * key, which is tested twice: against fixed examples, and by a sweep that looks only for
 * printable, unique keys.
 */
#include "printer/commands/logo_command.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "tests/printer/commands/encoder_cases.h"

namespace {

using printer::Bytes;
using printer::SCBLogo;
using printer::SCBLogoSize;
using tests::expectCases;

constexpr auto kNormal = SCBLogoSize::Normal;
// Matches none of the sizes named in these tests. The forms that send a size give it 00, or 00 00
// in the PRNT form, instead of falling back to normal.
const auto kSize7 = static_cast<SCBLogoSize>(7);

// The Vuva form is the EscPos form with 1B in front. Numbers are clamped before they become a
// byte: 300 gives FF, where its low byte alone would be 2C, and 0 and -4 give 01.
TEST(SCBLogo, VuvaAndEscPosForms) {
  expectCases({
      {"Vuva normal", [](Bytes& b) { SCBLogo::appendVuva(b, kNormal, 1); }, "1B 1C 70 01 30"},
      {"Vuva double width", [](Bytes& b) { SCBLogo::appendVuva(b, SCBLogoSize::DoubleWidth, 2); },
       "1B 1C 70 02 31"},
      {"Vuva double height", [](Bytes& b) { SCBLogo::appendVuva(b, SCBLogoSize::DoubleHeight, 3); },
       "1B 1C 70 03 32"},
      {"Vuva double both", [](Bytes& b) { SCBLogo::appendVuva(b, SCBLogoSize::DoubleWidthDoubleHeight, 255); },
       "1B 1C 70 FF 33"},
      {"Vuva size 7", [=](Bytes& b) { SCBLogo::appendVuva(b, kSize7, 5); }, "1B 1C 70 05 00"},
      {"Vuva number 0", [](Bytes& b) { SCBLogo::appendVuva(b, kNormal, 0); }, "1B 1C 70 01 30"},
      {"Vuva number -4", [](Bytes& b) { SCBLogo::appendVuva(b, kNormal, -4); }, "1B 1C 70 01 30"},
      {"Vuva number 300", [](Bytes& b) { SCBLogo::appendVuva(b, kNormal, 300); }, "1B 1C 70 FF 30"},
      {"EscPos normal", [](Bytes& b) { SCBLogo::appendEscPos(b, kNormal, 1); }, "1C 70 01 30"},
      {"EscPos double both", [](Bytes& b) { SCBLogo::appendEscPos(b, SCBLogoSize::DoubleWidthDoubleHeight, 9); },
       "1C 70 09 33"},
      {"EscPos size 7", [=](Bytes& b) { SCBLogo::appendEscPos(b, kSize7, 9); }, "1C 70 09 00"},
      {"EscPos number min", [](Bytes& b) { SCBLogo::appendEscPos(b, kNormal, INT64_MIN); }, "1C 70 01 30"},
      {"EscPos number max", [](Bytes& b) { SCBLogo::appendEscPos(b, kNormal, INT64_MAX); }, "1C 70 FF 30"},
      {"VuvaGraphic", [](Bytes& b) { SCBLogo::appendVuvaGraphic(b, kNormal, 1); }, ""},
  });
}

// The number is clamped first and lowered by one afterwards: 0 becomes 1 and is sent as 00, 1000
// becomes 255 and is sent as FE. Asking for double size leaves the bytes unchanged.
TEST(SCBLogo, EscPosMobileSendsTheNumberLessOneAndNoSize) {
  expectCases({
      {"1", [](Bytes& b) { SCBLogo::appendEscPosMobile(b, kNormal, 1); }, "1B 66 00 0A"},
      {"255", [](Bytes& b) { SCBLogo::appendEscPosMobile(b, kNormal, 255); }, "1B 66 FE 0A"},
      {"0", [](Bytes& b) { SCBLogo::appendEscPosMobile(b, kNormal, 0); }, "1B 66 00 0A"},
      {"1000 double both", [](Bytes& b) { SCBLogo::appendEscPosMobile(b, SCBLogoSize::DoubleWidthDoubleHeight, 1000); },
       "1B 66 FE 0A"},
  });
}

TEST(SCBLogo, VuvaPRNTKeyCodesAndMagnification) {
  struct Row {
    std::int64_t number;
    const char* key;
  };
  // Up to 99 the key is two decimal digits, so 42 is 34 32. From 100 on, n - 100 is written in
  // base 95 with digits starting at 20: 194 gives 94, hence 20 7E; 195 carries to 21 20; 255 gives
  // 155 = 95 + 60, hence 21 5C.
  for (const Row row : {Row{1, "30 31"}, Row{42, "34 32"}, Row{99, "39 39"}, Row{100, "20 20"}, Row{194, "20 7E"},
                        Row{195, "21 20"}, Row{255, "21 5C"}, Row{300, "21 5C"}, Row{0, "30 31"}, Row{-1, "30 31"},
                        Row{INT64_MAX, "21 5C"}}) {
    SCOPED_TRACE(row.number);
    const std::string prefix = "1B 1D 28 4C 06 00 30 45 " + std::string(row.key);
    expectCases({{"normal", [=](Bytes& b) { SCBLogo::appendVuvaPRNT(b, kNormal, row.number); }, prefix + " 01 01"}});
  }
  // The last two bytes are the width and height factors, in that order, so double width is 02 01
  // and double height 01 02.
  expectCases({
      {"double width", [](Bytes& b) { SCBLogo::appendVuvaPRNT(b, SCBLogoSize::DoubleWidth, 7); },
       "1B 1D 28 4C 06 00 30 45 30 37 02 01"},
      {"double height", [](Bytes& b) { SCBLogo::appendVuvaPRNT(b, SCBLogoSize::DoubleHeight, 7); },
       "1B 1D 28 4C 06 00 30 45 30 37 01 02"},
      {"double both", [](Bytes& b) { SCBLogo::appendVuvaPRNT(b, SCBLogoSize::DoubleWidthDoubleHeight, 7); },
       "1B 1D 28 4C 06 00 30 45 30 37 02 02"},
      {"size 7", [=](Bytes& b) { SCBLogo::appendVuvaPRNT(b, kSize7, 7); }, "1B 1D 28 4C 06 00 30 45 30 37 00 00"},
  });
}

TEST(SCBLogo, VuvaPRNTKeyCodesArePrintableAndDistinctForEveryNumber) {
  // Independent of the formula: every number 1..255 must map to its own key
  // of two printable ASCII characters, as stored graphics keys are.
  std::set<std::pair<std::uint8_t, std::uint8_t>> keys;
  for (std::int64_t n = 1; n <= 255; ++n) {
    Bytes b;
    SCBLogo::appendVuvaPRNT(b, kNormal, n);
    // Stops the test on a wrong length, because the key bytes are read next without a bounds
    // check. Eight fixed bytes, two of key and two of magnification make 12.
    ASSERT_EQ(b.size(), 12u);
    const std::uint8_t k1 = b[8];
    const std::uint8_t k2 = b[9];
    EXPECT_TRUE(k1 >= 0x20 && k1 <= 0x7E && k2 >= 0x20 && k2 <= 0x7E) << n;
    // emplace reports false for a pair already in the set. Keys below 100 start with 30 to 39 and
    // later ones with 20 or 21, so the two schemes cannot meet.
    EXPECT_TRUE(keys.emplace(k1, k2).second) << "key of " << n << " is used twice";
  }
}

}  // namespace
