/*
 * Encodes rows of samples as PNG or JPEG in memory. The overloads that take an image only build
 * such rows and pass them to the row encoders, which call the library in the order it requires:
 * output, picture header, rows, finish, release. libpng hands its bytes to a callback that appends
 * them to a vector, while libjpeg fills a buffer of its own that is copied at the end. A libpng
 * error gives an empty result and a test failure; libjpeg's standard handler ends the process.
 */
#include "tests/support/image_encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace tests {

using Bytes = std::vector<std::uint8_t>;

namespace {

// The io pointer is the output vector given to png_set_write_fn. Each call appends the next piece,
// so the pieces stay in file order.
void pngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void pngFlush(png_structp) {}

}  // namespace

Bytes encodePng(std::uint32_t width, std::uint32_t height, const PngFormat& format, const std::vector<Bytes>& rows,
                const std::vector<png_color>& palette, const Bytes& paletteAlpha) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, where setjmp then returns non-zero.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "png encoding failed";
    return {};
  }
  png_set_write_fn(png, &out, pngWrite, pngFlush);
  png_set_IHDR(png, info, width, height, format.bitDepth, format.colourType,
               format.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Palette and transparency must be set before png_write_info, which writes them ahead of the
  // image data.
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!paletteAlpha.empty())
    png_set_tRNS(png, info, paletteAlpha.data(), static_cast<int>(paletteAlpha.size()), nullptr);
  png_write_info(png, info);
  // png_write_image wants all row pointers at once, as interlacing goes over the rows several
  // times. It reads height pointers, so rows needs at least that many entries.
  std::vector<png_bytep> pointers;
  for (const auto& r : rows) pointers.push_back(const_cast<png_bytep>(r.data()));
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes encodePng(const platform::Image& image) {
  // Half of alpha is added to round to nearest: colour 64 at alpha 128 gives (16320 + 64) / 128 =
  // 128. Alpha 0 must not reach the division, and the cap catches a colour above its alpha.
  const auto straight = [](std::uint8_t colour, std::uint8_t alpha) {
    return alpha == 0 ? std::uint8_t{0} : static_cast<std::uint8_t>(std::min(255, (colour * 255 + alpha / 2) / alpha));
  };
  std::vector<Bytes> rows;
  for (std::int64_t y = 0; y < image.pixelHeight(); ++y) {
    Bytes row;
    for (std::int64_t x = 0; x < image.pixelWidth(); ++x) {
      const platform::ARGBPixel& p = image.at(x, y);
      row.insert(row.end(), {straight(p.red, p.alpha), straight(p.green, p.alpha), straight(p.blue, p.alpha), p.alpha});
    }
    rows.push_back(std::move(row));
  }
  return encodePng(static_cast<std::uint32_t>(image.pixelWidth()), static_cast<std::uint32_t>(image.pixelHeight()),
                   PngFormat{}, rows);
}

Bytes encodeJpegSamples(std::uint32_t width, std::uint32_t height, int components, int colourSpace,
                        const std::vector<Bytes>& rows, int quality, const Bytes& app1, bool progressive) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long memSize = 0;
  jpeg_mem_dest(&c, &mem, &memSize);
  c.image_width = width;
  c.image_height = height;
  c.input_components = components;
  c.in_color_space = static_cast<J_COLOR_SPACE>(colourSpace);
  // The defaults depend on the input colour space, so that is set before; quality and progression
  // come after, or the defaults would overwrite them.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  // An extra marker has to go between jpeg_start_compress and the first scanline.
  if (!app1.empty()) jpeg_write_marker(&c, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = const_cast<JSAMPROW>(rows[c.next_scanline].data());
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // The buffer belongs to the caller and outlives jpeg_destroy_compress, hence the copy and the
  // free.
  Bytes out(mem, mem + memSize);
  std::free(mem);
  return out;
}

Bytes encodeJpeg(const platform::Image& image, int quality, const Bytes& app1, bool progressive, bool grey) {
  std::vector<Bytes> rows;
  for (std::int64_t y = 0; y < image.pixelHeight(); ++y) {
    Bytes row;
    for (std::int64_t x = 0; x < image.pixelWidth(); ++x) {
      const platform::ARGBPixel& p = image.at(x, y);
      // Only red is taken as the grey level, which is exact when the three channels are equal.
      if (grey) {
        row.push_back(p.red);
      } else {
        row.insert(row.end(), {p.red, p.green, p.blue});
      }
    }
    rows.push_back(std::move(row));
  }
  return encodeJpegSamples(static_cast<std::uint32_t>(image.pixelWidth()),
                           static_cast<std::uint32_t>(image.pixelHeight()), grey ? 1 : 3,
                           grey ? JCS_GRAYSCALE : JCS_RGB, rows, quality, app1, progressive);
}

}  // namespace tests
