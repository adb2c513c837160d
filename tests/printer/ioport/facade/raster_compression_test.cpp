// The raster data of portable ESC/POS printers: frames of up to 255 rows, the
// rows of a frame packed as one stream. The frames are read back with the
// replay's own unpacker.

#include <gtest/gtest.h>

#include <limits>

#include "printer/ioport/facade/da_zera.h"
#include "tests/support/hex.h"
#include "tests/support/raster_replay.h"

namespace {

using printer::Bytes;
using printer::DAZera;
using tests::hex;
using tests::toHex;

std::optional<Bytes> compress(std::int32_t width, std::int32_t height, const Bytes& image,
                              std::optional<std::string> settings = "mini") {
  return DAZera::compressRasterData(width, height, image.data(), image.size(), settings);
}

// Reads the frames back: each frame's header must name the width and its row
// count, and its packed stream must give back exactly its rows.
std::optional<Bytes> unpackFrames(const Bytes& frames, std::uint8_t width, std::vector<int>* rowsPerFrame) {
  Bytes image;
  std::size_t at = 0;
  while (at < frames.size()) {
    if (frames.size() - at < 5 || frames[at] != 0x1B || frames[at + 1] != 0x58 || frames[at + 2] != 0x33 ||
        frames[at + 3] != width) {
      return std::nullopt;
    }
    const std::uint8_t rows = frames[at + 4];
    at += 5;
    std::size_t used = 0;
    const auto unpacked =
        tests::unpack58(std::span(frames).subspan(at), static_cast<std::size_t>(width) * rows, &used);
    if (!unpacked) return std::nullopt;
    image.insert(image.end(), unpacked->begin(), unpacked->end());
    at += used;
    if (frames.size() - at < 4 || frames[at] != 0x1B || frames[at + 1] != 0x58 || frames[at + 2] != 0x32 ||
        frames[at + 3] != rows) {
      return std::nullopt;
    }
    at += 4;
    rowsPerFrame->push_back(rows);
  }
  return image;
}

TEST(CompressRasterData, Examples) {
  struct Case {
    std::int32_t width, height;
    Bytes image;
    const char* frames;
  };
  const Case cases[] = {
      {5, 1, hex("01 02 02 02 03"), "1B 58 33 05 01 81 01 C3 02 81 03 1B 58 32 01"},
      {70, 1, Bytes(70, 0), "1B 58 33 46 01 FA 00 CC 00 1B 58 32 01"},
      // The rows of a frame are one stream: units run across rows.
      {2, 3, Bytes(6, 0xFF), "1B 58 33 02 03 C6 FF 1B 58 32 03"},
      {3, 2, hex("01 02 03 03 04 05"), "1B 58 33 03 02 82 01 02 C2 03 82 04 05 1B 58 32 02"},
      // Extra image bytes beyond width x height are not read.
      {1, 1, hex("07 08 09"), "1B 58 33 01 01 81 07 1B 58 32 01"},
  };
  for (const auto& c : cases) {
    const auto out = compress(c.width, c.height, c.image);
    ASSERT_TRUE(out) << c.frames;
    EXPECT_EQ(toHex(*out), c.frames);
    EXPECT_EQ(DAZera::generateBitImageCommand(c.width, c.height, c.image.data(), c.image.size(), "mini"), out);
  }
}

TEST(CompressRasterData, FramesOf255RowsReplayToTheImage) {
  struct Case {
    std::int32_t width, height;
    std::vector<int> frames;
  };
  const Case cases[] = {{2, 300, {255, 45}}, {72, 510, {255, 255}}, {1, 1, {1}}, {255, 256, {255, 1}}};
  for (const auto& c : cases) {
    Bytes image(static_cast<std::size_t>(c.width) * c.height);
    // Runs, literals and lone bytes, crossing rows and frames.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>((i / 7) % 3 ? i * 13 : 0);
    const auto out = compress(c.width, c.height, image, "portable;escpos");
    ASSERT_TRUE(out);
    std::vector<int> frames;
    const auto back = unpackFrames(*out, static_cast<std::uint8_t>(c.width), &frames);
    ASSERT_TRUE(back) << c.width << "x" << c.height;
    EXPECT_EQ(*back, image);
    EXPECT_EQ(frames, c.frames);
  }
}

TEST(CompressRasterData, RefusedSizesAndSettings) {
  const Bytes image(100, 0x55);
  struct Case {
    std::int32_t width, height;
    std::size_t imageLength;
    std::optional<std::string> settings;
    std::optional<std::string> result;  // hex, or nothing
  };
  constexpr auto maxHeight = std::numeric_limits<std::int32_t>::max();
  const Case cases[] = {
      {10, 0, 0, "mini", ""},
      {0, 0, 0, "mini", ""},
      {10, 10, 100, "escpos", std::nullopt},
      {10, 10, 100, "portable", std::nullopt},
      {10, 10, 100, "", std::nullopt},
      {10, 10, 100, std::nullopt, std::nullopt},
      {0, 1, 100, "mini", std::nullopt},
      {256, 1, 100, "mini", std::nullopt},
      {-1, 1, 100, "mini", std::nullopt},
      {10, -1, 100, "mini", std::nullopt},
      {10, 10, 99, "mini", std::nullopt},
      // The product does not wrap.
      {255, maxHeight, 100, "mini", std::nullopt},
      {1, 100, 100, "MINI", "1B 58 33 01 64 FA 55 EA 55 1B 58 32 64"},
  };
  for (const auto& c : cases) {
    const auto out = DAZera::compressRasterData(c.width, c.height, image.data(), c.imageLength, c.settings);
    ASSERT_EQ(out.has_value(), c.result.has_value()) << c.width << "x" << c.height << " " << c.imageLength;
    if (out) {
      EXPECT_EQ(toHex(*out), *c.result);
    }
  }
  EXPECT_EQ(DAZera::compressRasterData(1, 1, nullptr, 0, "mini"), std::nullopt);
}

}  // namespace
