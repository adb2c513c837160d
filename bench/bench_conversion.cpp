// Image to dots: a 576 x 2000 photo-like image (a long receipt picture at
// the full 80 mm width), converted plain and with error diffusion. Goal:
// the diffused conversion within 2x of the plain one.
#include <benchmark/benchmark.h>

#include "platform/image_transform.h"
#include "printer/commands/raster/bitmap_converter.h"
#include "tests/support/image_fixtures.h"

namespace {

const platform::Image& photo() {
  static const platform::Image image = tests::photoLike(576, 2000, 7);
  return image;
}

const platform::Image& widePhoto() {
  static const platform::Image image = tests::photoLike(1152, 4000, 7);
  return image;
}

void convert(benchmark::State& state, const platform::Image& image, bool diffusion) {
  for (auto _ : state) {
    printer::SCBBitmapConverter converter(&image, diffusion, 576, true, printer::SCBBitmapConverterRotation::Normal);
    benchmark::DoNotOptimize(converter.isPixelBlack(100, 100));
  }
  state.SetItemsProcessed(state.iterations() * 576 * 2000);
}

void BM_ConvertPlain(benchmark::State& state) { convert(state, photo(), false); }
void BM_ConvertDiffusion(benchmark::State& state) { convert(state, photo(), true); }
// With a reduction from twice the size, for the resampler's share.
void BM_ConvertReducedPlain(benchmark::State& state) { convert(state, widePhoto(), false); }
void BM_ConvertReducedDiffusion(benchmark::State& state) { convert(state, widePhoto(), true); }

BENCHMARK(BM_ConvertPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertDiffusion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertReducedPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertReducedDiffusion)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
