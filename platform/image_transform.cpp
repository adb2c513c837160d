#include "platform/image_transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "platform/bands.h"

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

// ---------------------------------------------------------------------------
// The passes. Each reads `source` (rows `stride` pixels apart) and writes
// rows [y0, y1) of its output; the scalar forms are the reference that the
// vector forms equal bit for bit. The vector forms multiply 8-bit channels
// by 16-bit weights (low and high halves of the 32-bit products), so a
// weight of kWeightOne itself, which only a single tap can carry, takes the
// scalar form.

struct Pass {
  const ARGBPixel* source;  // holds source rows from sourceRow0 on
  std::int64_t sourceStride;
  ARGBPixel* out;           // holds output rows from outRow0 on
  std::int64_t width;       // of the output
  const Kernel* kernel;
  std::int64_t sourceRow0 = 0;
  std::int64_t outRow0 = 0;

  const ARGBPixel* sourceRow(std::int64_t r) const { return source + (r - sourceRow0) * sourceStride; }
  ARGBPixel* outRow(std::int64_t y) const { return out + (y - outRow0) * width; }
};

void horizontalScalar(const Pass& p, std::int64_t y0, std::int64_t y1, std::int64_t x0 = 0, std::int64_t x1 = -1) {
  if (x1 < 0) x1 = p.width;
  const Kernel& k = *p.kernel;
  for (std::int64_t y = y0; y < y1; ++y) {
    const ARGBPixel* row = p.sourceRow(y);
    ARGBPixel* dst = p.outRow(y);
    for (std::int64_t x = x0; x < x1; ++x) {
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
}

void verticalScalar(const Pass& p, std::int64_t y0, std::int64_t y1, std::int64_t x0 = 0) {
  const Kernel& k = *p.kernel;
  const std::int64_t width = p.width;
  std::vector<std::int32_t> acc(static_cast<std::size_t>(width - x0) * 4);
  for (std::int64_t y = y0; y < y1; ++y) {
    std::fill(acc.begin(), acc.end(), 0);
    const std::int32_t* w = &k.weights[static_cast<std::size_t>(y) * static_cast<std::size_t>(k.stride)];
    for (int t = 0, n = k.count[static_cast<std::size_t>(y)]; t < n; ++t) {
      const ARGBPixel* row = p.sourceRow(k.first[static_cast<std::size_t>(y)] + t);
      const std::int32_t wt = w[t];
      std::int32_t* a = acc.data();
      for (std::int64_t x = x0; x < width; ++x, a += 4) {
        a[0] += wt * row[x].alpha;
        a[1] += wt * row[x].red;
        a[2] += wt * row[x].green;
        a[3] += wt * row[x].blue;
      }
    }
    ARGBPixel* dst = p.outRow(y);
    const std::int32_t* a = acc.data();
    for (std::int64_t x = x0; x < width; ++x, a += 4)
      dst[x] = ARGBPixel{settle(a[0]), settle(a[1]), settle(a[2]), settle(a[3])};
  }
}

#if defined(__SSE2__)
#define POS_RESAMPLE_VECTOR 1

// Whether every weight of output i fits 16 bits.
bool narrowWeights(const Kernel& k, std::int64_t i) {
  const std::int32_t* w = &k.weights[static_cast<std::size_t>(i) * static_cast<std::size_t>(k.stride)];
  for (int t = 0, n = k.count[static_cast<std::size_t>(i)]; t < n; ++t)
    if (w[t] >= kWeightOne) return false;
  return true;
}

// The weights of a horizontal kernel as the vector forms take them: each
// output reads whole pairs of neighbouring pixels from `start`, each pair
// with eight 16-bit lanes of weights (the first pixel's weight four times,
// then the second's). An odd count gets a zero weight at the end, or at
// the front where the pair would reach past the row. An output whose
// weights do not fit 16 bits, or whose pairs cannot fit the row, has no
// pairs and takes the scalar form.
struct alignas(16) WeightPair {
  std::uint16_t lanes[8];
};

inline __m128i loadPair(const WeightPair* pair) { return _mm_load_si128(reinterpret_cast<const __m128i*>(pair)); }

struct PairedWeights {
  std::vector<WeightPair> pairs;   // pairStride entries per output
  std::vector<std::int64_t> start;
  std::vector<std::uint8_t> count;  // pairs; 0 for the scalar form
  int pairStride = 0;
};

PairedWeights pairWeights(const Kernel& k, std::int64_t in) {
  PairedWeights pw;
  const std::size_t outputs = k.first.size();
  pw.pairStride = (k.stride + 2) / 2;
  pw.pairs.assign(outputs * static_cast<std::size_t>(pw.pairStride), WeightPair{});
  pw.start.assign(outputs, 0);
  pw.count.assign(outputs, 0);
  for (std::size_t i = 0; i < outputs; ++i) {
    if (!narrowWeights(k, static_cast<std::int64_t>(i))) continue;
    const std::int32_t* w = &k.weights[i * static_cast<std::size_t>(k.stride)];
    const int n = k.count[i];
    const int pairs = (n + 1) / 2;
    std::int64_t start = k.first[i];
    int lead = 0;  // zero weights in front
    if (start + 2 * pairs > in) {
      start -= 2 * pairs - n;
      lead = 2 * pairs - n;
    }
    if (start < 0 || pairs > pw.pairStride) continue;
    pw.start[i] = start;
    pw.count[i] = static_cast<std::uint8_t>(pairs);
    const auto weight = [&](int t) -> std::uint16_t {
      const int tap = t - lead;
      return tap >= 0 && tap < n ? static_cast<std::uint16_t>(w[tap]) : 0;
    };
    for (int j = 0; j < pairs; ++j) {
      const std::uint16_t w0 = weight(2 * j);
      const std::uint16_t w1 = weight(2 * j + 1);
      pw.pairs[i * static_cast<std::size_t>(pw.pairStride) + static_cast<std::size_t>(j)] =
          WeightPair{{w0, w0, w0, w0, w1, w1, w1, w1}};
    }
  }
  return pw;
}

// The four channels of one output, as 32-bit sums.
inline __m128i horizontalSums(const ARGBPixel* in, int pairs, const WeightPair* pair) {
  const __m128i zero = _mm_setzero_si128();
  __m128i acc = zero;
  for (int j = 0; j < pairs; ++j, in += 2, ++pair) {
    const __m128i px = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in)), zero);
    const __m128i lo = _mm_mullo_epi16(px, loadPair(pair));
    const __m128i hi = _mm_mulhi_epu16(px, loadPair(pair));
    acc = _mm_add_epi32(acc, _mm_add_epi32(_mm_unpacklo_epi16(lo, hi), _mm_unpackhi_epi16(lo, hi)));
  }
  return acc;
}

// Rounds four 32-bit sums of each of two outputs to their 8-bit channels.
inline __m128i settleTwo(__m128i a, __m128i b) {
  const __m128i half = _mm_set1_epi32(kWeightOne >> 1);
  a = _mm_srai_epi32(_mm_add_epi32(a, half), kWeightBits);
  b = _mm_srai_epi32(_mm_add_epi32(b, half), kWeightBits);
  return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_setzero_si128());
}

void horizontalSse2(const Pass& p, const PairedWeights& pw, std::int64_t y0, std::int64_t y1) {
  const auto stride = static_cast<std::size_t>(pw.pairStride);
  for (std::int64_t y = y0; y < y1; ++y) {
    const ARGBPixel* row = p.sourceRow(y);
    ARGBPixel* dst = p.outRow(y);
    std::int64_t x = 0;
    for (; x + 2 <= p.width; x += 2) {
      const auto i = static_cast<std::size_t>(x);
      if (pw.count[i] == 0 || pw.count[i + 1] == 0) {
        horizontalScalar(p, y, y + 1, x, x + 2);
        continue;
      }
      const __m128i a = horizontalSums(row + pw.start[i], pw.count[i], &pw.pairs[i * stride]);
      const __m128i b = horizontalSums(row + pw.start[i + 1], pw.count[i + 1], &pw.pairs[(i + 1) * stride]);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x), settleTwo(a, b));
    }
    if (x < p.width) horizontalScalar(p, y, y + 1, x);
  }
}

// The vertical pass over four pixels (sixteen channels) at a time, from
// pixel x0 of output row y on: the sums stay in registers across the taps.
void verticalRowSse2(const Pass& p, std::int64_t y, std::int64_t x0) {
  const Kernel& k = *p.kernel;
  const __m128i zero = _mm_setzero_si128();
  const std::int32_t* w = &k.weights[static_cast<std::size_t>(y) * static_cast<std::size_t>(k.stride)];
  const int n = k.count[static_cast<std::size_t>(y)];
  const ARGBPixel* first = p.sourceRow(k.first[static_cast<std::size_t>(y)]);
  ARGBPixel* dst = p.outRow(y);
  std::int64_t x = x0;
  for (; x + 4 <= p.width; x += 4) {
    __m128i acc[4] = {zero, zero, zero, zero};
    const ARGBPixel* in = first + x;
    for (int t = 0; t < n; ++t, in += p.sourceStride) {
      const __m128i wt = _mm_set1_epi16(static_cast<short>(static_cast<std::uint16_t>(w[t])));
      const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
      const __m128i pl = _mm_unpacklo_epi8(px, zero);
      const __m128i ph = _mm_unpackhi_epi8(px, zero);
      const __m128i ll = _mm_mullo_epi16(pl, wt), lh = _mm_mulhi_epu16(pl, wt);
      const __m128i hl = _mm_mullo_epi16(ph, wt), hh = _mm_mulhi_epu16(ph, wt);
      acc[0] = _mm_add_epi32(acc[0], _mm_unpacklo_epi16(ll, lh));
      acc[1] = _mm_add_epi32(acc[1], _mm_unpackhi_epi16(ll, lh));
      acc[2] = _mm_add_epi32(acc[2], _mm_unpacklo_epi16(hl, hh));
      acc[3] = _mm_add_epi32(acc[3], _mm_unpackhi_epi16(hl, hh));
    }
    const __m128i lo = settleTwo(acc[0], acc[1]);
    const __m128i hi = settleTwo(acc[2], acc[3]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_unpacklo_epi64(lo, hi));
  }
  if (x < p.width) verticalScalar(p, y, y + 1, x);
}

void verticalSse2(const Pass& p, std::int64_t y0, std::int64_t y1) {
  for (std::int64_t y = y0; y < y1; ++y) {
    if (narrowWeights(*p.kernel, y))
      verticalRowSse2(p, y, 0);
    else
      verticalScalar(p, y, y + 1);
  }
}

// The wider form, where the processor has AVX2: the horizontal pass takes
// four taps a step, the vertical pass eight pixels.
#if defined(__x86_64__) || defined(__i386__)
#define POS_RESAMPLE_AVX2 1

bool haveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}

// Two outputs at a time with the same number of pairs: output a in the
// low 128-bit lane, b in the high one.
__attribute__((target("avx2"))) void horizontalAvx2(const Pass& p, const PairedWeights& pw, std::int64_t y0,
                                                    std::int64_t y1) {
  const auto stride = static_cast<std::size_t>(pw.pairStride);
  const __m256i half = _mm256_set1_epi32(kWeightOne >> 1);
  for (std::int64_t y = y0; y < y1; ++y) {
    const ARGBPixel* row = p.sourceRow(y);
    ARGBPixel* dst = p.outRow(y);
    std::int64_t x = 0;
    for (; x + 2 <= p.width; x += 2) {
      const auto i = static_cast<std::size_t>(x);
      const int pairs = pw.count[i];
      if (pairs == 0 || pw.count[i + 1] != pairs) {
        if (pairs == 0 || pw.count[i + 1] == 0) {
          horizontalScalar(p, y, y + 1, x, x + 2);
        } else {
          const __m128i a = horizontalSums(row + pw.start[i], pairs, &pw.pairs[i * stride]);
          const __m128i b = horizontalSums(row + pw.start[i + 1], pw.count[i + 1], &pw.pairs[(i + 1) * stride]);
          _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x), settleTwo(a, b));
        }
        continue;
      }
      const ARGBPixel* a = row + pw.start[i];
      const ARGBPixel* b = row + pw.start[i + 1];
      const WeightPair* wa = &pw.pairs[i * stride];
      const WeightPair* wb = &pw.pairs[(i + 1) * stride];
      __m256i acc = _mm256_setzero_si256();
      for (int j = 0; j < pairs; ++j) {
        const __m128i both = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + 2 * j)),
                                                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + 2 * j)));
        const __m256i px = _mm256_cvtepu8_epi16(both);
        const __m256i wt = _mm256_inserti128_si256(_mm256_castsi128_si256(loadPair(wa + j)), loadPair(wb + j), 1);
        const __m256i lo = _mm256_mullo_epi16(px, wt);
        const __m256i hi = _mm256_mulhi_epu16(px, wt);
        acc = _mm256_add_epi32(acc, _mm256_add_epi32(_mm256_unpacklo_epi16(lo, hi), _mm256_unpackhi_epi16(lo, hi)));
      }
      acc = _mm256_srai_epi32(_mm256_add_epi32(acc, half), kWeightBits);
      const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(acc, acc), _mm256_setzero_si256());
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x),
                       _mm_unpacklo_epi32(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1)));
    }
    if (x < p.width) horizontalScalar(p, y, y + 1, x);
  }
}

__attribute__((target("avx2"))) void verticalAvx2(const Pass& p, std::int64_t y0, std::int64_t y1) {
  const Kernel& k = *p.kernel;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i half = _mm256_set1_epi32(kWeightOne >> 1);
  for (std::int64_t y = y0; y < y1; ++y) {
    if (!narrowWeights(k, y)) {
      verticalScalar(p, y, y + 1);
      continue;
    }
    const std::int32_t* w = &k.weights[static_cast<std::size_t>(y) * static_cast<std::size_t>(k.stride)];
    const int n = k.count[static_cast<std::size_t>(y)];
    const ARGBPixel* first = p.sourceRow(k.first[static_cast<std::size_t>(y)]);
    ARGBPixel* dst = p.outRow(y);
    std::int64_t x = 0;
    for (; x + 8 <= p.width; x += 8) {
      __m256i acc[4] = {zero, zero, zero, zero};
      const ARGBPixel* in = first + x;
      for (int t = 0; t < n; ++t, in += p.sourceStride) {
        const __m256i wt = _mm256_set1_epi16(static_cast<short>(static_cast<std::uint16_t>(w[t])));
        const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        // Within each 128-bit lane: pixels 0-1 (low) and 2-3 (high) of that lane.
        const __m256i pl = _mm256_unpacklo_epi8(px, zero);
        const __m256i ph = _mm256_unpackhi_epi8(px, zero);
        const __m256i ll = _mm256_mullo_epi16(pl, wt), lh = _mm256_mulhi_epu16(pl, wt);
        const __m256i hl = _mm256_mullo_epi16(ph, wt), hh = _mm256_mulhi_epu16(ph, wt);
        acc[0] = _mm256_add_epi32(acc[0], _mm256_unpacklo_epi16(ll, lh));
        acc[1] = _mm256_add_epi32(acc[1], _mm256_unpackhi_epi16(ll, lh));
        acc[2] = _mm256_add_epi32(acc[2], _mm256_unpacklo_epi16(hl, hh));
        acc[3] = _mm256_add_epi32(acc[3], _mm256_unpackhi_epi16(hl, hh));
      }
      for (__m256i& a : acc) a = _mm256_srai_epi32(_mm256_add_epi32(a, half), kWeightBits);
      // The packs work within lanes, so the pixels come back in their order.
      const __m256i lo = _mm256_packs_epi32(acc[0], acc[1]);
      const __m256i hi = _mm256_packs_epi32(acc[2], acc[3]);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), _mm256_packus_epi16(lo, hi));
    }
    if (x < p.width) verticalRowSse2(p, y, x);
  }
}
#endif
#endif

// ---------------------------------------------------------------------------
// Running a pass: the chosen form, and bands of rows on the global pool for
// large images.

enum class Form { Scalar, Sse2, Avx2 };

Form bestForm() {
#ifdef POS_RESAMPLE_AVX2
  if (haveAvx2()) return Form::Avx2;
#endif
#ifdef POS_RESAMPLE_VECTOR
  return Form::Sse2;
#else
  return Form::Scalar;
#endif
}

struct Runner {
  Form form;
  bool parallel;
};

// A horizontal pass ready to run in its form: the kernel's weights paired
// for the vector forms once, shared by every band.
class Horizontal {
 public:
  Horizontal(std::int64_t in, std::int64_t out, Form form) : kernel_(makeKernel(in, out)), form_(form) {
#ifdef POS_RESAMPLE_VECTOR
    if (form_ != Form::Scalar) pairs_ = pairWeights(kernel_, in);
#endif
  }
  const Kernel& kernel() const { return kernel_; }
  void rows(const Pass& p, std::int64_t y0, std::int64_t y1) const {
#ifdef POS_RESAMPLE_AVX2
    if (form_ == Form::Avx2) return horizontalAvx2(p, pairs_, y0, y1);
#endif
#ifdef POS_RESAMPLE_VECTOR
    if (form_ == Form::Sse2) return horizontalSse2(p, pairs_, y0, y1);
#endif
    horizontalScalar(p, y0, y1);
  }

 private:
  Kernel kernel_;
  Form form_;
#ifdef POS_RESAMPLE_VECTOR
  PairedWeights pairs_;
#endif
};

class Vertical {
 public:
  Vertical(std::int64_t in, std::int64_t out, Form form) : kernel_(makeKernel(in, out)), form_(form) {}
  const Kernel& kernel() const { return kernel_; }
  // The source rows that output rows [y0, y1) read: [first, end).
  std::int64_t firstRow(std::int64_t y0, std::int64_t y1) const {
    std::int64_t first = kernel_.first[static_cast<std::size_t>(y0)];
    for (std::int64_t y = y0; y < y1; ++y) first = std::min(first, kernel_.first[static_cast<std::size_t>(y)]);
    return first;
  }
  std::int64_t endRow(std::int64_t y0, std::int64_t y1) const {
    std::int64_t end = 0;
    for (std::int64_t y = y0; y < y1; ++y)
      end = std::max(end, kernel_.first[static_cast<std::size_t>(y)] + kernel_.count[static_cast<std::size_t>(y)]);
    return end;
  }
  void rows(const Pass& p, std::int64_t y0, std::int64_t y1) const {
#ifdef POS_RESAMPLE_AVX2
    if (form_ == Form::Avx2) return verticalAvx2(p, y0, y1);
#endif
#ifdef POS_RESAMPLE_VECTOR
    if (form_ == Form::Sse2) return verticalSse2(p, y0, y1);
#endif
    verticalScalar(p, y0, y1);
  }

 private:
  Kernel kernel_;
  Form form_;
};

// Output rows a strip of a two-pass resize makes at a time: the rows of
// the first pass that it needs stay in the cache for the second.
constexpr std::int64_t kStripRows = 32;

void inBandsIf(const Runner& run, std::int64_t rows, std::int64_t reads,
               const std::function<void(std::int64_t, std::int64_t)>& work) {
  if (run.parallel)
    inBands(rows, reads, work);
  else
    work(0, rows);
}

Image resizeHorizontal(const Image& src, std::int64_t width, const Runner& run) {
  Image out(width, src.pixelHeight());
  const Horizontal h(src.pixelWidth(), width, run.form);
  const Pass p{src.pixels().data(), src.pixelWidth(), out.pixels().data(), width, &h.kernel()};
  inBandsIf(run, src.pixelHeight(), src.pixelHeight() * width * (h.kernel().stride / 2 + 1),
            [&](std::int64_t y0, std::int64_t y1) { h.rows(p, y0, y1); });
  return out;
}

Image resizeVertical(const Image& src, std::int64_t height, const Runner& run) {
  Image out(src.pixelWidth(), height);
  const Vertical v(src.pixelHeight(), height, run.form);
  const Pass p{src.pixels().data(), src.pixelWidth(), out.pixels().data(), src.pixelWidth(), &v.kernel()};
  inBandsIf(run, height, height * src.pixelWidth() * (v.kernel().stride / 2 + 1),
            [&](std::int64_t y0, std::int64_t y1) { v.rows(p, y0, y1); });
  return out;
}

// Both axes, the horizontal pass first: each strip of output rows has the
// source rows it needs resampled across into a small buffer, then down.
Image resizeAcrossThenDown(const Image& src, std::int64_t width, std::int64_t height, const Runner& run) {
  Image out(width, height);
  const Horizontal h(src.pixelWidth(), width, run.form);
  const Vertical v(src.pixelHeight(), height, run.form);
  const std::int64_t reads =
      (src.pixelHeight() * (h.kernel().stride / 2 + 1) + height * (v.kernel().stride / 2 + 1)) * width;
  inBandsIf(run, height, reads, [&](std::int64_t b0, std::int64_t b1) {
    std::vector<ARGBPixel> rows;
    for (std::int64_t y0 = b0; y0 < b1; y0 += kStripRows) {
      const std::int64_t y1 = std::min(b1, y0 + kStripRows);
      const std::int64_t r0 = v.firstRow(y0, y1);
      const std::int64_t r1 = v.endRow(y0, y1);
      rows.resize(static_cast<std::size_t>((r1 - r0) * width));
      h.rows(Pass{src.pixels().data(), src.pixelWidth(), rows.data(), width, &h.kernel(), 0, r0}, r0, r1);
      v.rows(Pass{rows.data(), width, out.pixels().data(), width, &v.kernel(), r0, 0}, y0, y1);
    }
  });
  return out;
}

// Both axes, the vertical pass first: each strip of output rows is
// resampled down into a small buffer at the source's width, then across.
Image resizeDownThenAcross(const Image& src, std::int64_t width, std::int64_t height, const Runner& run) {
  Image out(width, height);
  const Horizontal h(src.pixelWidth(), width, run.form);
  const Vertical v(src.pixelHeight(), height, run.form);
  const std::int64_t reads =
      height * (src.pixelWidth() * (v.kernel().stride / 2 + 1) + width * (h.kernel().stride / 2 + 1));
  inBandsIf(run, height, reads, [&](std::int64_t b0, std::int64_t b1) {
    std::vector<ARGBPixel> rows;
    for (std::int64_t y0 = b0; y0 < b1; y0 += kStripRows) {
      const std::int64_t y1 = std::min(b1, y0 + kStripRows);
      rows.resize(static_cast<std::size_t>((y1 - y0) * src.pixelWidth()));
      v.rows(Pass{src.pixels().data(), src.pixelWidth(), rows.data(), src.pixelWidth(), &v.kernel(), 0, y0}, y0, y1);
      h.rows(Pass{rows.data(), src.pixelWidth(), out.pixels().data(), width, &h.kernel(), y0, 0}, y0, y1);
    }
  });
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

Image resizeWith(const Image& source, std::int64_t width, std::int64_t height, const Runner& run) {
  if (!validTarget(width, height)) return Image();
  if (source.empty() || !consistent(source)) return Image(width, height);
  if (width == source.pixelWidth() && height == source.pixelHeight()) return copyAtScaleOne(source);
  // Reduce first along the axis that shrinks most, so the second pass works on less.
  if (width == source.pixelWidth()) return resizeVertical(source, height, run);
  if (height == source.pixelHeight()) return resizeHorizontal(source, width, run);
  if (width * source.pixelHeight() <= source.pixelWidth() * height)
    return resizeAcrossThenDown(source, width, height, run);
  return resizeDownThenAcross(source, width, height, run);
}

}  // namespace

Image resize(const Image& source, std::int64_t width, std::int64_t height) {
  return resizeWith(source, width, height, Runner{bestForm(), true});
}

Image resize(const Image& source, std::int64_t width, std::int64_t height, ResampleForm form, bool parallel) {
  Form f = Form::Scalar;
  switch (form) {
    case ResampleForm::Scalar:
      break;
    case ResampleForm::Baseline:
      f = bestForm() == Form::Scalar ? Form::Scalar : Form::Sse2;
      break;
    case ResampleForm::Best:
      f = bestForm();
      break;
  }
  return resizeWith(source, width, height, Runner{f, parallel});
}

ResampleForm bestResampleForm() {
  switch (bestForm()) {
    case Form::Scalar:
      return ResampleForm::Scalar;
    case Form::Sse2:
      return ResampleForm::Baseline;
    default:
      return ResampleForm::Best;
  }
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
