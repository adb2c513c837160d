// Which transport a port name and settings open, with what; the settings
// grammar; the time-out floors.

#include <gtest/gtest.h>

#include "platform/log.h"
#include "printer/ioport/facade/da_zera.h"
#include "printer/ioport/facade/transport_factories.h"
#include "printer/ioport/wifi_port.h"
#include "tests/printer/ioport/facade/fake_transports.h"

namespace {

using facade_test::Script;
using printer::DAZera;
using printer::PortDeviceType;
using printer::PortEmulation;
using printer::PortInterfaceType;
using printer::PortParameters;

// Adds nothing to the base class, so the name, connected and disconnect answers checked on it are
// those of WiFiPort itself.
class FakeWiFiPort final : public printer::WiFiPort {
 public:
  explicit FakeWiFiPort(std::uint32_t ms) : WiFiPort(ms) {}
};

// The name gives the interface by its prefix, in either case, and the settings give device type
// and emulation. Words are split at ";", "," or "|", trimmed and compared whole, so "portablex"
// counts for nothing, while "mini" is found even inside "xMiNiy" and sets both portable and
// ESC/POS. A missing name parses as no interface, but an empty one is refused.
TEST(PortSettings, Grammar) {
  struct Case {
    std::optional<std::string> name;
    std::optional<std::string> settings;
    std::optional<PortParameters> expected;
  };
  using I = PortInterfaceType;
  using D = PortDeviceType;
  using E = PortEmulation;
  const Case cases[] = {
      {"BT:x", "", PortParameters{I::Bluetooth, D::Standard, E::Vuva}},
      {"bt:Printer1", std::nullopt, PortParameters{I::Bluetooth, D::Standard, E::Vuva}},
      {"bLe:x", "Portable", PortParameters{I::BluetoothLE, D::Portable, E::Vuva}},
      {"TCP:x", " escpos ; portable ", PortParameters{I::LAN, D::Portable, E::EscPos}},
      {"TCP:x", "portable|escpos,l", PortParameters{I::LAN, D::Portable, E::EscPos}},
      {"TCP:x", "\tportable\t", PortParameters{I::LAN, D::Portable, E::Vuva}},
      {"TCP:x", "portablex;escposy", PortParameters{I::LAN, D::Standard, E::Vuva}},
      // Only blanks and tabs are trimmed here.
      {"TCP:x", "portable\n", PortParameters{I::LAN, D::Standard, E::Vuva}},
      {"USB:x", "xMiNiy", PortParameters{I::USB, D::Portable, E::EscPos}},
      {"USB:x", "Portable;l", PortParameters{I::USB, D::Portable, E::Vuva}},
      {std::nullopt, "mini", PortParameters{I::None, D::Portable, E::EscPos}},
      {"ZZ:1", "", std::nullopt},
      {"tcp", "", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const auto& c : cases) {
    platform::ScopedLogCapture log;
    EXPECT_EQ(DAZera::parseParametersWithPortName(c.name, c.settings), c.expected)
        << c.name.value_or("(nil)") << " / " << c.settings.value_or("(nil)");
    // The log line and the empty result must go together: it appears for the refused names and for
    // no accepted one.
    EXPECT_EQ(log.contains("Unsupported Interface"), !c.expected) << c.name.value_or("(nil)");
  }
}

// Over Bluetooth, being portable is not enough for the portable transport: "mini" and
// "portable;escpos" select it, while "Portable;l", portable without ESC/POS, stays with the
// accessory port. The closing number of an accessory entry is 1 for Vuva and 2 for ESC/POS
// settings.
TEST(PortRoutes, TransportByNameAndSettings) {
  struct Case {
    std::optional<std::string> name;
    std::optional<std::string> settings;
    std::string made;  // the transport made and its arguments; "" for none
    bool opens;
  };
  const Case cases[] = {
      {"bt:Printer1", "", "BluetoothPort(bt:Printer1,,10000,1)", true},
      {"BT:P", std::nullopt, "BluetoothPort(BT:P,,10000,1)", true},
      {"BT:P", "mini", "WBluetoothPort(BT:P,mini,10000)", true},
      {"BT:P", "portable;escpos", "WBluetoothPort(BT:P,portable;escpos,10000)", true},
      {"BT:P", "Portable;l", "BluetoothPort(BT:P,Portable;l,10000,1)", true},
      {"BT:P", "escpos", "BluetoothPort(BT:P,escpos,10000,2)", true},
      {"USB:P", "mini", "USBPort(USB:P,mini,10000,2)", true},
      {"usb:P", "", "USBPort(usb:P,,10000,1)", true},
      {"BLE:Dev", "portable", "BLEPort openWithName(Dev,10s)", true},
      // Not a portable Vuva printer: the LAN port API, which refuses the name.
      {"BLE:Dev", "", "", false},
      {"BLE:Dev", "mini", "", false},
      {"ZZ:1", "", "", false},
      {std::nullopt, "", "", false},
  };
  for (const auto& c : cases) {
    auto script = std::make_shared<Script>();
    printer::ScopedTransportFactories fakes(facade_test::fakeFactories(script));
    auto port = DAZera::getPort(c.name, c.settings, 3000);
    std::string made;
    for (const auto& m : script->made) made += (made.empty() ? "" : " ") + m;
    for (const auto& call : script->calls) {
      // The Bluetooth LE entry carries no name when it is made, so the open call is added to show
      // which device was asked for and with what time-out.
      if (call.starts_with("openWithName")) made += " " + call;
    }
    EXPECT_EQ(made, c.made) << c.name.value_or("(nil)") << " / " << c.settings.value_or("(nil)");
    EXPECT_EQ(port != nullptr, c.opens) << c.name.value_or("(nil)");
    if (port) {
      // The 3000 ms passed in lies below the floor, so both time-outs come out as 10000.
      EXPECT_EQ(port->timeoutMillis(), 10000U);
      EXPECT_EQ(port->endCheckedBlockTimeoutMillis(), 10000U);
      EXPECT_TRUE(port->checkedBlockSupport());
      EXPECT_EQ(port->portSettings(), c.settings.value_or(""));
    }
  }
}

// With "wl" in the settings a TCP name goes to the negotiated transport. An "n" turns Nagle on and
// an "a" turns keep-alive off, in either case of letter.
TEST(PortRoutes, NegotiatedLanPort) {
  struct Case {
    const char* settings;
    std::string made;
  };
  const Case cases[] = {
      {"WL", "10.0.0.7,10000,Nagle NO,keep-alive YES"},
      {"WLN", "10.0.0.7,10000,Nagle YES,keep-alive YES"},
      {"wla", "10.0.0.7,10000,Nagle NO,keep-alive NO"},
      // The letters are looked for in the whole text: "portable" holds an "a".
      {"portable;wl;n", "10.0.0.7,10000,Nagle YES,keep-alive NO"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> made;
    FakeWiFiPort* last = nullptr;
    printer::PortTransportFactories f;
    f.wiFiPort = [&](const std::string& address, std::uint32_t ms, bool nagle, bool keepAlive) {
      made.push_back(address + "," + std::to_string(ms) + ",Nagle " + (nagle ? "YES" : "NO") + ",keep-alive " +
                     (keepAlive ? "YES" : "NO"));
      auto port = std::make_shared<FakeWiFiPort>(ms);
      // A plain pointer kept only to compare identity; the returned shared pointer owns the port.
      last = port.get();
      return port;
    };
    printer::ScopedTransportFactories fakes(f);
    auto port = DAZera::getPort("TCP:10.0.0.7", c.settings, 3000);
    ASSERT_EQ(made.size(), 1U) << c.settings;
    EXPECT_EQ(made[0], c.made) << c.settings;
    // The caller gets the very object the factory made, with no wrapper around it.
    EXPECT_EQ(port.get(), last);
    // The negotiated port keeps no name and answers yes to both.
    EXPECT_EQ(port->portName(), "");
    EXPECT_TRUE(port->connected());
    EXPECT_TRUE(port->disconnect());
  }
}

TEST(PortRoutes, UnavailableTransportsLogTheirName) {
  struct Case {
    const char* name;
    const char* settings;
    const char* line;
  };
  const Case cases[] = {
      {"BT:P", "", "Bluetooth accessory ports are not available"},
      {"BT:P", "mini", "Portable Bluetooth ports are not available"},
      {"USB:P", "", "USB accessory ports are not available"},
      {"BLE:P", "portable", "Bluetooth LE ports are not available"},
      {"TCP:10.0.0.7", "WL", "Negotiated LAN ports are not available"},
  };
  // Empty factories for all cases: asking for a transport must then give null and a log line, not
  // a call through an empty function.
  printer::ScopedTransportFactories none(printer::PortTransportFactories{});
  for (const auto& c : cases) {
    platform::ScopedLogCapture log;
    EXPECT_EQ(DAZera::getPort(c.name, c.settings, 10000), nullptr) << c.line;
    // Compares the whole log, so a second message, or one from another transport tried as a
    // fallback, would fail too.
    EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
  }
}

TEST(PortRoutes, EndTimeoutFloorAndTheAccessoryPortsOwn) {
  auto script = std::make_shared<Script>();
  printer::ScopedTransportFactories fakes(facade_test::fakeFactories(script));
  // The time-out the accessory transport itself reports. Being above the floor it is kept, while
  // the port's general time-out still comes from the 3000 passed in and is raised to 10000.
  script->endTimeout = 30000;
  auto port = DAZera::getPort("BT:P", "", 3000);
  ASSERT_TRUE(port);
  EXPECT_EQ(port->timeoutMillis(), 10000U);
  EXPECT_EQ(port->endCheckedBlockTimeoutMillis(), 30000U);
  // The floor holds for later changes too: 5000 is raised to 10000, and 30000 passes unchanged.
  port->setEndCheckedBlockTimeoutMillis(5000);
  EXPECT_EQ(port->endCheckedBlockTimeoutMillis(), 10000U);
  port->setEndCheckedBlockTimeoutMillis(30000);
  EXPECT_EQ(port->endCheckedBlockTimeoutMillis(), 30000U);

  // The 10000 is a lower limit only, so a longer request is kept as given.
  auto longer = DAZera::getPort("USB:P", "", 45000);
  ASSERT_TRUE(longer);
  EXPECT_EQ(longer->timeoutMillis(), 45000U);
  EXPECT_EQ(DAZera::LumbraVersion(), "2.3.3");
}

}  // namespace
