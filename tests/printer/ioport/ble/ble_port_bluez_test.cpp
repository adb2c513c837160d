// The Bluetooth LE port over the BlueZ backend, with the printer model
// behind a fake bluetoothd on a private bus (real time: the D-Bus messages
// are real).

#include <gtest/gtest.h>

#include "platform/bluetooth_le/bluez_backend.h"
#include "printer/ioport/ble/ble_port.h"
#include "printer/ioport/ble/ble_port_manager.h"
#include "tests/support/private_bus.h"
#include "tools/emulator/fake_bluez.h"
#include "tools/emulator/model_serial_device.h"

namespace {

// The test runs the whole path: port, BlueZ backend, private bus, fake service, then the printer
// model as the serial end. The backend is created only once the fake service and its device are on
// the bus, and it is installed for the port after it reports that it has started.
TEST(BLEPortOverBlueZ, OpensPrintsAJobAndEndsItOnThePrinterModel) {
  tests::PrivateBus bus;
  std::string reason;
  // Without a usable private bus the test is skipped with the reason rather than failed.
  if (!bus.start(&reason)) GTEST_SKIP() << reason;
  auto fake = tools::FakeBlueZ::start(bus.address(), &reason);
  ASSERT_TRUE(fake) << reason;

  tools::PrinterSettings settings;
  settings.vuvaPrintEndCounter = true;
  settings.firmware = "VU700 Ver2.1";
  auto model = std::make_shared<tools::PrinterModel>(settings);
  auto device = std::make_shared<tools::PrinterModelDevice>(model);
  tools::FakeBlueZ::Device printer;
  printer.name = "BluezPrinter";
  printer.manufacturerData = {0x8C, 0xDE, 0x52, 0x01, 0x02, 0x03, 0x00, 'V', 'U', '7'};
  printer.serial = device;
  fake->addDevice(printer);

  auto backend = std::make_shared<platform::BlueZBackend>();
  ASSERT_TRUE(backend->waitUntilStarted(std::chrono::seconds(20)));
  platform::ScopedBluetoothLEBackend installed(backend);
  // The manager is shared by the whole process, so a leftover identifier for this name would let
  // the open go round the scan.
  printer::VUVA_BLEPortManager::sharedManager().forgetName("BluezPrinter");
  {
    // The port lives in its own block, so it is gone before the counts below are read and before
    // the backend is uninstalled.
    printer::BLEPort port;
    printer::PortError error;
    ASSERT_TRUE(port.openWithName("BluezPrinter", 10, &error)) << error.description;
    printer::VuvaPrinterStatus_2 status{};
    ASSERT_TRUE(port.beginCheckedBlock(&status));
    const std::string job(250, 'x');
    EXPECT_EQ(port.sendData(reinterpret_cast<const std::uint8_t*>(job.data()), job.size(), nullptr), 250);
    port.setEndCheckedBlockTimeoutMillis(10000);
    EXPECT_TRUE(port.endCheckedBlock(&status, 0));
    ASSERT_TRUE(port.retrieveFirmwareInformation());
    EXPECT_EQ(port.firmwareInformation(), "VU700 Ver2.1");
    port.close();
  }
  EXPECT_GE(model->printedBytes(), 250U);
  std::size_t writes = 0;
  // rfind with position 0 matches only at the start of the entry, so this counts entries beginning
  // with that text.
  for (const auto& call : fake->calls()) writes += call.rfind("WriteValue BluezPrinter", 0) == 0 ? 1 : 0;
  EXPECT_GE(writes, 5U);  // begin, three chunks of the job, end, ...
}

}  // namespace
