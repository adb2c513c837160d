#include "printer/commands/bitmap_converter.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/image_transform.h"
#include "platform/log.h"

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

bool quarterTurn(SCBBitmapConverterRotation rotation) {
  return rotation == SCBBitmapConverterRotation::Right90 || rotation == SCBBitmapConverterRotation::Left90;
}

}  // namespace

SCBBitmapConverter::SCBBitmapConverter(const platform::Image* image, bool diffusion, std::int64_t width,
                                       bool bothScale, SCBBitmapConverterRotation rotation) {
  if (image == nullptr || image->empty() ||
      static_cast<std::int64_t>(image->pixels().size()) != image->pixelWidth() * image->pixelHeight())
    return;
  const double iw = image->width();
  const double ih = image->height();
  if (!(iw > 0) || !(ih > 0)) return;

  // The scaled size w0 x h0, before any turn.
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
    return;
  }
  if (*canvasWidth == 0 || *canvasHeight == 0) return;

  // Scale; an unchanged size is used as it stands.
  platform::Image scaledStore;
  const platform::Image* scaled = image;
  if (*w0 != image->pixelWidth() || *h0 != image->pixelHeight()) {
    scaledStore = platform::resize(*image, *w0, *h0);
    scaled = &scaledStore;
  }
  platform::Image turnedStore;
  const platform::Image* turned = scaled;
  switch (rotation) {
    case SCBBitmapConverterRotation::Right90:
      turnedStore = platform::turn(*scaled, platform::Turn::Right90);
      turned = &turnedStore;
      break;
    case SCBBitmapConverterRotation::Left90:
      turnedStore = platform::turn(*scaled, platform::Turn::Left90);
      turned = &turnedStore;
      break;
    case SCBBitmapConverterRotation::Rotate180:
      turnedStore = platform::turn(*scaled, platform::Turn::Half);
      turned = &turnedStore;
      break;
    default:
      break;
  }
  if (turned->pixelWidth() != *canvasWidth || turned->pixelHeight() != *canvasHeight) return;

  width_ = *canvasWidth;
  height_ = *canvasHeight;
  const std::int64_t column = height_ + kPadding;
  pixels_.assign(static_cast<std::size_t>((width_ + kPadding) * column), ARGBPixel{});
  // Copy row by row into the columns; the padding stays zero (white).
  for (std::int64_t y = 0; y < height_; ++y) {
    const ARGBPixel* row = &turned->at(0, y);
    ARGBPixel* dst = pixels_.data() + y;
    for (std::int64_t x = 0; x < width_; ++x) dst[x * column] = row[x];
  }
  if (diffusion) effectDiffusion();
}

bool SCBBitmapConverter::isPixelBlack(std::int64_t x, std::int64_t y) const {
  if (x < 0 || y < 0 || x >= width_ + kPadding || y >= height_ + kPadding || pixels_.empty()) return false;
  const ARGBPixel& p = pixels_[static_cast<std::size_t>(x * (height_ + kPadding) + y)];
  if (p.alpha == 0) return false;
  return p.red + p.green + p.blue < 381;
}

std::int64_t SCBBitmapConverter::getPixelGrayLevel(std::int64_t x, std::int64_t y) const {
  if (x < 0 || y < 0 || x >= width_ + kPadding || y >= height_ + kPadding || pixels_.empty()) return 255;
  const ARGBPixel& p = pixels_[static_cast<std::size_t>(x * (height_ + kPadding) + y)];
  if (p.alpha == 0) return 255;
  // Equal to (r + g + b) / 3 * 1.5 truncated, without the rounding of the division.
  return std::min<std::int64_t>(255, (p.red + p.green + p.blue) / 2);
}

void SCBBitmapConverter::effectDiffusion() {
  if (width_ <= 0 || height_ <= 0) return;
  // Row y only receives errors from rows y - 1 and y, so two rows of the
  // error table hold everything the full table would.
  std::vector<std::int64_t> current(static_cast<std::size_t>(width_), 0);
  std::vector<std::int64_t> next(static_cast<std::size_t>(width_), 0);
  const std::int64_t column = height_ + kPadding;
  for (std::int64_t y = 0; y < height_; ++y) {
    const bool lastRow = y == height_ - 1;
    const bool forward = (y % 2) == 0;
    const std::int64_t step = forward ? 1 : -1;
    for (std::int64_t i = 0; i < width_; ++i) {
      const std::int64_t x = forward ? i : width_ - 1 - i;
      const std::int64_t ahead = x + step;
      const std::int64_t behind = x - step;
      const bool aheadInside = ahead >= 0 && ahead < width_;
      const bool behindInside = behind >= 0 && behind < width_;
      ARGBPixel& p = pixels_[static_cast<std::size_t>(x * column + y)];
      const std::int64_t e = current[static_cast<std::size_t>(x)] + 255 - getPixelGrayLevel(x, y);
      std::int64_t d;
      if (e >= 255) {
        p.red = p.green = p.blue = 0;
        d = e - 255;
      } else {
        p.red = p.green = p.blue = 255;
        d = e;
      }
      const std::int64_t q = d / 16;
      if (aheadInside) current[static_cast<std::size_t>(ahead)] += 7 * q;
      if (!lastRow) {
        next[static_cast<std::size_t>(x)] += 5 * q;
        if (behindInside) next[static_cast<std::size_t>(behind)] += 3 * q;
        if (aheadInside) next[static_cast<std::size_t>(ahead)] += q;
      }
    }
    current.swap(next);
    std::fill(next.begin(), next.end(), 0);
  }
}

}  // namespace printer
