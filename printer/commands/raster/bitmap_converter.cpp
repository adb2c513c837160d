#include "printer/commands/raster/bitmap_converter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "platform/image_transform.h"
#include "platform/log.h"
#include "printer/commands/raster/dot_row.h"

namespace printer {

namespace {

constexpr std::int64_t kPadding = 7;
// The widest raster any printer takes, and the largest canvas we make.
constexpr std::int64_t kMaxWidth = 4096;
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 26;

// A size in dots, truncated toward zero; none when it is out of any range
// we could allocate (including infinities and NaN).
std::optional<std::int64_t> truncated(double value) {
  if (!(value >= 0) || !(value < 1e15)) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

inline std::int32_t greyLevel(const ARGBPixel& p) {
  if (p.alpha == 0) return 255;
  // Equal to (r + g + b) / 3 * 1.5 truncated, without the rounding of the division.
  return std::min(255, (p.red + p.green + p.blue) / 2);
}

// The serpentine error diffusion, one row at a time.
//
// Row y only receives errors from rows y - 1 and y, so two rows of errors
// hold everything the whole width x height table would.
//
// Within a row each pixel waits for the error pushed ahead by the one
// before it, so the row is a chain. It is kept short: q of a pixel (its
// error over 16, remainder dropped) depends only on base = (errors from the
// row above) - grey and on q of the pixel behind, which is at most 15.
// (Every q is at most 254 / 16 = 15; so the row above adds at most
// 9 x 15 = 135 and base lies in -255 .. 135.) A table gives, for each base,
// the 16 answers at once; the chain is then one table step per pixel, a
// single byte shuffle where the processor has one. The colours and the
// errors for the next row follow from the q values without any chain:
// the pixel is black when base + 7 q(behind) >= 0 (that is e >= 255), and
// the next row gets q(behind) + 5 q + 3 q(ahead) below each pixel.
constexpr std::int32_t kBaseMin = -255;
constexpr std::int32_t kBaseMax = 240;

struct NextQ {
  // q[base - kBaseMin][q of the pixel behind]
  alignas(16) std::uint8_t q[kBaseMax - kBaseMin + 1][16];
};

const NextQ& nextQ() {
  static const NextQ table = [] {
    NextQ t{};
    for (std::int32_t b = kBaseMin; b <= kBaseMax; ++b)
      for (std::int32_t k = 0; k < 16; ++k) {
        const std::int32_t over = b + 7 * k;          // e - 255
        const std::int32_t d = over < 0 ? over + 255 : over;  // white keeps e, black e - 255
        t.q[b - kBaseMin][k] = static_cast<std::uint8_t>(std::min(d / 16, 15));
      }
    return t;
  }();
  return table;
}

#if defined(__x86_64__) || defined(__i386__)
#define POS_DIFFUSION_SHUFFLE 1
bool haveShuffle() {
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
}

// The chain with one shuffle per pixel: every lane of `chain` holds q of
// the pixel behind, and shuffling the pixel's 16 answers by it gives q of
// this pixel in every lane.
__attribute__((target("ssse3"))) void chainShuffle(const std::int32_t* base, std::uint8_t* q, std::int64_t width,
                                                    std::int64_t first, std::int64_t step) {
  const std::uint8_t* table = &nextQ().q[0][0];
  const auto answers = [table](std::int32_t b) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(table + (static_cast<std::uint32_t>(b - kBaseMin) << 4)));
  };
  __m128i chain = _mm_setzero_si128();
  const std::int32_t* b = base + first;
  std::uint8_t* out = q + first;
  std::int64_t i = 0;
  // Four pixels a turn: the shuffles stay one after the other, the table
  // loads for the next pixels go ahead of them.
  for (; i + 4 <= width; i += 4, b += 4 * step, out += 4 * step) {
    chain = _mm_shuffle_epi8(answers(b[0]), chain);
    out[0] = static_cast<std::uint8_t>(_mm_cvtsi128_si32(chain));
    chain = _mm_shuffle_epi8(answers(b[step]), chain);
    out[step] = static_cast<std::uint8_t>(_mm_cvtsi128_si32(chain));
    chain = _mm_shuffle_epi8(answers(b[2 * step]), chain);
    out[2 * step] = static_cast<std::uint8_t>(_mm_cvtsi128_si32(chain));
    chain = _mm_shuffle_epi8(answers(b[3 * step]), chain);
    out[3 * step] = static_cast<std::uint8_t>(_mm_cvtsi128_si32(chain));
  }
  for (; i < width; ++i, b += step, out += step) {
    chain = _mm_shuffle_epi8(answers(*b), chain);
    *out = static_cast<std::uint8_t>(_mm_cvtsi128_si32(chain));
  }
}
#endif

void chainPlain(const std::int32_t* base, std::uint8_t* q, std::int64_t width, std::int64_t first,
                std::int64_t step) {
  const NextQ& t = nextQ();
  std::uint8_t behind = 0;
  std::int64_t x = first;
  for (std::int64_t i = 0; i < width; ++i, x += step) {
    behind = t.q[base[x] - kBaseMin][behind];
    q[x] = behind;
  }
}

class Diffuser {
 public:
  // fast: use the processor's byte shuffle where it has one.
  Diffuser(std::int64_t width, bool fast)
      : width_(width),
        current_(static_cast<std::size_t>(width), 0),
        next_(static_cast<std::size_t>(width), 0),
        base_(static_cast<std::size_t>(width), 0),
        q_(static_cast<std::size_t>(width) + 2, 0),
        colour_(static_cast<std::size_t>(width), 0) {
#ifdef POS_DIFFUSION_SHUFFLE
    shuffle_ = fast && haveShuffle();
#else
    (void)fast;
#endif
  }

  // Diffuses row y, whose pixels have the grey levels grey[0 .. width).
  // Returns the colours chosen, 0 for black and 255 for white, valid until
  // the next row.
  const std::uint8_t* row(std::int64_t y, const std::int32_t* grey) {
    std::int32_t* base = base_.data();
    const std::int32_t* cur = current_.data();
    // The clamp never changes a value (see above); it keeps the table
    // look-up inside the table whatever happens.
    for (std::int64_t x = 0; x < width_; ++x) base[x] = std::clamp(cur[x] - grey[x], kBaseMin, kBaseMax);
    return diffuseBase(y);
  }

  // The same for a row of pixels, whose grey levels are taken on the way.
  const std::uint8_t* row(std::int64_t y, const ARGBPixel* pixels) {
    std::int32_t* base = base_.data();
    const std::int32_t* cur = current_.data();
    std::int64_t x = 0;
#ifdef __SSE2__
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128i lowest = _mm_set1_epi32(kBaseMin);
    const __m128i highest = _mm_set1_epi32(kBaseMax);
    for (; x + 4 <= width_; x += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + x));
      const __m128i half = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(_mm_and_si128(_mm_srli_epi32(v, 8), low),
                                                                      _mm_and_si128(_mm_srli_epi32(v, 16), low)),
                                                        _mm_srli_epi32(v, 24)),
                                          1);
      // The grey level: 255 where the half sum is over 255 or the pixel is transparent.
      const __m128i white =
          _mm_or_si128(_mm_cmpgt_epi32(half, low), _mm_cmpeq_epi32(_mm_and_si128(v, low), _mm_setzero_si128()));
      const __m128i grey = _mm_or_si128(_mm_and_si128(white, low), _mm_andnot_si128(white, half));
      __m128i b = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + x)), grey);
      const __m128i under = _mm_cmplt_epi32(b, lowest);
      b = _mm_or_si128(_mm_and_si128(under, lowest), _mm_andnot_si128(under, b));
      const __m128i over = _mm_cmpgt_epi32(b, highest);
      b = _mm_or_si128(_mm_and_si128(over, highest), _mm_andnot_si128(over, b));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(base + x), b);
    }
#endif
    for (; x < width_; ++x) base[x] = std::clamp(cur[x] - greyLevel(pixels[x]), kBaseMin, kBaseMax);
    return diffuseBase(y);
  }

 private:
  // The rest of row y once base_ holds its bases.
  const std::uint8_t* diffuseBase(std::int64_t y) {
    const std::int64_t w = width_;
    const std::int32_t* base = base_.data();
    std::uint8_t* q = q_.data() + 1;  // q[-1] and q[w] stay 0: no pixel there
    const bool forward = y % 2 == 0;
    const std::int64_t first = forward ? 0 : w - 1;
    const std::int64_t step = forward ? 1 : -1;
#ifdef POS_DIFFUSION_SHUFFLE
    if (shuffle_)
      chainShuffle(base, q, w, first, step);
    else
#endif
      chainPlain(base, q, w, first, step);
    std::uint8_t* colour = colour_.data();
    std::int32_t* nxt = next_.data();
    if (forward) {
      for (std::int64_t x = 0; x < w; ++x) {
        colour[x] = base[x] + 7 * q[x - 1] >= 0 ? 0 : 255;
        nxt[x] = q[x - 1] + 5 * q[x] + 3 * q[x + 1];
      }
    } else {
      for (std::int64_t x = 0; x < w; ++x) {
        colour[x] = base[x] + 7 * q[x + 1] >= 0 ? 0 : 255;
        nxt[x] = q[x + 1] + 5 * q[x] + 3 * q[x - 1];
      }
    }
    current_.swap(next_);
    return colour;
  }

  std::int64_t width_;
  bool shuffle_ = false;
  std::vector<std::int32_t> current_;
  std::vector<std::int32_t> next_;
  std::vector<std::int32_t> base_;
  std::vector<std::uint8_t> q_;
  std::vector<std::uint8_t> colour_;
};

// The number of source rows copied into the columns at a time: each column
// then receives a run of neighbouring pixels (a cache line) at once.
constexpr std::int64_t kBand = 16;

// Copies `rows` source rows (row-major, `stride` pixels apart, `width`
// pixels each) into the column-major canvas: pixel x of row r goes to
// dst[x * column + r].
void writeBand(const ARGBPixel* src, std::int64_t stride, std::int64_t width, std::int64_t rows, ARGBPixel* dst,
               std::int64_t column) {
  std::int64_t x = 0;
#ifdef __SSE2__
  if (rows == kBand) {
    // A full band as 4 x 4 tiles: four rows of four pixels are loaded,
    // transposed in registers and stored as four runs of four column pixels.
    for (; x + 4 <= width; x += 4) {
      ARGBPixel* d = dst + x * column;
      for (std::int64_t r = 0; r < kBand; r += 4) {
        const ARGBPixel* s = src + r * stride + x;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + stride));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * stride));
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * stride));
        const __m128i ab01 = _mm_unpacklo_epi32(a, b);  // a0 b0 a1 b1
        const __m128i ce01 = _mm_unpacklo_epi32(c, e);  // c0 e0 c1 e1
        const __m128i ab23 = _mm_unpackhi_epi32(a, b);  // a2 b2 a3 b3
        const __m128i ce23 = _mm_unpackhi_epi32(c, e);  // c2 e2 c3 e3
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + r), _mm_unpacklo_epi64(ab01, ce01));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + column + r), _mm_unpackhi_epi64(ab01, ce01));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * column + r), _mm_unpacklo_epi64(ab23, ce23));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * column + r), _mm_unpackhi_epi64(ab23, ce23));
      }
    }
  }
#endif
  for (; x < width; ++x) {
    ARGBPixel* d = dst + x * column;
    const ARGBPixel* s = src + x;
    for (std::int64_t r = 0; r < rows; ++r) d[r] = s[r * stride];
  }
}

inline bool black(const ARGBPixel& p) { return p.alpha != 0 && p.red + p.green + p.blue < 381; }

// The byte with its bits in the opposite order.
constexpr std::array<std::uint8_t, 256> kReversed = [] {
  std::array<std::uint8_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = 0;
    for (unsigned k = 0; k < 8; ++k) r |= ((i >> k) & 1u) << (7 - k);
    t[i] = static_cast<std::uint8_t>(r);
  }
  return t;
}();

// Packs the black dots of one row of `width` pixels into out (see
// SCBBitmapConverter::blackRow); out holds (width + 7) / 8 zero bytes.
void packBlack(const ARGBPixel* row, std::int64_t width, std::uint8_t* out) {
  std::int64_t x = 0;
#ifdef __SSE2__
  // Sixteen pixels at a time: each 32-bit lane is one pixel, alpha in its
  // low byte and blue in its high one.
  const __m128i low = _mm_set1_epi32(0xFF);
  const __m128i limit = _mm_set1_epi32(381);
  const auto mask = [&](const ARGBPixel* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_and_si128(_mm_srli_epi32(v, 8), low),
                                                    _mm_and_si128(_mm_srli_epi32(v, 16), low)),
                                      _mm_srli_epi32(v, 24));
    const __m128i clear = _mm_cmpeq_epi32(_mm_and_si128(v, low), _mm_setzero_si128());
    return _mm_andnot_si128(clear, _mm_cmplt_epi32(sum, limit));  // all ones where black
  };
  for (; x + 16 <= width; x += 16) {
    const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(mask(row + x), mask(row + x + 4)),
                                          _mm_packs_epi32(mask(row + x + 8), mask(row + x + 12)));
    const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(bytes));  // bit i: pixel x + i
    out[x / 8] = kReversed[bits & 0xFFu];
    out[x / 8 + 1] = kReversed[bits >> 8];
  }
#endif
  for (; x < width; ++x)
    if (black(row[x])) setDot(out, x);
}

// out[x] = the pixel with row[x]'s alpha and colour[x] as red, green and
// blue, for a row of `width` pixels; its black dots (colour 0, alpha not 0)
// are packed into the zeroed row `packed` (see SCBBitmapConverter::blackRow).
void paintRow(const ARGBPixel* row, const std::uint8_t* colour, std::int64_t width, ARGBPixel* out,
              std::uint8_t* packed) {
  std::int64_t x = 0;
#ifdef __SSE2__
  const __m128i alpha = _mm_set1_epi32(0xFF);
  for (; x + 16 <= width; x += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colour + x));
    const __m128i c8[2] = {_mm_unpacklo_epi8(c, c), _mm_unpackhi_epi8(c, c)};
    __m128i alphas[4];
    for (int h = 0; h < 2; ++h) {
      // Each 32-bit lane: the colour in all four bytes, then alpha in the low one.
      const __m128i c32[2] = {_mm_unpacklo_epi16(c8[h], c8[h]), _mm_unpackhi_epi16(c8[h], c8[h])};
      for (int k = 0; k < 2; ++k) {
        const std::int64_t i = x + 8 * h + 4 * k;
        const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)), alpha);
        alphas[2 * h + k] = a;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_andnot_si128(alpha, c32[k]), a));
      }
    }
    // The sixteen alphas as bytes, in pixel order, beside the colours.
    const __m128i a8 = _mm_packus_epi16(_mm_packs_epi32(alphas[0], alphas[1]), _mm_packs_epi32(alphas[2], alphas[3]));
    const __m128i zero = _mm_setzero_si128();
    const __m128i blackDots = _mm_andnot_si128(_mm_cmpeq_epi8(a8, zero), _mm_cmpeq_epi8(c, zero));
    const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(blackDots));  // bit i: pixel x + i
    packed[x / 8] = kReversed[bits & 0xFFu];
    packed[x / 8 + 1] = kReversed[bits >> 8];
  }
#endif
  for (; x < width; ++x) {
    out[x] = ARGBPixel{row[x].alpha, colour[x], colour[x], colour[x]};
    if (row[x].alpha != 0 && colour[x] == 0)
      setDot(packed, x);
  }
}

bool quarterTurn(SCBBitmapConverterRotation rotation) {
  return rotation == SCBBitmapConverterRotation::Right90 || rotation == SCBBitmapConverterRotation::Left90;
}

struct ConverterSize {
  std::int64_t scaledWidth;  // before the turn
  std::int64_t scaledHeight;
  std::int64_t canvasWidth;  // after it
  std::int64_t canvasHeight;
};

// The size rule: the scaled size before any turn and the canvas size after
// it; none (with a log line for a canvas too large) when nothing prints.
std::optional<ConverterSize> converterSize(const platform::Image& image, std::int64_t width, bool bothScale,
                                           SCBBitmapConverterRotation rotation) {
  const double iw = image.width();
  const double ih = image.height();
  if (!(iw > 0) || !(ih > 0)) return std::nullopt;
  std::optional<std::int64_t> w0;
  std::optional<std::int64_t> h0;
  if (quarterTurn(rotation)) {
    const std::optional<std::int64_t> target = width > 0 ? std::optional<std::int64_t>(width) : truncated(ih);
    h0 = target;
    if (target) w0 = bothScale ? truncated(static_cast<double>(*target) * iw / ih) : truncated(iw);
  } else {
    const std::optional<std::int64_t> target = width > 0 ? std::optional<std::int64_t>(width) : truncated(iw);
    w0 = target;
    if (target) h0 = bothScale ? truncated(static_cast<double>(*target) * ih / iw) : truncated(ih);
  }
  const std::optional<std::int64_t> canvasWidth = quarterTurn(rotation) ? h0 : w0;
  const std::optional<std::int64_t> canvasHeight = quarterTurn(rotation) ? w0 : h0;
  if (!canvasWidth || !canvasHeight || *canvasWidth > kMaxWidth || *canvasHeight > kMaxPixels ||
      *canvasWidth * *canvasHeight > kMaxPixels) {
    platform::log("SCBBitmapConverter: image not converted, the target is wider than 4096 dots or larger than 2^26 dots");
    return std::nullopt;
  }
  if (*canvasWidth == 0 || *canvasHeight == 0) return std::nullopt;
  return ConverterSize{*w0, *h0, *canvasWidth, *canvasHeight};
}

// The image scaled to size.scaledWidth x size.scaledHeight and turned; an
// unchanged size is used as it stands, and so is an image that needs no turn.
// The stores hold the images made on the way.
const platform::Image& scaleAndTurn(const platform::Image& image, const ConverterSize& size,
                                    SCBBitmapConverterRotation rotation, platform::Image& scaledStore,
                                    platform::Image& turnedStore) {
  const platform::Image* scaled = &image;
  if (size.scaledWidth != image.pixelWidth() || size.scaledHeight != image.pixelHeight()) {
    scaledStore = platform::resize(image, size.scaledWidth, size.scaledHeight);
    scaled = &scaledStore;
  }
  switch (rotation) {
    case SCBBitmapConverterRotation::Right90:
      turnedStore = platform::turn(*scaled, platform::Turn::Right90);
      return turnedStore;
    case SCBBitmapConverterRotation::Left90:
      turnedStore = platform::turn(*scaled, platform::Turn::Left90);
      return turnedStore;
    case SCBBitmapConverterRotation::Rotate180:
      turnedStore = platform::turn(*scaled, platform::Turn::Half);
      return turnedStore;
    default:
      return *scaled;
  }
}

}  // namespace

SCBBitmapConverter::SCBBitmapConverter(const platform::Image* image, bool diffusion, std::int64_t width,
                                       bool bothScale, SCBBitmapConverterRotation rotation) {
  if (image == nullptr || image->empty() ||
      static_cast<std::int64_t>(image->pixels().size()) != image->pixelWidth() * image->pixelHeight())
    return;
  const std::optional<ConverterSize> size = converterSize(*image, width, bothScale, rotation);
  if (!size) return;
  platform::Image scaledStore;
  platform::Image turnedStore;
  const platform::Image& turned = scaleAndTurn(*image, *size, rotation, scaledStore, turnedStore);
  if (turned.pixelWidth() != size->canvasWidth || turned.pixelHeight() != size->canvasHeight) return;

  width_ = size->canvasWidth;
  height_ = size->canvasHeight;
  pixels_.assign(static_cast<std::size_t>((width_ + kPadding) * (height_ + kPadding)), ARGBPixel{});
  blackRowBytes_ = (width_ + kPadding + 7) / 8;
  black_.assign(static_cast<std::size_t>(height_ * blackRowBytes_), 0);
  // The padding stays zero (white).
  if (diffusion)
    fillDiffused(turned);
  else
    fillPlain(turned);
}

// Copies the image into the columns a band of rows at a time and packs the
// black dots of each band after its copy, which has brought its rows in.
void SCBBitmapConverter::fillPlain(const platform::Image& image) {
  const std::int64_t column = height_ + kPadding;
  for (std::int64_t y0 = 0; y0 < height_; y0 += kBand) {
    const std::int64_t rows = std::min(kBand, height_ - y0);
    const ARGBPixel* src = &image.at(0, y0);
    writeBand(src, width_, width_, rows, pixels_.data() + y0, column);
    for (std::int64_t r = 0; r < rows; ++r)
      packBlack(src + r * width_, width_, black_.data() + (y0 + r) * blackRowBytes_);
  }
}

// The diffusion runs during the copy, on the rows as they pass, which gives
// the same dots as effectDiffusion on the finished canvas: its rows are
// painted into a band of their own first, then copied like the image's.
void SCBBitmapConverter::fillDiffused(const platform::Image& image) {
  const std::int64_t column = height_ + kPadding;
  Diffuser diffuser(width_, true);
  std::vector<ARGBPixel> band(static_cast<std::size_t>(width_ * kBand));
  for (std::int64_t y0 = 0; y0 < height_; y0 += kBand) {
    const std::int64_t rows = std::min(kBand, height_ - y0);
    for (std::int64_t r = 0; r < rows; ++r) {
      const ARGBPixel* row = &image.at(0, y0 + r);
      ARGBPixel* out = band.data() + r * width_;
      paintRow(row, diffuser.row(y0 + r, row), width_, out, black_.data() + (y0 + r) * blackRowBytes_);
    }
    writeBand(band.data(), width_, width_, rows, pixels_.data() + y0, column);
  }
}

bool SCBBitmapConverter::isPixelBlack(std::int64_t x, std::int64_t y) const {
  if (x < 0 || y < 0 || x >= width_ + kPadding || y >= height_ + kPadding || pixels_.empty()) return false;
  const ARGBPixel& p = pixels_[static_cast<std::size_t>(x * (height_ + kPadding) + y)];
  if (p.alpha == 0) return false;
  return p.red + p.green + p.blue < 381;
}

std::int64_t SCBBitmapConverter::getPixelGrayLevel(std::int64_t x, std::int64_t y) const {
  if (x < 0 || y < 0 || x >= width_ + kPadding || y >= height_ + kPadding || pixels_.empty()) return 255;
  return greyLevel(pixels_[static_cast<std::size_t>(x * (height_ + kPadding) + y)]);
}

void SCBBitmapConverter::effectDiffusion() {
  if (width_ <= 0 || height_ <= 0) return;
  const std::int64_t column = height_ + kPadding;
  // The portable chain here; the initializer takes the fast one. Both give
  // the same dots, which the tests hold them to.
  Diffuser diffuser(width_, false);
  std::vector<std::int32_t> grey(static_cast<std::size_t>(width_));
  for (std::int64_t y = 0; y < height_; ++y) {
    ARGBPixel* base = pixels_.data() + y;
    for (std::int64_t x = 0; x < width_; ++x) grey[static_cast<std::size_t>(x)] = greyLevel(base[x * column]);
    const std::uint8_t* colour = diffuser.row(y, grey.data());
    for (std::int64_t x = 0; x < width_; ++x) {
      ARGBPixel& p = base[x * column];
      p.red = p.green = p.blue = colour[x];
    }
    std::uint8_t* packed = black_.data() + y * blackRowBytes_;
    std::fill(packed, packed + blackRowBytes_, std::uint8_t{0});
    for (std::int64_t x = 0; x < width_; ++x)
      if (black(base[x * column])) setDot(packed, x);
  }
}

}  // namespace printer
