#pragma once
// What the loopback job benchmarks share: a 1 MiB job of printable text, the
// emulated printer it goes to, and running two ways of sending it in turn.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "tools/emulator/printer_emulator.h"

namespace bench {

constexpr std::size_t kJobSize = 1 << 20;

// Printable text: no byte of it is a printer command.
inline std::vector<std::uint8_t> makeJob() {
  std::vector<std::uint8_t> job(kJobSize);
  for (std::size_t i = 0; i < job.size(); ++i) job[i] = static_cast<std::uint8_t>(' ' + (i * 7) % 90);
  for (std::size_t i = 47; i < job.size(); i += 48) job[i] = '\n';
  return job;
}

// The binary's one printer, started on first use; it keeps no job bytes.
inline tools::PrinterEmulator& printerOnce(const char* address) {
  static tools::PrinterEmulator* printer = [address] {
    tools::EmulatorOptions options;
    options.address = address;
    options.recordBytes = false;
    auto* p = new tools::PrinterEmulator(options);
    if (!p->start()) {
      std::fprintf(stderr, "cannot listen on %s\n", address);
      std::exit(1);
    }
    return p;
  }();
  return *printer;
}

// Runs the job once per iteration; stops at the first that fails. The jobs
// wait for other threads and the printer, so they are timed on the wall
// clock.
template <typename Job>
void everyIteration(benchmark::State& state, Job job) {
  for (auto _ : state) {
    if (!job()) {
      state.SkipWithError("a job failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// One job every iteration, its bytes counted as processed; a job that fails
// ends the run.
template <class Job>
void eachIteration(benchmark::State& state, Job job) {
  everyIteration(state, job);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kJobSize));
}

// Two jobs in turn every iteration, so that a change in the machine's load
// hits both alike; the seconds each took in all, or none when one failed.
template <class First, class Second>
std::optional<std::pair<double, double>> inTurn(benchmark::State& state, First first, Second second) {
  double firstSeconds = 0;
  double secondSeconds = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto a = Clock::now();
    const bool firstOk = first();
    const auto b = Clock::now();
    const bool secondOk = second();
    const auto c = Clock::now();
    if (!firstOk || !secondOk) {
      state.SkipWithError("a job failed");
      return std::nullopt;
    }
    firstSeconds += std::chrono::duration<double>(b - a).count();
    secondSeconds += std::chrono::duration<double>(c - b).count();
  }
  return std::make_pair(firstSeconds, secondSeconds);
}

}  // namespace bench
