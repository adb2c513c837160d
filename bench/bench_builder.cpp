// Appending 1 MiB to a fresh builder in 1 KiB pieces and in one piece.
// Goal: the pieces within 2x of the single append.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "printer/commands/builder.h"

namespace {

constexpr std::size_t kTotal = 1 << 20;
// Must divide kTotal exactly: the pointer loop below takes 1024 full pieces and would otherwise
// read past the end on the last one.
constexpr std::size_t kPiece = 1 << 10;

// Built once, on the first call, and shared by the runs, which fetch it before their timed loops.
const std::vector<std::uint8_t>& payload() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> b(kTotal);
    // The cast keeps the low eight bits: the bytes go 7, 138, then 269 - 256 = 13, and the pattern
    // repeats every 256 bytes.
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 131 + 7);
    return b;
  }();
  return bytes;
}

void BM_AppendInPieces(benchmark::State& state) {
  const auto& data = payload();
  for (auto _ : state) {
    // Made inside the loop, so each pass starts from an empty builder and includes whatever
    // growing it costs.
    printer::ISCBBuilder builder;
    for (std::size_t at = 0; at < kTotal; at += kPiece) builder.appendBytes(data.data() + at, kPiece);
    benchmark::DoNotOptimize(builder.commands().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}

void BM_AppendInOnePiece(benchmark::State& state) {
  const auto& data = payload();
  for (auto _ : state) {
    printer::ISCBBuilder builder;
    builder.appendBytes(data.data(), kTotal);
    benchmark::DoNotOptimize(builder.commands().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}

void BM_AppendDataInPieces(benchmark::State& state) {
  const auto& data = payload();
  const std::vector<std::uint8_t> piece(data.begin(), data.begin() + kPiece);
  for (auto _ : state) {
    printer::ISCBBuilder builder;
    // The same first 1 KiB goes in 1024 times; as the pattern repeats every 256 bytes, the bytes
    // appended equal the payload.
    for (std::size_t at = 0; at < kTotal; at += kPiece) builder.appendData(piece);
    benchmark::DoNotOptimize(builder.commands().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotal));
}

BENCHMARK(BM_AppendInPieces)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppendInOnePiece)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppendDataInPieces)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
