// A checked job (begin, writeWithRetry, end) through BluetoothPort on the
// accessory simulator (instant answers, 64 KiB link), against the same bytes
// written straight into the session's output stream of the same printer.
// The counter "waits" is the number of sleeps the port took on the platform
// clock per job: a job with instant answers takes none.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/accessory.h"
#include "platform/clock.h"
#include "printer/ioport/accessory/external_accessory_port.h"
#include "tools/accessory/accessory_simulator.h"

namespace {

// The system clock, counting the sleeps taken on it.
class CountingClock final : public platform::Clock {
 public:
  platform::TimePoint now() const override { return system_.now(); }
  // Counts before sleeping, so a sleep still in progress is already in the total. Relaxed order is
  // enough, as the number guards no other data.
  void sleepUntil(platform::TimePoint deadline) override {
    sleeps.fetch_add(1, std::memory_order_relaxed);
    system_.sleepUntil(deadline);
  }
  // Timed waits on a condition variable are passed on uncounted, so the counter covers plain
  // sleeps only.
  bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, platform::TimePoint deadline,
                 const std::function<bool()>& pred) override {
    return system_.waitUntil(cv, lock, deadline, pred);
  }
  std::atomic<long> sleeps{0};

 private:
  platform::SystemClock system_;
};

std::vector<std::uint8_t> makeJob(std::size_t size) {
  // Printable text: no byte of it is a printer command.
  std::vector<std::uint8_t> job(size);
  // The step of 7 shares no factor with 90, so the text runs through all 90 characters from space
  // (32) to 'y' (121) before repeating; byte 13 gives 91 % 90 = 1, which is '!'.
  for (std::size_t i = 0; i < job.size(); ++i) job[i] = static_cast<std::uint8_t>(' ' + (i * 7) % 90);
  for (std::size_t i = 47; i < job.size(); i += 48) job[i] = '\n';
  return job;
}

// Puts the counting clock and the simulator in place for the whole process while it lives. Declare
// it before a port or session, so that those are destroyed first, while both are still installed.
struct World {
  World() {
    platform::setClock(clock);
    simulator->setRecording(false);
    platform::EAAccessoryManager::sharedAccessoryManager().setBackend(simulator);
    accessory = simulator->attach(tools::AccessorySimulator::printerDescriptor("Bench", "DOR100"),
                                  tools::AccessorySimulator::makePrinter());
  }
  // This body runs before the members are destroyed, so the clock and simulator still exist while
  // they are being replaced.
  ~World() {
    platform::EAAccessoryManager::sharedAccessoryManager().setBackend(nullptr);
    platform::setClock(nullptr);
  }
  std::shared_ptr<CountingClock> clock = std::make_shared<CountingClock>();
  std::shared_ptr<tools::AccessorySimulator> simulator = std::make_shared<tools::AccessorySimulator>();
  std::shared_ptr<platform::EAAccessory> accessory;
};

void BM_CheckedJobThroughBluetoothPort(benchmark::State& state) {
  World world;
  const auto job = makeJob(static_cast<std::size_t>(state.range(0)));
  printer::BluetoothPort port("BT:Bench", "", 10000, 1);
  if (!port.open()) {
    state.SkipWithError("the port did not open");
    return;
  }
  // Read after open(), so sleeps taken while opening are left out of the figure.
  const long sleepsBefore = world.clock->sleeps.load();
  long jobs = 0;
  for (auto _ : state) {
    printer::VuvaPrinterStatus_2 status{};
    // The && chain stops at the first failure: a refused begin writes nothing, and a short write
    // skips the end call.
    const bool ok = port.beginCheckedBlock(&status, 2) &&
                    port.writeWithRetry(job.data(), job.size()) == static_cast<int>(job.size()) &&
                    port.endCheckedBlock(&status, 2);
    if (!ok) {
      state.SkipWithError("the job failed");
      break;
    }
    ++jobs;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
  // No finished job gives 0 instead of a division by zero; 3 sleeps over 2 jobs would give 1.5.
  state.counters["waits"] = jobs ? static_cast<double>(world.clock->sleeps.load() - sleepsBefore) / jobs : 0;
  port.close();
}

void BM_StraightIntoTheSessionStream(benchmark::State& state) {
  World world;
  const auto job = makeJob(static_cast<std::size_t>(state.range(0)));
  auto session = platform::EASession::initWithAccessory(world.accessory, platform::kPrinterAccessoryProtocol);
  if (!session) {
    state.SkipWithError("no session");
    return;
  }
  auto& out = session->outputStream();
  out.open();
  for (auto _ : state) {
    std::size_t taken = 0;
    // One write may take less than it is offered, so the loop goes on from the first byte not yet
    // taken.
    while (taken < job.size()) {
      const long n = out.write(job.data() + taken, job.size() - taken);
      // Checked while n is still signed; cast to size_t, -1 would turn into a huge count.
      if (n < 0) {
        state.SkipWithError("the stream failed");
        return;
      }
      taken += static_cast<std::size_t>(n);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_CheckedJobThroughBluetoothPort)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StraightIntoTheSessionStream)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
