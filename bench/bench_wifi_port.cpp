// The negotiated LAN port against the standard one: a 1 MiB checked job
// through getPort with "WL" settings (announce, connect, begin, writes of at
// most 1024 bytes, end, release) into the emulated negotiated printer,
// against the same job through the facade's standard LAN port into the
// emulated Vuva printer. Both printers take the same time to print a job.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/loopback_job.h"
#include "printer/ioport/facade/da_zera.h"
#include "tools/emulator/printer_emulator.h"

namespace {

using bench::kJobSize;

const char* const kNegotiatedAddress = "127.19.200.1";
const char* const kStandardAddress = "127.19.200.2";
constexpr std::chrono::milliseconds kPrintLatency{20};

tools::PrinterEmulator& printer(tools::EmulatedPrinter kind, const char* address) {
  tools::EmulatorOptions options;
  options.address = address;
  options.printer = kind;
  options.printLatency = kPrintLatency;
  options.recordBytes = false;
  if (kind == tools::EmulatedPrinter::Negotiated) {
    options.listenStatusPort = false;
    options.answerModelQuery = false;
  }
  auto* p = new tools::PrinterEmulator(options);
  if (!p->start()) {
    std::fprintf(stderr, "cannot listen on %s: %s\n", address, p->startError().c_str());
    std::exit(1);
  }
  return *p;
}

void printersOnce() {
  static tools::PrinterEmulator& negotiated = printer(tools::EmulatedPrinter::Negotiated, kNegotiatedAddress);
  static tools::PrinterEmulator& standard = printer(tools::EmulatedPrinter::Vuva, kStandardAddress);
  (void)negotiated;
  (void)standard;
}

bool job(const std::string& portName, const char* settings, const std::vector<std::uint8_t>& bytes) {
  auto port = printer::DAZera::getPort(portName, settings, 10000);
  if (!port) return false;
  try {
    printer::VuvaPrinterStatus_2 status{};
    port->beginCheckedBlock(&status, 2);
    for (std::size_t sent = 0; sent < bytes.size();) {
      sent += port->writePort(bytes.data(), bytes.size(), static_cast<std::uint32_t>(sent),
                              static_cast<std::uint32_t>(bytes.size() - sent));
    }
    port->endCheckedBlock(&status, 2);
    printer::DAZera::releasePort(port);
    return status.offline == 0;
  } catch (const printer::PortException&) {
    return false;
  }
}

bool wiFiJob(const std::vector<std::uint8_t>& bytes) {
  return job(std::string("TCP:") + kNegotiatedAddress, "WL", bytes);
}
bool standardJob(const std::vector<std::uint8_t>& bytes) {
  return job(std::string("TCP:") + kStandardAddress, "", bytes);
}

template <bool (*Job)(const std::vector<std::uint8_t>&)>
void runJob(benchmark::State& state) {
  printersOnce();
  const auto bytes = bench::makeJob();
  bench::eachIteration(state, [&] { return Job(bytes); });
}

void BM_WiFiPortJob(benchmark::State& state) { runJob<wiFiJob>(state); }
void BM_StandardPortJob(benchmark::State& state) { runJob<standardJob>(state); }

// Both in turn: "share" is the negotiated port's throughput as a share of
// the standard port's.
void BM_WiFiShareOfStandard(benchmark::State& state) {
  printersOnce();
  const auto bytes = bench::makeJob();
  const auto seconds = bench::inTurn(state, [&] { return standardJob(bytes); }, [&] { return wiFiJob(bytes); });
  if (seconds && seconds->second > 0) state.counters["share"] = seconds->first / seconds->second;
}

BENCHMARK(BM_WiFiPortJob)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StandardPortJob)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WiFiShareOfStandard)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
