#pragma once
// The proximity manager is one per process and keeps the radio it was made
// with: the rig makes it once, on a radio simulator of its own that lives
// for the process, together with a second central (a recorder) that lends
// the tests peripherals and a central to feed the manager's advertisement
// callback directly, in an order of their choosing. Each test gets a clean
// manager (no scan, no delegate, an empty registry, windows of 7) on a test
// clock, and its dongles stop advertising when it ends.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/bluetooth_le/backend.h"
#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/log.h"
#include "printer/ioport/proximity/rz_rariz_uved_manager.h"
#include "tests/support/ble_recorder.h"
#include "tests/support/hex.h"
#include "tools/emulator/bluetooth_le_simulator.h"

namespace tests {

struct ProximityRig {
  std::shared_ptr<tools::BluetoothLESimulator> sim = tools::BluetoothLESimulator::create();
  std::shared_ptr<printer::RZRarizUVEDManager> manager;
  std::shared_ptr<BLERecorder> recorder = std::make_shared<BLERecorder>();
  std::unique_ptr<platform::CBCentralManager> central;

  static ProximityRig& get() {
    static ProximityRig* rig = [] {
      auto* r = new ProximityRig();
      platform::ScopedBluetoothLEBackend backend(r->sim);
      r->manager = printer::RZRarizUVEDManager::sharedManager();
      r->central = std::make_unique<platform::CBCentralManager>(r->recorder, platform::DispatchQueue::createSerial("rig"));
      return r;
    }();
    return *rig;
  }
};

// Records every callback; answers those it is told to.
class RecordingDelegate final : public printer::RZRarizUVEDManagerDelegate {
 public:
  struct Report {
    std::string port;
    std::int64_t type;
    std::string mac;
    std::int32_t rssi;
    bool operator==(const Report&) const = default;
  };
  RecordingDelegate(bool discover, bool update) : discover_(discover), update_(update) {}

  bool respondsToDidDiscoverPort() const override { return discover_; }
  bool respondsToDidUpdateState() const override { return update_; }
  void didDiscoverPort(const std::string& port, printer::RarizUVEDDeviceType type, const std::string& mac,
                       std::int32_t rssi) override {
    std::lock_guard<std::mutex> g(mutex_);
    reports_.push_back({port, static_cast<std::int64_t>(type), mac, rssi});
    changed_.notify_all();
  }
  void didUpdateState(const std::string& port, const std::string& mac) override {
    if (onUpdate) onUpdate(port, mac);
    std::lock_guard<std::mutex> g(mutex_);
    gone_.emplace_back(port, mac);
    changed_.notify_all();
  }

  // The reports of one MAC (other dongles may be heard too).
  std::vector<Report> reportsOf(const std::string& mac) const {
    std::lock_guard<std::mutex> g(mutex_);
    std::vector<Report> out;
    for (const auto& r : reports_) {
      if (r.mac == mac) out.push_back(r);
    }
    return out;
  }
  std::vector<std::pair<std::string, std::string>> goneOf(const std::string& mac) const {
    std::lock_guard<std::mutex> g(mutex_);
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& r : gone_) {
      if (r.second == mac) out.push_back(r);
    }
    return out;
  }
  // Waits (real time, bounded) for n reports of the MAC.
  bool waitForReports(const std::string& mac, std::size_t n) const {
    std::unique_lock<std::mutex> l(mutex_);
    return changed_.wait_for(l, std::chrono::seconds(20), [&] {
      return static_cast<std::size_t>(std::count_if(reports_.begin(), reports_.end(),
                                                    [&](const Report& r) { return r.mac == mac; })) >= n;
    });
  }

  std::function<void(const std::string&, const std::string&)> onUpdate;

 private:
  const bool discover_;
  const bool update_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Report> reports_;
  std::vector<std::pair<std::string, std::string>> gone_;
};

class ProximityFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    m->stopScan();
    m->setDelegate(nullptr);
    m->setSettings({});
    // Windows of 7 again.
    ASSERT_TRUE(m->startScan(7));
    m->stopScan();
  }
  void TearDown() override {
    m->stopScan();
    m->setDelegate(nullptr);
    m->setSettings({});
    for (const auto& id : dongles_) rig.sim->setAdvertising(id, false);
  }

  std::string addDongle(tools::SimulatedPeripheral p) {
    const std::string id = rig.sim->addPeripheral(std::move(p));
    dongles_.push_back(id);
    return id;
  }
  // An advertisement straight into the manager's callback.
  void feed(const std::vector<std::uint8_t>& data, long rssi,
            const std::shared_ptr<platform::CBPeripheral>& peripheral = nullptr) {
    platform::CBAdvertisementData ad;
    ad[platform::CBAdvertisementDataManufacturerDataKey] = data;
    m->centralManager(*rig.central, platform::DidDiscoverPeripheral{}, peripheral, ad, rssi);
  }
  void feedMAC(const std::string& macHex, long rssi) {
    std::vector<std::uint8_t> d = {0xFF, 0xFF};
    const auto mac = hex(macHex);
    d.insert(d.end(), mac.begin(), mac.end());
    feed(d, rssi);
  }
  // A peripheral of the radio that carries the name, as the recorder heard it.
  std::shared_ptr<platform::CBPeripheral> peripheralNamed(const std::string& name) {
    const std::string id = addDongle(tools::BluetoothLESimulator::dongleNamed(name, {-50}));
    rig.recorder->clear();
    rig.central->scanForPeripheralsWithServices(std::nullopt, {});
    EXPECT_TRUE(rig.recorder->waitForLine("discovered " + name));
    rig.central->stopScan();
    for (const auto& p : rig.recorder->peripherals()) {
      if (p->identifier() == id) return p;
    }
    return nullptr;
  }

  ProximityRig& rig = ProximityRig::get();
  std::shared_ptr<printer::RZRarizUVEDManager> m = rig.manager;
  std::shared_ptr<platform::TestClock> clock = std::make_shared<platform::TestClock>();
  platform::ScopedClock scopedClock{clock};
  platform::ScopedLogCapture log;
  std::vector<std::string> dongles_;
};

}  // namespace tests
