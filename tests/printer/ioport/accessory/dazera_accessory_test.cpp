// Checked jobs through the port facade on the accessory transports, and the
// accessory search, all on the accessory simulator.

#include <gtest/gtest.h>

#include <algorithm>

#include "printer/ioport/facade/da_zera.h"
#include "printer/ioport/port_exception.h"
#include "tests/printer/ioport/accessory/accessory_fixture.h"

namespace {

using printer::Bytes;
using printer::DAZera;
using printer::VuvaPrinterStatus_2;

// Builds 2402 bytes: the two opening bytes and 200 copies of a 12-byte line.
Bytes receiptJob() {
  Bytes job = {0x1B, 0x40};
  const std::string text = "Total 12.50\n";
  for (int i = 0; i < 200; ++i) job.insert(job.end(), text.begin(), text.end());
  return job;
}

// What the printer was sent on its last session.
Bytes sentTo(const tests::SimulatedPrinter& p) {
  // The last entry belongs to the latest session. With no session the result is empty, which
  // avoids calling back() on an empty list and lets the callers' checks fail normally.
  const auto links = p.printer->linkBytes();
  return links.empty() ? Bytes{} : links.back();
}

// std::search returns the haystack's end when nothing matches, so the needle must appear as one
// unbroken run. A job split by other commands would not count.
bool contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

class DAZeraAccessoryTest : public tests::AccessoryFixture {
 protected:
  // The write path's job: a checked block around all the bytes.
  void checkedJob(const std::string& portName, const std::string& settings, const Bytes& job) {
    // The ASSERT macro returns from its function, so this helper must be void. A failed open
    // leaves only the helper, and the calling test still runs its own checks afterwards.
    auto port = DAZera::getPort(portName, settings, 10000);
    ASSERT_NE(port, nullptr) << portName;
    VuvaPrinterStatus_2 status{};
    port->beginCheckedBlock(&status, 2);
    EXPECT_EQ(status.offline, 0U);
    std::uint32_t written = 0;
    // writePort may take fewer bytes than offered. Its return value moves the offset on, and the
    // next call offers only what is left.
    while (written < job.size()) {
      written += port->writePort(job.data(), job.size(), written, static_cast<std::uint32_t>(job.size() - written));
    }
    port->setEndCheckedBlockTimeoutMillis(30000);
    port->endCheckedBlock(&status, 2);
    EXPECT_EQ(status.offline, 0U);
    DAZera::releasePort(port);
  }
};

TEST_F(DAZeraAccessoryTest, ACheckedBtJobReachesTheStandardPrinterInsideItsBlock) {
  auto p = attach("Printer1", "DOR100");
  const Bytes job = receiptJob();
  checkedJob("BT:Printer1", "", job);
  const Bytes sent = sentTo(p);
  // This has to stop the test on failure: the offset computed next is only valid for a match, and
  // adding the job's size to the end position would run past the buffer.
  ASSERT_TRUE(contains(sent, job));
  // The block ends after the job: two ETBs follow it.
  const auto at = std::search(sent.begin(), sent.end(), job.begin(), job.end()) - sent.begin();
  EXPECT_TRUE(contains(Bytes(sent.begin() + at + static_cast<long>(job.size()), sent.end()), {0x17, 0x17}));
  // The begin sends an ETB of its own before it resets the counter, so only the two that close the
  // block are counted.
  EXPECT_EQ(p.printer->etbCounter(), 2);
  EXPECT_EQ(simulator->openSessions(), 0);
}

TEST_F(DAZeraAccessoryTest, ACheckedUsbJobReachesTheUsbPrinter) {
  // The USB printer's name equals the Bluetooth printer's model number. The empty transcript list
  // at the end shows that no session was opened on the Bluetooth one.
  auto bluetooth = attach("Printer1", "DOR100");
  auto usb = attach("DOR100", "DOR100U");
  const Bytes job = receiptJob();
  checkedJob("USB:DOR100", "", job);
  EXPECT_TRUE(contains(sentTo(usb), job));
  EXPECT_TRUE(simulator->transcripts(bluetooth.accessory).empty());
}

TEST_F(DAZeraAccessoryTest, ACheckedJobOfAPortableEscPosPrinterGoesThroughThePortableBluetoothPort) {
  tools::PrinterSettings settings;
  settings.printer = tools::EmulatedPrinter::Portable;
  settings.firmware = "ZA-Z310 Ver1.4";
  auto p = attach("Mobile1", "ZA-Z310", settings);
  const Bytes job = receiptJob();
  checkedJob("BT:Mobile1", "mini", job);
  const Bytes sent = sentTo(p);
  EXPECT_TRUE(contains(sent, job));
  EXPECT_TRUE(contains(sent, {0x1B, 0x76})) << "the portable status";
}

TEST_F(DAZeraAccessoryTest, AnOfflineBtPrinterShowsItAtTheBeginAndEachNameOpensOnce) {
  auto p = attach("Printer1", "DOR100");
  // An unknown name gives a null port, not an exception.
  EXPECT_EQ(DAZera::getPort("BT:Nobody", "", 10000), nullptr);
  auto port = DAZera::getPort("BT:Printer1", "", 10000);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(DAZera::getPort("BT:Printer1", "", 10000), nullptr) << "one port per Bluetooth name";
  // The printer goes offline only after the open, so the begin is the first call to meet it. It
  // reports this through the status and does not throw.
  p.printer->setOffline(true);
  VuvaPrinterStatus_2 status{};
  port->beginCheckedBlock(&status, 2);
  EXPECT_EQ(status.offline, 1U);
  EXPECT_FALSE(port->getOnlineStatus());
  DAZera::releasePort(port);
}

TEST_F(DAZeraAccessoryTest, TheRaVezIderBeginSetsTheEndTimeOutFromItsButtonSecurity) {
  auto p = attach(tools::AccessorySimulator::vezIderDescriptor("Drawer"), tools::AccessorySimulator::vezIderSettings());
  p.printer->setDipSwitches(0x80, 0x00);  // mode 2: the I/O time-out plus 5 s
  auto port = DAZera::getPort("BT:Drawer", "", 10000);
  ASSERT_NE(port, nullptr);
  VuvaPrinterStatus_2 status{};
  port->beginCheckedBlock(&status, 2);
  // The 10000 ms passed to getPort plus 5000 ms for mode 2. The test never calls the setter, so
  // the value can only come from the begin.
  EXPECT_EQ(port->endCheckedBlockTimeoutMillis(), 15000U);
  const auto dip = port->getDipSwitchInformation();
  // The first switch byte, 0x80, has just its top bit set, and that bit is reported under this
  // key.
  EXPECT_EQ(dip.at("DIPSW18"), "YES");
  DAZera::releasePort(port);
}

TEST_F(DAZeraAccessoryTest, TheAccessorySearchListsBluetoothAndUsbPrintersOfTheMaker) {
  attach("Printer1", "DOR100", {}, "00:11:62:AA:BB:CC");
  attach("DOR100", "dor100u");
  attach(platform::AccessoryDescriptor{"Alien", "Other maker", "DOR100", "", "", "", "",
                                       {platform::kPrinterAccessoryProtocol}});
  // Three accessories are attached but one is listed: the USB model is left out of a Bluetooth
  // search, and Alien fails on its maker although its model number matches.
  const auto bt = DAZera::searchPrinter(std::string("BT:"));
  ASSERT_TRUE(bt);
  ASSERT_EQ(bt->size(), 1U);
  EXPECT_EQ((*bt)[0].portName(), "BT:Printer1");
  EXPECT_EQ((*bt)[0].macAddress(), "00:11:62:AA:BB:CC");
  EXPECT_EQ((*bt)[0].modelName(), "DOR100");
  // The interface name is accepted in lower case and without its colon, yet the port name found
  // starts with "USB:".
  const auto usb = DAZera::searchPrinter(std::string("usb"));
  ASSERT_TRUE(usb);
  ASSERT_EQ(usb->size(), 1U);
  EXPECT_EQ((*usb)[0].portName(), "USB:DOR100");
  EXPECT_EQ((*usb)[0].macAddress(), "");
}

}  // namespace
