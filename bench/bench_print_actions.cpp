// The print actions' own work.
// - The receipt layout's page message of 60 items, printed through the
//   shell core and the connected write path onto the loopback printer, up
//   to the answer (`BM_PrintReceiptAction`), against the same bytes built
//   in C++ and written through the device monitor's port in a checked block
//   (`BM_ReceiptDirect`); `BM_PrintReceiptActionShareOfDirect` runs both in
//   turn. Goal: within 1.25x.
// - A receipt of 60 lines drawn as text at 576 dots and size 25
//   (`BM_RenderReceiptText`), against a plain conversion of an image of that
//   size to dots (`BM_ConvertSameSize`). Goal: within 3x. The receipt is the
//   same every time, as a shop's receipts repeat their lines, and the
//   drawing keeps the lines it laid out lately; `BM_RenderNewReceiptText`
//   draws receipts whose every line is new.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bench/loopback_job.h"
#include "bench/printing_page.h"
#include "bench/receipt_document.h"
#include "bridge/checked_write.h"
#include "bridge/layouts.h"
#include "bridge/vuva_prnt.h"
#include "platform/text_image.h"
#include "printer/commands/lumbra_ext.h"
#include "printer/commands/raster/bitmap_converter.h"
#include "printer/ioport/monitor/lumbra_ext_manager.h"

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

// --- The receipt action -----------------------------------------------------------

const char* const kAddress = "127.25.250.1";
const std::string kPortName = std::string("TCP:") + kAddress;


// The device monitor of the loopback printer, connected once for the binary.
const std::shared_ptr<printer::LumbraExtManager>& monitor() {
  static const std::shared_ptr<printer::LumbraExtManager> manager = [] {
    bench::printerOnce(kAddress);
    auto m = printer::LumbraExtManager::initWithType(printer::LumbraExtManagerType::PrinterOnly, kPortName,
                                                     std::string(""), 10000);
    if (!m->connect()) {
      std::fprintf(stderr, "cannot connect to %s\n", kPortName.c_str());
      std::exit(1);
    }
    return m;
  }();
  return manager;
}

// The page with the printing plugin holding the monitor, and the page
// message of one receipt.
class ReceiptPage {
 public:
  ReceiptPage() { page_.plugin()->setPrinterManager(monitor()); }

  bool print() { return page_.succeeds(message_); }

 private:
  bench::PrintingPage page_;
  std::string message_ = bench::pageMessage("VuvaPRNT.bench.1", "printReceipt", {bench::receiptDocument()});
};

bool printDirect() {
  const auto builder = printer::LumbraExt::createCommandBuilder(printer::LumbraExtEmulation::VuvaLine);
  bridge::appendReceipt(*builder, bench::receiptDocument());
  const auto& manager = monitor();
  std::lock_guard<platform::RecursiveLock> hold(manager->lock());
  const std::shared_ptr<printer::DAZera> port = manager->port();
  return port && bridge::writeChecked(*port, builder->commands()).outcome == bridge::WriteOutcome::Written;
}

void BM_PrintReceiptAction(benchmark::State& state) {
  ReceiptPage page;
  bench::everyIteration(state, [&] { return page.print(); });
}

void BM_ReceiptDirect(benchmark::State& state) { bench::everyIteration(state, printDirect); }

// Both in turn: "share" is the action's speed as a share of the direct
// job's.
void BM_PrintReceiptActionShareOfDirect(benchmark::State& state) {
  ReceiptPage page;
  const auto seconds = bench::inTurn(state, printDirect, [&] { return page.print(); });
  if (seconds && seconds->second > 0) state.counters["share"] = seconds->first / seconds->second;
}

BENCHMARK(BM_PrintReceiptAction)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReceiptDirect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrintReceiptActionShareOfDirect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderReceiptText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderNewReceiptText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertSameSize)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
