// The proximity manager.
//
// Threads: 100 000 advertisements of 50 dongles straight into the manager's
// advertisement callback, from four threads at once (BM_FourThreads) and
// from one (BM_OneThread); BM_FourThreadsShareOfOne runs both in turn and
// gives the four threads' throughput as a share of the one thread's
// (counter "share"). Every tenth advertisement of a dongle past its first
// window makes a report to a delegate that only counts.
//
// Registry: serializedSettings and deserializeSettings of 1 000 and 10 000
// entries (BM_Serialize, BM_Deserialize); BM_RegistryTenThousandOverOneThousand
// gives the time of 10 000 over that of 1 000 (counter "ratio", write and
// read together, each size timed warm).

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/bluetooth_le/backend.h"
#include "bench/registry_settings.h"
#include "platform/dispatch.h"
#include "printer/ioport/proximity/rz_rariz_uved_manager.h"
#include "tools/emulator/bluetooth_le_simulator.h"

namespace {

constexpr std::size_t kAdvertisements = 100000;
constexpr std::size_t kDongles = 50;

class CountingDelegate final : public printer::RZRarizUVEDManagerDelegate {
 public:
  bool respondsToDidDiscoverPort() const override { return true; }
  void didDiscoverPort(const std::string&, printer::RarizUVEDDeviceType, const std::string&, std::int32_t) override {
    reports.fetch_add(1, std::memory_order_relaxed);
  }
  std::atomic<std::size_t> reports{0};
};

class Idle final : public platform::CBCentralManagerDelegate {
 public:
  void centralManagerDidUpdateState(platform::CBCentralManager&) override {}
};

struct Rig {
  std::shared_ptr<tools::BluetoothLESimulator> sim = tools::BluetoothLESimulator::create();
  std::shared_ptr<printer::RZRarizUVEDManager> manager;
  std::shared_ptr<Idle> idle = std::make_shared<Idle>();
  std::unique_ptr<platform::CBCentralManager> central;
  std::vector<platform::CBAdvertisementData> ads;

  static Rig& get() {
    static Rig* rig = [] {
      auto* r = new Rig();
      platform::ScopedBluetoothLEBackend backend(r->sim);
      r->manager = printer::RZRarizUVEDManager::sharedManager();
      r->central = std::make_unique<platform::CBCentralManager>(r->idle, platform::DispatchQueue::createSerial("bench"));
      r->manager->setDelegate(std::make_shared<CountingDelegate>());
      for (std::size_t d = 0; d < kDongles; ++d) {
        r->manager->addSettingForPrinterPortName("BT:P" + std::to_string(d), std::nullopt, false,
                                                 mac(d), std::nullopt, std::nullopt);
        platform::CBAdvertisementData ad;
        ad[platform::CBAdvertisementDataManufacturerDataKey] = {0xFF, 0xFF, 0x00, 0x11, 0x62, 0xAA,
                                                                 0x00, static_cast<std::uint8_t>(d)};
        r->ads.push_back(std::move(ad));
      }
      return r;
    }();
    return *rig;
  }
  static std::string mac(std::size_t d) {
    char m[18];
    std::snprintf(m, sizeof m, "00:11:62:AA:00:%02X", static_cast<unsigned>(d));
    return m;
  }

  // count advertisements, round robin over the dongles from `first`.
  void feed(std::size_t first, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t d = (first + i) % kDongles;
      manager->centralManager(*central, platform::DidDiscoverPeripheral{}, nullptr, ads[d],
                              -40 - static_cast<long>((first + i) % 23));
    }
  }
  double oneThread() {
    const auto t = std::chrono::steady_clock::now();
    feed(0, kAdvertisements);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  }
  double fourThreads() {
    const auto t = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < 4; ++k) {
      threads.emplace_back([this, k] { feed(k * 7, kAdvertisements / 4); });
    }
    for (auto& th : threads) th.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  }
};

void BM_OneThread(benchmark::State& state) {
  Rig& rig = Rig::get();
  for (auto _ : state) {
    const double s = rig.oneThread();
    state.SetIterationTime(s);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kAdvertisements));
}

void BM_FourThreads(benchmark::State& state) {
  Rig& rig = Rig::get();
  for (auto _ : state) {
    const double s = rig.fourThreads();
    state.SetIterationTime(s);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kAdvertisements));
}

void BM_FourThreadsShareOfOne(benchmark::State& state) {
  Rig& rig = Rig::get();
  double one = 0;
  double four = 0;
  for (auto _ : state) {
    one += rig.oneThread();
    four += rig.fourThreads();
  }
  if (four > 0) state.counters["share"] = one / four;
}


void BM_Serialize(benchmark::State& state) {
  auto& m = *Rig::get().manager;
  const auto saved = m.getSettings();
  m.setSettings(bench::makeRegistry(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(m.serializedSettings());
  m.setSettings(saved);
}

void BM_Deserialize(benchmark::State& state) {
  auto& m = *Rig::get().manager;
  const auto saved = m.getSettings();
  m.setSettings(bench::makeRegistry(static_cast<std::size_t>(state.range(0))));
  const auto json = *m.serializedSettings();
  for (auto _ : state) benchmark::DoNotOptimize(m.deserializeSettings(json));
  m.setSettings(saved);
}

void BM_RegistryTenThousandOverOneThousand(benchmark::State& state) {
  auto& m = *Rig::get().manager;
  const auto saved = m.getSettings();
  const auto small = bench::makeRegistry(1000);
  const auto large = bench::makeRegistry(10000);
  auto roundTrip = [&](const printer::RegistrySettings& r) {
    m.setSettings(r);
    const auto t = std::chrono::steady_clock::now();
    const auto json = m.serializedSettings();
    const bool ok = json && m.deserializeSettings(*json);
    benchmark::DoNotOptimize(ok);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  };
  // Each size warm on its own, as the two separate benchmarks see it: the
  // large registry leaves the caches cold for a small one that follows it.
  auto warm = [&](const printer::RegistrySettings& r) {
    roundTrip(r);
    return roundTrip(r);
  };
  double s = 0;
  double l = 0;
  for (auto _ : state) {
    s += warm(small);
    l += warm(large);
  }
  if (s > 0) state.counters["ratio"] = l / s;
  m.setSettings(saved);
}

BENCHMARK(BM_OneThread)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FourThreads)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FourThreadsShareOfOne)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Serialize)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Deserialize)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegistryTenThousandOverOneThousand)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
