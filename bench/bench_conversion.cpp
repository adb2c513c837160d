// Image to dots, beside the peers that users of receipt libraries pick
// instead. Our side: a 576 x 2000 photo-like image (a long receipt picture
// at the full 80 mm width) converted plain and with error diffusion, warm
// and with fresh memory pages; the same at 576 x 8000; and a 1152 x 4000
// photo reduced to 576 wide, with and without the conversion. libvips's
// reduce and threshold run in this binary; Pillow's times come from
// bench/peers/pillow_convert.py, which takes the same images from
// `bench_conversion --write-images=DIR`. The goals are in the README.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <vips/vips.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/image_transform.h"
#include "printer/commands/raster/bitmap_converter.h"
#include "tests/support/image_fixtures.h"

namespace {

const platform::Image& photo() {
  static const platform::Image image = tests::photoLike(576, 2000, 7);
  return image;
}

const platform::Image& tallPhoto() {
  static const platform::Image image = tests::photoLike(576, 8000, 7);
  return image;
}

const platform::Image& widePhoto() {
  static const platform::Image image = tests::photoLike(1152, 4000, 7);
  return image;
}

void convert(benchmark::State& state, const platform::Image& image, bool diffusion, bool freshPages) {
  for (auto _ : state) {
    if (freshPages) {
      // What the last conversion freed goes back to the system, so this one
      // starts on pages it has to fault in, as the first one in a process.
      state.PauseTiming();
      malloc_trim(0);
      state.ResumeTiming();
    }
    printer::SCBBitmapConverter converter(&image, diffusion, 576, true, printer::SCBBitmapConverterRotation::Normal);
    benchmark::DoNotOptimize(converter.isPixelBlack(100, 100));
  }
  state.SetItemsProcessed(state.iterations() * image.pixelWidth() * image.pixelHeight());
}

void BM_ConvertPlain(benchmark::State& state) { convert(state, photo(), false, false); }
void BM_ConvertDiffusion(benchmark::State& state) { convert(state, photo(), true, false); }
void BM_ConvertPlainFresh(benchmark::State& state) { convert(state, photo(), false, true); }
void BM_ConvertDiffusionFresh(benchmark::State& state) { convert(state, photo(), true, true); }
void BM_ConvertPlainTall(benchmark::State& state) { convert(state, tallPhoto(), false, false); }
void BM_ConvertDiffusionTall(benchmark::State& state) { convert(state, tallPhoto(), true, false); }
// With a reduction from twice the size.
void BM_ConvertReducedPlain(benchmark::State& state) { convert(state, widePhoto(), false, false); }
void BM_ConvertReducedDiffusion(benchmark::State& state) { convert(state, widePhoto(), true, false); }

BENCHMARK(BM_ConvertPlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertDiffusion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertPlainFresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertDiffusionFresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertPlainTall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertDiffusionTall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertReducedPlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertReducedDiffusion)->Unit(benchmark::kMillisecond)->UseRealTime();

// The resampler alone, 1152 x 4000 to 576 x 2000: as the converter runs it,
// and its scalar form on one thread.
void reduce(benchmark::State& state, platform::ResampleForm form, bool parallel) {
  for (auto _ : state) {
    platform::Image out = platform::resize(widePhoto(), 576, 2000, form, parallel);
    benchmark::DoNotOptimize(out.pixels().data());
  }
}
void BM_Reduce(benchmark::State& state) { reduce(state, platform::bestResampleForm(), true); }
void BM_ReduceOneThread(benchmark::State& state) { reduce(state, platform::bestResampleForm(), false); }
void BM_ReduceScalar(benchmark::State& state) { reduce(state, platform::ResampleForm::Scalar, false); }
BENCHMARK(BM_Reduce)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReduceOneThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReduceScalar)->Unit(benchmark::kMillisecond);

// libvips: the same 1152 x 4000 pixels reduced by 2 with its linear kernel,
// then the mean of red, green and blue thresholded at 127 (our black test
// is a sum below 381), evaluated into memory; on all threads (the argument
// 0) or on one.
void BM_VipsReduceThreshold(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  vips_concurrency_set(threads > 0 ? threads : static_cast<int>(std::thread::hardware_concurrency()));
  const platform::Image& source = widePhoto();
  for (auto _ : state) {
    VipsImage* in = vips_image_new_from_memory(source.pixels().data(), source.pixels().size() * 4,
                                               static_cast<int>(source.pixelWidth()),
                                               static_cast<int>(source.pixelHeight()), 4, VIPS_FORMAT_UCHAR);
    VipsImage* colours = nullptr;
    VipsImage* reduced = nullptr;
    VipsImage* mean = nullptr;
    VipsImage* dots = nullptr;
    if (!in || vips_extract_band(in, &colours, 1, "n", 3, nullptr) ||
        vips_reduce(colours, &reduced, 2.0, 2.0, "kernel", VIPS_KERNEL_LINEAR, nullptr) ||
        vips_bandmean(reduced, &mean, nullptr) ||
        vips_relational_const1(mean, &dots, VIPS_OPERATION_RELATIONAL_LESS, 127.0, nullptr)) {
      state.SkipWithError(vips_error_buffer());
      break;
    }
    std::size_t length = 0;
    void* memory = vips_image_write_to_memory(dots, &length);
    benchmark::DoNotOptimize(memory);
    g_free(memory);
    for (VipsImage* image : {dots, mean, reduced, colours, in}) g_object_unref(image);
  }
}
BENCHMARK(BM_VipsReduceThreshold)->ArgName("threads")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Writes the images for the Pillow script: straight RGBA (the images are
// opaque), named <what>-<width>x<height>.rgba.
bool writeImages(const std::string& dir) {
  const struct {
    const char* name;
    const platform::Image& image;
  } images[] = {{"photo", photo()}, {"tall", tallPhoto()}, {"wide", widePhoto()}};
  for (const auto& [name, image] : images) {
    const std::string path = dir + "/" + name + "-" + std::to_string(image.pixelWidth()) + "x" +
                             std::to_string(image.pixelHeight()) + ".rgba";
    std::ofstream out(path, std::ios::binary);
    for (const platform::ARGBPixel& p : image.pixels()) {
      const char rgba[4] = {static_cast<char>(p.red), static_cast<char>(p.green), static_cast<char>(p.blue),
                            static_cast<char>(p.alpha)};
      out.write(rgba, 4);
    }
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return false;
    }
    std::printf("%s\n", path.c_str());
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* flag = "--write-images=";
    if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return writeImages(argv[i] + std::strlen(flag)) ? 0 : 1;
  }
  if (VIPS_INIT(argv[0])) return 1;
  vips_cache_set_max(0);  // every iteration computes
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  vips_shutdown();
  return 0;
}
