/*
 * Builds PNG and JPEG files in memory, passes them to platform::decodeImage and compares the
 * pixels with values worked out here or with the picture that was encoded. Damaged inputs start
 * from a good file that is then cut short or has bytes changed. PNG pixels are compared exactly
 * because the format is lossless, while JPEG pixels go through a tolerance. Exif payloads are
 * assembled by hand, so the orientation reader is tried both directly and through a whole JPEG.
 * The tests share helpers but no state, so they can run in any order.
 */
#include "platform/image_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "tests/support/image_encoding.h"

namespace {

using platform::ARGBPixel;
using platform::Image;
using Bytes = std::vector<std::uint8_t>;
using tests::encodeJpeg;
using tests::encodePng;
using tests::PngFormat;

// An Exif APP1 payload holding one orientation entry.
Bytes exifPayload(int orientation, bool bigEndian) {
  // The six bytes of the Exif marker come before the TIFF data, and offsets in that data count
  // from the byte order mark at index 6. The finished payload is 44 bytes: directory count at 14,
  // entries at 16 and 28, orientation value at 36. The parsing test below patches and cuts at
  // these fixed positions, so a change of layout here must be carried over to it.
  Bytes b = {'E', 'x', 'i', 'f', 0, 0};
  auto put16 = [&](unsigned v) {
    if (bigEndian) {
      b.push_back(static_cast<std::uint8_t>(v >> 8));
      b.push_back(static_cast<std::uint8_t>(v));
    } else {
      b.push_back(static_cast<std::uint8_t>(v));
      b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  };
  auto put32 = [&](std::uint32_t v) {
    if (bigEndian) {
      put16(v >> 16);
      put16(v & 0xFFFF);
    } else {
      put16(v & 0xFFFF);
      put16(v >> 16);
    }
  };
  b.push_back(bigEndian ? 'M' : 'I');
  b.push_back(bigEndian ? 'M' : 'I');
  put16(42);
  // The directory starts 8 bytes after the byte order mark, which is index 14 of the payload.
  put32(8);
  put16(2);                  // two entries
  put16(0x010F);             // Make, ASCII, points elsewhere: skipped
  put16(2);
  put32(4);
  put32(0);
  put16(0x0112);             // Orientation
  put16(3);
  put32(1);
  // A 16-bit value occupies the first two bytes of the four-byte value field in either byte order.
  // Writing it with put32 would move it to the last two bytes in the big-endian form.
  put16(static_cast<unsigned>(orientation));
  put16(0);
  put32(0);                  // no next IFD
  return b;
}

// Rounds to nearest, so 200 at alpha 1 gives 1 (0.78) and 100 at alpha 1 gives 0 (0.39). No
// product lies exactly halfway between two results, since 255 is odd, so the treatment of ties
// does not matter.
std::uint8_t expectedPremultiplied(std::uint8_t c, std::uint8_t a) {
  return static_cast<std::uint8_t>(std::lround(c * a / 255.0));
}

// ---- PNG ----

TEST(ImageCodec, PngColourTypesDecodeToPremultipliedArgb) {
  // A 3 x 2 picture given as straight RGBA; each case stores it in one PNG form.
  const std::uint8_t rgba[2][3][4] = {{{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}},
                                      {{255, 255, 255, 64}, {10, 20, 30, 255}, {200, 100, 50, 1}}};
  // Turns the picture into raw PNG rows: sample gives the bytes of one pixel, of which the first
  // bytesPerPixel are stored.
  auto rowsOf = [&](auto sample, int bytesPerPixel) {
    std::vector<Bytes> rows;
    for (int y = 0; y < 2; ++y) {
      Bytes r;
      for (int x = 0; x < 3; ++x) {
        const auto s = sample(rgba[y][x]);
        r.insert(r.end(), s.begin(), s.begin() + bytesPerPixel);
      }
      rows.push_back(r);
    }
    return rows;
  };
  auto asRgba = [](const std::uint8_t* p) { return Bytes{p[0], p[1], p[2], p[3]}; };
  // Doubling the byte makes the reduction back to 8 bits exact: 200 becomes 0xC8C8, whose high
  // byte is 200 and which divided by 257 is 200 too. Both depths can therefore share one expected
  // picture.
  auto asRgba16 = [](const std::uint8_t* p) {
    return Bytes{p[0], p[0], p[1], p[1], p[2], p[2], p[3], p[3]};  // v * 257
  };
  // At 3 x 2 pixels several of the seven interlacing passes hold no pixels at all, so the
  // interlaced runs also cover empty passes.
  for (bool interlaced : {false, true}) {
    for (const auto& [format, rows] :
         {std::pair{PngFormat{PNG_COLOR_TYPE_RGBA, 8, interlaced}, rowsOf(asRgba, 4)},
          std::pair{PngFormat{PNG_COLOR_TYPE_RGBA, 16, interlaced}, rowsOf(asRgba16, 8)}}) {
      const Bytes png = encodePng(3, 2, format, rows);
      auto img = platform::decodeImage(png);
      // An ASSERT, not an EXPECT, because the lines below dereference the image.
      ASSERT_TRUE(img) << "depth " << format.bitDepth << " interlaced " << interlaced;
      ASSERT_EQ(img->pixelWidth(), 3);
      ASSERT_EQ(img->pixelHeight(), 2);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
          const auto* s = rgba[y][x];
          // Colour under alpha 0 is lost: the fully transparent blue pixel must come out as four
          // zeros.
          const ARGBPixel want{s[3], expectedPremultiplied(s[0], s[3]), expectedPremultiplied(s[1], s[3]),
                               expectedPremultiplied(s[2], s[3])};
          EXPECT_EQ(img->at(x, y), want) << x << "," << y << " depth " << format.bitDepth;
        }
    }
  }
}

TEST(ImageCodec, PngGreyRgbAndPaletteForms) {
  // Grey without alpha.
  auto grey = platform::decodeImage(encodePng(2, 1, {PNG_COLOR_TYPE_GRAY, 8}, {{0, 200}}));
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->at(0, 0), (ARGBPixel{255, 0, 0, 0}));
  EXPECT_EQ(grey->at(1, 0), (ARGBPixel{255, 200, 200, 200}));
  // Grey with alpha.
  auto greyAlpha = platform::decodeImage(encodePng(1, 1, {PNG_COLOR_TYPE_GRAY_ALPHA, 8}, {{255, 128}}));
  ASSERT_TRUE(greyAlpha);
  // White at alpha 128 premultiplies to 255 * 128 / 255 = 128, so all four channels are equal.
  EXPECT_EQ(greyAlpha->at(0, 0), (ARGBPixel{128, 128, 128, 128}));
  // RGB.
  auto rgb = platform::decodeImage(encodePng(1, 1, {PNG_COLOR_TYPE_RGB, 8}, {{1, 2, 3}}));
  ASSERT_TRUE(rgb);
  EXPECT_EQ(rgb->at(0, 0), (ARGBPixel{255, 1, 2, 3}));
  // Palette with a transparent entry.
  std::vector<png_color> palette = {{255, 0, 0}, {0, 0, 0}};
  // The last argument lists one alpha per palette entry, making index 0 opaque and index 1
  // transparent.
  auto pal = platform::decodeImage(encodePng(2, 1, {PNG_COLOR_TYPE_PALETTE, 8}, {{0, 1}}, palette, {255, 0}));
  ASSERT_TRUE(pal);
  EXPECT_EQ(pal->at(0, 0), (ARGBPixel{255, 255, 0, 0}));
  EXPECT_EQ(pal->at(1, 0).alpha, 0);
}

// CRC-32 of PNG chunks, for patching headers.
std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the polynomial
    // is applied only when the bit shifted out is 1.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return c ^ 0xFFFFFFFFu;
}

// Works on its own copy, so one good file can serve many cases. The checksum is renewed so that
// the decoder has to judge the size itself and cannot refuse the file merely for a bad CRC.
Bytes withPngSize(Bytes png, std::uint32_t width, std::uint32_t height) {
  // Signature (8), IHDR length (4), "IHDR" (4), width, height, ..., CRC over type and data.
  auto put = [&](std::size_t at, std::uint32_t v) {
    png[at] = static_cast<std::uint8_t>(v >> 24);
    png[at + 1] = static_cast<std::uint8_t>(v >> 16);
    png[at + 2] = static_cast<std::uint8_t>(v >> 8);
    png[at + 3] = static_cast<std::uint8_t>(v);
  };
  put(16, width);
  put(20, height);
  // Must follow the two size writes, which it covers: 4 type bytes and 13 data bytes, from index
  // 12 to 28.
  put(29, crc32(png.data() + 12, 17));
  return png;
}

TEST(ImageCodec, PngTooLargeOrBrokenGivesNoImage) {
  const Bytes good = encodePng(4, 4, {PNG_COLOR_TYPE_RGB, 8}, std::vector<Bytes>(4, Bytes(12, 9)));
  ASSERT_TRUE(platform::decodeImage(good));
  EXPECT_FALSE(platform::decodeImage(withPngSize(good, 100000, 100000)));  // far above the cap
  // 8193 * 8192 is 2^26 + 8192, so a single extra column must already be refused.
  EXPECT_FALSE(platform::decodeImage(withPngSize(good, 8193, 8192)));      // just above 2^26
  EXPECT_FALSE(platform::decodeImage(withPngSize(good, 0, 4)));
  // Four rows of 5 RGB pixels need 4 * 16 bytes with their filter bytes, but the data holds only 4
  // * 13.
  EXPECT_FALSE(platform::decodeImage(withPngSize(good, 5, 4)));  // rows too short for the size
  for (std::size_t cut = 0; cut < good.size(); ++cut)
    EXPECT_FALSE(platform::decodeImage(good.data(), cut)) << "truncated at " << cut;
  // A flipped bit inside the compressed data fails its chunk's CRC.
  for (std::size_t at = 41; at < good.size() - 12; ++at) {
    // With IDAT directly after IHDR, index 41 is its first data byte: 33 bytes of signature and
    // IHDR, then 8 of length and type. The loop stops before the 12 bytes of IEND, so it also
    // flips bits in the stored CRC.
    Bytes bad = good;
    bad[at] ^= 0x10;
    EXPECT_FALSE(platform::decodeImage(bad)) << "corrupted at " << at;
  }
}

// ---- JPEG ----

// Quadrants of a 32 x 16 stored image: red top left, green top right, blue
// bottom left, white bottom right.
Image quadrants() {
  // Unequal sides and a different colour in each quadrant make every one of the eight orientations
  // tell apart from the others.
  Image img(32, 16);
  for (std::int64_t y = 0; y < 16; ++y)
    for (std::int64_t x = 0; x < 32; ++x) {
      const bool right = x >= 16, bottom = y >= 8;
      img.at(x, y) = !bottom ? (!right ? ARGBPixel{255, 255, 0, 0} : ARGBPixel{255, 0, 255, 0})
                             : (!right ? ARGBPixel{255, 0, 0, 255} : ARGBPixel{255, 255, 255, 255});
    }
  return img;
}

// Alpha must match exactly, as JPEG stores none and the result has to be opaque. A colour channel
// may be off by up to 39, far less than the 255 by which any two quadrant colours differ in some
// channel.
bool near(const ARGBPixel& a, const ARGBPixel& b) {
  return a.alpha == b.alpha && std::abs(a.red - b.red) < 40 && std::abs(a.green - b.green) < 40 &&
         std::abs(a.blue - b.blue) < 40;
}

TEST(ImageCodec, JpegDecodesOpaqueAndClose) {
  const Image src = quadrants();
  for (bool progressive : {false, true}) {
    auto img = platform::decodeImage(encodeJpeg(src, 95, {}, progressive));
    ASSERT_TRUE(img);
    ASSERT_EQ(img->pixelWidth(), 32);
    ASSERT_EQ(img->pixelHeight(), 16);
    // Columns 14 to 18 and rows 6 to 10 are left out of the comparison.
    for (std::int64_t y = 0; y < 16; ++y)
      for (std::int64_t x = 0; x < 32; ++x) {
        // Away from the colour edges, where chroma subsampling blurs.
        if (std::abs(x - 16) < 3 || std::abs(y - 8) < 3) continue;
        ASSERT_TRUE(near(img->at(x, y), src.at(x, y))) << x << "," << y;
      }
  }
  Image grey(8, 8);
  for (auto& p : grey.pixels()) p = ARGBPixel{255, 90, 90, 90};
  auto g = platform::decodeImage(encodeJpeg(grey, 95, {}, false, true));
  ASSERT_TRUE(g);
  EXPECT_TRUE(near(g->at(3, 3), (ARGBPixel{255, 90, 90, 90})));
}

// A CMYK JPEG as Adobe applications write it: the samples inverted, 255 no ink.
Bytes encodeCmykJpeg(std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k) {
  // All 256 pixels are alike, so the centre pixel the test reads is not affected by neighbouring
  // colours.
  Bytes row;
  for (int x = 0; x < 16; ++x) row.insert(row.end(), {c, m, y, k});
  return tests::encodeJpegSamples(16, 16, 4, JCS_CMYK, std::vector<Bytes>(16, row), 95);
}

TEST(ImageCodec, CmykJpegBecomesRgb) {
  struct Case {
    std::uint8_t c, m, y, k;
    ARGBPixel rgb;
  };
  // With inverted samples each channel is ink times black over 255: red is c * k / 255, so {255,
  // 0, 0, 255} gives 255, 0, 0.
  const Case cases[] = {
      {255, 0, 0, 255, {255, 255, 0, 0}},      // magenta and yellow ink: red
      {255, 255, 255, 255, {255, 255, 255, 255}},  // no ink: white
      {255, 255, 255, 0, {255, 0, 0, 0}},      // full black
      {0, 255, 0, 255, {255, 0, 255, 0}},      // cyan and yellow: green
  };
  for (const auto& c : cases) {
    auto img = platform::decodeImage(encodeCmykJpeg(c.c, c.m, c.y, c.k));
    ASSERT_TRUE(img);
    EXPECT_TRUE(near(img->at(8, 8), c.rgb)) << int(c.c) << " " << int(c.m) << " " << int(c.y) << " " << int(c.k);
  }
}

enum class Side { Top, Bottom, Left, Right };

TEST(ImageCodec, JpegExifOrientationComesOutUpright) {
  // Where the stored first row and first column lie when displayed (EXIF).
  struct Case {
    int orientation;
    Side row0, col0;
  };
  // Orientation 6, for example, shows the stored first row down the right side and the first
  // column along the top. Red, where the two meet, lands top right, green at the other end of the
  // row bottom right, and blue top left.
  const Case cases[] = {{1, Side::Top, Side::Left},    {2, Side::Top, Side::Right},   {3, Side::Bottom, Side::Right},
                        {4, Side::Bottom, Side::Left}, {5, Side::Left, Side::Top},    {6, Side::Right, Side::Top},
                        {7, Side::Right, Side::Bottom}, {8, Side::Left, Side::Bottom}};
  const Image src = quadrants();
  const ARGBPixel red{255, 255, 0, 0}, green{255, 0, 255, 0}, blue{255, 0, 0, 255};
  auto opposite = [](Side s) {
    switch (s) {
      case Side::Top: return Side::Bottom;
      case Side::Bottom: return Side::Top;
      case Side::Left: return Side::Right;
      default: return Side::Left;
    }
  };
  for (bool bigEndian : {false, true}) {
    for (const auto& c : cases) {
      auto img = platform::decodeImage(encodeJpeg(src, 95, exifPayload(c.orientation, bigEndian)));
      ASSERT_TRUE(img) << c.orientation;
      // Orientations 5 to 8 exchange rows and columns, so a 32 x 16 file is shown as 16 x 32.
      const bool turned = c.orientation >= 5;
      ASSERT_EQ(img->pixelWidth(), turned ? 16 : 32) << c.orientation;
      ASSERT_EQ(img->pixelHeight(), turned ? 32 : 16) << c.orientation;
      // The pixel 3 dots in from the corner between two sides.
      auto corner = [&](Side a, Side b) {
        // One side is horizontal and the other vertical, but which comes first depends on the
        // orientation, so both arguments are tested for each axis.
        const bool right = a == Side::Right || b == Side::Right;
        const bool bottom = a == Side::Bottom || b == Side::Bottom;
        return img->at(right ? img->pixelWidth() - 4 : 3, bottom ? img->pixelHeight() - 4 : 3);
      };
      EXPECT_TRUE(near(corner(c.row0, c.col0), red)) << "orientation " << c.orientation << " big " << bigEndian;
      EXPECT_TRUE(near(corner(c.row0, opposite(c.col0)), green)) << "orientation " << c.orientation;
      EXPECT_TRUE(near(corner(opposite(c.row0), c.col0), blue)) << "orientation " << c.orientation;
    }
  }
}

TEST(ImageCodec, ExifParsingIsBoundsCheckedAndFallsBackToUpright) {
  const Bytes good = exifPayload(6, false);
  EXPECT_EQ(platform::exifOrientation(good.data(), good.size()), 6);
  // The two temporaries are separate vectors, but the layout has a fixed length, so the size of
  // one fits the data of the other.
  EXPECT_EQ(platform::exifOrientation(exifPayload(8, true).data(), exifPayload(8, true).size()), 8);
  // Every shorter prefix is malformed and reads nothing past its end.
  for (std::size_t n = 0; n < good.size() - 6; ++n) {
    // The longest prefix is 37 bytes, one short of the end of the orientation value at 36 and 37.
    // Longer ones hold the whole value and are not tried.
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(platform::exifOrientation(cut.data(), cut.size()), 1) << n;
  }
  Bytes badValue = exifPayload(9, false);
  EXPECT_EQ(platform::exifOrientation(badValue.data(), badValue.size()), 1);
  Bytes farOffset = good;
  // The low byte of the little-endian offset turns 8 into 240, while only 38 bytes follow the
  // start of the TIFF data.
  farOffset[10] = 0xF0;  // IFD offset far past the end
  EXPECT_EQ(platform::exifOrientation(farOffset.data(), farOffset.size()), 1);
  Bytes manyEntries = good;
  // The count becomes 255. Expecting 1 means a directory that does not fit is refused as a whole,
  // although its orientation entry is still intact.
  manyEntries[14] = 0xFF;  // more entries than fit
  EXPECT_EQ(platform::exifOrientation(manyEntries.data(), manyEntries.size()), 1);
  Bytes notExif = good;
  notExif[0] = 'X';
  EXPECT_EQ(platform::exifOrientation(notExif.data(), notExif.size()), 1);
  EXPECT_EQ(platform::exifOrientation(nullptr, 100), 1);
}

Bytes withJpegSize(Bytes jpeg, std::uint16_t width, std::uint16_t height) {
  // Looks for the baseline (C0) or progressive (C2) frame marker. After it come two length bytes
  // and one precision byte, then height before width, each big-endian. The loop bound keeps i + 8
  // inside the data, and JPEG has no checksum to renew.
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<std::uint8_t>(height);
      jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<std::uint8_t>(width);
      return jpeg;
    }
  }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

TEST(ImageCodec, JpegTooLargeTruncatedOrCorruptGivesNoImageOrACleanOne) {
  const Bytes good = encodeJpeg(quadrants(), 90);
  ASSERT_TRUE(platform::decodeImage(good));
  EXPECT_FALSE(platform::decodeImage(withJpegSize(good, 60000, 60000)));
  EXPECT_FALSE(platform::decodeImage(withJpegSize(good, 0, 16)));
  // The last two lengths are left out: there only the end marker is damaged and the picture data
  // is complete, so no result is demanded.
  for (std::size_t cut = 0; cut + 2 < good.size(); ++cut)
    EXPECT_FALSE(platform::decodeImage(good.data(), cut)) << "truncated at " << cut;
  // Damage anywhere may or may not be detected, but never crashes and never
  // gives an image of another size.
  for (std::size_t at = 2; at < good.size(); at += 3) {
    Bytes bad = good;
    bad[at] ^= 0x5A;
    auto img = platform::decodeImage(bad);
    if (img) {
      // The damage may hit the size fields themselves, so the image is held to the cap and to its
      // own dimensions, not to 32 x 16.
      EXPECT_LE(img->pixelWidth() * img->pixelHeight(), platform::kMaxImagePixels);
      EXPECT_EQ(static_cast<std::int64_t>(img->pixels().size()), img->pixelWidth() * img->pixelHeight());
    }
  }
}

TEST(ImageCodec, UnknownDataGivesNoImage) {
  // The last two are genuine beginnings, a JPEG start marker and half a PNG signature, with
  // nothing behind them.
  const Bytes cases[] = {{}, {0x00}, {'G', 'I', 'F', '8', '9', 'a'}, {0xFF, 0xD8}, {0x89, 'P', 'N', 'G'}};
  for (const auto& data : cases) EXPECT_FALSE(platform::decodeImage(data)) << data.size();
  EXPECT_FALSE(platform::decodeImage(nullptr, 10));
}

}  // namespace
