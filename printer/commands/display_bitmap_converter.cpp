/*
 * Scales an image onto a canvas for a display and answers, dot by dot, whether it is black. The
 * constructor settles the size, refuses one beyond the limits, resamples in two passes and, if
 * asked, reduces the result to black and white by error diffusion. The canvas is stored column by
 * column with seven spare columns and rows, so writer and readers must agree on the index x *
 * (height_ + 7) + y.
 */
#include "printer/commands/display_bitmap_converter.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/log.h"

namespace printer {

using platform::ARGBPixel;
using platform::Image;

namespace {

// The weights of one output coordinate over the source samples.
struct Taps {
  // Source index that weights[0] belongs to; weights[k] applies to first + k.
  std::int64_t first = 0;
  std::vector<double> weights;
};

// A triangle filter, widened when shrinking so that every source sample
// counts; an exact copy when the sizes are equal.
std::vector<Taps> filterTaps(std::int64_t source, std::int64_t target) {
  std::vector<Taps> taps(static_cast<std::size_t>(target));
  const double ratio = static_cast<double>(source) / static_cast<double>(target);
  const double radius = std::max(1.0, ratio);
  for (std::int64_t i = 0; i < target; ++i) {
    Taps& t = taps[static_cast<std::size_t>(i)];
    if (source == target) {
      t.first = i;
      t.weights = {1.0};
      continue;
    }
    // Maps the middle of an output sample to source coordinates. Shrinking 4 samples to 2 gives
    // ratio 2 and radius 2; output 0 is centred at 0.5, so sources 0, 1 and 2 weigh 0.75, 0.75 and
    // 0.25 before the division by their sum, 1.75.
    const double centre = (static_cast<double>(i) + 0.5) * ratio - 0.5;
    // The + 1 here and the - 1 below drop samples exactly one radius away, whose weight would be
    // zero.
    const auto lo = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(centre - radius)) + 1);
    const auto hi = std::min<std::int64_t>(source - 1, static_cast<std::int64_t>(std::ceil(centre + radius)) - 1);
    double sum = 0;
    t.first = lo;
    for (std::int64_t s = lo; s <= hi; ++s) {
      const double w = std::max(0.0, 1.0 - std::abs(static_cast<double>(s) - centre) / radius);
      t.weights.push_back(w);
      sum += w;
    }
    if (t.weights.empty() || sum <= 0) {
      // Only at the very edge: take the nearest sample.
      t.first = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::lround(centre)), 0, source - 1);
      t.weights = {1.0};
      continue;
    }
    // Scaling the weights to a total of 1 keeps the brightness, also at the borders, where part of
    // the filter is cut off.
    for (double& w : t.weights) w /= sum;
  }
  return taps;
}

struct Sample {
  double a = 0, r = 0, g = 0, b = 0;
};

std::uint8_t channel(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// The image stretched to width x height (premultiplied colours interpolate
// directly), written column by column into canvas with column stride stride.
void stretchInto(const Image& image, std::int64_t width, std::int64_t height, std::vector<ARGBPixel>& canvas,
                 std::int64_t stride) {
  const std::int64_t sw = image.pixelWidth();
  const std::int64_t sh = image.pixelHeight();
  // One set of taps serves every row and one every column. Both need a source of at least one
  // sample, which the constructor ensures by skipping empty images.
  const std::vector<Taps> across = filterTaps(sw, width);
  const std::vector<Taps> down = filterTaps(sh, height);
  // Horizontal pass into a width x sh buffer, then the vertical pass.
  std::vector<Sample> rows(static_cast<std::size_t>(width * sh));
  for (std::int64_t y = 0; y < sh; ++y) {
    for (std::int64_t x = 0; x < width; ++x) {
      const Taps& t = across[static_cast<std::size_t>(x)];
      Sample s;
      for (std::size_t k = 0; k < t.weights.size(); ++k) {
        const ARGBPixel& p = image.at(t.first + static_cast<std::int64_t>(k), y);
        const double w = t.weights[k];
        s.a += w * p.alpha;
        s.r += w * p.red;
        s.g += w * p.green;
        s.b += w * p.blue;
      }
      // This buffer runs row by row, unlike the canvas, and stays unrounded so that rounding
      // happens once, after the vertical pass.
      rows[static_cast<std::size_t>(y * width + x)] = s;
    }
  }
  for (std::int64_t x = 0; x < width; ++x) {
    for (std::int64_t y = 0; y < height; ++y) {
      const Taps& t = down[static_cast<std::size_t>(y)];
      Sample s;
      for (std::size_t k = 0; k < t.weights.size(); ++k) {
        const Sample& p = rows[static_cast<std::size_t>((t.first + static_cast<std::int64_t>(k)) * width + x)];
        const double w = t.weights[k];
        s.a += w * p.a;
        s.r += w * p.r;
        s.g += w * p.g;
        s.b += w * p.b;
      }
      ARGBPixel out{channel(s.a), channel(s.r), channel(s.g), channel(s.b)};
      // Premultiplied colours never exceed their alpha.
      out.red = std::min(out.red, out.alpha);
      out.green = std::min(out.green, out.alpha);
      out.blue = std::min(out.blue, out.alpha);
      canvas[static_cast<std::size_t>(x * stride + y)] = out;
    }
  }
}

}  // namespace

SDCBBitmapConverter::SDCBBitmapConverter(const Image* image, bool diffusion, std::int64_t width,
                                         std::int64_t height) {
  std::int64_t w = width;
  if (w <= 0) {
    const double own = image != nullptr ? image->width() : 0.0;
    // A width over the limit becomes kMaxWidth + 1, which avoids converting a huge double to an
    // integer and still fails the limit check below.
    w = own > static_cast<double>(kMaxWidth) ? kMaxWidth + 1 : static_cast<std::int64_t>(own);
  }
  const std::int64_t h = height;
  if (w <= 0 || h <= 0) return;
  // Dividing the limit by w instead of multiplying w by h keeps the test free of overflow.
  if (w > kMaxWidth || h > kMaxPixels / w) {
    platform::log("Display image too large: " + std::to_string(w) + " x " + std::to_string(h));
    return;
  }
  width_ = w;
  height_ = h;
  pixels_.assign(static_cast<std::size_t>((width_ + 7) * (height_ + 7)), ARGBPixel{});
  if (image != nullptr && !image->empty()) stretchInto(*image, width_, height_, pixels_, height_ + 7);
  if (diffusion) effectDiffusion();
}

const ARGBPixel* SDCBBitmapConverter::pixel(std::int64_t x, std::int64_t y) const {
  // The spare columns and rows count as inside. With both sizes at 0, coordinates 0 to 6 would
  // still pass the bounds, so the empty check guards a refused size.
  if (x < 0 || y < 0 || x >= width_ + 7 || y >= height_ + 7 || pixels_.empty()) return nullptr;
  return &pixels_[static_cast<std::size_t>(x * (height_ + 7) + y)];
}

bool SDCBBitmapConverter::isPixelBlack(std::int64_t x, std::int64_t y) const {
  const ARGBPixel* p = pixel(x, y);
  if (p == nullptr || p->alpha == 0) return false;
  // 381 is 3 * 127: channels 127, 127, 126 add up to 380 and are black, while three times 127 is
  // not.
  return p->red + p->green + p->blue < 381;
}

// Channels of 100 give 150, and a sum of 510 or more is already full white.
std::int64_t SDCBBitmapConverter::getPixelGrayLevel(std::int64_t x, std::int64_t y) const {
  const ARGBPixel* p = pixel(x, y);
  if (p == nullptr || p->alpha == 0) return 255;
  // (r + g + b) / 3 * 1.5, which is the sum halved.
  return std::min<std::int64_t>(255, (p->red + p->green + p->blue) / 2);
}

void SDCBBitmapConverter::effectDiffusion() {
  if (width_ <= 0 || height_ <= 0) return;
  // Errors only ever flow to this row and the next, so two rows suffice.
  std::vector<std::int64_t> current(static_cast<std::size_t>(width_), 0);
  std::vector<std::int64_t> next(static_cast<std::size_t>(width_), 0);
  for (std::int64_t y = 0; y < height_; ++y) {
    const bool forward = y % 2 == 0;
    const std::int64_t step = forward ? 1 : -1;
    for (std::int64_t i = 0; i < width_; ++i) {
      const std::int64_t x = forward ? i : width_ - 1 - i;
      const std::int64_t ahead = x + step;
      const std::int64_t behind = x - step;
      const bool aheadInside = ahead >= 0 && ahead < width_;
      const bool behindInside = behind >= 0 && behind < width_;
      // e is darkness, not brightness: the error carried to this dot plus its distance from white.
      // It is never negative, since grey levels stop at 255.
      std::int64_t e = current[static_cast<std::size_t>(x)] + 255 - getPixelGrayLevel(x, y);
      ARGBPixel& p = at(x, y);
      std::int64_t d = e;
      if (e >= 255) {
        p.red = p.green = p.blue = 0;
        d = e - 255;
      } else {
        p.red = p.green = p.blue = 255;
      }
      // Grey 150 without carried error gives e = 105, so the dot turns white and q is 6: 42 goes
      // ahead, 30 below, 18 below behind and 6 below ahead. The remainder of the division is
      // dropped.
      const std::int64_t q = d / 16;
      if (aheadInside) current[static_cast<std::size_t>(ahead)] += 7 * q;
      if (y < height_ - 1) {
        next[static_cast<std::size_t>(x)] += 5 * q;
        if (behindInside) next[static_cast<std::size_t>(behind)] += 3 * q;
        if (aheadInside) next[static_cast<std::size_t>(ahead)] += q;
      }
    }
    // The row just finished becomes the cleared buffer for the row after next; leftovers in it
    // would be counted twice.
    current.swap(next);
    std::fill(next.begin(), next.end(), 0);
  }
}

}  // namespace printer
