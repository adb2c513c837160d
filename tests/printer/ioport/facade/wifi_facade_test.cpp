// The negotiated LAN port through the port facade: the "WL" routes, the
// error forms with this port's reasons, the operations it inherits, and its
// release against a printer that will not stop sending.

#include <algorithm>
#include <chrono>

#include "printer/ioport/facade/da_zera.h"
#include "tests/printer/ioport/lan_test_support.h"
#include "tests/printer/ioport/wifi/wifi_test_support.h"

namespace {

using namespace wifi_test;
using printer::DAZera;
using printer::PortError;
using printer::VuvaPrinterStatus_2;
using printer::WiFiPort;

TEST(WiFiFacade, SettingsWithWLGiveTheNegotiatedPort) {
  Printer p(negotiated(address(30, 1)));
  ASSERT_TRUE(p.started);
  struct Case {
    std::string name;
    std::string settings;
    bool negotiatedPort;
  };
  const std::string at = address(30, 1);
  const Case cases[] = {
      {"TCP:" + at, "WL", true},
      {"tcp:" + at, "wl", true},
      {"TCP:" + at, "portable;xWlN", true},
      // Not a portable Vuva printer on Bluetooth LE: the same row as the LAN.
      {"BLE:" + at, "WL", true},
      // The LAN port API does not announce itself: the printer turns it away.
      {"TCP:" + at, "", false},
  };
  for (const auto& c : cases) {
    auto port = DAZera::getPort(c.name, c.settings, 3000);
    auto negotiatedPort = std::dynamic_pointer_cast<WiFiPort>(port);
    EXPECT_EQ(negotiatedPort != nullptr, c.negotiatedPort) << c.name << " / " << c.settings;
    EXPECT_EQ(port != nullptr, c.negotiatedPort) << c.name << " / " << c.settings;
    if (!negotiatedPort) continue;
    EXPECT_EQ(negotiatedPort->ipAddress(), at);
    EXPECT_EQ(port->timeoutMillis(), 10000U);
    EXPECT_EQ(port->endCheckedBlockTimeoutMillis(), 10000U);
    EXPECT_TRUE(port->checkedBlockSupport());
    EXPECT_TRUE(negotiatedPort->printConnectionOpen());
    DAZera::releasePort(port);
  }
}

TEST(WiFiFacade, TheErrorFormsCarryThisPortsReasons) {
  PausedClock paused;
  Printer p(negotiated(address(31, 1)));
  ASSERT_TRUE(p.started);
  auto port = DAZera::getPort("TCP:" + address(31, 1), "WL", 10000);
  ASSERT_TRUE(port);
  ASSERT_TRUE(p.emulator.waitForConnections(1, 5s));
  VuvaPrinterStatus_2 status{};
  std::uint8_t buffer[16] = {};
  struct Case {
    std::function<void(tools::PrinterEmulator&)> setUp;
    std::function<bool(PortError*)> failed;
    const char* description;
    const char* reason;
    // Whether asking again fails alike (a time-out is not waited for twice,
    // and the printer's own DIP reply comes after the first).
    bool twice = true;
  };
  auto offline = [](tools::PrinterEmulator& e) { e.setOffline(true); };
  const Case cases[] = {
      {nullptr, [&](PortError* e) { return port->writePort(buffer, 16, 8, 16, e) == 0; }, "WritePort : PortException",
       "Failed to write data in writePort."},
      {nullptr, [&](PortError* e) { return port->readPort(buffer, 16, 8, 16, e) == 0; }, "ReadPort : PortException",
       "Failed to receive data in readPort."},
      {[](tools::PrinterEmulator& e) { e.model().setNegotiationFault({.silent = true}); },
       [&](PortError* e) { return port->getParsedStatus(&status, 2, e) == 0; }, "GetParsedStatus : PortException",
       "Couldn't get status via UDP in getParsedStatus because of timeout.", false},
      {offline, [&](PortError* e) { return !port->getFirmwareInformation(e); },
       "GetFirmwareInformation : PortException", "Device is offline in getFirmwareInformation."},
      {offline, [&](PortError* e) { return port->beginCheckedBlock(&status, 2, e) == 0; },
       "BeginCheckedBlock : PortException", "Printer is offline in beginCheckedBlock."},
      {offline, [&](PortError* e) { return port->endCheckedBlock(&status, 2, e) == 0; },
       "EndCheckedBlock : PortException", "Printer is offline in endCheckedBlock."},
      // A DIP reply without its switch byte, ahead of the printer's own.
      {[](tools::PrinterEmulator& e) { e.sendRaw({0x1B, 0x23, 0x2C, 0x31, 0x0A, 0x00}); },
       [&](PortError* e) { return !port->getDipSwitchInformation(e); }, "GetDipSwitchInformation : PortException",
       "Failed to get dip switch information in getDipSwitchInformation.", false},
  };
  for (const auto& c : cases) {
    p.emulator.setOffline(false);
    p.emulator.model().setNegotiationFault({});
    if (c.setUp) c.setUp(p.emulator);
    PortError error;
    EXPECT_TRUE(c.failed(&error)) << c.reason;
    EXPECT_EQ(error.failureReason, c.reason);
    EXPECT_EQ(error.description, c.description) << c.reason;
    EXPECT_EQ(error.code, -1) << c.reason;
    EXPECT_EQ(error.domain, DAZera::kErrorDomain) << c.reason;
    // Without an error object to fill.
    if (c.twice) {
      EXPECT_TRUE(c.failed(nullptr)) << c.reason;
    }
  }
  // Online never fails: offline or unreachable are both NO.
  p.emulator.model().setNegotiationFault({.silent = true});
  PortError none;
  EXPECT_EQ(port->getOnlineStatusWithError(&none), 0U);
  EXPECT_EQ(none.failureReason, "");
}

TEST(WiFiFacade, TheInheritedOperationsReadThisPortsOwnTexts) {
  auto options = negotiated(address(32, 1));
  options.firmware = "RAD143IIIW (RAD_O-001) Ver3.1 a";
  options.dipSwitch1 = 0x01;
  options.dipSwitch2 = 0x80;
  Printer p(options);
  ASSERT_TRUE(p.started);
  auto port = DAZera::getPort("TCP:" + address(32, 1), "WL", 10000);
  ASSERT_TRUE(port);
  // No handle, no name, nothing read yet.
  EXPECT_EQ(port->lanPortHandle(), nullptr);
  EXPECT_EQ(port->portName(), "");
  EXPECT_EQ(port->portSettings(), "");
  EXPECT_EQ(port->firmwareInformation(), "");
  EXPECT_EQ(port->dipSwitchInformation(), std::nullopt);
  EXPECT_EQ(port->modelNameFromFirmwareInformation(), std::nullopt);
  EXPECT_EQ(port->firmwareVersionFromFirmwareInformation(), std::nullopt);
  EXPECT_TRUE(port->connected());
  EXPECT_TRUE(port->disconnect());
  port->setEndCheckedBlockTimeoutMillis(5000);
  EXPECT_EQ(port->endCheckedBlockTimeoutMillis(), 10000U);

  // The second firmware form is the first; the facade's own derivation reads
  // the same text.
  const auto firmware = port->getFirmwareInformation2();
  EXPECT_EQ(firmware.at("ModelName"), "RAD143IIIW (RAD_O-001) ");
  EXPECT_EQ(firmware.at("FirmwareVersion"), "3.1 a");
  EXPECT_EQ(port->firmwareInformation(), "RAD143IIIW (RAD_O-001) Ver3.1 a");
  EXPECT_EQ(port->modelNameFromFirmwareInformation(), "RAD143IIIW (RAD_O-001) ");
  EXPECT_EQ(port->firmwareVersionFromFirmwareInformation(), "3.1");
  // No model gate on this port's DIP switches.
  const auto dip = port->getDipSwitchInformation();
  EXPECT_EQ(dip.at("DIPSW11"), "YES");
  EXPECT_EQ(dip.at("DIPSW28"), "YES");
  EXPECT_EQ(port->dipSwitchInformation(), (std::vector<Bytes>{{0x31, 0x01}, {0x32, 0x80}}));
}

TEST(WiFiFacade, AReleaseGivesUpOnAPrinterThatKeepsSending) {
  Printer p(negotiated(address(33, 1)));
  ASSERT_TRUE(p.started);
  p.emulator.setKeepSendingAfterClose(true);
  const int sockets = lan_test::socketCount();
  auto port = DAZera::getPort("TCP:" + address(33, 1), "WL", 10000);
  ASSERT_TRUE(port);
  ASSERT_TRUE(p.emulator.waitForConnections(1, 5s));
  const auto start = std::chrono::steady_clock::now();
  DAZera::releasePort(port);
  const double seconds = lan_test::secondsSince(start);
  // The printer was still sending when the port gave up draining it (about
  // 2 s in), and its sending ends only with the port's close.
  EXPECT_GT(p.emulator.bytesSentAfterClose(), 0U);
  EXPECT_GE(seconds, 1.9);
  EXPECT_TRUE(p.emulator.waitUntilIdle(10s));
  EXPECT_EQ(lan_test::socketCount(), sockets);
}

}  // namespace
