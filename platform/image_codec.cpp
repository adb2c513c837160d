#include "platform/image_codec.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace platform {

namespace {

bool sizeAllowed(std::uint64_t width, std::uint64_t height) {
  return width > 0 && height > 0 && width <= static_cast<std::uint64_t>(kMaxImagePixels) &&
         height <= static_cast<std::uint64_t>(kMaxImagePixels) &&
         width * height <= static_cast<std::uint64_t>(kMaxImagePixels);
}

inline std::uint8_t premultiply(std::uint8_t colour, std::uint8_t alpha) {
  const unsigned v = static_cast<unsigned>(colour) * alpha + 128;
  return static_cast<std::uint8_t>((v + (v >> 8)) >> 8);  // colour * alpha / 255, rounded
}

}  // namespace

std::optional<Image> decodeImage(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (data == nullptr) return std::nullopt;
  if (size >= 8 && std::memcmp(data, kPng, 8) == 0) return decodePng(data, size);
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return decodeJpeg(data, size);
  return std::nullopt;
}

std::optional<Image> decodeImage(const std::vector<std::uint8_t>& data) { return decodeImage(data.data(), data.size()); }

namespace {

// libpng reports errors through its error hook, which jumps back to the
// decoder; warnings are dropped (ancillary chunk damage is not fatal).
struct PngSource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position;
};

void pngRead(png_structp png, png_bytep out, png_size_t length) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  if (src->size - src->position < length) png_error(png, "truncated");
  std::memcpy(out, src->data + src->position, length);
  src->position += length;
}

[[noreturn]] void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

// Decodes into `out` as RGBA bytes; `rows` belongs to the caller so that a
// jump back from libpng skips no C++ destructor. Samples pass unchanged (no
// gamma handling), 16-bit samples scaled to 8 bits.
bool runPng(PngSource& src, Image& out, std::vector<png_bytep>& rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &src, pngRead);
  png_set_chunk_cache_max(png, 1000);
  png_set_chunk_malloc_max(png, 8u << 20);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (!sizeAllowed(width, height)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  const int colourType = png_get_color_type(png, info);
  png_set_expand(png);  // palette to RGB, small grey to 8 bits, tRNS to alpha
  if (png_get_bit_depth(png, info) == 16) png_set_scale_16(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (!(colourType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4 || png_get_bit_depth(png, info) != 8) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  out = Image(width, height);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = reinterpret_cast<png_bytep>(&out.at(0, y));
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);  // the file must be complete
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

std::optional<Image> decodePng(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr || size == 0) return std::nullopt;
  PngSource src{data, size, 0};
  Image image;
  std::vector<png_bytep> rows;
  if (!runPng(src, image, rows)) return std::nullopt;
  static_assert(sizeof(ARGBPixel) == 4, "a pixel is four bytes");
  for (auto& p : image.pixels()) {
    // The bytes were written as red, green, blue, alpha.
    std::uint8_t bytes[4];
    std::memcpy(bytes, &p, 4);
    const std::uint8_t a = bytes[3];
    p = ARGBPixel{a, premultiply(bytes[0], a), premultiply(bytes[1], a), premultiply(bytes[2], a)};
  }
  return image;
}

namespace {

// libjpeg reports errors through error_exit, which must not return: it
// jumps back to the decoder. Warnings (corrupt or truncated data, which
// libjpeg would otherwise paper over with grey) are failures too.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void jpegErrorExit(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  std::longjmp(err->jump, 1);
}

void jpegEmitMessage(j_common_ptr info, int level) {
  if (level < 0) jpegErrorExit(info);  // a warning: the data is damaged
}

void jpegOutputMessage(j_common_ptr) {}

// A progressive file may hold any number of scans; a few hundred is far more
// than any encoder writes, and a limit keeps hostile files from taking hours.
constexpr int kMaxScans = 500;

void jpegProgress(j_common_ptr info) {
  auto* d = reinterpret_cast<j_decompress_ptr>(info);
  if (d->input_scan_number > kMaxScans) jpegErrorExit(info);
}

std::uint16_t read16(const std::uint8_t* p, bool big) {
  return big ? static_cast<std::uint16_t>(p[0] << 8 | p[1]) : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
}
std::uint32_t read32(const std::uint8_t* p, bool big) {
  return big ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3])
             : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0]);
}

// Everything libjpeg needs lives here, in plain C storage: a jump back from
// libjpeg then skips no C++ destructor.
struct JpegState {
  jpeg_decompress_struct info;
  JpegError error;
  jpeg_progress_mgr progress;
};

// Decodes into `out` (stored orientation) and reads the Exif orientation.
// Returns false on any error. The jump target is here; the only C++ object
// it touches after setjmp is `out`, which lives in the caller.
bool runJpeg(JpegState& s, const std::uint8_t* data, std::size_t size, int& orientation, Image& out) {
  s.info.err = jpeg_std_error(&s.error.manager);
  s.error.manager.error_exit = jpegErrorExit;
  s.error.manager.emit_message = jpegEmitMessage;
  s.error.manager.output_message = jpegOutputMessage;
  if (setjmp(s.error.jump)) {
    jpeg_destroy_decompress(&s.info);
    return false;
  }
  jpeg_create_decompress(&s.info);
  s.progress.progress_monitor = jpegProgress;
  s.info.progress = &s.progress;
  jpeg_mem_src(&s.info, data, static_cast<unsigned long>(size));
  jpeg_save_markers(&s.info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&s.info, TRUE);
  if (!sizeAllowed(s.info.image_width, s.info.image_height)) {
    jpeg_destroy_decompress(&s.info);
    return false;
  }
  for (jpeg_saved_marker_ptr m = s.info.marker_list; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 1) continue;
    const int o = exifOrientation(m->data, m->data_length);
    if (o != 1) {
      orientation = o;
      break;
    }
  }
  const bool cmyk = s.info.jpeg_color_space == JCS_CMYK || s.info.jpeg_color_space == JCS_YCCK;
  s.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_ARGB;
  jpeg_start_decompress(&s.info);
  if (s.info.output_components != 4 || !sizeAllowed(s.info.output_width, s.info.output_height)) {
    jpeg_destroy_decompress(&s.info);
    return false;
  }
  // Image's storage is set up before any further libjpeg call can jump.
  out = Image(static_cast<std::int64_t>(s.info.output_width), static_cast<std::int64_t>(s.info.output_height));
  while (s.info.output_scanline < s.info.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(&out.at(0, static_cast<std::int64_t>(s.info.output_scanline)));
    jpeg_read_scanlines(&s.info, &row, 1);
  }
  jpeg_finish_decompress(&s.info);
  jpeg_destroy_decompress(&s.info);
  if (cmyk) {
    // Four bytes C, M, Y, K as Adobe writes them (inverted): colour = C * K / 255.
    for (auto& p : out.pixels()) {
      const std::uint8_t c = p.alpha, m = p.red, y = p.green, k = p.blue;
      p = ARGBPixel{255, premultiply(c, k), premultiply(m, k), premultiply(y, k)};
    }
  }
  return true;
}

}  // namespace

int exifOrientation(const std::uint8_t* app1, std::size_t size) {
  static const std::uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (app1 == nullptr || size < 6 + 8 || std::memcmp(app1, kExif, 6) != 0) return 1;
  const std::uint8_t* tiff = app1 + 6;
  const std::size_t n = size - 6;
  bool big;
  if (tiff[0] == 'M' && tiff[1] == 'M')
    big = true;
  else if (tiff[0] == 'I' && tiff[1] == 'I')
    big = false;
  else
    return 1;
  if (read16(tiff + 2, big) != 42) return 1;
  const std::uint32_t ifd = read32(tiff + 4, big);
  if (ifd > n || n - ifd < 2) return 1;
  const std::uint16_t entries = read16(tiff + ifd, big);
  if ((n - ifd - 2) / 12 < entries) return 1;
  for (std::uint16_t i = 0; i < entries; ++i) {
    const std::uint8_t* e = tiff + ifd + 2 + 12 * static_cast<std::size_t>(i);
    if (read16(e, big) != 0x0112) continue;
    // SHORT, one value, kept in the entry itself.
    if (read16(e + 2, big) != 3 || read32(e + 4, big) != 1) return 1;
    const std::uint16_t v = read16(e + 8, big);
    return v >= 1 && v <= 8 ? v : 1;
  }
  return 1;
}

Image applyExifOrientation(const Image& stored, int orientation) {
  const std::int64_t w = stored.pixelWidth(), h = stored.pixelHeight();
  if (static_cast<std::int64_t>(stored.pixels().size()) != w * h) return Image();
  const bool swap = orientation >= 5 && orientation <= 8;
  Image out(swap ? h : w, swap ? w : h);
  for (std::int64_t y = 0; y < out.pixelHeight(); ++y) {
    for (std::int64_t x = 0; x < out.pixelWidth(); ++x) {
      std::int64_t sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = y; sy = h - 1 - x; break;
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
        case 8: sx = w - 1 - y; sy = x; break;
        default: break;
      }
      out.at(x, y) = stored.at(sx, sy);
    }
  }
  return out;
}

std::optional<Image> decodeJpeg(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr || size == 0) return std::nullopt;
  JpegState state;
  std::memset(&state, 0, sizeof state);
  int orientation = 1;
  Image stored;
  if (!runJpeg(state, data, size, orientation, stored)) return std::nullopt;
  if (orientation == 1) return stored;
  return applyExifOrientation(stored, orientation);
}

}  // namespace platform
