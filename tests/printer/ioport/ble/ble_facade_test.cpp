// "BLE:" ports through the port facade and the printer search, on the radio
// simulator with the printer model or scripted replies behind it (real time:
// the facade makes its own port).

#include <gtest/gtest.h>

#include <thread>

#include "platform/bluetooth_le/backend.h"
#include "printer/ioport/ble/ble_port_manager.h"
#include "printer/ioport/facade/da_zera.h"
#include "tests/support/ble_recorder.h"
#include "tests/support/hex.h"
#include "tools/emulator/model_serial_device.h"

namespace {

using printer::Bytes;
using printer::DAZera;
using tests::hex;

class BLEFacadeTest : public ::testing::Test {
 protected:
  // The port manager is shared by the whole process and remembers names, so what an earlier test
  // left for Printer1 is cleared first.
  void SetUp() override { printer::VUVA_BLEPortManager::sharedManager().forgetName("Printer1"); }

  void addPrinter(std::shared_ptr<tools::SerialDevice> device) {
    tools::SimulatedPeripheral p;
    p.name = "Printer1";
    // The tests rely on two parts of this data: 8C DE 52 01 02 03 is the address they open and
    // find, and the last five bytes are ASCII for VU700, the model name in the search result.
    p.manufacturerData = hex("B0 01 8C DE 52 01 02 03 00 56 55 37 30 30");
    p.services = {tools::BluetoothLESimulator::printerSerialService()};
    p.device = std::move(device);
    sim_->addPeripheral(std::move(p));
  }

  // Must stay above backend_, which is initialised from it. Members are built in the order of
  // declaration and destroyed in reverse, so the backend goes first.
  std::shared_ptr<tools::BluetoothLESimulator> sim_ = tools::BluetoothLESimulator::create();
  platform::ScopedBluetoothLEBackend backend_{sim_};
};

TEST_F(BLEFacadeTest, AReadKeepsWhatItHadNoRoomForForTheNextRead) {
  const struct {
    const char* what;
    Bytes reply;
  } cases[] = {
      {"barcode data in two notifications", hex("30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46 47 48 49 4A 0D")},
      {"a settings answer and what follows it", hex("1B 1E 52 01 23 00 08 00 00 00 00 00 00")},
  };
  auto device = std::make_shared<tests::ScriptedSerialDevice>();
  addPrinter(device);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both cases send the same request, so the previous case's answer has to be removed before the
    // new one is set.
    device->clearAnswers();
    device->answer(hex("51 52"), c.reply);
    auto port = DAZera::getPort(std::string("BLE:Printer1"), std::string("portable"), 10000);
    ASSERT_TRUE(port);
    const Bytes ask = hex("51 52");
    ASSERT_EQ(port->writePort(ask.data(), ask.size(), 0, 2), 2U);
    Bytes got;
    std::uint8_t buffer[4];
    // Waits for the reply (it comes on the port's queue), four bytes a read.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Zero bytes means that nothing has arrived yet, not the end of the reply, so the loop goes on
    // until all bytes are there or 20 seconds have passed. The 21-byte reply needs at least six
    // reads of four.
    while (got.size() < c.reply.size() && std::chrono::steady_clock::now() < giveUp) {
      const std::uint32_t n = port->readPort(buffer, sizeof buffer, 0, 4);
      EXPECT_LE(n, 4U);
      got.insert(got.end(), buffer, buffer + n);
      if (n == 0) std::this_thread::yield();
    }
    EXPECT_EQ(got, c.reply) << tests::toHex(got);
    DAZera::releasePort(port);
    // The next case opens the same name again, so the manager must forget it here too; SetUp runs
    // only once for both cases.
    printer::VUVA_BLEPortManager::sharedManager().forgetName("Printer1");
  }
}

TEST_F(BLEFacadeTest, ACheckedBlockOnThePrinterModelThroughTheFacade) {
  tools::PrinterSettings settings;
  settings.vuvaPrintEndCounter = true;
  settings.firmware = "VU700 Ver2.1";
  auto model = std::make_shared<tools::PrinterModel>(settings);
  addPrinter(std::make_shared<tools::PrinterModelDevice>(model));

  // Opens by address and not by name. The lower-case, colon-separated form matches the address
  // bytes in the advertisement.
  auto port = DAZera::getPort(std::string("BLE:8c:de:52:01:02:03"), std::string("portable"), 3000);
  ASSERT_TRUE(port);
  printer::VuvaPrinterStatus_2 status{};
  port->beginCheckedBlock(&status, 2);
  const std::string job = "Hello, printer\n";
  EXPECT_EQ(port->writePort(reinterpret_cast<const std::uint8_t*>(job.data()), job.size(), 0,
                            static_cast<std::uint32_t>(job.size())),
            job.size());
  port->endCheckedBlock(&status, 2);
  EXPECT_EQ(status.offline, 0U);
  const auto info = port->getFirmwareInformation();
  // The firmware text is split at "Ver", and the space before it stays in the model name.
  EXPECT_EQ(info.at("ModelName"), "VU700 ");
  EXPECT_EQ(info.at("FirmwareVersion"), "2.1");
  DAZera::releasePort(port);
  // A lower bound: at least the 15 bytes of the text must have been printed.
  EXPECT_GE(model->printedBytes(), job.size());
}

TEST_F(BLEFacadeTest, TheBluetoothLESearchGivesPortInfos) {
  addPrinter(std::make_shared<tests::EchoDevice>());
  const auto found = DAZera::searchPrinter(std::string("ble:"));
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 1U);
  // The three fields are port name, address and model. The prefix is "BLE:" although the search
  // asked for "ble:".
  EXPECT_EQ(found->front(), printer::PortInfo("BLE:Printer1", "8c:de:52:01:02:03", "VU700"));
}

}  // namespace
