#pragma once
// PNG and JPEG encoders for test fixtures, written on libpng and libjpeg
// directly, so that the decoder under test is not its own oracle.

#include <cstdint>
#include <vector>

#include <png.h>

#include "platform/image.h"

namespace tests {

struct PngFormat {
  int colourType = PNG_COLOR_TYPE_RGBA;
  int bitDepth = 8;
  bool interlaced = false;
};

// rows: straight (unpremultiplied) samples in the layout of the colour type.
std::vector<std::uint8_t> encodePng(std::uint32_t width, std::uint32_t height, const PngFormat& format,
                                    const std::vector<std::vector<std::uint8_t>>& rows,
                                    const std::vector<png_color>& palette = {},
                                    const std::vector<std::uint8_t>& paletteAlpha = {});

// An 8-bit RGBA PNG of an image, its colours taken back from premultiplied
// form (exact for opaque and fully transparent pixels).
std::vector<std::uint8_t> encodePng(const platform::Image& image);

// A JPEG of raw samples: each row holds width x components bytes in the
// colour space (a libjpeg J_COLOR_SPACE), optionally with an APP1 block.
std::vector<std::uint8_t> encodeJpegSamples(std::uint32_t width, std::uint32_t height, int components,
                                            int colourSpace, const std::vector<std::vector<std::uint8_t>>& rows,
                                            int quality, const std::vector<std::uint8_t>& app1 = {},
                                            bool progressive = false);

// An opaque RGB (or grey) JPEG of the image's colours, optionally with an
// APP1 block.
std::vector<std::uint8_t> encodeJpeg(const platform::Image& image, int quality,
                                     const std::vector<std::uint8_t>& app1 = {}, bool progressive = false,
                                     bool grey = false);

}  // namespace tests
