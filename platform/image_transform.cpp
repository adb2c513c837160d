#include "platform/image_transform.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {

constexpr int kWeightBits = 16;
constexpr std::int32_t kWeightOne = 1 << kWeightBits;

bool validTarget(std::int64_t width, std::int64_t height) {
  return width > 0 && height > 0 && width <= kMaxImagePixels && height <= kMaxImagePixels &&
         width * height <= kMaxImagePixels;
}

// The taps of one axis: output i reads `count[i]` inputs from `first[i]`
// with the weights at `weights[i * stride]`, which sum to kWeightOne.
struct Kernel {
  std::vector<std::int64_t> first;
  std::vector<int> count;
  std::vector<std::int32_t> weights;
  int stride = 0;
};

Kernel makeKernel(std::int64_t in, std::int64_t out) {
  const double scale = static_cast<double>(in) / static_cast<double>(out);
  const double spread = std::max(scale, 1.0);  // the triangle's radius in input pixels
  Kernel k;
  k.stride = static_cast<int>(std::ceil(spread)) * 2 + 2;
  k.first.resize(static_cast<std::size_t>(out));
  k.count.resize(static_cast<std::size_t>(out));
  k.weights.assign(static_cast<std::size_t>(out) * static_cast<std::size_t>(k.stride), 0);
  std::vector<double> raw(static_cast<std::size_t>(k.stride));
  for (std::int64_t i = 0; i < out; ++i) {
    const double centre = (static_cast<double>(i) + 0.5) * scale;
    std::int64_t lo = static_cast<std::int64_t>(std::floor(centre - spread + 0.5));
    std::int64_t hi = static_cast<std::int64_t>(std::floor(centre + spread + 0.5));
    lo = std::max<std::int64_t>(lo, 0);
    hi = std::min<std::int64_t>(hi, in);
    if (hi - lo > k.stride) hi = lo + k.stride;
    double total = 0;
    int n = 0;
    for (std::int64_t j = lo; j < hi; ++j, ++n) {
      const double t = (static_cast<double>(j) + 0.5 - centre) / spread;
      raw[static_cast<std::size_t>(n)] = std::max(0.0, 1.0 - std::fabs(t));
      total += raw[static_cast<std::size_t>(n)];
    }
    // Drop zero taps at both ends.
    int begin = 0;
    while (begin < n && raw[static_cast<std::size_t>(begin)] == 0) ++begin;
    while (n > begin && raw[static_cast<std::size_t>(n - 1)] == 0) --n;
    if (begin == n || total <= 0) {
      // Cannot happen for in, out > 0; take the nearest pixel to stay defined.
      begin = 0;
      n = 1;
      raw[0] = 1;
      total = 1;
      lo = std::clamp<std::int64_t>(static_cast<std::int64_t>(centre), 0, in - 1);
    }
    std::int32_t* w = &k.weights[static_cast<std::size_t>(i) * static_cast<std::size_t>(k.stride)];
    std::int32_t sum = 0;
    int largest = 0;
    for (int t = begin; t < n; ++t) {
      const auto fixed = static_cast<std::int32_t>(std::lround(raw[static_cast<std::size_t>(t)] / total * kWeightOne));
      w[t - begin] = fixed;
      sum += fixed;
      if (fixed > w[largest]) largest = t - begin;
    }
    w[largest] += kWeightOne - sum;  // rounding leftovers, so a flat area stays exactly flat
    k.first[static_cast<std::size_t>(i)] = lo + begin;
    k.count[static_cast<std::size_t>(i)] = n - begin;
  }
  return k;
}

inline std::uint8_t settle(std::int32_t acc) {
  const std::int32_t v = (acc + (kWeightOne >> 1)) >> kWeightBits;
  return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

Image resizeHorizontal(const Image& src, std::int64_t width) {
  const std::int64_t height = src.pixelHeight();
  Image out(width, height);
  const Kernel k = makeKernel(src.pixelWidth(), width);
  for (std::int64_t y = 0; y < height; ++y) {
    const ARGBPixel* row = &src.at(0, y);
    ARGBPixel* dst = &out.at(0, y);
    for (std::int64_t x = 0; x < width; ++x) {
      const std::int32_t* w = &k.weights[static_cast<std::size_t>(x) * static_cast<std::size_t>(k.stride)];
      const ARGBPixel* in = row + k.first[static_cast<std::size_t>(x)];
      std::int32_t a = 0, r = 0, g = 0, b = 0;
      for (int t = 0, n = k.count[static_cast<std::size_t>(x)]; t < n; ++t) {
        a += w[t] * in[t].alpha;
        r += w[t] * in[t].red;
        g += w[t] * in[t].green;
        b += w[t] * in[t].blue;
      }
      dst[x] = ARGBPixel{settle(a), settle(r), settle(g), settle(b)};
    }
  }
  return out;
}

Image resizeVertical(const Image& src, std::int64_t height) {
  const std::int64_t width = src.pixelWidth();
  Image out(width, height);
  const Kernel k = makeKernel(src.pixelHeight(), height);
  std::vector<std::int32_t> acc(static_cast<std::size_t>(width) * 4);
  for (std::int64_t y = 0; y < height; ++y) {
    std::fill(acc.begin(), acc.end(), 0);
    const std::int32_t* w = &k.weights[static_cast<std::size_t>(y) * static_cast<std::size_t>(k.stride)];
    for (int t = 0, n = k.count[static_cast<std::size_t>(y)]; t < n; ++t) {
      const ARGBPixel* row = &src.at(0, k.first[static_cast<std::size_t>(y)] + t);
      const std::int32_t wt = w[t];
      std::int32_t* a = acc.data();
      for (std::int64_t x = 0; x < width; ++x, a += 4) {
        a[0] += wt * row[x].alpha;
        a[1] += wt * row[x].red;
        a[2] += wt * row[x].green;
        a[3] += wt * row[x].blue;
      }
    }
    ARGBPixel* dst = &out.at(0, y);
    const std::int32_t* a = acc.data();
    for (std::int64_t x = 0; x < width; ++x, a += 4) dst[x] = ARGBPixel{settle(a[0]), settle(a[1]), settle(a[2]), settle(a[3])};
  }
  return out;
}

Image copyAtScaleOne(const Image& source) {
  Image out(source.pixelWidth(), source.pixelHeight());
  out.pixels() = source.pixels();
  return out;
}

bool consistent(const Image& source) {
  return static_cast<std::int64_t>(source.pixels().size()) == source.pixelWidth() * source.pixelHeight();
}

}  // namespace

Image resize(const Image& source, std::int64_t width, std::int64_t height) {
  if (!validTarget(width, height)) return Image();
  if (source.empty() || !consistent(source)) return Image(width, height);
  if (width == source.pixelWidth() && height == source.pixelHeight()) return copyAtScaleOne(source);
  // Reduce first along the axis that shrinks most, so the second pass works on less.
  if (width == source.pixelWidth()) return resizeVertical(source, height);
  if (height == source.pixelHeight()) return resizeHorizontal(source, width);
  if (width * source.pixelHeight() <= source.pixelWidth() * height)
    return resizeVertical(resizeHorizontal(source, width), height);
  return resizeHorizontal(resizeVertical(source, height), width);
}

Image resizeNearest(const Image& source, std::int64_t width, std::int64_t height) {
  if (!validTarget(width, height)) return Image();
  if (source.empty() || !consistent(source)) return Image(width, height);
  if (width == source.pixelWidth() && height == source.pixelHeight()) return copyAtScaleOne(source);
  const std::int64_t sw = source.pixelWidth();
  const std::int64_t sh = source.pixelHeight();
  std::vector<std::int64_t> column(static_cast<std::size_t>(width));
  for (std::int64_t x = 0; x < width; ++x) column[static_cast<std::size_t>(x)] = (2 * x + 1) * sw / (2 * width);
  Image out(width, height);
  for (std::int64_t y = 0; y < height; ++y) {
    const ARGBPixel* row = &source.at(0, (2 * y + 1) * sh / (2 * height));
    ARGBPixel* dst = &out.at(0, y);
    for (std::int64_t x = 0; x < width; ++x) dst[x] = row[column[static_cast<std::size_t>(x)]];
  }
  return out;
}

Image turn(const Image& source, Turn how) {
  if (!consistent(source)) return Image();
  const std::int64_t w = source.pixelWidth();
  const std::int64_t h = source.pixelHeight();
  if (how == Turn::Half) {
    Image out(w, h);
    for (std::int64_t v = 0; v < h; ++v)
      for (std::int64_t u = 0; u < w; ++u) out.at(w - 1 - u, h - 1 - v) = source.at(u, v);
    return out;
  }
  Image out(h, w);
  for (std::int64_t v = 0; v < h; ++v) {
    const ARGBPixel* row = &source.at(0, v);
    if (how == Turn::Right90) {
      for (std::int64_t u = 0; u < w; ++u) out.at(h - 1 - v, u) = row[u];
    } else {
      for (std::int64_t u = 0; u < w; ++u) out.at(v, w - 1 - u) = row[u];
    }
  }
  return out;
}

}  // namespace platform
