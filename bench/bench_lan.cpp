// A 1 MiB job through the LAN port API (open, begin checked block, write, end
// checked block, close) into the loopback printer, against the same bytes
// sent through a plain loopback socket to the same printer, and through a
// plain socket into a bare sink that only reads and discards (the floor that
// no printer on this machine can beat). The plain runs wait until the
// receiver has taken every byte; the checked run until the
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

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>
#include <thread>
#include <vector>

#include "bench/loopback_job.h"
#include "printer/ioport/lan_port.h"
#include "printer/ioport/printer_status.h"

namespace {

const char* const kAddress = "127.8.200.1";
const char* const kSinkAddress = "127.8.200.2";
using bench::inTurn;
using bench::kJobSize;
using bench::makeJob;

tools::PrinterEmulator& printerOnce() { return bench::printerOnce(kAddress); }

// The job through a plain socket to address, until taken(total) says the
// receiver has read every byte; before is what it had read until now.
template <class Taken>
bool socketJob(const sockaddr_in& address, const std::vector<std::uint8_t>& job, std::size_t before, Taken taken) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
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
  const bool ok = taken(before + job.size());
  ::close(fd);
  return ok;
}

// The job through a plain socket, until the printer has taken every byte.
bool plainJob(tools::PrinterEmulator& printer, const std::vector<std::uint8_t>& job) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(9100);
  inet_pton(AF_INET, kAddress, &address.sin_addr);
  return socketJob(address, job, printer.receivedBytes(),
                   [&](std::size_t total) { return printer.waitForBytes(total, std::chrono::seconds(10)); });
}

// A reader on its own loopback address that takes every connection and
// discards what arrives, counting it.
class BareSink {
 public:
  bool start() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    inet_pton(AF_INET, kSinkAddress, &address.sin_addr);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return false;
    address_ = address;
    std::thread([this] { acceptLoop(); }).detach();
    return true;
  }
  const sockaddr_in& address() const { return address_; }
  std::size_t received() const { return received_.load(); }
  bool waitForBytes(std::size_t total, std::chrono::seconds bound) {
    std::unique_lock<std::mutex> l(mutex_);
    return arrived_.wait_for(l, bound, [&] { return received_.load() >= total; });
  }

 private:
  void acceptLoop() {
    for (;;) {
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      std::thread([this, fd] {
        std::vector<char> buffer(1 << 16);
        for (;;) {
          const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
          if (n <= 0) break;
          received_ += static_cast<std::size_t>(n);
          std::lock_guard<std::mutex> g(mutex_);
          arrived_.notify_all();
        }
        ::close(fd);
      }).detach();
    }
  }

  int listener_ = -1;
  sockaddr_in address_{};
  std::atomic<std::size_t> received_{0};
  std::mutex mutex_;
  std::condition_variable arrived_;
};

BareSink& sinkOnce() {
  static BareSink* sink = [] {
    auto* s = new BareSink;
    if (!s->start()) {
      std::fprintf(stderr, "bench_lan: cannot listen on %s\n", kSinkAddress);
      std::exit(1);
    }
    return s;
  }();
  return *sink;
}

// The job through a plain socket into the bare sink, until it has read
// every byte.
bool bareJob(BareSink& sink, const std::vector<std::uint8_t>& job) {
  return socketJob(sink.address(), job, sink.received(),
                   [&](std::size_t total) { return sink.waitForBytes(total, std::chrono::seconds(10)); });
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

void BM_BareSink(benchmark::State& state) {
  BareSink& sink = sinkOnce();
  const auto job = makeJob();
  for (auto _ : state) {
    if (!bareJob(sink, job)) {
      state.SkipWithError("the sink did not take the job");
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

// The counter is the checked job's throughput as a share of the plain one.
void BM_CheckedShareOfPlain(benchmark::State& state) {
  tools::PrinterEmulator& printer = printerOnce();
  const auto job = makeJob();
  const auto seconds = inTurn(state, [&] { return plainJob(printer, job); }, [&] { return checkedJob(job); });
  if (seconds && seconds->second > 0) state.counters["share"] = seconds->first / seconds->second;
}

// The counter is the time of the checked job on an open port (the connected
// write path's job) over the bare sink's.
void BM_CheckedOverBareSink(benchmark::State& state) {
  printerOnce();
  BareSink& sink = sinkOnce();
  const auto job = makeJob();
  printer::LanPortHandle* h = openPrinter();
  const auto seconds = inTurn(
      state, [&] { return bareJob(sink, job); }, [&] { return h != nullptr && checkedBlock(h, job); });
  if (seconds && seconds->first > 0) state.counters["ratio"] = seconds->second / seconds->first;
  printer::ClosePort(h);
}

// The same on a port that stays open.
void BM_OpenPortShareOfPlain(benchmark::State& state) {
  tools::PrinterEmulator& printer = printerOnce();
  const auto job = makeJob();
  printer::LanPortHandle* h = openPrinter();
  const auto seconds = inTurn(
      state, [&] { return plainJob(printer, job); }, [&] { return h != nullptr && checkedBlock(h, job); });
  if (seconds && seconds->second > 0) state.counters["share"] = seconds->first / seconds->second;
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

BENCHMARK(BM_BareSink)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainSocket)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckedBlockJob)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckedJobOnOpenPort)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EmptyCheckedBlock)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CheckedShareOfPlain)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OpenPortShareOfPlain)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CheckedOverBareSink)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
