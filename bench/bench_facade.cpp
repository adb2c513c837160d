// The port facade against what it sits on: a 1 MiB checked job through
// getPort, begin, writePort and end into the loopback printer, against the
// same job through the LAN port API, with the ports opened for the job and
// kept open; and the portable ESC/POS raster frames of a 72 x 2000 image
// against packing the same bytes alone.

#include <benchmark/benchmark.h>

#include <span>
#include <vector>

#include "bench/loopback_job.h"
#include "printer/commands/raster/raster_packing.h"
#include "printer/ioport/facade/da_zera.h"
#include "printer/ioport/lan_port.h"

namespace {

const char* const kAddress = "127.18.200.1";
const std::string kPortName = std::string("TCP:") + kAddress;
using bench::kJobSize;

// The checked block and the writes on an open LAN port API handle.
bool lanApiBlock(printer::LanPortHandle* h, const std::vector<std::uint8_t>& job) {
  printer::VuvaPrinterStatus_2 status{};
  bool ok = printer::BeginCheckedBlockEx(h, &status, 2) == 1;
  for (std::size_t sent = 0; ok && sent < job.size();) {
    std::uint32_t count = 0;
    ok = printer::WritePort(h, job.data() + sent, static_cast<std::uint32_t>(job.size() - sent), &count) == 1;
    sent += count;
  }
  return ok && printer::EndCheckedBlockEx(h, &status, 2) == 1 && status.etbCounter == 2;
}

bool lanApiJob(const std::vector<std::uint8_t>& job) {
  printer::LanPortHandle* h = printer::OpenPort(kPortName.c_str(), "", 10000, 1);
  if (h == nullptr) return false;
  const bool ok = lanApiBlock(h, job);
  printer::ClosePort(h);
  return ok;
}

// The same through an open port of the facade.
bool facadeBlock(printer::DAZera& port, const std::vector<std::uint8_t>& job) {
  try {
    printer::VuvaPrinterStatus_2 status{};
    port.beginCheckedBlock(&status, 2);
    for (std::size_t sent = 0; sent < job.size();) {
      sent += port.writePort(job.data(), job.size(), static_cast<std::uint32_t>(sent),
                             static_cast<std::uint32_t>(job.size() - sent));
    }
    port.endCheckedBlock(&status, 2);
    return status.etbCounter == 2;
  } catch (const printer::PortException&) {
    return false;
  }
}

bool facadeJob(const std::vector<std::uint8_t>& job) {
  auto port = printer::DAZera::getPort(kPortName, "", 10000);
  if (!port) return false;
  const bool ok = facadeBlock(*port, job);
  printer::DAZera::releasePort(port);
  return ok;
}

template <bool (*Job)(const std::vector<std::uint8_t>&)>
void runJob(benchmark::State& state) {
  bench::printerOnce(kAddress);
  const auto job = bench::makeJob();
  bench::eachIteration(state, [&] { return Job(job); });
}

void BM_LanApiJob(benchmark::State& state) { runJob<lanApiJob>(state); }
void BM_FacadeJob(benchmark::State& state) { runJob<facadeJob>(state); }

// Both in turn: "share" is the facade's throughput as a share of the LAN
// port API's. A job with its open and close is mostly the transport's own
// 200 ms pauses, which come or not by when the printer's answers arrive, so
// this share scatters widely from run to run; the share on open ports below
// is the facade's own cost.
void BM_FacadeShareOfLanApi(benchmark::State& state) {
  bench::printerOnce(kAddress);
  const auto job = bench::makeJob();
  const auto seconds = bench::inTurn(state, [&] { return lanApiJob(job); }, [&] { return facadeJob(job); });
  if (seconds && seconds->second > 0) state.counters["share"] = seconds->first / seconds->second;
}

// The same on ports that stay open (as the connected write path keeps its
// port), where the open's and the close's waits do not hide the facade's
// own cost.
void BM_FacadeOnOpenPortShareOfLanApi(benchmark::State& state) {
  bench::printerOnce(kAddress);
  const auto job = bench::makeJob();
  printer::LanPortHandle* h = printer::OpenPort(kPortName.c_str(), "", 10000, 1);
  auto port = printer::DAZera::getPort(kPortName, "", 10000);
  const auto seconds = bench::inTurn(
      state, [&] { return h != nullptr && lanApiBlock(h, job); }, [&] { return port && facadeBlock(*port, job); });
  if (seconds && seconds->second > 0) state.counters["share"] = seconds->first / seconds->second;
  printer::ClosePort(h);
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
BENCHMARK(BM_FacadeOnOpenPortShareOfLanApi)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CompressRasterData)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pack58)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
