#include "printer/commands/barcode/ean_upc_builders.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "tests/printer/commands/barcode/barcode_decode.h"
#include "tests/printer/commands/barcode/hri_layout.h"

namespace {

using printer::Bytes;
using printer::ISIBBarcodeBuilder;
using printer::SCBBarcodeWidth;
using tests::Symbology;

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

std::unique_ptr<ISIBBarcodeBuilder> makeBuilder(Symbology s, std::int64_t position) {
  switch (s) {
    case Symbology::UPCE:
      return std::make_unique<printer::UpceBuilderImpl>(position);
    case Symbology::UPCA:
      return std::make_unique<printer::UpcaBuilderImpl>(position);
    case Symbology::EAN8:
      return std::make_unique<printer::Jan8BuilderImpl>(position);
    default:
      return std::make_unique<printer::Jan13BuilderImpl>(position);
  }
}

std::unique_ptr<ISIBBarcodeBuilder> draw(Symbology s, std::string_view data, std::uint64_t mode = 0,
                                         std::int64_t position = 0) {
  auto b = makeBuilder(s, position);
  b->createImage(bytes(data), static_cast<SCBBarcodeWidth>(mode));
  return b;
}

// Data that each builder draws.
std::string sample(Symbology s) {
  return s == Symbology::EAN8 ? "9638507" : s == Symbology::EAN13 ? "400638133393" : "04210000526";
}

void expectAsCreated(const ISIBBarcodeBuilder& b, std::int64_t position) {
  EXPECT_EQ(b.width(), position);
  EXPECT_EQ(b.barcodeWidth(), 0);
  EXPECT_EQ(b.barcodeImage(), nullptr);
  EXPECT_EQ(b.hriImage(), nullptr);
}

struct Symbol {
  Symbology symbology;
  std::string data;
  std::string decoded;  // what a scanner reads: all digits, check digit included
  std::string hri;
  std::int64_t modules;
};

void PrintTo(const Symbol& s, std::ostream* os) { *os << s.data; }

class EanUpcSymbolTest : public ::testing::TestWithParam<Symbol> {};

TEST_P(EanUpcSymbolTest, DecodesWithTheComputedCheckDigit) {
  const Symbol& s = GetParam();
  auto b = draw(s.symbology, s.data, 0, 12);
  EXPECT_EQ(b->width(), 12 + s.modules * 2);
  const tests::Decoded d = tests::decodeBarLine(*b, s.symbology);
  ASSERT_TRUE(d.found);
  EXPECT_EQ(d.text, s.decoded);
}

// Where the text of each symbology lies at mode 0 (2-dot modules) after a
// 12-dot position: the first glyph's left edge and the glyph pitch, worked
// out by hand. The symbol's width is split into one cell per character,
// and each 12-dot glyph sits in the middle of its cell with the dots left
// over shared out on both sides.
struct TextLayout {
  std::int64_t firstX;
  std::int64_t pitch;
};
TextLayout textLayout(Symbology s) {
  switch (s) {
    case Symbology::EAN8:
      return {17, 16};  // 134 dots, 8 cells of 16, 6 over: 12 + (4 + 6) / 2
    case Symbology::EAN13:
      return {17, 14};  // 190 dots, 13 cells of 14, 8 over: 12 + (2 + 8) / 2
    case Symbology::UPCA:
      return {16, 17};  // 190 dots, 11 cells of 17, 3 over: 12 + (5 + 3) / 2
    default:
      return {14, 17};  // UPC-E: 102 dots, 6 cells of 17, none over: 12 + 5 / 2
  }
}

TEST_P(EanUpcSymbolTest, ShowsItsText) {
  const Symbol& s = GetParam();
  auto b = draw(s.symbology, s.data, 0, 12);
  const TextLayout layout = textLayout(s.symbology);
  EXPECT_TRUE(tests::showsText(*b, bytes(s.hri), layout.firstX, layout.pitch));
}

INSTANTIATE_TEST_SUITE_P(
    Symbols, EanUpcSymbolTest,
    ::testing::Values(
        Symbol{Symbology::EAN8, "1234567", "12345670", "12345670", 67},
        Symbol{Symbology::EAN8, "12345678", "12345670", "12345670", 67},  // a given check digit is replaced
        Symbol{Symbology::EAN8, "9638507", "96385074", "96385074", 67},
        Symbol{Symbology::EAN13, "400638133393", "4006381333931", "4006381333931", 95},
        Symbol{Symbology::EAN13, "4006381333930", "4006381333931", "4006381333931", 95},
        Symbol{Symbology::EAN13, "978020137962", "9780201379624", "9780201379624", 95},
        // Every leading digit chooses another parity pattern.
        Symbol{Symbology::EAN13, "112345678901", "1123456789011", "1123456789011", 95},
        Symbol{Symbology::EAN13, "212345678901", "2123456789010", "2123456789010", 95},
        Symbol{Symbology::EAN13, "312345678901", "3123456789019", "3123456789019", 95},
        Symbol{Symbology::EAN13, "412345678901", "4123456789018", "4123456789018", 95},
        Symbol{Symbology::EAN13, "512345678901", "5123456789017", "5123456789017", 95},
        Symbol{Symbology::EAN13, "612345678901", "6123456789016", "6123456789016", 95},
        Symbol{Symbology::EAN13, "712345678901", "7123456789015", "7123456789015", 95},
        Symbol{Symbology::EAN13, "812345678901", "8123456789014", "8123456789014", 95},
        Symbol{Symbology::EAN13, "912345678901", "9123456789013", "9123456789013", 95},
        Symbol{Symbology::UPCA, "03600029145", "036000291452", "03600029145", 95},
        Symbol{Symbology::UPCA, "036000291459", "036000291452", "03600029145", 95},
        Symbol{Symbology::UPCA, "98765432109", "987654321098", "98765432109", 95},
        // UPC-E: the scanner reads number system, six digits, check digit.
        Symbol{Symbology::UPCE, "04210000526", "04252614", "425261", 51},
        Symbol{Symbology::UPCE, "01230000045", "01234531", "123453", 51},
        Symbol{Symbology::UPCE, "01234000005", "01234543", "123454", 51},
        Symbol{Symbology::UPCE, "01234500006", "01234565", "123456", 51},
        Symbol{Symbology::UPCE, "012345000065", "01234565", "123456", 51}));

TEST(EanUpcBuildersTest, HriOffsetsOfTheListedSymbols) {
  // EAN-13 at mode 0: 190 dots, 13 glyphs from dot 5 at a pitch of 14.
  auto ean13 = draw(Symbology::EAN13, "400638133393");
  EXPECT_EQ(ean13->width(), 190);
  EXPECT_TRUE(tests::showsText(*ean13, bytes("4006381333931"), 5, 14));
  // UPC-A: 11 characters, pitch 17, first glyph 4 dots in.
  auto upca = draw(Symbology::UPCA, "03600029145", 0, 100);
  EXPECT_TRUE(tests::showsText(*upca, bytes("03600029145"), 104, 17));
}

TEST(EanUpcBuildersTest, EveryWidthModeDecodes) {
  // Module widths 2, 3, 4, 5, 6, then 1 dot for modes 5 to 8.
  const std::int64_t modules[] = {2, 3, 4, 5, 6, 1, 1, 1, 1};
  for (std::uint64_t mode = 0; mode < 9; ++mode) {
    for (const Symbology s : {Symbology::EAN8, Symbology::EAN13, Symbology::UPCA, Symbology::UPCE}) {
      auto b = draw(s, sample(s), mode);
      const std::int64_t count = s == Symbology::EAN8 ? 67 : s == Symbology::UPCE ? 51 : 95;
      EXPECT_EQ(b->width(), count * modules[mode]) << "mode " << mode;
      EXPECT_TRUE(tests::decodeBarLine(*b, s).found) << "mode " << mode;
      // One-dot modules leave less than 12 dots a character: no text line.
      EXPECT_EQ(b->hriImage() == nullptr, modules[mode] == 1) << "mode " << mode;
    }
  }
}

TEST(EanUpcBuildersTest, OneDotModuleHasNoHri) {
  auto ean8 = draw(Symbology::EAN8, "1234567", 5);
  EXPECT_EQ(ean8->width(), 67);
  EXPECT_NE(ean8->barcodeImage(), nullptr);
  EXPECT_EQ(ean8->hriImage(), nullptr);
}

TEST(EanUpcBuildersTest, RefusedDataDrawsNothing) {
  struct Refusal {
    Symbology symbology;
    std::string data;
  };
  const Refusal refusals[] = {
      {Symbology::EAN8, ""},
      {Symbology::EAN8, "123456"},
      {Symbology::EAN8, "123456789"},
      {Symbology::EAN8, "123A567"},
      {Symbology::EAN13, "40063813339"},
      {Symbology::EAN13, "40063813339312"},
      {Symbology::EAN13, "4006381333"},
      {Symbology::UPCA, "0360002914"},
      {Symbology::UPCA, "0360002914512"},
      {Symbology::UPCA, "0360002914/"},
      {Symbology::UPCE, "0421000052"},
      {Symbology::UPCE, "0421000052612"},
      {Symbology::UPCE, "11234500006"},  // number system 1
      {Symbology::UPCE, "01234500004"},  // last digit below 5
      {Symbology::UPCE, "01230000145"},
      {Symbology::UPCE, "0123450000:"},
  };
  for (const Refusal& r : refusals) {
    auto b = draw(r.symbology, r.data, 0, 9);
    SCOPED_TRACE(r.data);
    expectAsCreated(*b, 9);
  }
}

TEST(EanUpcBuildersTest, AnyNonDigitDrawsNothing) {
  // A letter in any of the data bytes that are used, the first included.
  for (const Symbology s : {Symbology::EAN8, Symbology::EAN13, Symbology::UPCA, Symbology::UPCE}) {
    const std::string good = sample(s);
    for (std::size_t i = 0; i < good.size(); ++i) {
      for (const char bad : {'A', '/', ':', ' ', '\0'}) {
        std::string data = good;
        data[i] = bad;
        auto b = draw(s, data, 0, 0);
        EXPECT_EQ(b->barcodeImage(), nullptr) << data << " at " << i;
      }
    }
  }
}

TEST(EanUpcBuildersTest, WidthModeOutsideTheTableDrawsNothing) {
  for (const std::uint64_t mode : {9ull, 100ull, ~0ull}) {
    for (const Symbology s : {Symbology::EAN8, Symbology::EAN13, Symbology::UPCA, Symbology::UPCE}) {
      expectAsCreated(*draw(s, sample(s), mode, 3), 3);
    }
  }
}

TEST(EanUpcBuildersTest, StaticStepsOfUpce) {
  EXPECT_EQ(printer::UpceBuilderImpl::createBarcodeData(bytes("04210000526")), bytes("4252614"));
  EXPECT_EQ(printer::UpceBuilderImpl::createBarcodeData(bytes("01230000045")), bytes("1234531"));
  EXPECT_FALSE(printer::UpceBuilderImpl::createBarcodeData(bytes("11234500006")));
  // The element string: guard, six digits by the parity of the check digit
  // (4: B A B B A A), end guard.
  EXPECT_EQ(printer::UpceBuilderImpl::createElementString(bytes("4252614")),
            std::string("101") + "0011101" + "0010011" + "0111001" + "0011011" + "0101111" + "0011001" + "010101");
  EXPECT_FALSE(printer::UpceBuilderImpl::createElementString(bytes("42526A4")));
  EXPECT_FALSE(printer::Jan13BuilderImpl::createElementString(bytes("A006381333931")));
  EXPECT_FALSE(printer::Jan8BuilderImpl::createElementString(bytes("1234567")));
}

// The published expansion of a UPC-E number (number system 0) to UPC-A,
// without the check digit.
std::string expandUpce(const std::string& e) {
  const char last = e[5];
  if (last <= '2') return std::string("0") + e[0] + e[1] + last + "0000" + e[2] + e[3] + e[4];
  if (last == '3') return std::string("0") + e[0] + e[1] + e[2] + "00000" + e[3] + e[4];
  if (last == '4') return std::string("0") + e[0] + e[1] + e[2] + e[3] + "00000" + e[4];
  return std::string("0") + e.substr(0, 5) + "0000" + last;
}

TEST(EanUpcBuildersTest, ZeroSuppressionAgreesWithThePublishedExpansion) {
  // UPC-A numbers of number system 0 are tried with the digits 0 and 5, and
  // 0, 1 and 5 where the rules compare with 2 (d4) and 5 (d11): a number has a
  // UPC-E form exactly when some UPC-E number expands to it, and the form
  // chosen expands back to it.
  std::set<std::string> expandable;
  const char digits[] = {'0', '1', '5'};
  for (int i = 0; i < 243; ++i) {
    std::string e;
    for (int k = 0, n = i; k < 5; ++k, n /= 3) e += digits[n % 3];
    for (char last = '0'; last <= '9'; ++last) expandable.insert(expandUpce(e + last));
  }
  int drawn = 0;
  int refused = 0;
  const std::size_t twoWay[] = {1, 2, 4, 5, 6, 7, 8, 9};  // d2, d3, d5 to d10
  for (int i = 0; i < 9 * 256; ++i) {
    std::string upca(11, '0');
    for (int k = 0; k < 8; ++k) {
      if ((i >> k) & 1) upca[twoWay[k]] = '5';
    }
    upca[3] = digits[(i >> 8) % 3];
    upca[10] = digits[(i >> 8) / 3];
    const std::optional<Bytes> upce = printer::UpceBuilderImpl::createBarcodeData(bytes(upca));
    ASSERT_EQ(upce.has_value(), expandable.count(upca) == 1) << upca;
    if (!upce) {
      ++refused;
      continue;
    }
    ASSERT_EQ(expandUpce(std::string(upce->begin(), upce->begin() + 6)), upca);
    if (++drawn % 10 == 0) {
      // Now and then the scanner confirms the bars and the check digit.
      auto b = draw(Symbology::UPCE, upca);
      const tests::Decoded d = tests::decodeBarLine(*b, Symbology::UPCE);
      ASSERT_TRUE(d.found) << upca;
      EXPECT_EQ(d.text, "0" + std::string(upce->begin(), upce->end())) << upca;
    }
  }
  EXPECT_GT(drawn, 50);
  EXPECT_GT(refused, 50);
}

}  // namespace
