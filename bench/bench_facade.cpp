// The port facade against what it sits on: a 1 MiB checked job through
// getPort, begin, writePort and end into the loopback printer, against the
// same job through the LAN port API; and the portable ESC/POS raster frames
// of a 72 x 2000 image against packing the same bytes alone.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "printer/commands/raster_packing.h"
#include "printer/ioport/facade/da_zera.h"
#include "printer/ioport/lan_port.h"
#include "tools/emulator/printer_emulator.h"

namespace {

constexpr std::size_t kJobSize = 1 << 20;
const char* const kAddress = "127.18.200.1";
const std::string kPortName = std::string("TCP:") + kAddress;

std::vector<std::uint8_t> makeJob() {
  // Printable text: no byte of it is a printer command.
  std::vector<std::uint8_t> job(kJobSize);
  for (std::size_t i = 0; i < job.size(); ++i) job[i] = static_cast<std::uint8_t>(' ' + (i * 7) % 90);
  for (std::size_t i = 47; i < job.size(); i += 48) job[i] = '\n';
  return job;
}

void printerOnce() {
  static tools::PrinterEmulator* printer = [] {
    tools::EmulatorOptions options;
    options.address = kAddress;
    options.recordBytes = false;
    auto* p = new tools::PrinterEmulator(options);
    if (!p->start()) {
      std::fprintf(stderr, "bench_facade: cannot listen on %s\n", kAddress);
      std::exit(1);
    }
    return p;
  }();
  (void)printer;
}

bool lanApiJob(const std::vector<std::uint8_t>& job) {
  printer::LanPortHandle* h = printer::OpenPort(kPortName.c_str(), "", 10000, 1);
  if (h == nullptr) return false;
  printer::VuvaPrinterStatus_2 status{};
  bool ok = printer::BeginCheckedBlockEx(h, &status, 2) == 1;
  for (std::size_t sent = 0; ok && sent < job.size();) {
    std::uint32_t count = 0;
    ok = printer::WritePort(h, job.data() + sent, static_cast<std::uint32_t>(job.size() - sent), &count) == 1;
    sent += count;
  }
  ok = ok && printer::EndCheckedBlockEx(h, &status, 2) == 1 && status.etbCounter == 2;
  printer::ClosePort(h);
  return ok;
}

bool facadeJob(const std::vector<std::uint8_t>& job) {
  auto port = printer::DAZera::getPort(kPortName, "", 10000);
  if (!port) return false;
  try {
    printer::VuvaPrinterStatus_2 status{};
    port->beginCheckedBlock(&status, 2);
    for (std::size_t sent = 0; sent < job.size();) {
      sent += port->writePort(job.data(), job.size(), static_cast<std::uint32_t>(sent),
                              static_cast<std::uint32_t>(job.size() - sent));
    }
    port->endCheckedBlock(&status, 2);
    printer::DAZera::releasePort(port);
    return status.etbCounter == 2;
  } catch (const printer::PortException&) {
    return false;
  }
}

template <bool (*Job)(const std::vector<std::uint8_t>&)>
void runJob(benchmark::State& state) {
  printerOnce();
  const auto job = makeJob();
  for (auto _ : state) {
    if (!Job(job)) {
      state.SkipWithError("the checked job failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kJobSize));
}

void BM_LanApiJob(benchmark::State& state) { runJob<lanApiJob>(state); }
void BM_FacadeJob(benchmark::State& state) { runJob<facadeJob>(state); }

// Both in turn, so that the machine's load hits both alike: "share" is the
// facade's throughput as a share of the LAN port API's.
void BM_FacadeShareOfLanApi(benchmark::State& state) {
  printerOnce();
  const auto job = makeJob();
  double lanSeconds = 0;
  double facadeSeconds = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto a = Clock::now();
    const bool lanOk = lanApiJob(job);
    const auto b = Clock::now();
    const bool facadeOk = facadeJob(job);
    const auto c = Clock::now();
    if (!lanOk || !facadeOk) {
      state.SkipWithError("a job failed");
      break;
    }
    lanSeconds += std::chrono::duration<double>(b - a).count();
    facadeSeconds += std::chrono::duration<double>(c - b).count();
  }
  if (facadeSeconds > 0) state.counters["share"] = lanSeconds / facadeSeconds;
}

// A receipt-like raster: blank margins, text-like rows and solid rules.
std::vector<std::uint8_t> makeRaster(std::size_t width, std::size_t height) {
  std::vector<std::uint8_t> image(width * height, 0);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 4; x + 4 < width; ++x) {
      const std::size_t band = y % 40;
      if (band < 24) image[y * width + x] = static_cast<std::uint8_t>((x * 37 + y * 11) % 7 ? (x * y) & 0xFF : 0);
      if (band == 30) image[y * width + x] = 0xFF;
    }
  }
  return image;
}

constexpr std::size_t kRasterWidth = 72;
constexpr std::size_t kRasterHeight = 2000;

void BM_CompressRasterData(benchmark::State& state) {
  const auto image = makeRaster(kRasterWidth, kRasterHeight);
  const std::optional<std::string> settings = "mini";
  for (auto _ : state) {
    auto out = printer::DAZera::compressRasterData(kRasterWidth, kRasterHeight, image.data(), image.size(), settings);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
}

void BM_Pack58(benchmark::State& state) {
  const auto image = makeRaster(kRasterWidth, kRasterHeight);
  for (auto _ : state) {
    printer::Bytes out;
    out.reserve(image.size() + image.size() / 58 + 16);
    printer::appendPack58(out, std::span<const std::uint8_t>(image));
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
}

BENCHMARK(BM_LanApiJob)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FacadeJob)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FacadeShareOfLanApi)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CompressRasterData)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pack58)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
