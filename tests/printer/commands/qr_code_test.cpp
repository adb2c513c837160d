/*
 * Checks the QR code encoders, first the native command forms against expected hex and then the
 * raster form by its printed result. A function type with one signature lets a single table drive
 * the native forms. Raster output is decoded back to data, or replayed and compared dot by dot
 * with the platform generator's own symbol. Refused data must leave the caller's buffer unchanged.
 */
#include "printer/commands/qr_code.h"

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
using printer::SCBQrCode;
using printer::SCBQrCodeLevel;
using printer::SCBQrCodeModel;
using tests::hex;
using tests::toHex;

const Bytes kABC = {0x41, 0x42, 0x43};

// This cast and the next skip range checks, so that values such as model 5 and level 9 can reach
// the encoders.
SCBQrCodeModel model(std::uint64_t n) { return static_cast<SCBQrCodeModel>(n); }
SCBQrCodeLevel level(std::uint64_t n) { return static_cast<SCBQrCodeLevel>(n); }

Bytes randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes data(size);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  for (std::size_t i = 0; i < size; i += 7) data[i] = 0x00;  // NUL bytes must survive
  return data;
}

using Native = std::function<void(Bytes&, const Bytes&, SCBQrCodeModel, SCBQrCodeLevel, std::int64_t)>;

// The families code the same level differently: Vuva sends a small number (Q is 02), ESC/POS an
// ASCII digit (H is 33) and mobile the letter itself (H is 48). An unknown model or level is sent
// as 00, and mobile has no model byte. The cell size is held within 2 to 8, so -3 gives 02 and 20
// gives 08.
TEST(SCBQrCodeTest, WritesTheNativeCommands) {
  struct Case {
    std::string name;
    Native form;
    SCBQrCodeModel model;
    SCBQrCodeLevel level;
    std::int64_t cell;
    std::string expected;
  };
  const Native vuva = SCBQrCode::appendVuva, escPos = SCBQrCode::appendEscPos, mobile = SCBQrCode::appendEscPosMobile;
  const std::vector<Case> cases = {
      {"Vuva", vuva, SCBQrCodeModel::No2, SCBQrCodeLevel::Q, 6,
       "1B1D795330 02 1B1D795331 02 1B1D795332 06 1B1D7944 3100 0300 414243 1B1D7950"},
      {"Vuva model 1, cell 1 is 2", vuva, SCBQrCodeModel::No1, SCBQrCodeLevel::L, 1,
       "1B1D795330 01 1B1D795331 00 1B1D795332 02 1B1D7944 3100 0300 414243 1B1D7950"},
      {"Vuva model 5, level 9, cell 20 is 8", vuva, model(5), level(9), 20,
       "1B1D795330 00 1B1D795331 00 1B1D795332 08 1B1D7944 3100 0300 414243 1B1D7950"},
      {"ESC/POS", escPos, SCBQrCodeModel::No2, SCBQrCodeLevel::M, 4,
       "1D286B 0400 3141 32 00; 1D286B 0300 3145 31; 1D286B 0300 3143 04; 1D286B 0600 315030 414243; "
       "1D286B 0300 315130"},
      {"ESC/POS model 1, level H, cell -3", escPos, SCBQrCodeModel::No1, SCBQrCodeLevel::H, -3,
       "1D286B 0400 3141 31 00; 1D286B 0300 3145 33; 1D286B 0300 3143 02; 1D286B 0600 315030 414243; "
       "1D286B 0300 315130"},
      {"ESC/POS model 5, level 9", escPos, model(5), level(9), 8,
       "1D286B 0400 3141 00 00; 1D286B 0300 3145 00; 1D286B 0300 3143 08; 1D286B 0600 315030 414243; "
       "1D286B 0300 315130"},
      {"mobile level H, cell 9", mobile, SCBQrCodeModel::No2, SCBQrCodeLevel::H, 9,
       "1D5A02 1B5A00 48 08 0300 414243 0A"},
      {"mobile level L, model ignored", mobile, model(7), SCBQrCodeLevel::L, 1, "1D5A02 1B5A00 4C 02 0300 414243 0A"},
      {"mobile level M", mobile, SCBQrCodeModel::No1, SCBQrCodeLevel::M, 3, "1D5A02 1B5A00 4D 03 0300 414243 0A"},
      {"mobile level Q", mobile, SCBQrCodeModel::No1, SCBQrCodeLevel::Q, 3, "1D5A02 1B5A00 51 03 0300 414243 0A"},
      {"mobile level 9", mobile, SCBQrCodeModel::No1, level(9), 3, "1D5A02 1B5A00 00 03 0300 414243 0A"},
      {"dot impact", SCBQrCode::appendVuvaDotImpact, SCBQrCodeModel::No2, SCBQrCodeLevel::M, 4, ""},
  };
  for (const Case& c : cases) {
    Bytes out;
    c.form(out, kABC, c.model, c.level, c.cell);
    EXPECT_EQ(toHex(out), toHex(hex(c.expected))) << c.name;
  }
}

TEST(SCBQrCodeTest, DataTooLongForItsLengthFieldAppendsNothing) {
  struct Case {
    std::string name;
    Native form;
    std::size_t fits;  // the longest data the length field holds
  };
  // ESC/POS counts the bytes 31 50 30 in its length, so it takes three data bytes fewer than the
  // 65535 the other two allow.
  for (const Case& c : {Case{"Vuva", SCBQrCode::appendVuva, 0xFFFF}, Case{"ESC/POS", SCBQrCode::appendEscPos, 0xFFFC},
                        Case{"mobile", SCBQrCode::appendEscPosMobile, 0xFFFF}}) {
    Bytes out{0x55};
    c.form(out, Bytes(c.fits, 0x30), SCBQrCodeModel::No2, SCBQrCodeLevel::M, 4);
    EXPECT_GT(out.size(), c.fits) << c.name;
    Bytes tooLong{0x55};
    c.form(tooLong, Bytes(c.fits + 1, 0x30), SCBQrCodeModel::No2, SCBQrCodeLevel::M, 4);
    EXPECT_EQ(tooLong, Bytes{0x55}) << c.name;
  }
  // At the limit the length field must read FF FF, as 65532 + 3 = 65535. The three commands before
  // it take 9, 8 and 8 bytes, so the data command begins at offset 25, and its eight header bytes
  // end at 33.
  Bytes out;
  SCBQrCode::appendEscPos(out, Bytes(0xFFFC, 0x30), SCBQrCodeModel::No2, SCBQrCodeLevel::M, 4);
  EXPECT_EQ(toHex(Bytes(out.begin() + 25, out.begin() + 33)), "1D 28 6B FF FF 31 50 30");
}

// ---- the raster-only form

TEST(SCBQrCodeTest, PrintedSymbolDecodesToTheData) {
  struct Case {
    std::string name;
    Bytes data;
    SCBQrCodeLevel level;
    std::int64_t cell;
    std::int64_t position;
    // Kept apart from the level passed in, because level 9 comes back as M in the raster form,
    // whereas the native forms send 00 for it.
    std::string ecLevel;
  };
  const std::vector<Case> cases = {
      {"ABC", kABC, SCBQrCodeLevel::L, 2, 0, "L"},
      {"binary", hex("00 01 FF 00 80 0A 1B 00"), SCBQrCodeLevel::H, 3, 40, "H"},
      {"75 bytes", randomBytes(75, 1), SCBQrCodeLevel::Q, 4, 0, "Q"},
      {"600 bytes", randomBytes(600, 2), SCBQrCodeLevel::M, 2, 16, "M"},
      {"level 9 gives M", randomBytes(30, 3), level(9), 3, 0, "M"},
      {"cell 0 is 2", hex("00"), SCBQrCodeLevel::L, 0, 5, "L"},
  };
  for (const Case& c : cases) {
    Bytes out;
    SCBQrCode::appendVuvaGraphic(out, c.data, SCBQrCodeModel::No2, c.level, c.cell, c.position);
    ASSERT_FALSE(out.empty()) << c.name;
    const auto decoded = tests::decodePrintedSymbol(out, tests::PrintedSymbol::QRCode, 1024);
    ASSERT_TRUE(decoded.has_value()) << c.name;
    EXPECT_EQ(toHex(decoded->bytes), toHex(c.data)) << c.name;
    EXPECT_EQ(decoded->ecLevel, c.ecLevel) << c.name;
  }
}

TEST(SCBQrCodeTest, EachModuleBecomesASolidCellSquare) {
  const Bytes data = randomBytes(40, 4);
  // Must use the same data and level M as the calls below, since its modules are what the printed
  // dots are measured against.
  const platform::Image symbol = platform::generateQrCode(data, platform::QrCorrectionLevel::M);
  ASSERT_FALSE(symbol.empty());
  for (std::int64_t cell : {2, 4, 8}) {
    // An offset of 3 is no multiple of eight, so the symbol does not start on a byte boundary of
    // the raster row.
    const std::int64_t position = 3;
    Bytes out;
    SCBQrCode::appendVuvaGraphic(out, data, SCBQrCodeModel::No2, SCBQrCodeLevel::M, cell, position);
    const tests::Replay replay = tests::replayRaster(tests::RasterForm::VuvaGraphic, out);
    ASSERT_EQ(replay.error, "");
    EXPECT_EQ(replay.advance, cell * symbol.pixelHeight()) << cell;
    std::int64_t mismatches = 0, dark = 0;
    for (std::int64_t y = 0; y < cell * symbol.pixelHeight(); ++y) {
      for (std::int64_t x = 0; x < cell * symbol.pixelWidth(); ++x) {
        // Integer division maps a square of cell by cell dots to one module: with cell 4, dots 0
        // to 3 read module 0 and dot 4 reads module 1.
        const bool expected = symbol.at(x / cell, y / cell).red == 0;
        dark += expected ? 1 : 0;
        if (replay.paper.black(x + position, y) != expected) ++mismatches;
      }
    }
    EXPECT_EQ(mismatches, 0) << cell;
    // The loop looks just at the symbol's own area. Equal totals also prove that nothing black was
    // printed outside it, such as in the 3 dots to its left.
    EXPECT_EQ(replay.paper.blackCount(), dark) << cell;
  }
}

TEST(SCBQrCodeTest, RasterFormAppendsNothingWithoutASymbol) {
  // Both calls share this buffer, so a byte added by either of them breaks the comparison.
  Bytes out{0x55};
  SCBQrCode::appendVuvaGraphic(out, Bytes{}, SCBQrCodeModel::No2, SCBQrCodeLevel::M, 4, 0);
  // Level L leaves the most room for data, yet the largest QR symbol ends at 2953 bytes.
  SCBQrCode::appendVuvaGraphic(out, Bytes(3000, 0xA5), SCBQrCodeModel::No2, SCBQrCodeLevel::L, 4, 0);  // too long
  EXPECT_EQ(out, Bytes{0x55});
}

// Compares whole outputs, so a cell of 1 or -7 must print exactly as 2 does, and 20 as 8 does.
TEST(SCBQrCodeTest, RasterFormClampsTheCell) {
  for (auto [given, used] : {std::pair{1, 2}, std::pair{-7, 2}, std::pair{20, 8}}) {
    Bytes a, b;
    SCBQrCode::appendVuvaGraphic(a, kABC, SCBQrCodeModel::No2, SCBQrCodeLevel::M, given, 0);
    SCBQrCode::appendVuvaGraphic(b, kABC, SCBQrCodeModel::No2, SCBQrCodeLevel::M, used, 0);
    EXPECT_EQ(a, b) << given;
  }
}

}  // namespace
