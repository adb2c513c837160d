// The device monitor's rounds against the port operations they are made of,
// on the emulated printer on loopback, and its callback delivery against
// bare main-queue posts. The rounds run on the benchmark's thread, which
// holds the monitor's lock so that the monitor's own tasks skip theirs; the
// pauses inside a round pass at once.
//
// Goals (README): BM_PrinterRound within 1.25x of BM_StatusRead;
// BM_BarcodeRoundIdle within 1.25x of BM_BarcodeExchange; BM_DeliverEvent
// within 2x of BM_MainQueueHop.

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/thread.h"
#include "printer/ioport/monitor/barcode_reader_replies.h"
#include "printer/ioport/monitor/lumbra_ext_manager.h"
#include "tools/emulator/printer_emulator.h"

namespace {

using printer::LumbraExtManager;
using printer::LumbraExtManagerCallbacks;
using printer::LumbraExtManagerEvent;

const char* const kAddress = "127.21.200.1";

class CountingDelegate final : public printer::LumbraExtManagerDelegate {
 public:
  LumbraExtManagerCallbacks answeredCallbacks() const override { return LumbraExtManagerCallbacks::all(); }
  void didPrinterOnline() override { ++calls; }
  void didPrinterOnline(LumbraExtManager&) override { ++calls; }
  std::atomic<long> calls{0};
};

// Real time in which a pause passes at once. (A test clock that moves by
// each pause would make the whole process's time run thousands of times
// faster than real time: the monitor's own tasks, whose 0.2 s and 1 s waits
// run on the same clock, would come due every round or two, and the round's
// thread would pay for waking them.)
class PauseFreeClock final : public platform::Clock {
 public:
  platform::TimePoint now() const override { return real_.now(); }
  void sleepUntil(platform::TimePoint) override {}
  bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, platform::TimePoint deadline,
                 const std::function<bool()>& pred) override {
    return real_.waitUntil(cv, lock, deadline, pred);
  }

 private:
  platform::SystemClock real_;
};

// One printer, one watching monitor whose lock this thread holds, and the
// main loop, for the whole run.
struct Rig {
  Rig() {
    tools::EmulatorOptions o;
    o.address = kAddress;
    emulator = std::make_unique<tools::PrinterEmulator>(o);
    if (!emulator->start()) fail("the emulated printer did not start");
    emulator->model().attachBarcodeReader();
    monitor = LumbraExtManager::initWithType(printer::LumbraExtManagerType::PrinterAndBarcodeReader,
                                             std::string("TCP:") + kAddress, "", 10000);
    monitor->setDelegate(delegate);
    if (!monitor->connect()) fail("the monitor did not connect");
    monitor->lock().lock();
    platform::setClock(std::make_shared<PauseFreeClock>());
  }
  static void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
  }

  platform::MainLoopThread mainLoop;
  std::unique_ptr<tools::PrinterEmulator> emulator;
  std::shared_ptr<CountingDelegate> delegate = std::make_shared<CountingDelegate>();
  std::shared_ptr<LumbraExtManager> monitor;
};

Rig& rig() {
  static Rig* r = new Rig;  // lives to the end of the process
  return *r;
}

void BM_StatusRead(benchmark::State& state) {
  const auto port = rig().monitor->port();
  printer::VuvaPrinterStatus_2 status{};
  for (auto _ : state) {
    port->getParsedStatus(&status, 2);
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_StatusRead);

void BM_PrinterRound(benchmark::State& state) {
  LumbraExtManager& m = *rig().monitor;
  for (auto _ : state) m.watchPrinterRound();
}
BENCHMARK(BM_PrinterRound);

void BM_BarcodeExchange(benchmark::State& state) {
  const auto port = rig().monitor->port();
  for (auto _ : state) {
    port->writePort(printer::kReaderStatusRequest, 4, 0, 4);
    printer::BarcodeReceiveBuffer buffer;
    std::optional<std::uint8_t> status;
    while (!status) {
      const auto room = static_cast<std::uint32_t>(buffer.freeSize());
      buffer.appended(port->readPortWithin(buffer.freeSpace(), room, 0, room, 600));
      status = printer::takeReaderStatusReply(buffer);
    }
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_BarcodeExchange);

void BM_BarcodeRoundIdle(benchmark::State& state) {
  LumbraExtManager& m = *rig().monitor;
  for (auto _ : state) benchmark::DoNotOptimize(m.watchBarcodeReaderRound());
  if (m.barcodeReaderStatus() != printer::LumbraExtManagerBarcodeReaderStatus::Connect) {
    state.SkipWithError("the reader was not found");
  }
}
BENCHMARK(BM_BarcodeRoundIdle);

// Waits until the main loop has run everything posted so far.
void drainMain() {
  std::atomic<bool> ran{false};
  platform::DispatchQueue::main()->async([&] { ran = true; });
  while (!ran) std::this_thread::yield();
}

void BM_MainQueueHop(benchmark::State& state) {
  rig();
  std::atomic<long> calls{0};
  const auto main = platform::DispatchQueue::main();
  long n = 0;
  for (auto _ : state) {
    main->async([&calls] { ++calls; });
    main->async([&calls] { ++calls; });
    if (++n % 1000 == 0) drainMain();
  }
  drainMain();
}
BENCHMARK(BM_MainQueueHop);

void BM_DeliverEvent(benchmark::State& state) {
  LumbraExtManager& m = *rig().monitor;
  long n = 0;
  for (auto _ : state) {
    m.deliver(LumbraExtManagerEvent::PrinterOnline);
    if (++n % 1000 == 0) drainMain();
  }
  drainMain();
}
BENCHMARK(BM_DeliverEvent);

}  // namespace

BENCHMARK_MAIN();
