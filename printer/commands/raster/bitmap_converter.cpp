#include "printer/commands/raster/bitmap_converter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "platform/bands.h"
#include "platform/image_transform.h"
#include "platform/log.h"
#include "printer/commands/raster/dot_row.h"

namespace printer {

namespace {

constexpr std::int64_t kPadding = 7;
// How many rows ahead the diffusion asks for the pixels it will read.
constexpr std::int64_t kPrefetchRows = 12;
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

// Packs the black dots of a row of `width` pixels into `packed` (bytes
// bytes, see SCBBitmapConverter::blackRow; the dots past the width white)
// and, when `grey` is not null, writes the row's grey levels there.
void packRow(const ARGBPixel* row, std::int64_t width, std::int64_t bytes, std::uint8_t* packed, std::uint8_t* grey) {
  std::int64_t x = 0;
#ifdef __SSE2__
  // Sixteen pixels at a time: each 32-bit lane is one pixel, alpha in its
  // low byte and blue in its high one.
  const __m128i low = _mm_set1_epi32(0xFF);
  const __m128i limit = _mm_set1_epi32(381);
  for (; x + 16 <= width; x += 16) {
    __m128i blackLanes[4];
    __m128i greyLanes[4];
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 4 * k));
      const __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_and_si128(_mm_srli_epi32(v, 8), low),
                                                      _mm_and_si128(_mm_srli_epi32(v, 16), low)),
                                        _mm_srli_epi32(v, 24));
      const __m128i clear = _mm_cmpeq_epi32(_mm_and_si128(v, low), _mm_setzero_si128());
      blackLanes[k] = _mm_andnot_si128(clear, _mm_cmplt_epi32(sum, limit));  // all ones where black
      // Half the sum (at most 382), or 255 and more where transparent;
      // the saturating packs below cap it at 255.
      greyLanes[k] = _mm_or_si128(_mm_srli_epi32(sum, 1), _mm_and_si128(clear, low));
    }
    const __m128i bytesBlack = _mm_packs_epi16(_mm_packs_epi32(blackLanes[0], blackLanes[1]),
                                               _mm_packs_epi32(blackLanes[2], blackLanes[3]));
    const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(bytesBlack));  // bit i: pixel x + i
    packed[x / 8] = kReversed[bits & 0xFFu];
    packed[x / 8 + 1] = kReversed[bits >> 8];
    if (grey != nullptr)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(grey + x),
                       _mm_packus_epi16(_mm_packs_epi32(greyLanes[0], greyLanes[1]),
                                        _mm_packs_epi32(greyLanes[2], greyLanes[3])));
  }
#endif
  std::fill(packed + x / 8, packed + bytes, std::uint8_t{0});
  for (; x < width; ++x) {
    if (black(row[x])) setDot(packed, x);
    if (grey != nullptr) grey[x] = static_cast<std::uint8_t>(greyLevel(row[x]));
  }
}

// Packs the dots of a diffused row into `packed` (bytes bytes): black
// where the colour chosen is 0 and the pixel is not transparent.
void packColours(const ARGBPixel* row, const std::uint8_t* colour, std::int64_t width, std::int64_t bytes,
                 std::uint8_t* packed) {
  std::int64_t x = 0;
#ifdef __SSE2__
  const __m128i alpha = _mm_set1_epi32(0xFF);
  const __m128i zero = _mm_setzero_si128();
  for (; x + 16 <= width; x += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colour + x));
    __m128i alphas[4];
    for (int k = 0; k < 4; ++k)
      alphas[k] = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 4 * k)), alpha);
    // The sixteen alphas as bytes, in pixel order, beside the colours.
    const __m128i a8 = _mm_packus_epi16(_mm_packs_epi32(alphas[0], alphas[1]), _mm_packs_epi32(alphas[2], alphas[3]));
    const __m128i blackDots = _mm_andnot_si128(_mm_cmpeq_epi8(a8, zero), _mm_cmpeq_epi8(c, zero));
    const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(blackDots));  // bit i: pixel x + i
    packed[x / 8] = kReversed[bits & 0xFFu];
    packed[x / 8 + 1] = kReversed[bits >> 8];
  }
#endif
  std::fill(packed + x / 8, packed + bytes, std::uint8_t{0});
  for (; x < width; ++x)
    if (row[x].alpha != 0 && colour[x] == 0) setDot(packed, x);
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
  blackRowBytes_ = (width_ + kPadding + 7) / 8;
  // Every byte is written: no zero fill first.
  black_.reset(new std::uint8_t[static_cast<std::size_t>(height_ * blackRowBytes_)]);
  if (diffusion)
    fillDiffused(turned);
  else
    fillPlain(turned);
}

// Packs the black dots of every row and keeps the grey levels, which the
// diffusion may still need.
void SCBBitmapConverter::fillPlain(const platform::Image& image) {
  grey_.reset(new std::uint8_t[static_cast<std::size_t>(width_ * height_)]);
  // The rows are independent: large images are packed in bands at once.
  platform::inBands(height_, width_ * height_, [&](std::int64_t y0, std::int64_t y1) {
    for (std::int64_t y = y0; y < y1; ++y)
      packRow(&image.at(0, y), width_, blackRowBytes_, black_.get() + y * blackRowBytes_, grey_.get() + y * width_);
  });
}

// Diffuses the rows as they pass and packs the dots chosen; the grey levels
// then follow from the dots.
void SCBBitmapConverter::fillDiffused(const platform::Image& image) {
  Diffuser diffuser(width_, true);
  const std::int64_t rowBytes = width_ * static_cast<std::int64_t>(sizeof(ARGBPixel));
  for (std::int64_t y = 0; y < height_; ++y) {
    // The rows are diffused one after the other: ask for a later row's
    // pixels now, so that they are in the cache when their turn comes.
    if (y + kPrefetchRows < height_) {
      const char* ahead = reinterpret_cast<const char*>(&image.at(0, y + kPrefetchRows));
      for (std::int64_t b = 0; b < rowBytes; b += 64) __builtin_prefetch(ahead + b);
    }
    const ARGBPixel* row = &image.at(0, y);
    packColours(row, diffuser.row(y, row), width_, blackRowBytes_, black_.get() + y * blackRowBytes_);
  }
}

bool SCBBitmapConverter::isPixelBlack(std::int64_t x, std::int64_t y) const {
  // The padding columns and rows, and everything beyond, are white.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  return (black_[static_cast<std::size_t>(y * blackRowBytes_ + x / 8)] >> (7 - x % 8)) & 1u;
}

void SCBBitmapConverter::blackColumn(std::int64_t x, std::int64_t y, std::int64_t count, std::uint8_t* out) const {
  for (std::int64_t i = 0; i < count; ++i) out[i] = isPixelBlack(x, y + i) ? 1 : 0;
}

std::int64_t SCBBitmapConverter::getPixelGrayLevel(std::int64_t x, std::int64_t y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 255;
  if (grey_) return grey_[static_cast<std::size_t>(y * width_ + x)];
  // Diffused dots are pure: black has grey 0, white and transparent 255.
  return isPixelBlack(x, y) ? 0 : 255;
}

void SCBBitmapConverter::effectDiffusion() {
  if (width_ <= 0 || height_ <= 0) return;
  // The portable chain here; the initializer takes the fast one. Both give
  // the same dots, which the tests hold them to.
  Diffuser diffuser(width_, false);
  std::vector<std::int32_t> grey(static_cast<std::size_t>(width_));
  for (std::int64_t y = 0; y < height_; ++y) {
    for (std::int64_t x = 0; x < width_; ++x) grey[static_cast<std::size_t>(x)] = static_cast<std::int32_t>(getPixelGrayLevel(x, y));
    const std::uint8_t* colour = diffuser.row(y, grey.data());
    // A pixel of grey 255, transparent ones included, is never chosen black:
    // the error that reaches it stays below 255. So the dots are the black
    // colours.
    std::uint8_t* packed = black_.get() + y * blackRowBytes_;
    std::fill(packed, packed + blackRowBytes_, std::uint8_t{0});
    for (std::int64_t x = 0; x < width_; ++x)
      if (colour[x] == 0) setDot(packed, x);
  }
  grey_.reset();
}

}  // namespace printer
