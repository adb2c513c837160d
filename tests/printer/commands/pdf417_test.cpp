/*
 * Checks the PDF417 encoders in two ways. The native command forms are compared byte for byte with
 * expected hex through one table runner, then tried on both sides of their length limits. The
 * raster form is checked by its result instead: its output is decoded back to data, or replayed
 * onto paper and matched dot by dot with a symbol taken straight from the platform generator. The
 * encoders append to the caller's buffer, and data they refuse must leave it as it was.
 */
#include "printer/commands/pdf417.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "platform/symbol_generator.h"
#include "tests/printer/commands/symbol_decode.h"
#include "tests/support/hex.h"
#include "tests/support/raster_replay.h"

namespace {

using printer::Bytes;
using printer::SCBPdf417;
using printer::SCBPdf417Level;
using printer::toUnderlying;
using tests::hex;
using tests::toHex;

const Bytes kABC = {0x41, 0x42, 0x43};

// Casts without a range check, so the tests can pass levels past 8, such as 9 and 12.
SCBPdf417Level level(std::uint64_t n) { return static_cast<SCBPdf417Level>(n); }

// The fixed seed gives the same bytes on every run, so a failing case can be repeated. The zeros
// at 0, 5, 10 and so on put NUL bytes into the data.
Bytes randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes data(size);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  for (std::size_t i = 0; i < size; i += 5) data[i] = 0x00;
  return data;
}

using Native =
    std::function<void(Bytes&, const Bytes&, std::int64_t, std::int64_t, SCBPdf417Level, std::int64_t, std::int64_t)>;

struct NativeCase {
  std::string name;
  std::int64_t line, column;
  SCBPdf417Level level;
  std::int64_t module, aspect;
  std::string expected;
};

// Runs each case into a fresh buffer. The expected text is parsed and printed again, so its
// spacing has no effect and a failure shows both sides as hex.
void expectAll(const Native& form, const std::vector<NativeCase>& cases) {
  for (const NativeCase& c : cases) {
    Bytes out;
    form(out, kABC, c.line, c.column, c.level, c.module, c.aspect);
    EXPECT_EQ(toHex(out), toHex(hex(c.expected))) << c.name;
  }
}

// Rows under 3 are sent as 00 and rows over 90 as 5A; columns stop at 30 (1E). When both would be
// 0, columns become 01, but with 10 rows given they stay 00. Module and aspect are held within 2
// to 8, and level 9 goes out as 00.
TEST(SCBPdf417Test, VuvaFormClampsRowsColumnsModuleAndAspect) {
  const std::string tail = "1B1D7844 0300 414243 1B1D7850";
  expectAll(SCBPdf417::appendVuva, {
                                       {"rows 2, columns 0", 2, 0, level(1), 3, 3,
                                        "1B1D785330 01 00 01 1B1D785331 01 1B1D785332 03 1B1D785333 03 " + tail},
                                       {"rows 10, columns 0", 10, 0, level(8), 2, 8,
                                        "1B1D785330 01 0A 00 1B1D785331 08 1B1D785332 02 1B1D785333 08 " + tail},
                                       {"rows 100, columns 40, module 1, aspect 9", 100, 40, level(0), 1, 9,
                                        "1B1D785330 01 5A 1E 1B1D785331 00 1B1D785332 02 1B1D785333 08 " + tail},
                                       {"rows -4, columns -5, level 9", -4, -5, level(9), 20, -1,
                                        "1B1D785330 01 00 01 1B1D785331 00 1B1D785332 08 1B1D785333 02 " + tail},
                                       {"rows 3, columns 30", 3, 30, level(4), 4, 4,
                                        "1B1D785330 01 03 1E 1B1D785331 04 1B1D785332 04 1B1D785333 04 " + tail},
                                   });
}

TEST(SCBPdf417Test, EscPosForm) {
  // The length 0600 counts the three bytes 30 50 30 as well as the three data bytes. In the cases
  // below, columns (30 41) go out before rows (30 42), the reverse of the argument order, and the
  // level is an ASCII digit, 8 as 38.
  const std::string tail = "1D286B 0600 305030 414243 1D286B 0300 305130";
  expectAll(SCBPdf417::appendEscPos,
            {
                {"rows 0 and columns 0", 0, 0, level(2), 3, 4,
                 "1D286B 0300 3041 01 1D286B 0300 3042 00 1D286B 0300 3043 03 1D286B 0300 3044 04 "
                 "1D286B 0400 3045 30 32 " +
                     tail},
                {"level 8, clamps", 95, 31, level(8), 9, 1,
                 "1D286B 0300 3041 1E 1D286B 0300 3042 5A 1D286B 0300 3043 08 1D286B 0300 3044 02 "
                 "1D286B 0400 3045 30 38 " +
                     tail},
                {"level 9 gives 00", 5, 2, level(9), 2, 2,
                 "1D286B 0300 3041 02 1D286B 0300 3042 05 1D286B 0300 3043 02 1D286B 0300 3044 02 "
                 "1D286B 0400 3045 30 00 " +
                     tail},
            });
}

// Aspect stops at 5 here rather than 8, while module keeps its range of 2 to 8. Rows are not sent,
// so 0 columns become 01 even when 50 rows are given.
TEST(SCBPdf417Test, MobileFormHasClampsOfItsOwn) {
  const std::string data = "0300 414243 0A";
  expectAll(
      SCBPdf417::appendEscPosMobile,
      {
          {"rows ignored, columns 0 sent as 01", 50, 0, level(3), 3, 3, "1D5A00 1D7703 1B5A 01 03 03 " + data},
          {"aspect 8 is 5, module 1 is 2", 0, 31, level(8), 1, 8, "1D5A00 1D7702 1B5A 1E 08 05 " + data},
          {"aspect 1 is 2, module 9 is 8, level 12", 0, 7, level(12), 9, 1, "1D5A00 1D7708 1B5A 07 00 02 " + data},
      });
}

TEST(SCBPdf417Test, DotImpactAppendsNothing) {
  Bytes out;
  SCBPdf417::appendVuvaDotImpact(out, kABC, 10, 3, level(2), 3, 3);
  EXPECT_TRUE(out.empty());
}

// A 16-bit length allows 65535. ESC/POS counts its three prefix bytes too, so its data ends at
// 65532 (FFFC). One byte more would wrap the length, so the whole command has to be dropped.
TEST(SCBPdf417Test, DataTooLongForItsLengthFieldAppendsNothing) {
  struct Case {
    std::string name;
    Native form;
    std::size_t fits;
  };
  for (const Case& c : {Case{"Vuva", SCBPdf417::appendVuva, 0xFFFF}, Case{"ESC/POS", SCBPdf417::appendEscPos, 0xFFFC},
                        Case{"mobile", SCBPdf417::appendEscPosMobile, 0xFFFF}}) {
    Bytes out{0x55};
    c.form(out, Bytes(c.fits, 0x30), 0, 0, level(2), 3, 3);
    EXPECT_GT(out.size(), c.fits) << c.name;
    // The 55 stands for bytes written earlier, which a refused call must leave untouched.
    Bytes tooLong{0x55};
    c.form(tooLong, Bytes(c.fits + 1, 0x30), 0, 0, level(2), 3, 3);
    EXPECT_EQ(tooLong, Bytes{0x55}) << c.name;
  }
}

// ---- the raster-only form

TEST(SCBPdf417Test, PrintedSymbolDecodesToTheData) {
  struct Case {
    std::string name;
    Bytes data;
    std::int64_t line, column;
    SCBPdf417Level level;
    std::int64_t module, aspect, position;
  };
  const std::vector<Case> cases = {
      {"ABC, one column", kABC, 0, 0, level(2), 3, 3, 0},
      {"binary, 4 columns", hex("00 01 FF 00 80 0A 1B 00 00"), 0, 4, level(0), 2, 4, 20},
      {"75 bytes, 10 rows", randomBytes(75, 1), 10, 0, level(4), 2, 3, 0},
      {"300 bytes, 8 columns, level 9 automatic", randomBytes(300, 2), 0, 8, level(9), 2, 3, 8},
      {"text and digits", Bytes{'I', 'N', 'V', '-', '2', '0', '2', '6', '1', '2', '1', '8', '-', '0', '0', '4', '2'}, 0,
       3, level(5), 3, 2, 0},
  };
  for (const Case& c : cases) {
    Bytes out;
    SCBPdf417::appendVuvaGraphic(out, c.data, c.line, c.column, c.level, c.module, c.aspect, c.position);
    ASSERT_FALSE(out.empty()) << c.name;
    const auto decoded = tests::decodePrintedSymbol(out, tests::PrintedSymbol::PDF417, 1024);
    ASSERT_TRUE(decoded.has_value()) << c.name;
    EXPECT_EQ(toHex(decoded->bytes), toHex(c.data)) << c.name;
    // Level 9 has no fixed level to expect in the symbol, so that case compares the data alone.
    if (toUnderlying(c.level) <= 8) {
      EXPECT_EQ(decoded->ecLevel, std::to_string(toUnderlying(c.level))) << c.name;
    }
  }
}

TEST(SCBPdf417Test, ModuleAndAspectSetTheDotsOfEachModule) {
  const Bytes data = randomBytes(50, 3);
  // Rows, columns and level must match the calls in the loop, or the two symbols would differ
  // before any scaling.
  const platform::Image symbol = platform::generatePdf417(data, 0, 3, 2);
  ASSERT_FALSE(symbol.empty());
  const std::int64_t w = symbol.pixelWidth(), h = symbol.pixelHeight();
  struct Case {
    std::int64_t module, aspect, width, height;
  };
  // The expected height is module * aspect * h / 3, so 2 and 2 give 4h/3, and 4 and 6 give 8h.
  for (const Case& c : {Case{3, 3, 3 * w, 3 * h}, Case{2, 2, 2 * w, 4 * h / 3}, Case{4, 6, 4 * w, 8 * h}}) {
    Bytes out;
    SCBPdf417::appendVuvaGraphic(out, data, 0, 3, level(2), c.module, c.aspect, 0);
    const tests::Replay replay = tests::replayRaster(tests::RasterForm::VuvaGraphic, out);
    ASSERT_EQ(replay.error, "");
    EXPECT_EQ(replay.advance, c.height) << c.module << "x" << c.aspect;
    // Columns repeat each module `module` times; the quiet zone stays white.
    std::int64_t mismatches = 0;
    for (std::int64_t y = 0; y < c.height; ++y) {
      // Picks the symbol row under the centre of printed row y. With h = 9 and a height of 12,
      // printed rows 0 to 3 read symbol rows 0, 1, 1 and 2.
      const std::int64_t sy = std::min(h - 1, (2 * y + 1) * h / (2 * c.height));
      for (std::int64_t x = 0; x < c.width; ++x) {
        if (replay.paper.black(x, y) != (symbol.at(x / c.module, sy).red == 0)) ++mismatches;
      }
    }
    EXPECT_EQ(mismatches, 0) << c.module << "x" << c.aspect;
    // The quiet zone is two modules wide: with module 3, dot 5 is white and dot 6 is black.
    EXPECT_FALSE(replay.paper.black(2 * c.module - 1, 0));
    EXPECT_TRUE(replay.paper.black(2 * c.module, 0));  // the start pattern begins with a bar
  }
}

TEST(SCBPdf417Test, RasterFormAppendsNothingWithoutASymbol) {
  Bytes out{0x55};
  SCBPdf417::appendVuvaGraphic(out, Bytes{}, 0, 3, level(2), 3, 3, 0);
  SCBPdf417::appendVuvaGraphic(out, Bytes(2000, 0xA5), 0, 3, level(2), 3, 3, 0);    // more than a symbol holds
  // Level 8 alone takes 512 error correction codewords, far more than 3 rows of 1 column can
  // carry.
  SCBPdf417::appendVuvaGraphic(out, randomBytes(200, 5), 3, 1, level(8), 3, 3, 0);  // does not fit 3 x 1
  EXPECT_EQ(out, Bytes{0x55});
}

}  // namespace
