#pragma once
// A simulated accessory world for the port tests: the simulator installed as
// the accessory backend, the test clock with auto-advance (waits of the
// ports take no real time), and printers attached on request.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/accessory.h"
#include "platform/clock.h"
#include "platform/dispatch.h"
#include "tools/accessory/accessory_simulator.h"

namespace tests {

struct SimulatedPrinter {
  std::shared_ptr<platform::EAAccessory> accessory;
  std::shared_ptr<tools::PrinterModel> printer;
};

class AccessoryFixture : public ::testing::Test {
 protected:
  AccessoryFixture() { clock->setAutoAdvance(true); }
  void SetUp() override { manager().setBackend(simulator); }
  void TearDown() override {
    manager().setBackend(nullptr);
    while (platform::drainMainQueue()) {
    }
  }

  static platform::EAAccessoryManager& manager() { return platform::EAAccessoryManager::sharedAccessoryManager(); }

  SimulatedPrinter attach(const std::string& name, const std::string& model, tools::PrinterSettings options = {},
                          const std::string& mac = {}) {
    return attach(tools::AccessorySimulator::printerDescriptor(name, model, mac), std::move(options));
  }
  SimulatedPrinter attach(platform::AccessoryDescriptor descriptor, tools::PrinterSettings options = {}) {
    auto printer = tools::AccessorySimulator::makePrinter(std::move(options));
    return {simulator->attach(std::move(descriptor), printer), printer};
  }
  // The printer's replies are lost (bytes sent with sendRaw still come).
  void silence(const SimulatedPrinter& p, bool on) {
    tools::LinkFaults faults;
    faults.silent = on;
    simulator->setFaults(p.accessory, faults);
  }

  // Virtual seconds since the fixture began.
  double elapsedSeconds() const { return std::chrono::duration<double>(clock->now() - begin).count(); }

  std::shared_ptr<platform::TestClock> clock = std::make_shared<platform::TestClock>();
  platform::ScopedClock scopedClock{clock};
  platform::TimePoint begin = clock->now();
  std::shared_ptr<tools::AccessorySimulator> simulator = std::make_shared<tools::AccessorySimulator>();
};

}  // namespace tests
