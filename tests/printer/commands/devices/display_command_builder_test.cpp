/*
 * Checks the commands that a display builder collects in its buffer: single operations, raw data,
 * the 160 by 40 bitmap, and the frames that wrap the buffer for pass-through. One list of cases
 * serves two tests: DIR222BuilderImpl has to produce the listed bytes, and the base ISDCBBuilder
 * has to leave its buffer empty. Frames are read back by a small parser and joined again, so
 * splitting is checked by content as well as by size. The bitmap tests go through imageBytes,
 * which takes off the two-byte prefix and returns the dots.
 */
#include "printer/commands/devices/display_command_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "printer/commands/devices/pass_through.h"
#include "tests/support/hex.h"

namespace {

using platform::ARGBPixel;
using platform::Image;
using printer::Bytes;
using printer::DIR222BuilderImpl;
using printer::ISDCBBuilder;
using tests::hex;
using tests::toHex;

constexpr ARGBPixel kBlack{255, 0, 0, 0};
constexpr ARGBPixel kWhite{255, 255, 255, 255};

Image filled(std::int64_t w, std::int64_t h, ARGBPixel p) {
  Image image(w, h);
  for (auto& px : image.pixels()) px = p;
  return image;
}

// Fills the buffer with bytes that count up from first and wrap after FF, so a lost, repeated or
// moved byte shows up in a comparison.
Bytes pattern(std::size_t n, std::uint8_t first = 0x40) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(first + i);
  return b;
}

// The operation takes the base class by reference, which lets the same case run against the base
// builder and the derived one.
struct Case {
  std::string name;
  std::function<void(ISDCBBuilder&)> op;
  std::string bytes;
};

const std::vector<Case>& dir222Cases() {
  // Built on the first call and then shared. Arguments out of range follow different rules:
  // international and contrast keep the low byte (0x1FE gives FE); code page adds 0x30 first (0xD0
  // + 0x30 = 0x100, so 00); a column outside 1 to 20 or a row outside 1 to 2 becomes 1; an unknown
  // cursor mode becomes 00, so 258 is not reduced to 2. Position commands put the row before the
  // column.
  static const std::vector<Case> cases = {
      {"back space", [](ISDCBBuilder& b) { b.appendBackSpace(); }, "08"},
      {"horizontal tab", [](ISDCBBuilder& b) { b.appendHorizontalTab(); }, "09"},
      {"line feed", [](ISDCBBuilder& b) { b.appendLineFeed(); }, "0A"},
      {"carriage return", [](ISDCBBuilder& b) { b.appendCarriageReturn(); }, "0D"},
      {"international 2", [](ISDCBBuilder& b) { b.appendInternational(2); }, "1B 52 02"},
      {"international low byte", [](ISDCBBuilder& b) { b.appendInternational(0x1FE); }, "1B 52 FE"},
      {"international negative", [](ISDCBBuilder& b) { b.appendInternational(-1); }, "1B 52 FF"},
      {"code page 2", [](ISDCBBuilder& b) { b.appendCodePage(2); }, "1B 52 32"},
      {"code page 0", [](ISDCBBuilder& b) { b.appendCodePage(0); }, "1B 52 30"},
      {"code page wraps", [](ISDCBBuilder& b) { b.appendCodePage(0xD0); }, "1B 52 00"},
      {"code page negative", [](ISDCBBuilder& b) { b.appendCodePage(-0x31); }, "1B 52 FF"},
      {"delete to end of line", [](ISDCBBuilder& b) { b.appendDeleteToEndOfLine(); }, "1B 5B 30 4B"},
      {"clear screen", [](ISDCBBuilder& b) { b.appendClearScreen(); }, "1B 5B 32 4A"},
      {"home position", [](ISDCBBuilder& b) { b.appendHomePosition(); }, "1B 5B 48 27"},
      {"turn on", [](ISDCBBuilder& b) { b.appendTurnOn(true); }, "1B 5B 01 50"},
      {"turn off", [](ISDCBBuilder& b) { b.appendTurnOn(false); }, "1B 5B 00 50"},
      {"position 20, 2", [](ISDCBBuilder& b) { b.appendSpecifiedPosition(20, 2); }, "1B 5B 02 3B 14 48"},
      {"position 1, 1", [](ISDCBBuilder& b) { b.appendSpecifiedPosition(1, 1); }, "1B 5B 01 3B 01 48"},
      {"column 0", [](ISDCBBuilder& b) { b.appendSpecifiedPosition(0, 2); }, "1B 5B 02 3B 01 48"},
      {"column 21", [](ISDCBBuilder& b) { b.appendSpecifiedPosition(21, 2); }, "1B 5B 02 3B 01 48"},
      {"column negative", [](ISDCBBuilder& b) { b.appendSpecifiedPosition(-5, 1); }, "1B 5B 01 3B 01 48"},
      {"row 3", [](ISDCBBuilder& b) { b.appendSpecifiedPosition(7, 3); }, "1B 5B 01 3B 07 48"},
      {"row 0", [](ISDCBBuilder& b) { b.appendSpecifiedPosition(7, 0); }, "1B 5B 01 3B 07 48"},
      {"cursor 1", [](ISDCBBuilder& b) { b.appendCursorMode(1); }, "1B 5C 3F 4C 43 01"},
      {"cursor 2", [](ISDCBBuilder& b) { b.appendCursorMode(2); }, "1B 5C 3F 4C 43 02"},
      {"cursor 5", [](ISDCBBuilder& b) { b.appendCursorMode(5); }, "1B 5C 3F 4C 43 00"},
      {"cursor 258", [](ISDCBBuilder& b) { b.appendCursorMode(258); }, "1B 5C 3F 4C 43 00"},
      {"contrast 4", [](ISDCBBuilder& b) { b.appendContrastMode(4); }, "1B 5C 3F 4C 44 04 03"},
      {"contrast low byte", [](ISDCBBuilder& b) { b.appendContrastMode(0x105); }, "1B 5C 3F 4C 44 05 03"},
      {"user character code 0", [](ISDCBBuilder& b) { b.appendUserDefinedCharacter(1, 0, {}); },
       "1B 5C 3F 4C 57 01 3B 01 3B 00 3B"},
      {"user character",
       [](ISDCBBuilder& b) {
         // The first argument, 0x102, is cut to its low byte and appears as 02.
         const Bytes font = pattern(16);
         b.appendUserDefinedCharacter(0x102, 0x20, font);
       },
       "1B 5C 3F 4C 57 01 3B 02 3B 20 3B 404142434445464748494A4B4C4D4E4F"},
      {"user character reads only its 16 bytes",
       [](ISDCBBuilder& b) {
         // Four bytes more than one character uses; the expected text stops at 4F, the sixteenth.
         const Bytes font = pattern(20);
         b.appendUserDefinedCharacter(1, 0x41, font);
       },
       "1B 5C 3F 4C 57 01 3B 01 3B 41 3B 404142434445464748494A4B4C4D4E4F"},
      {"user character with a short pattern",
       [](ISDCBBuilder& b) {
         // One byte fewer than the sixteen that a pattern takes.
         const Bytes font = pattern(15);
         b.appendUserDefinedCharacter(1, 0x41, font);
       },
       ""},
      {"double-byte character 8140",
       [](ISDCBBuilder& b) {
         // A double-byte character takes 32 pattern bytes. Its code goes out high byte first, 81
         // 40, the reverse of the length field in a pass-through frame.
         const Bytes font = pattern(32);
         b.appendUserDefinedDbcsCharacter(3, 0x8140, font);
       },
       "1B 5C 3F 4C 57 02 3B 03 3B 81 40 3B"
       "404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5F"},
      {"double-byte character code 0", [](ISDCBBuilder& b) { b.appendUserDefinedDbcsCharacter(3, 0, {}); },
       "1B 5C 3F 4C 57 02 3B 03 3B 00 00 3B"},
      {"double-byte character high byte truncates toward zero",
       [](ISDCBBuilder& b) {
         // For code -1 the high byte is -1 / 256 = 0, where an arithmetic shift would give FF. The
         // filler AA makes the 32 pattern bytes read as 64 letters A.
         const Bytes font(32, 0xAA);
         b.appendUserDefinedDbcsCharacter(0, -1, font);
       },
       "1B 5C 3F 4C 57 02 3B 00 3B 00 FF 3B" + std::string(64, 'A')},
      {"double-byte character with a short pattern",
       [](ISDCBBuilder& b) {
         const Bytes font = pattern(31);
         b.appendUserDefinedDbcsCharacter(3, 0x8140, font);
       },
       ""},
  };
  return cases;
}

TEST(DIR222BuilderImpl, OperationBytes) {
  for (const Case& c : dir222Cases()) {
    // A new builder for each case, since commands add up in its buffer.
    DIR222BuilderImpl builder;
    c.op(builder);
    // Parsing the expected text and formatting it again makes the spacing in the table irrelevant.
    EXPECT_EQ(toHex(builder.commands()), toHex(hex(c.bytes))) << c.name;
  }
}

TEST(ISDCBBuilder, DisplayOperationsAppendNothingInTheBase) {
  for (const Case& c : dir222Cases()) {
    ISDCBBuilder builder;
    c.op(builder);
    EXPECT_TRUE(builder.commands().empty()) << c.name;
  }
  // The bitmap operation is not in the shared list, so the base class gets a separate check for
  // it.
  ISDCBBuilder builder;
  const Image image = filled(160, 40, kBlack);
  builder.appendBitmap(&image, false);
  EXPECT_TRUE(builder.commands().empty());
}

TEST(ISDCBBuilder, VerbatimAppends) {
  DIR222BuilderImpl builder;
  builder.appendByte(0x1B);
  builder.appendData(hex("40 41"));
  const Bytes more = hex("42 43 44");
  // The count decides how much is copied, here two of the three bytes. A null pointer adds nothing
  // even with a count of 5, and neither does a count of 0.
  builder.appendBytes(more.data(), 2);
  builder.appendBytes(nullptr, 5);
  builder.appendBytes(more.data(), 0);
  EXPECT_EQ(toHex(builder.commands()), "1B 40 41 42 43");
}

TEST(ISDCBBuilder, PassThroughFrameOfANewBuilder) {
  DIR222BuilderImpl builder;
  // An empty buffer still gives one frame, made of the header with the length 00 00.
  EXPECT_EQ(toHex(builder.passThroughCommands()), "1B 1D 42 40 00 00");
}

TEST(ISDCBBuilder, PassThroughFrameCarriesTheCommandsAndLeavesThemInPlace) {
  DIR222BuilderImpl builder;
  const Bytes commands = pattern(300, 0);
  builder.appendData(commands);
  // 300 is 0x012C, so the length field reads 2C 01, low byte first.
  Bytes expected = hex("1B 1D 42 40 2C 01");
  expected.insert(expected.end(), commands.begin(), commands.end());
  EXPECT_EQ(builder.passThroughCommands(), expected);
  // The second call has to return the same frame, which shows that building it does not use up the
  // buffer.
  EXPECT_EQ(builder.passThroughCommands(), expected);
  EXPECT_EQ(builder.commands(), commands);
}

// Reads back frames as the printer does; fails on anything that is not a
// sequence of whole frames for device.
std::vector<Bytes> readFrames(const Bytes& stream, std::uint8_t device) {
  std::vector<Bytes> frames;
  std::size_t at = 0;
  while (at < stream.size()) {
    // The position never passes the end of the stream, so this unsigned subtraction can't wrap.
    // The six header bytes are three fixed ones, the device and a two-byte length.
    if (stream.size() - at < 6) {
      ADD_FAILURE() << "truncated frame header at " << at;
      return frames;
    }
    EXPECT_EQ(toHex(Bytes(stream.begin() + at, stream.begin() + at + 4)), toHex({0x1B, 0x1D, 0x42, device}));
    const std::size_t n = stream[at + 4] | (stream[at + 5] << 8);
    at += 6;
    // Has to come before the copy, which would otherwise read beyond the stream. ADD_FAILURE
    // records the failure without leaving the function, hence the explicit return.
    if (stream.size() - at < n) {
      ADD_FAILURE() << "frame announces " << n << " bytes, " << stream.size() - at << " follow";
      return frames;
    }
    frames.emplace_back(stream.begin() + at, stream.begin() + at + n);
    at += n;
  }
  return frames;
}

TEST(ISDCBBuilder, LongCommandsGoOutInFramesOfAtMost65535Bytes) {
  struct Split {
    std::size_t size;
    std::vector<std::size_t> frames;
  };
  // 65535 is the largest length that two bytes can hold. One byte more needs a second frame, and
  // 140000 - 2 * 65535 leaves 8930 for the third.
  const std::vector<Split> splits = {
      {65535, {65535}},
      {65536, {65535, 1}},
      {140000, {65535, 65535, 8930}},
  };
  for (const Split& s : splits) {
    DIR222BuilderImpl builder;
    // The pattern repeats after 256 bytes and 65535 is no multiple of that, so the second frame
    // starts with FF, not 00, and frames in the wrong order would not join to the original.
    const Bytes commands = pattern(s.size, 0);
    builder.appendData(commands);
    const std::vector<Bytes> frames = readFrames(builder.passThroughCommands(), 0x40);
    std::vector<std::size_t> sizes;
    Bytes joined;
    for (const Bytes& f : frames) {
      sizes.push_back(f.size());
      joined.insert(joined.end(), f.begin(), f.end());
    }
    EXPECT_EQ(sizes, s.frames) << s.size;
    EXPECT_TRUE(joined == commands) << s.size;
  }
}

// The 800 image bytes after 1B 20.
Bytes imageBytes(const Image* image, bool diffusion = false) {
  DIR222BuilderImpl builder;
  builder.appendBitmap(image, diffusion);
  const Bytes& out = builder.commands();
  // EXPECT is used because fatal assertions need a function that returns void. 802 is the prefix
  // plus 160 columns of 5 bytes.
  EXPECT_EQ(out.size(), 802u);
  // Keeps out.begin() + 2 within the buffer when fewer bytes were written.
  if (out.size() < 2) return {};
  EXPECT_EQ(out[0], 0x1B);
  EXPECT_EQ(out[1], 0x20);
  return Bytes(out.begin() + 2, out.end());
}

TEST(DIR222BuilderImpl, BitmapOfPlainImages) {
  // A 0 bit is a black dot, so white, transparent and absent images give FF. The 7 by 3 image is
  // stretched over the whole area and leaves no white border.
  const Image white = filled(160, 40, kWhite);
  const Image black = filled(160, 40, kBlack);
  const Image clear = filled(160, 40, ARGBPixel{0, 0, 0, 0});
  const Image smallBlack = filled(7, 3, kBlack);
  EXPECT_EQ(imageBytes(&white), Bytes(800, 0xFF));
  EXPECT_EQ(imageBytes(&black), Bytes(800, 0x00));
  EXPECT_EQ(imageBytes(&clear), Bytes(800, 0xFF));
  EXPECT_EQ(imageBytes(&smallBlack), Bytes(800, 0x00));
  EXPECT_EQ(imageBytes(nullptr), Bytes(800, 0xFF));
  EXPECT_EQ(imageBytes(&black, true), Bytes(800, 0x00));
  EXPECT_EQ(imageBytes(&white, true), Bytes(800, 0xFF));
}

TEST(DIR222BuilderImpl, BitmapIsColumnByColumnWithTheTopRowInTheHighBit) {
  Image image = filled(160, 40, kWhite);
  image.at(0, 0) = kBlack;    // column 0, band 0, bit 7
  image.at(1, 9) = kBlack;    // column 1, band 1, bit 6
  image.at(159, 39) = kBlack; // last column, band 4, bit 0
  image.at(3, 16) = kBlack;   // column 3, band 2, bit 7
  image.at(3, 23) = kBlack;   // and bit 0
  // Dot (x, y) lies in byte x * 5 + y / 8 under the mask 0x80 >> (y % 8). Dot (1, 9) is byte 6
  // with mask 40, so FF becomes BF; rows 16 and 23 of column 3 share byte 17 and clear 80 and 01,
  // which leaves 7E.
  Bytes expected(800, 0xFF);
  expected[0] = 0x7F;
  expected[1 * 5 + 1] = 0xBF;
  expected[159 * 5 + 4] = 0xFE;
  expected[3 * 5 + 2] = 0x7E;
  EXPECT_EQ(toHex(imageBytes(&image)), toHex(expected));
}

TEST(DIR222BuilderImpl, BitmapStretchesOtherSizesToTheWholeArea) {
  // Left half black and right half white, in a quarter and in ten times the
  // display's size and at the display's own proportions or not.
  struct Source {
    std::int64_t w, h;
  };
  // 40 by 10 has the display's 4:1 shape, 16 by 30 does not, and 1600 by 400 has to shrink. The
  // middle of the source falls on column 80 in all three.
  for (const Source s : {Source{40, 10}, Source{16, 30}, Source{1600, 400}}) {
    Image image = filled(s.w, s.h, kWhite);
    for (std::int64_t y = 0; y < s.h; ++y)
      for (std::int64_t x = 0; x < s.w / 2; ++x) image.at(x, y) = kBlack;
    const Bytes bytes = imageBytes(&image);
    for (std::size_t column = 0; column < 160; ++column) {
      if (column >= 76 && column < 84) continue;  // the soft edge of the filter
      const std::uint8_t expected = column < 80 ? 0x00 : 0xFF;
      for (std::size_t band = 0; band < 5; ++band)
        ASSERT_EQ(bytes[column * 5 + band], expected) << s.w << "x" << s.h << " column " << column;
    }
  }
}

TEST(DIR222BuilderImpl, BitmapDiffusionDithersGrey) {
  // Opaque grey 96 everywhere: plain conversion is all black, the diffusion
  // leaves a share of white dots.
  const Image grey = filled(160, 40, ARGBPixel{255, 64, 64, 64});
  // The colour sum 192 is below the black limit, so without diffusion no white dot remains.
  EXPECT_EQ(imageBytes(&grey, false), Bytes(800, 0x00));
  const Bytes dithered = imageBytes(&grey, true);
  // Counts the 0 bits, since those are the black dots, over 800 * 8 = 6400 dots.
  std::size_t black = 0;
  for (std::uint8_t b : dithered)
    for (int k = 0; k < 8; ++k) black += ((b >> k) & 1) == 0;
  // Grey 96 darkens 159 / 255 (62 %) of the dots, less the remainders that
  // the diffusion drops (up to 15 of 255 per dot).
  EXPECT_GT(black, 6400u * 50 / 100);
  // Together the two bounds allow 3200 to 4224 black dots, exclusive, so the check holds the
  // overall share and leaves the placement of the dots open.
  EXPECT_LT(black, 6400u * 66 / 100);
}

}  // namespace
