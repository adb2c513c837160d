// The search by target, the accessory search over accessories the test
// attaches, the search of all interfaces, and PortInfo. No test here sends
// anything: the LAN search finds no broadcast address in the records the
// tests install.

#include <gtest/gtest.h>

#include <memory>

#include "platform/accessory.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "printer/ioport/facade/da_zera.h"
#include "printer/ioport/facade/transport_factories.h"
#include "printer/ioport/search/broadcast_address.h"
#include "tests/support/runtime.h"

namespace {

using printer::DAZera;
using printer::PortInfo;
using printer::PortInterfaceType;

// Interfaces without a LAN: the LAN search fails at once, without a datagram.
printer::InterfaceRecordSource noLan() {
  // The returned optional holds a list, so reading the interfaces succeeds. The failure comes
  // afterwards, because the only record is a loopback interface with nothing but its name set.
  return [] {
    printer::InterfaceRecord lo;
    lo.name = "lo";
    return std::optional<std::vector<printer::InterfaceRecord>>(std::vector<printer::InterfaceRecord>{lo});
  };
}

// Accessories attached for the life of a test.
class Accessories {
 public:
  std::shared_ptr<platform::EAAccessory> attach(const std::string& name, const std::string& maker,
                                                const std::string& model, const std::string& mac = "") {
    platform::AccessoryDescriptor d;
    d.name = name;
    d.manufacturer = maker;
    d.modelNumber = model;
    d.macAddress = mac;
    // Each accessory gets the printer protocol, so in these tests only maker and model can decide
    // whether it is found.
    d.protocolStrings = {platform::kPrinterAccessoryProtocol};
    auto a = platform::EAAccessoryManager::sharedAccessoryManager().attach(backend_, d);
    attached_.push_back(a);
    return a;
  }
  // The manager is shared by the whole process: an accessory left attached would turn up in the
  // next test's results. The MAC source is cleared as well, because a test may have set a lambda
  // that refers to its own local variables.
  ~Accessories() {
    for (const auto& a : attached_) platform::EAAccessoryManager::sharedAccessoryManager().detach(a);
    printer::Util::setMACAddressSourceBlock(nullptr);
  }

 private:
  std::shared_ptr<platform::AccessoryBackend> backend_ = std::make_shared<platform::NullAccessoryBackend>();
  std::vector<std::shared_ptr<platform::EAAccessory>> attached_;
};

// Flattens each result to port, MAC and model with bars between, so one vector comparison checks
// contents and order. An empty MAC shows as two bars together, as in USB:Printer U||DOR100U.
std::vector<std::string> names(const std::vector<PortInfo>& found) {
  std::vector<std::string> out;
  for (const auto& info : found) out.push_back(info.portName() + "|" + info.macAddress() + "|" + info.modelName());
  return out;
}

// A Bluetooth LE search that hears one portable printer.
printer::PortTransportFactories pocketSearch() {
  printer::PortTransportFactories f;
  f.bleSearch = [] { return std::vector<PortInfo>{PortInfo("BLE:Pocket", "8c:de:52:00:00:01", "ZA-Z300")}; };
  return f;
}

// The searches find the first three and leave out the last two. The maker must match as a whole
// but in any letter case, so the added ltd rules out Almost, and Other fails although its model is
// one that is found. The model picks the interface: DOR100 gives Bluetooth, DOR100U and riv654iiu
// w give USB.
void attachPrinters(Accessories& a) {
  a.attach("Printer A", "Rodo Ziruzavev", "DOR100", "00:11:62:aa:bb:cc");
  a.attach("Printer U", "RODO ZIRUZAVEV", "DOR100U");
  a.attach("Printer W", "rodo ziruzavev", "riv654iiu w", "00:11:62:00:00:01");
  a.attach("Other", "Another Maker", "DOR100", "00:11:62:00:00:02");
  a.attach("Almost", "rodo ziruzavev ltd", "DOR100");
}

TEST(PortInfo, EqualityHashAndDescription) {
  const PortInfo a("TCP:10.0.0.5", "00:11:62:0a:0b:0c", "RAD143 (RAD_O-001)");
  const PortInfo same("TCP:10.0.0.5", "00:11:62:0a:0b:0c", "RAD143 (RAD_O-001)");
  EXPECT_TRUE(a.isEqual(a));
  EXPECT_EQ(a, same);
  EXPECT_EQ(a.hash(), same.hash());
  EXPECT_EQ(std::hash<PortInfo>{}(a), a.hash());
  // Pins the formula itself, the XOR of the three string hashes, and not merely that equal objects
  // hash alike.
  const std::hash<std::string> h;
  EXPECT_EQ(a.hash(), h(a.portName()) ^ h(a.macAddress()) ^ h(a.modelName()));
  for (const PortInfo& other : {PortInfo("TCP:10.0.0.6", "00:11:62:0a:0b:0c", "RAD143 (RAD_O-001)"),
                                PortInfo("TCP:10.0.0.5", "00:11:62:0a:0b:0d", "RAD143 (RAD_O-001)"),
                                PortInfo("TCP:10.0.0.5", "00:11:62:0a:0b:0c", "RAD143")}) {
    EXPECT_FALSE(a == other) << other.description();
  }
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(&a));
  EXPECT_EQ(a.description(), std::string(address) +
                                 "\n    portName = TCP:10.0.0.5\n    macAddress = 00:11:62:0a:0b:0c\n"
                                 "    modelName = RAD143 (RAD_O-001)\n");
}

TEST(PrinterSearch, Targets) {
  printer::ScopedInterfaceRecordSource source(noLan());
  Accessories accessories;
  attachPrinters(accessories);
  printer::ScopedTransportFactories fakes(pocketSearch());
  struct Case {
    std::optional<std::string> target;
    // No value means the search gives no result at all, which differs from an empty list.
    std::optional<std::vector<std::string>> found;
    bool lanSearch;
  };
  const std::vector<std::string> bluetooth = {"BT:Printer A|00:11:62:aa:bb:cc|DOR100"};
  const std::vector<std::string> usb = {"USB:Printer U||DOR100U", "USB:Printer W||riv654iiu w"};
  // The prefix is matched in any letter case. USB matches without its colon and even with other
  // text after it, as usbx shows, while BT needs the colon. A TCP row and an unknown prefix both
  // give no result; only the log tells that the LAN search was tried.
  const Case cases[] = {
      {"TCP:", std::nullopt, true},
      {"tcp:192.168.1.1", std::nullopt, true},
      {"Tcp:", std::nullopt, true},
      {"bt:", bluetooth, false},
      {"BT:Printer A", bluetooth, false},
      {"USB", usb, false},
      {"usb:", usb, false},
      {"usbx", usb, false},
      {"BLE:", std::vector<std::string>{"BLE:Pocket|8c:de:52:00:00:01|ZA-Z300"}, false},
      {"BT", std::nullopt, false},
      {"WiFi:", std::nullopt, false},
      {"", std::nullopt, false},
      {std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    // A new capture for each row, so a message logged by an earlier TCP row cannot count for this
    // one.
    platform::ScopedLogCapture log;
    const auto found = DAZera::searchPrinter(c.target);
    ASSERT_EQ(found.has_value(), c.found.has_value()) << c.target.value_or("(nil)");
    if (found) {
      EXPECT_EQ(names(*found), *c.found) << *c.target;
    }
    EXPECT_EQ(log.contains("Failed to get broadcast address"), c.lanSearch) << c.target.value_or("(nil)");
  }
}

// With no BLE factory set the call still gives a list, an empty one, so a caller learns the reason
// only from the log.
TEST(PrinterSearch, UnavailableBluetoothLeFindsNothing) {
  printer::ScopedTransportFactories none(printer::PortTransportFactories{});
  platform::ScopedLogCapture log;
  const auto found = DAZera::searchPrinter(std::string("ble:"));
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->empty());
  EXPECT_TRUE(log.contains("Bluetooth LE search is not available"));
}

TEST(AccessorySearch, MakerAndModelDecideTheInterface) {
  Accessories accessories;
  attachPrinters(accessories);
  std::vector<PortInfo> bt;
  ASSERT_TRUE(DAZera::searchExternalAccessoryPrinter(&bt, PortInterfaceType::Bluetooth));
  EXPECT_EQ(names(bt), std::vector<std::string>{"BT:Printer A|00:11:62:aa:bb:cc|DOR100"});
  // The entry already in the list must survive: the search appends to the caller's vector and does
  // not clear it.
  std::vector<PortInfo> usb = {PortInfo("kept", "", "")};
  ASSERT_TRUE(DAZera::searchExternalAccessoryPrinter(&usb, PortInterfaceType::USB));
  EXPECT_EQ(names(usb), (std::vector<std::string>{"kept||", "USB:Printer U||DOR100U", "USB:Printer W||riv654iiu w"}));
  std::vector<PortInfo> lan;
  // No accessory belongs to the LAN, yet this counts as success with nothing added, unlike the
  // null list below, which makes the call return false.
  ASSERT_TRUE(DAZera::searchExternalAccessoryPrinter(&lan, PortInterfaceType::LAN));
  EXPECT_TRUE(lan.empty());
  EXPECT_FALSE(DAZera::searchExternalAccessoryPrinter(nullptr, PortInterfaceType::Bluetooth));
}

TEST(AccessorySearch, TheMacSourceReplacesTheDescription) {
  Accessories accessories;
  attachPrinters(accessories);
  std::vector<std::string> asked;
  DAZera::setMACAddressSourceBlock([&](const platform::EAAccessory& a) -> std::optional<std::string> {
    asked.push_back(a.name());
    // Printer W has a MAC address in its description, so an empty one in the result proves there
    // is no fallback when the source has no answer.
    if (a.name() == "Printer W") return std::nullopt;
    return "source:" + a.name();
  });
  std::vector<PortInfo> found;
  ASSERT_TRUE(DAZera::searchExternalAccessoryPrinter(&found, PortInterfaceType::Bluetooth));
  ASSERT_TRUE(DAZera::searchExternalAccessoryPrinter(&found, PortInterfaceType::USB));
  // The descriptions hold MAC addresses; none of them is used.
  EXPECT_EQ(names(found), (std::vector<std::string>{"BT:Printer A|source:Printer A|DOR100",
                                                    "USB:Printer U|source:Printer U|DOR100U",
                                                    "USB:Printer W||riv654iiu w"}));
  // Two searches ran, but each matching accessory was asked about once: the Bluetooth search asks
  // about Printer A, the USB search about U and W. Other and Almost are rejected without a call to
  // the source.
  EXPECT_EQ(asked, (std::vector<std::string>{"Printer A", "Printer U", "Printer W"}));
}

TEST(PrinterSearch, AllInterfacesInOrder) {
  printer::ScopedInterfaceRecordSource source(noLan());
  Accessories accessories;
  attachPrinters(accessories);
  printer::ScopedTransportFactories fakes(pocketSearch());
  // The failing LAN search adds nothing and does not spoil the rest, which comes in the order
  // Bluetooth, USB, BLE.
  EXPECT_EQ(names(DAZera::searchPrinter()),
            (std::vector<std::string>{"BT:Printer A|00:11:62:aa:bb:cc|DOR100", "USB:Printer U||DOR100U",
                                      "USB:Printer W||riv654iiu w", "BLE:Pocket|8c:de:52:00:00:01|ZA-Z300"}));
}

TEST(PrinterSearch, AllInterfacesLeaveOutWhatHasNotFinished) {
  printer::ScopedInterfaceRecordSource source(noLan());
  auto clock = std::make_shared<platform::TestClock>();
  platform::ScopedClock scoped(clock);
  // Both latches are shared and captured by value because the BLE search may still be running when
  // the call that started it has returned.
  auto release = std::make_shared<tests::Latch>();
  auto finished = std::make_shared<tests::Latch>();
  printer::PortTransportFactories f;
  f.bleSearch = [release, finished] {
    release->wait();
    finished->open();
    return std::vector<PortInfo>{PortInfo("BLE:Late", "", "")};
  };
  printer::ScopedTransportFactories fakes(f);
  std::vector<PortInfo> found = {PortInfo("unset", "", "")};
  tests::Latch returned;
  std::thread searching([&] {
    found = DAZera::searchPrinter();
    returned.open();
  });
  // The search waits on the clock for its 10 s.
  ASSERT_TRUE(tests::eventually([&] { return clock->waiters() > 0; }));
  // The clock may be moved only once the search is waiting on it: moved earlier, the search could
  // take its deadline from the later time and wait for another 10 s that do not come.
  clock->advance(std::chrono::seconds(10));
  // The BLE search is still held by release here, so the call can return only through its time
  // limit.
  ASSERT_TRUE(returned.wait());
  searching.join();
  for (const auto& info : found) EXPECT_NE(info.portName(), "BLE:Late");
  // The late search finishes into its own slot afterwards.
  release->open();
  EXPECT_TRUE(finished->wait());
}

}  // namespace
