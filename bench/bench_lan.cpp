// A 1 MiB job through the LAN port API (open, begin checked block, write, end
// checked block, close) into the loopback printer, against the same bytes
// sent through a plain loopback socket to the same printer. The plain run
// waits until the printer has taken every byte; the checked run until the
// printer has confirmed the job.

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

#include "bench/loopback_job.h"
#include "printer/ioport/lan_port.h"
#include "printer/ioport/printer_status.h"

namespace {

const char* const kAddress = "127.8.200.1";
using bench::kJobSize;
using bench::makeJob;

tools::PrinterEmulator& printerOnce() { return bench::printerOnce(kAddress); }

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

// The job through the LAN port API inside a checked block.
bool checkedJob(const std::vector<std::uint8_t>& job) {
  static const std::string portName = std::string("TCP:") + kAddress;
  printer::LanPortHandle* h = printer::OpenPort(portName.c_str(), "", 10000, 1);
  if (h == nullptr) return false;
  printer::VuvaPrinterStatus_2 status{};
  std::uint32_t count = 0;
  const bool ok = printer::BeginCheckedBlockEx(h, &status, 2) == 1 &&
                  printer::WritePort(h, job.data(), static_cast<std::uint32_t>(job.size()), &count) == 1 &&
                  count == job.size() && printer::EndCheckedBlockEx(h, &status, 2) == 1 && status.etbCounter == 2;
  printer::ClosePort(h);
  return ok;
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
  printerOnce();
  const auto job = makeJob();
  for (auto _ : state) {
    if (!checkedJob(job)) {
      state.SkipWithError("checked block failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kJobSize));
}

// Both ways in turn: "share" is the checked job's throughput as a share of
// the plain one.
void BM_CheckedShareOfPlain(benchmark::State& state) {
  tools::PrinterEmulator& printer = printerOnce();
  const auto job = makeJob();
  bench::shareOfFirst(state, [&] { return plainJob(printer, job); }, [&] { return checkedJob(job); });
}

// The fixed cost of a job: open (connection, model query, first status) and
// the graceful close, with an empty checked block between them.
void BM_EmptyCheckedBlock(benchmark::State& state) {
  printerOnce();
  const std::string portName = std::string("TCP:") + kAddress;
  for (auto _ : state) {
    printer::LanPortHandle* h = printer::OpenPort(portName.c_str(), "", 10000, 1);
    printer::VuvaPrinterStatus_2 status{};
    if (h == nullptr || printer::BeginCheckedBlockEx(h, &status, 2) != 1 ||
        printer::EndCheckedBlockEx(h, &status, 2) != 1) {
      state.SkipWithError("checked block failed");
      printer::ClosePort(h);
      break;
    }
    printer::ClosePort(h);
  }
}

BENCHMARK(BM_PlainSocket)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckedBlockJob)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EmptyCheckedBlock)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CheckedShareOfPlain)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
