// The BlueZ backend where there is no BlueZ to talk to.

#include <gtest/gtest.h>

#include "platform/bluetooth_le/bluez_backend.h"
#include "platform/log.h"
#include "tests/support/ble_recorder.h"
#include "tests/support/private_bus.h"

namespace {

struct Case {
  const char* what;
  bool withBus;        // a bus runs, without org.bluez on it
  const char* logged;  // the line's beginning
};

TEST(BlueZBackend, WithoutABusOrWithoutBlueZReportsUnsupportedWithOneLogLine) {
  const Case cases[] = {
      {"no bus", false, "Bluetooth LE: no system bus"},
      {"no org.bluez", true, "Bluetooth LE: org.bluez does not answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tests::PrivateBus bus;
    // Declared outside the branch so that the unreachable address stays in force for the rest of
    // the pass, while the backend starts.
    std::unique_ptr<tests::ScopedSystemBusAddress> nowhere;
    if (c.withBus) {
      std::string reason;
      // Without a bus to run, the test is skipped from here; the case that needs no bus has
      // already been checked.
      if (!bus.start(&reason)) GTEST_SKIP() << reason;
    } else {
      nowhere = std::make_unique<tests::ScopedSystemBusAddress>("unix:path=/nonexistent/bus-socket");
    }
    // Capture begins after the bus is set up and before the backend exists, so the single line
    // counted below can be the backend's own.
    platform::ScopedLogCapture log;
    auto backend = std::make_shared<platform::BlueZBackend>();
    ASSERT_TRUE(backend->waitUntilStarted(std::chrono::seconds(20)));
    platform::ScopedBluetoothLEBackend installed(backend);
    auto recorder = std::make_shared<tests::BLERecorder>();
    platform::CBCentralManager central(recorder, platform::DispatchQueue::createSerial("test.bluez"));
    ASSERT_TRUE(recorder->waitForLine("state 2"));
    EXPECT_EQ(central.state(), platform::CBManagerState::Unsupported);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1U);
    // Searching backwards from position 0 can match only at the start, so 0 means the line begins
    // with the expected text.
    EXPECT_EQ(lines[0].rfind(c.logged, 0), 0U) << lines[0];
  }
}

}  // namespace
