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

inline std::int32_t greyLevel(const ARGBPixel& p) {
  if (p.alpha == 0) return 255;
  // Equal to (r + g + b) / 3 * 1.5 truncated, without the rounding of the division.
  return std::min(255, (p.red + p.green + p.blue) / 2);
}

// The serpentine error diffusion, one row at a time. Row y only receives
// errors from rows y - 1 and y, so two rows of errors hold everything the
// whole width x height table would. Within a row the error pushed ahead is
// carried in a register, and each entry of the next row is written once,
// when the three pixels above it are known: q(behind) + 5 q(x) + 3 q(ahead).
class Diffuser {
 public:
  explicit Diffuser(std::int64_t width)
      : width_(width),
        current_(static_cast<std::size_t>(width), 0),
        next_(static_cast<std::size_t>(width), 0),
        base_(static_cast<std::size_t>(width), 0),
        colour_(static_cast<std::size_t>(width), 0) {}

  // Diffuses row y, whose grey levels are grey[0 .. width). Returns the
  // colours chosen, 0 for black and 255 for white, valid until the next row.
  const std::uint8_t* row(std::int64_t y, const std::int32_t* grey) {
    // e - 255 without the error pushed ahead, computed for the whole row
    // first (a loop the compiler vectorises), so that the chain from one
    // pixel to the next is one addition long before the decision.
    for (std::int64_t x = 0; x < width_; ++x)
      base_[static_cast<std::size_t>(x)] = current_[static_cast<std::size_t>(x)] - grey[x];
    if (y % 2 == 0)
      pass<1>(0);
    else
      pass<-1>(width_ - 1);
    current_.swap(next_);
    return colour_.data();
  }

 private:
  template <int Step>
  void pass(std::int64_t first) {
    const std::int32_t* base = base_.data();
    std::int32_t* nxt = next_.data();
    std::uint8_t* colour = colour_.data();
    std::int32_t carry = 0;  // 7 q of the pixel behind
    std::int32_t q1 = 0;     // q of the pixel behind
    std::int32_t q2 = 0;     // q of the pixel behind that
    std::int64_t x = first;
    for (std::int64_t i = 0; i < width_; ++i, x += Step) {
      // over = e - 255. No branch: mid-tones would mispredict it at every
      // other pixel.
      const std::int32_t over = base[x] + carry;
      const std::int32_t white = over >> 31;  // all ones when e < 255, else 0
      colour[x] = static_cast<std::uint8_t>(white & 255);
      // d is e when white and e - 255 when black; q drops the remainder of
      // the division by 16 (d is never negative).
      const std::int32_t q = (over + (white & 255)) >> 4;
      carry = 7 * q;
      if (i > 0) nxt[x - Step] = q2 + 5 * q1 + 3 * q;
      q2 = q1;
      q1 = q;
    }
    nxt[x - Step] = q2 + 5 * q1;
  }

  std::int64_t width_;
  std::vector<std::int32_t> current_;
  std::vector<std::int32_t> next_;
  std::vector<std::int32_t> base_;
  std::vector<std::uint8_t> colour_;
};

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
  // Copy row by row into the columns; the padding stays zero (white). The
  // diffusion runs during the copy, on the rows as they pass, which gives
  // the same dots as effectDiffusion on the finished canvas.
  if (!diffusion) {
    for (std::int64_t y = 0; y < height_; ++y) {
      const ARGBPixel* row = &turned->at(0, y);
      ARGBPixel* dst = pixels_.data() + y;
      for (std::int64_t x = 0; x < width_; ++x) dst[x * column] = row[x];
    }
    return;
  }
  // Per row: the grey levels, the diffusion over them, then the copy with
  // the chosen colours.
  Diffuser diffuser(width_);
  std::vector<std::int32_t> grey(static_cast<std::size_t>(width_));
  for (std::int64_t y = 0; y < height_; ++y) {
    const ARGBPixel* row = &turned->at(0, y);
    for (std::int64_t x = 0; x < width_; ++x) grey[static_cast<std::size_t>(x)] = greyLevel(row[x]);
    const std::uint8_t* colour = diffuser.row(y, grey.data());
    ARGBPixel* dst = pixels_.data() + y;
    for (std::int64_t x = 0; x < width_; ++x) {
      const std::uint8_t v = colour[x];
      dst[x * column] = ARGBPixel{row[x].alpha, v, v, v};
    }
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
  Diffuser diffuser(width_);
  std::vector<std::int32_t> grey(static_cast<std::size_t>(width_));
  for (std::int64_t y = 0; y < height_; ++y) {
    ARGBPixel* base = pixels_.data() + y;
    for (std::int64_t x = 0; x < width_; ++x) grey[static_cast<std::size_t>(x)] = greyLevel(base[x * column]);
    const std::uint8_t* colour = diffuser.row(y, grey.data());
    for (std::int64_t x = 0; x < width_; ++x) {
      ARGBPixel& p = base[x * column];
      p.red = p.green = p.blue = colour[x];
    }
  }
}

}  // namespace printer
