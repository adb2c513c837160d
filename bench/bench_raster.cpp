// Raster encoding of a receipt-sized image in every form, against the cost of
// converting that image; and QR codes through the raster-only form, against
// libqrencode's own encode of the same data.

#include <benchmark/benchmark.h>
#include <qrencode.h>

#include <random>

#include "platform/image.h"
#include "printer/commands/raster/bitmap.h"
#include "printer/commands/raster/bitmap_converter.h"
#include "printer/commands/qr_code.h"

namespace {

using printer::Bytes;
using printer::SCBBitmap;
using printer::SCBBitmapConverter;

// A 576 x 2000 receipt: lines of glyph-like blobs with blank leading between
// them and a few blank stretches.
platform::Image receipt(std::int64_t width, std::int64_t height) {
  platform::Image image(width, height);
  // Every dot starts opaque white, so whatever the loops below skip stays blank paper.
  for (auto& p : image.pixels()) p = platform::ARGBPixel{255, 255, 255, 255};
  // The fixed seed makes each run draw the same receipt, so timings and byte counts can be
  // compared between runs on one standard library.
  std::mt19937 rng(576);
  std::bernoulli_distribution ink(0.45), blankLine(0.15);
  const std::int64_t lineHeight = 24 * height / 2000, glyph = 12 * width / 576;
  // The 8 rows of leading do not scale. At height 2000 the step is 32 and 62 lines fit, the last
  // from row 1952; at height 4000 the step is 56 and 71 fit, so the larger receipt is not an exact
  // doubling.
  for (std::int64_t top = 0; top + lineHeight <= height; top += lineHeight + 8) {
    if (blankLine(rng)) continue;
    const std::int64_t length = std::uniform_int_distribution<std::int64_t>(4, width / glyph)(rng);
    for (std::int64_t g = 0; g < length; ++g) {
      // Each cell keeps a white border of two rows above and below and one column on either side:
      // a 12 x 24 cell gets ink only in its inner 10 x 20 dots.
      for (std::int64_t y = top + 2; y < top + lineHeight - 2; ++y) {
        for (std::int64_t x = g * glyph + 1; x < (g + 1) * glyph - 1 && x < width; ++x) {
          if (ink(rng)) image.at(x, y) = platform::ARGBPixel{255, 0, 0, 0};
        }
      }
    }
  }
  return image;
}

const platform::Image& receiptImage() {
  static const platform::Image image = receipt(576, 2000);
  return image;
}

const SCBBitmapConverter& receiptConverter() {
  // The converter is given a pointer to the image, which is static too and so stays valid for as
  // long as the converter is used.
  static const SCBBitmapConverter converter(&receiptImage(), false, -1, true,
                                            printer::SCBBitmapConverterRotation::Normal);
  return converter;
}

void BM_ConvertSameSize(benchmark::State& state) {
  for (auto _ : state) {
    SCBBitmapConverter converter(&receiptImage(), false, 576, true, printer::SCBBitmapConverterRotation::Normal);
    benchmark::DoNotOptimize(converter.height());
  }
}
BENCHMARK(BM_ConvertSameSize)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertSameSizeDiffusion(benchmark::State& state) {
  for (auto _ : state) {
    SCBBitmapConverter converter(&receiptImage(), true, 576, true, printer::SCBBitmapConverterRotation::Normal);
    benchmark::DoNotOptimize(converter.height());
  }
}
BENCHMARK(BM_ConvertSameSizeDiffusion)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertFromDoubleSize(benchmark::State& state) {
  // Static, because the library may call this function several times while it settles the
  // iteration count; the image is drawn once, before the timed loop.
  static const platform::Image large = receipt(1152, 4000);
  for (auto _ : state) {
    SCBBitmapConverter converter(&large, false, 576, true, printer::SCBBitmapConverterRotation::Normal);
    benchmark::DoNotOptimize(converter.height());
  }
}
BENCHMARK(BM_ConvertFromDoubleSize)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor under every raster form: asking the converter once for each dot.
void BM_ReadEveryDot(benchmark::State& state) {
  // Fetched ahead of the loop, so the conversion itself is not part of the time.
  const SCBBitmapConverter& converter = receiptConverter();
  for (auto _ : state) {
    std::int64_t black = 0;
    // Columns on the outside, 576 x 2000 = 1,152,000 calls a pass. The sum goes to DoNotOptimize
    // so that the compiler cannot drop the reads.
    for (std::int64_t x = 0; x < converter.width(); ++x)
      for (std::int64_t y = 0; y < converter.height(); ++y) black += converter.isPixelBlack(x, y);
    benchmark::DoNotOptimize(black);
  }
}
BENCHMARK(BM_ReadEveryDot)->Unit(benchmark::kMillisecond);

// The encoder is a template argument, so each form gets its own instantiation and must have
// exactly this signature.
template <void (*Encode)(Bytes&, const SCBBitmapConverter&, std::int64_t, bool)>
void BM_Encode(benchmark::State& state) {
  const SCBBitmapConverter& converter = receiptConverter();
  std::size_t size = 0;
  for (auto _ : state) {
    // A fresh buffer each time keeps output from piling up across iterations; its allocation and
    // growth count towards the time.
    Bytes out;
    Encode(out, converter, 0, true);
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  // The size of one encoding, taken from the last iteration, not a total.
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_Encode<SCBBitmap::appendVuvaPRNT>)->Name("BM_Encode/VuvaPRNT")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode<SCBBitmap::appendVuvaPRNTL>)->Name("BM_Encode/VuvaPRNTL")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode<SCBBitmap::appendVuvaLine>)->Name("BM_Encode/VuvaLine")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode<SCBBitmap::appendVuvaGraphic>)->Name("BM_Encode/VuvaGraphic")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode<SCBBitmap::appendVuvaDotImpact>)->Name("BM_Encode/VuvaDotImpact")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode<SCBBitmap::appendEscPos>)->Name("BM_Encode/EscPos")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode<SCBBitmap::appendEscPosPageMode>)->Name("BM_Encode/EscPosPageMode")->Unit(benchmark::kMillisecond);

// Separate from BM_Encode because appendEscPosMobile takes a further bool for page mode and does
// not fit that template's parameter.
template <bool PageMode>
void BM_EncodeMobile(benchmark::State& state) {
  const SCBBitmapConverter& converter = receiptConverter();
  std::size_t size = 0;
  for (auto _ : state) {
    Bytes out;
    SCBBitmap::appendEscPosMobile(out, converter, 0, true, PageMode);
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_EncodeMobile<false>)->Name("BM_Encode/EscPosMobile")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeMobile<true>)->Name("BM_Encode/EscPosMobilePageMode")->Unit(benchmark::kMillisecond);

Bytes qrData(std::size_t size) {
  // Seeded by the size, so both QR benchmarks encode the same bytes for the same length.
  std::mt19937 rng(static_cast<unsigned>(size));
  Bytes data(size);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  return data;
}

// Arguments: data bytes, cell size.
void BM_QrVuvaGraphic(benchmark::State& state) {
  const Bytes data = qrData(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Bytes out;
    printer::SCBQrCode::appendVuvaGraphic(out, data, printer::SCBQrCodeModel::No2, printer::SCBQrCodeLevel::M,
                                          state.range(1), 0);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_QrVuvaGraphic)
    ->Args({75, 4})
    ->Args({600, 4})
    ->Args({75, 8})
    ->Args({600, 8})
    ->Unit(benchmark::kMicrosecond);

void BM_QrLibqrencode(benchmark::State& state) {
  const Bytes data = qrData(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    // Version 0 lets libqrencode choose the smallest symbol that holds the data; level M matches
    // the benchmark above.
    QRcode* code = QRcode_encodeData(static_cast<int>(data.size()), data.data(), 0, QR_ECLEVEL_M);
    benchmark::DoNotOptimize(code);
    // The caller owns the returned code, so it is freed in every iteration, within the timed part.
    QRcode_free(code);
  }
}
BENCHMARK(BM_QrLibqrencode)->Arg(75)->Arg(600)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
