// The JSON reader against nlohmann::json::parse on the texts it reads in the
// program: the receipt page message of 60 items (about 7 KB, its document a
// JSON text inside a string) and that document itself, and a proximity
// registry of 10 000 entries as it is stored. Goal: faster than nlohmann
// (counter `ratio`: nlohmann's time over the reader's, above 1).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/printing_page.h"
#include "bench/receipt_document.h"
#include "bench/registry_settings.h"
#include "platform/json_reader.h"

namespace {

const std::string& pageMessageText() {
  static const std::string text =
      bench::pageMessage("VuvaPRNT.bench.1", "printReceipt", {bench::receiptDocument()});
  return text;
}

const std::string& registryText() {
  static const std::string text = [] {
    const auto bytes = printer::registryToJSON(bench::makeRegistry(10'000), nullptr);
    return std::string(bytes->begin(), bytes->end());
  }();
  return text;
}

double secondsOf(auto&& read) {
  const auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(read());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both readers in turn on one text; the counter is nlohmann's time over ours.
void readInTurn(benchmark::State& state, const std::string& text) {
  double ours = 0;
  double theirs = 0;
  for (auto _ : state) {
    ours += secondsOf([&] { return platform::readJSON(text); });
    theirs += secondsOf([&] { return nlohmann::json::parse(text, nullptr, false); });
  }
  state.counters["ratio"] = ours > 0 ? theirs / ours : 0;
  state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_ReadPageMessage(benchmark::State& state) { readInTurn(state, pageMessageText()); }
void BM_ReadReceiptDocument(benchmark::State& state) { readInTurn(state, bench::receiptDocument()); }
void BM_ReadRegistry(benchmark::State& state) { readInTurn(state, registryText()); }

}  // namespace

BENCHMARK(BM_ReadPageMessage)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ReadReceiptDocument)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ReadRegistry)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
