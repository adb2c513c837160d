// The print actions' own work before anything is written.
// - A receipt of 60 lines drawn as text at 576 dots and size 25
//   (`BM_RenderReceiptText`), against a plain conversion of an image of that
//   size to dots (`BM_ConvertSameSize`). Goal: within 3x. The receipt is the
//   same every time, as a shop's receipts repeat their lines, and the
//   drawing keeps the lines it laid out lately; `BM_RenderNewReceiptText`
//   draws receipts whose every line is new.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <string>

#include "platform/text_image.h"
#include "printer/commands/raster/bitmap_converter.h"

namespace {

constexpr double kPaperWidth = 576;
constexpr double kFontSize = 25;

// 60 receipt lines; the amounts of receipt n are moved by n, so that each
// receipt's lines are its own (up to 99 receipts).
std::string receiptText(int receipt) {
  std::string t;
  for (int i = 1; i <= 60; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%2d x Item number %02d        %3d.%02d\n", i % 4 + 1, i, i * 3 + receipt * 7 % 1000,
                  (i + receipt) % 100);
    t += line;
  }
  return t;
}

const std::string& receiptText() {
  static const std::string text = receiptText(0);
  return text;
}

const platform::Font& font() {
  static const platform::Font f = *platform::Font::fontWithName("Menlo", kFontSize);
  return f;
}

const platform::Image& receiptImage() {
  static const platform::Image image = *platform::imageWithString(receiptText(), font(), kPaperWidth);
  return image;
}

void BM_RenderReceiptText(benchmark::State& state) {
  receiptImage();  // the font configuration is read once per process, not per drawing
  for (auto _ : state) {
    std::optional<platform::Image> image = platform::imageWithString(receiptText(), font(), kPaperWidth);
    benchmark::DoNotOptimize(image);
  }
  state.counters["width"] = static_cast<double>(receiptImage().pixelWidth());
  state.counters["height"] = static_cast<double>(receiptImage().pixelHeight());
}

// Receipts whose lines were never drawn before, so that no laid-out line is
// found again: what a receipt's first drawing costs.
void BM_RenderNewReceiptText(benchmark::State& state) {
  receiptImage();
  int receipt = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string text = receiptText(receipt++ % 99 + 1);
    state.ResumeTiming();
    std::optional<platform::Image> image = platform::imageWithString(text, font(), kPaperWidth);
    benchmark::DoNotOptimize(image);
  }
}

void BM_ConvertSameSize(benchmark::State& state) {
  const platform::Image& image = receiptImage();
  for (auto _ : state) {
    printer::SCBBitmapConverter converter(&image, false, -1, true, printer::SCBBitmapConverterRotation::Normal);
    benchmark::DoNotOptimize(converter.isPixelBlack(10, 10));
  }
}

BENCHMARK(BM_RenderReceiptText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderNewReceiptText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertSameSize)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
