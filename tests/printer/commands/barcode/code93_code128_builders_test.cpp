/*
 * Checks the Code 93 and Code 128 builders at three levels: the symbol values with their check
 * characters, the string of module bits, and the drawn image. The static steps are called without
 * a builder and compared with values worked out by hand. For images, draw makes a builder and runs
 * createImage; decodeBarLine then reads the bars back, and showsText compares the text line with
 * an expected first dot and cell pitch. Refused input is recognised by the builder still looking
 * newly made, which expectAsCreated tests.
 */
#include "printer/commands/barcode/code93_code128_builders.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/printer/commands/barcode/barcode_decode.h"
#include "tests/printer/commands/barcode/hri_layout.h"

namespace {

using printer::Bytes;
using printer::Code128BuilderImpl;
using printer::Code93BuilderImpl;
using printer::ISIBBarcodeBuilder;
using printer::SCBBarcodeWidth;
using tests::Symbology;

// A literal passed here ends at its first zero byte, because string_view measures it as a C
// string. Data holding NUL is therefore built as Bytes directly.
Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

template <class Builder>
std::unique_ptr<ISIBBarcodeBuilder> draw(const Bytes& data, std::uint64_t mode = 0, std::int64_t position = 0) {
  auto b = std::make_unique<Builder>(position);
  // The cast does no range check, so a test can pass mode 9, one past the last width mode. The
  // outcome is read from the builder's state afterwards.
  b->createImage(data, static_cast<SCBBarcodeWidth>(mode));
  return b;
}

// The width counts the starting position, so a builder that drew nothing reports exactly the
// position it was given, not 0.
void expectAsCreated(const ISIBBarcodeBuilder& b, std::int64_t position) {
  EXPECT_EQ(b.width(), position);
  EXPECT_EQ(b.barcodeWidth(), 0);
  EXPECT_EQ(b.barcodeImage(), nullptr);
  EXPECT_EQ(b.hriImage(), nullptr);
}

// Dots per module, indexed by width mode 0 to 8; modes 5 to 8 all give one dot.
constexpr std::int64_t kModules[] = {2, 3, 4, 5, 6, 1, 1, 1, 1};

// Code 93 ----------------------------------------------------------------------

TEST(Code93BuilderTest, ListedSymbol) {
  // Between the start and stop values of 47 come six data values, then C and K. C weights the data
  // from the right: 3*1 + 9*2 + 29*3 + 28*4 + 14*5 + 29*6 = 464, and 464 mod 47 = 41. K does the
  // same with C included: 617 mod 47 = 6.
  EXPECT_EQ(Code93BuilderImpl::createBarcodeData(bytes("TEST93")), (Bytes{47, 29, 14, 28, 29, 9, 3, 41, 6, 47}));
  auto b = draw<Code93BuilderImpl>(bytes("TEST93"), 0, 30);
  // Ten values of 9 modules and the termination bar make 91 modules, or 182 dots at mode 0. Eight
  // cells of 22 leave 6 dots over, so a 12-dot glyph starts (10 + 6) / 2 = 8 dots in.
  EXPECT_EQ(b->width(), 30 + 182);  // 91 modules
  // The text between two hollow squares: 8 cells of 22 dots.
  EXPECT_TRUE(tests::showsText(*b, Bytes{128, 'T', 'E', 'S', 'T', '9', '3', 128}, 30 + 8, 22));
  const tests::Decoded d = tests::decodeBarLine(*b, Symbology::Code93);
  ASSERT_TRUE(d.found);
  EXPECT_EQ(d.text, "TEST93");
}

TEST(Code93BuilderTest, LowerCaseCostsTwoValues) {
  // "a" becomes the (+) shift 46 and "A" 10. C = 10*1 + 46*2 = 102, mod 47 = 8; K = 8*1 + 10*2 +
  // 46*3 = 166, mod 47 = 25.
  EXPECT_EQ(Code93BuilderImpl::createBarcodeData(bytes("a")), (Bytes{47, 46, 10, 8, 25, 47}));
}

TEST(Code93BuilderTest, EverySevenBitByteDecodes) {
  // The whole full-ASCII map, in three symbols; the decoder checks C and K.
  for (int from = 0; from < 128; from += 43) {
    Bytes data;
    // A byte costs at most two values, so 43 bytes need no more than 90 values with start, C, K
    // and stop: 811 modules, or 1622 dots at mode 0. The last group is cut short at 127.
    for (int c = from; c < std::min(from + 43, 128); ++c) data.push_back(static_cast<std::uint8_t>(c));
    auto b = draw<Code93BuilderImpl>(data);
    const tests::Decoded d = tests::decodeBarLine(*b, Symbology::Code93);
    ASSERT_TRUE(d.found) << from;
    EXPECT_EQ(d.text, std::string(data.begin(), data.end())) << from;
  }
}

TEST(Code93BuilderTest, ChosenFullAsciiForms) {
  // NUL (%)U, "@" (%)V, "`" (%)W, DEL (%)T; ESC (%)A; "!" (/)A.
  auto values = [](std::uint8_t c) {
    const Bytes v = *Code93BuilderImpl::createBarcodeData(Bytes{c});
    // Drops the start value in front and C, K and stop behind, leaving just the values that encode
    // the byte.
    return Bytes(v.begin() + 1, v.end() - 3);
  };
  EXPECT_EQ(values(0x00), (Bytes{44, 30}));
  EXPECT_EQ(values('@'), (Bytes{44, 31}));
  EXPECT_EQ(values('`'), (Bytes{44, 32}));
  EXPECT_EQ(values(0x7F), (Bytes{44, 29}));
  EXPECT_EQ(values(0x1B), (Bytes{44, 10}));
  EXPECT_EQ(values('!'), (Bytes{45, 10}));
  // A percent sign has a value of its own, 42, distinct from the (%) shift 44, so it needs no
  // pair.
  EXPECT_EQ(values('%'), (Bytes{42}));
}

TEST(Code93BuilderTest, CheckWeightsWrapAround) {
  // More than 20 values: the weights of C start again at 1 (and those of K
  // after 15); the decoder refuses a wrong check character.
  const Bytes data = bytes("CODE93CHECKWEIGHTSWRAPAROUND0123456789");
  // The 38 characters take one value each, which carries both weight sequences past their restart.
  auto b = draw<Code93BuilderImpl>(data, 1);
  const tests::Decoded d = tests::decodeBarLine(*b, Symbology::Code93);
  ASSERT_TRUE(d.found);
  EXPECT_EQ(d.text, std::string(data.begin(), data.end()));
}

TEST(Code93BuilderTest, EveryWidthMode) {
  for (std::uint64_t mode = 0; mode < 9; ++mode) {
    auto b = draw<Code93BuilderImpl>(bytes("Ab1"), mode);
    // Start, A, (+) B, 1, C, K, stop: 8 values and the termination bar.
    EXPECT_EQ(b->width(), 73 * kModules[mode]) << mode;
    const tests::Decoded d = tests::decodeBarLine(*b, Symbology::Code93);
    EXPECT_TRUE(d.found && d.text == "Ab1") << mode;
  }
}

TEST(Code93BuilderTest, HriShowsControlBytesAsBlankCellsAndDelAsItsGlyph) {
  // The text line has one cell per data byte, not per symbol value: CR and DEL cost two values
  // each but one cell. With the two squares that is 6 cells, and the first glyph starts (18 + 2) /
  // 2 = 10 dots in.
  auto b = draw<Code93BuilderImpl>(Bytes{'A', 0x0D, 0x7F, 'B'});
  // Start, A, (%)... : values 47, 10, ($)M, (%)T, 11, C, K, 47 = 10 values, 91 modules.
  EXPECT_EQ(b->width(), 182);
  // 6 cells: pitch 30, 2 left over.
  EXPECT_TRUE(tests::showsText(*b, Bytes{128, 'A', ' ', 0x7F, 'B', 128}, 10, 30));
}

TEST(Code93BuilderTest, Refusals) {
  expectAsCreated(*draw<Code93BuilderImpl>(Bytes{}, 0, 6), 6);
  // One byte above 0x7F refuses the whole data, even after a valid "A".
  expectAsCreated(*draw<Code93BuilderImpl>(Bytes{'A', 0x80}, 0, 6), 6);
  expectAsCreated(*draw<Code93BuilderImpl>(Bytes{0xFF}, 0, 6), 6);
  expectAsCreated(*draw<Code93BuilderImpl>(bytes("TEST93"), 9, 6), 6);
  // 47 is the highest value that has a pattern, so 48 gives no element string.
  EXPECT_FALSE(Code93BuilderImpl::createElementString(Bytes{47, 48, 47}));
}

TEST(Code93BuilderTest, ElementString) {
  // Each value gives 9 modules, and the lone "1" at the end is the termination bar.
  EXPECT_EQ(Code93BuilderImpl::createElementString(Bytes{47, 0, 47}), "101011110" "100010100" "101011110" "1");
}

// Code 128 ---------------------------------------------------------------------

struct Symbol {
  std::string data;
  // The full sequence: start (103, 104 or 105 for set A, B or C), data, check value, stop 106.
  Bytes values;
  // One byte per text cell; 129 to 132 stand for FNC1 to FNC4, and a set C byte gives two digits.
  Bytes hri;
};

// GoogleTest finds this by argument-dependent lookup and prints the escaped data in place of a
// dump of the struct.
void PrintTo(const Symbol& s, std::ostream* os) { *os << s.data; }

class Code128ValuesTest : public ::testing::TestWithParam<Symbol> {};

TEST_P(Code128ValuesTest, ValuesAndText) {
  const Symbol& s = GetParam();
  EXPECT_EQ(Code128BuilderImpl::createBarcodeData(bytes(s.data)), s.values);
  EXPECT_EQ(Code128BuilderImpl::createHriData(bytes(s.data)), s.hri);
  auto b = draw<Code128BuilderImpl>(bytes(s.data), 0, 0);
  // Each value takes 11 modules and the stop pattern 2 more, at 2 dots a module. "{BHello" has 8
  // values: 90 modules, 180 dots.
  EXPECT_EQ(b->width(), static_cast<std::int64_t>(11 * s.values.size() + 2) * 2);
}

// The check value is the start value plus each following value times its place, mod 103. For
// "{BHello": 104 + 40*1 + 69*2 + 76*3 + 76*4 + 79*5 = 1209, which leaves 76. With no data only the
// start counts, so "{B" gives 104 mod 103 = 1.
INSTANTIATE_TEST_SUITE_P(
    Listed, Code128ValuesTest,
    ::testing::Values(
        Symbol{"{BHello", {104, 40, 69, 76, 76, 79, 76, 106}, {'H', 'e', 'l', 'l', 'o'}},
        Symbol{"{C\x0C\x22\x38", {105, 12, 34, 56, 44, 106}, {'1', '2', '3', '4', '5', '6'}},
        Symbol{"{B", {104, 1, 106}, {}},
        Symbol{"{A\t{1AB", {103, 73, 102, 33, 34, 100, 106}, {0x09, 129, 'A', 'B'}},
        Symbol{"{BA{{B", {104, 33, 91, 34, 9, 106}, {'A', '{', 'B'}},
        // Set changes and shifts give their symbols and no text; FNC4 is
        // CODE A in set A and CODE B in set B; a shifted byte takes the value
        // of the other set.
        Symbol{"{A{Sa\x01", {103, 98, 65, 65, (103 + 98 + 2 * 65 + 3 * 65) % 103, 106}, {'a', 0x01}},
        Symbol{"{B{S\rA", {104, 98, 77, 33, (104 + 98 + 2 * 77 + 3 * 33) % 103, 106}, {'\r', 'A'}},
        Symbol{"{A{S{C\x07", {103, 98, 99, 7, (103 + 98 + 2 * 99 + 3 * 7) % 103, 106}, {'0', '7'}},
        Symbol{"{A{4{B{4{C{1", {103, 101, 100, 100, 99, 102, (103 + 101 + 200 + 300 + 396 + 510) % 103, 106},
               {132, 132, 129}},
        Symbol{"{B{2{3", {104, 97, 96, (104 + 97 + 192) % 103, 106}, {130, 131}},
        Symbol{"{B\x7F", {104, 95, (104 + 95) % 103, 106}, {0x7F}}));

TEST(Code128BuilderTest, ListedSymbolsDecode) {
  struct Case {
    std::string data;
    std::string decoded;
  };
  const Case cases[] = {
      {"{BHello", "Hello"},
      {"{C\x0C\x22\x38", "123456"},
      {"{BA{{B", "A{B"},
      {"{A\tAB{1C", "\tAB\x1D" "C"},  // FNC1 past the start reads as GS
      {"{Ahello{B world", ""},
  };
  for (const Case& c : cases) {
    auto b = draw<Code128BuilderImpl>(bytes(c.data));
    // An empty expected text marks data that must be refused, so there are no bars to decode.
    if (c.decoded.empty()) {
      EXPECT_EQ(b->barcodeImage(), nullptr) << c.data;  // "h" is not in set A
      continue;
    }
    const tests::Decoded d = tests::decodeBarLine(*b, Symbology::Code128);
    ASSERT_TRUE(d.found) << c.data;
    EXPECT_EQ(d.text, c.decoded) << c.data;
  }
}

TEST(Code128BuilderTest, HriOfTheListedSymbols) {
  // Hello: 180 dots, pitch 36, first glyph 12 dots in.
  auto hello = draw<Code128BuilderImpl>(bytes("{BHello"), 0, 40);
  EXPECT_EQ(hello->width(), 220);
  EXPECT_TRUE(tests::showsText(*hello, bytes("Hello"), 52, 36));
  // A TAB, FNC1, A, B: 7 values = 158 dots, 4 cells of 39, 2 left over.
  auto fnc = draw<Code128BuilderImpl>(bytes("{A\t{1AB"));
  // The tab keeps a blank cell and FNC1 shows as glyph 129. The first glyph starts (27 + 2) / 2 =
  // 14 dots in.
  EXPECT_TRUE(tests::showsText(*fnc, Bytes{' ', 129, 'A', 'B'}, 14, 39));
  // {B alone draws its 35 modules without a text line.
  auto empty = draw<Code128BuilderImpl>(bytes("{B"));
  EXPECT_EQ(empty->width(), 70);
  EXPECT_NE(empty->barcodeImage(), nullptr);
  EXPECT_EQ(empty->hriImage(), nullptr);
}

TEST(Code128BuilderTest, EveryPatternDecodes) {
  // Set C values 0 to 99, and in sets A and B every character, with every
  // set change: all 107 patterns; the decoder checks the check character.
  Bytes setC = bytes("{C");
  std::string digits;
  for (int v = 0; v < 100; ++v) {
    setC.push_back(static_cast<std::uint8_t>(v));
    // A set C byte holds the number itself, so 7 stands for the digits "07".
    digits += static_cast<char>('0' + v / 10);
    digits += static_cast<char>('0' + v % 10);
  }
  Bytes setsAB = bytes("{A");
  std::string text;
  // 0x00 to 0x5F is the whole range of set A.
  for (int c = 0; c < 0x60; ++c) {
    if (c == '{') continue;
    setsAB.push_back(static_cast<std::uint8_t>(c));
    text += static_cast<char>(c);
  }
  for (const char c : std::string("{Babc{{xyz\x7F{C\x05{A\x01")) setsAB.push_back(static_cast<std::uint8_t>(c));
  // The literal is split because the digits after \x7F would otherwise be read as part of the same
  // hex escape.
  text += "abc{xyz\x7F" "05\x01";
  Bytes functions = bytes("{C{1\x01{B{2xy{3"); // start C, FNC1 first: GS1

  for (const auto& [data, expected] : {std::pair{setC, digits}, std::pair{setsAB, text}}) {
    // One-dot modules keep the long symbols inside the line.
    auto b = draw<Code128BuilderImpl>(data, 5);
    // The set C symbol has 103 values, so 1135 modules: 1135 dots here, but 2270 at mode 0, which
    // would exceed this limit.
    ASSERT_LE(b->width(), 2048);
    const tests::Decoded d = tests::decodeBarLine(*b, Symbology::Code128, 2);
    ASSERT_TRUE(d.found) << std::string(data.begin(), data.end());
    EXPECT_EQ(d.text, expected);
  }
  const Bytes values = *Code128BuilderImpl::createBarcodeData(functions);
  // The function characters are compared as values: FNC1 is 102, FNC2 97 and FNC3 96. The weighted
  // sum is 2543, which leaves 71.
  EXPECT_EQ(values, (Bytes{105, 102, 1, 100, 97, 88, 89, 96, (105 + 102 + 2 + 300 + 388 + 440 + 534 + 672) % 103, 106}));
}

TEST(Code128BuilderTest, Fnc1FirstMakesAGs1Symbol) {
  auto b = draw<Code128BuilderImpl>(Bytes{'{', 'C', '{', '1', 1, 23, 45, 67, 89, 12, 34, 56});
  const tests::Decoded d = tests::decodeBarLine(*b, Symbology::Code128);
  ASSERT_TRUE(d.found);
  // "]C1" is the identifier of a GS1 symbol. FNC1 in first place shows up there and adds nothing
  // to the text, unlike a later FNC1, which reads as GS.
  EXPECT_EQ(d.symbologyIdentifier, "]C1");
  EXPECT_EQ(d.text, "0123456789123456");
}

TEST(Code128BuilderTest, Fnc2AndFnc3Decode) {
  // The decoder passes over FNC2 and FNC3 (message append, reader
  // initialisation); it finds the symbol only when their patterns are right.
  for (const std::string& data : {std::string("{Bab{2cd"), std::string("{Bab{3cd")}) {
    auto b = draw<Code128BuilderImpl>(bytes(data));
    const tests::Decoded d = tests::decodeBarLine(*b, Symbology::Code128);
    ASSERT_TRUE(d.found) << data;
    EXPECT_EQ(d.text, "abcd") << data;
  }
}

TEST(Code128BuilderTest, Fnc4ExtendsTheNextCharacter) {
  auto b = draw<Code128BuilderImpl>(bytes("{B{4A{4b"));
  const tests::Decoded d = tests::decodeBarLine(*b, Symbology::Code128);
  ASSERT_TRUE(d.found);
  // FNC4 adds 128 to the one character after it, so it is given twice: "A" 0x41 becomes 0xC1 and
  // "b" 0x62 becomes 0xE2.
  EXPECT_EQ(d.text, "\xC1\xE2");
}

TEST(Code128BuilderTest, ShiftsDecode) {
  // A shift covers one item only. In the second case "c" and "d" follow a tab taken from set A;
  // they exist only in set B, so they show that set B is back in force.
  for (const auto& [data, expected] : {std::pair<std::string, std::string>{"{A{SaBC{Sd", "aBCd"},
                                       {"{Bab{S\tcd", "ab\tcd"}}) {
    auto b = draw<Code128BuilderImpl>(bytes(data));
    const tests::Decoded d = tests::decodeBarLine(*b, Symbology::Code128);
    ASSERT_TRUE(d.found) << data;
    EXPECT_EQ(d.text, expected) << data;
  }
}

TEST(Code128BuilderTest, EveryWidthMode) {
  for (std::uint64_t mode = 0; mode < 9; ++mode) {
    auto b = draw<Code128BuilderImpl>(bytes("{BMode"), mode, 1);
    // Four letters with start, check and stop are 7 values, 79 modules; the leading 1 is the
    // position.
    EXPECT_EQ(b->width(), 1 + 79 * kModules[mode]) << mode;
    const tests::Decoded d = tests::decodeBarLine(*b, Symbology::Code128);
    EXPECT_TRUE(d.found && d.text == "Mode") << mode;
  }
}

TEST(Code128BuilderTest, Refusals) {
  // Besides a missing or unknown start, these cover a brace at the end, a set C byte of 100, FNC2
  // in set C, a shift after a shift, and bytes just past the ranges of sets A and B.
  for (const std::string& data : std::vector<std::string>{"", "{", "ABC", "{D12", "{BAB{", "{C\x64", "{C{2", "{B{S{S",
                                                          "{A\x60", "{B\x80"}) {
    SCOPED_TRACE(data);
    expectAsCreated(*draw<Code128BuilderImpl>(bytes(data), 0, 3), 3);
    EXPECT_FALSE(Code128BuilderImpl::createBarcodeData(bytes(data)));
    // createHriData signals refusal with empty text, which valid data such as "{B" also gives;
    // only createBarcodeData tells the two apart.
    EXPECT_TRUE(Code128BuilderImpl::createHriData(bytes(data)).empty());
  }
  expectAsCreated(*draw<Code128BuilderImpl>(bytes("{BHello"), 9, 3), 3);
  // 106, the stop, is the last value with a pattern, so 107 is refused.
  EXPECT_FALSE(Code128BuilderImpl::createElementString(Bytes{104, 107, 106}));
}

TEST(Code128BuilderTest, ElementString) {
  // Three patterns of 11 modules and the closing "11" of the stop make 35 modules.
  EXPECT_EQ(Code128BuilderImpl::createElementString(Bytes{104, 1, 106}), "11010010000" "11001101100" "11000111010" "11");
}

}  // namespace
