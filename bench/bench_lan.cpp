// A 1 MiB job through the LAN port API (open, begin checked block, write, end
// checked block, close) into the loopback printer, against the same bytes
// sent through a plain loopback socket to the same printer. The plain run
// waits until the printer has taken every byte; the checked run until the
// printer has confirmed the job. The same job on a port that stays open (as
// the connected write path keeps it) shows the checked block's own cost
// without the open and the close.
//
// The printer answers every status request at once, as printers do; the
// counter status_requests is what one checked block asked it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "printer/ioport/lan_port.h"
#include "printer/ioport/printer_status.h"
#include "tools/emulator/printer_emulator.h"

namespace {

constexpr std::size_t kJobSize = 1 << 20;
const char* const kAddress = "127.8.200.1";

std::vector<std::uint8_t> makeJob() {
  // Printable text: no byte of it is a printer command.
  std::vector<std::uint8_t> job(kJobSize);
  for (std::size_t i = 0; i < job.size(); ++i) job[i] = static_cast<std::uint8_t>(' ' + (i * 7) % 90);
  for (std::size_t i = 47; i < job.size(); i += 48) job[i] = '\n';
  return job;
}

tools::PrinterEmulator& printerOnce() {
  static tools::PrinterEmulator* printer = [] {
    tools::EmulatorOptions options;
    options.address = kAddress;
    options.recordBytes = false;
    auto* p = new tools::PrinterEmulator(options);
    if (!p->start()) {
      std::fprintf(stderr, "bench_lan: cannot listen on %s\n", kAddress);
      std::exit(1);
    }
    return p;
  }();
  return *printer;
}

// The job through a plain socket, until the printer has taken every byte.
bool plainJob(tools::PrinterEmulator& printer, const std::vector<std::uint8_t>& job) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(9100);
  inet_pton(AF_INET, kAddress, &address.sin_addr);
  const std::size_t before = printer.receivedBytes();
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return false;
  }
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::size_t sent = 0;
  while (sent < job.size()) {
    const ssize_t n = ::send(fd, job.data() + sent, job.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  const bool taken = printer.waitForBytes(before + job.size(), std::chrono::seconds(10));
  ::close(fd);
  return taken;
}

printer::LanPortHandle* openPrinter() {
  static const std::string portName = std::string("TCP:") + kAddress;
  return printer::OpenPort(portName.c_str(), "", 10000, 1);
}

// The job inside a checked block on an open port.
bool checkedBlock(printer::LanPortHandle* h, const std::vector<std::uint8_t>& job) {
  printer::VuvaPrinterStatus_2 status{};
  std::uint32_t count = 0;
  return printer::BeginCheckedBlockEx(h, &status, 2) == 1 &&
         printer::WritePort(h, job.data(), static_cast<std::uint32_t>(job.size()), &count) == 1 &&
         count == job.size() && printer::EndCheckedBlockEx(h, &status, 2) == 1 && status.etbCounter == 2;
}

// The job through the LAN port API inside a checked block, on a port opened
// for it and closed after it.
bool checkedJob(const std::vector<std::uint8_t>& job) {
  printer::LanPortHandle* h = openPrinter();
  if (h == nullptr) return false;
  const bool ok = checkedBlock(h, job);
  printer::ClosePort(h);
  return ok;
}

// The status requests the printer was sent per iteration since before.
void countRequests(benchmark::State& state, std::size_t before) {
  const double asked = static_cast<double>(printerOnce().statusRequests() - before);
  state.counters["status_requests"] = benchmark::Counter(asked, benchmark::Counter::kAvgIterations);
}

void BM_PlainSocket(benchmark::State& state) {
  tools::PrinterEmulator& printer = printerOnce();
  const auto job = makeJob();
  for (auto _ : state) {
    if (!plainJob(printer, job)) {
      state.SkipWithError("printer did not take the job");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kJobSize));
}

void BM_CheckedBlockJob(benchmark::State& state) {
  const std::size_t before = printerOnce().statusRequests();
  const auto job = makeJob();
  for (auto _ : state) {
    if (!checkedJob(job)) {
      state.SkipWithError("checked block failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kJobSize));
  countRequests(state, before);
}

void BM_CheckedJobOnOpenPort(benchmark::State& state) {
  printerOnce();
  const auto job = makeJob();
  printer::LanPortHandle* h = openPrinter();
  const std::size_t before = printerOnce().statusRequests();
  for (auto _ : state) {
    if (h == nullptr || !checkedBlock(h, job)) {
      state.SkipWithError("checked block failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kJobSize));
  countRequests(state, before);
  printer::ClosePort(h);
}

// Both ways in turn, so that a change in the machine's load hits both alike:
// the counter is the checked job's throughput as a share of the plain one.
template <typename CheckedJob>
void shareOfPlain(benchmark::State& state, CheckedJob checked) {
  tools::PrinterEmulator& printer = printerOnce();
  const auto job = makeJob();
  double plainSeconds = 0;
  double checkedSeconds = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto a = Clock::now();
    const bool plainOk = plainJob(printer, job);
    const auto b = Clock::now();
    const bool checkedOk = checked(job);
    const auto c = Clock::now();
    if (!plainOk || !checkedOk) {
      state.SkipWithError("a job failed");
      break;
    }
    plainSeconds += std::chrono::duration<double>(b - a).count();
    checkedSeconds += std::chrono::duration<double>(c - b).count();
  }
  if (checkedSeconds > 0) state.counters["share"] = plainSeconds / checkedSeconds;
}

void BM_CheckedShareOfPlain(benchmark::State& state) { shareOfPlain(state, checkedJob); }

// The same on a port that stays open.
void BM_OpenPortShareOfPlain(benchmark::State& state) {
  printerOnce();
  printer::LanPortHandle* h = openPrinter();
  shareOfPlain(state, [h](const std::vector<std::uint8_t>& job) { return h != nullptr && checkedBlock(h, job); });
  printer::ClosePort(h);
}

// The fixed cost of a job: open (connection, model query, first status) and
// the graceful close, with an empty checked block between them.
void BM_EmptyCheckedBlock(benchmark::State& state) {
  const std::size_t before = printerOnce().statusRequests();
  for (auto _ : state) {
    printer::LanPortHandle* h = openPrinter();
    printer::VuvaPrinterStatus_2 status{};
    if (h == nullptr || printer::BeginCheckedBlockEx(h, &status, 2) != 1 ||
        printer::EndCheckedBlockEx(h, &status, 2) != 1) {
      state.SkipWithError("checked block failed");
      printer::ClosePort(h);
      break;
    }
    printer::ClosePort(h);
  }
  countRequests(state, before);
}

BENCHMARK(BM_PlainSocket)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckedBlockJob)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckedJobOnOpenPort)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EmptyCheckedBlock)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CheckedShareOfPlain)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OpenPortShareOfPlain)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
