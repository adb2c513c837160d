/*
 * Checks the static helpers of Util: finding a MAC address in a description, asking an installed
 * block for one, turning DIP-switch texts into a dictionary, recognising USB model numbers and
 * dumping a status record. Most tests are plain tables of input and expected result. The source
 * block is the exception: Util holds it between calls, so the test that installs one clears it
 * before and after. Input that is absent or too short yields an empty result or a fixed text.
 */
#include "printer/ioport/util.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/accessory.h"
#include "tools/accessory/accessory_simulator.h"
#include "tests/support/hex.h"

namespace {

using printer::Util;

TEST(UtilMacAddress, FromDescriptions) {
  // A separated address comes back exactly as written, with its mix of colons, dashes and letter
  // case. Twelve bare hex digits count only after "serialNumber: " and gain colons, and a 13th
  // letter or digit directly behind them spoils the match.
  const std::pair<std::string, std::string> cases[] = {
      {"<EAAccessory> macAddress: 00:11:62:0A:bb:Cc connected", "00:11:62:0A:bb:Cc"},
      {"id 00-11-62-0a-bb-cc", "00-11-62-0a-bb-cc"},
      {"mixed 00:11-62:0a-bb:cc end", "00:11-62:0a-bb:cc"},
      {"serialNumber: 00112233aabb\nfirmware", "00:11:22:33:aa:bb"},
      {"serialNumber: 00112233aabb", "00:11:22:33:aa:bb"},        // ends right after the twelve
      {"serialNumber: 00112233aabbc\n", ""},                       // a 13th letter
      {"serialNumber: 001122334455667", ""},                       // a 13th digit
      {"serialNumber: 00112233aab", ""},                           // shorter than twelve
      {"serialNumber: ", ""},
      {"serialNumber: 0011zz33aabb ", ""},                         // not hex
      {"serialNumber: 00112233aabb-x", "00:11:22:33:aa:bb"},       // punctuation after is fine
      {"no address here", ""},
      {"", ""},
      {"00:11:22:33:44:5", ""},
  };
  for (const auto& [text, mac] : cases) EXPECT_EQ(Util::getMACAddressFromString(text), mac) << text;
}

TEST(UtilMacAddress, FirstMatchWins) {
  // The lone 0 in front cannot form a pair, so the match begins at 11 and takes the six pairs from
  // there.
  EXPECT_EQ(Util::getMACAddressFromString("x 0:11:22:33:44:55:66 y"), "11:22:33:44:55:66");
  EXPECT_EQ(Util::getMACAddressFromString("aa:bb:cc:dd:ee:ff serialNumber: 001122334455"), "aa:bb:cc:dd:ee:ff");
}

TEST(UtilMacAddressSource, StoresAndEmpties) {
  // The block outlives a test, so start from a known empty state.
  Util::setMACAddressSourceBlock(nullptr);
  EXPECT_FALSE(Util::isSet());
  int calls = 0;
  Util::setMACAddressSourceBlock([&](const platform::EAAccessory& a) -> std::optional<std::string> {
    ++calls;
    if (a.name() != "Printer1") return std::nullopt;
    return std::string("01:02:03:04:05:06");
  });
  EXPECT_TRUE(Util::isSet());
  auto simulator = std::make_shared<tools::AccessorySimulator>();
  const auto attached = simulator->attach(tools::AccessorySimulator::printerDescriptor("Printer1", "DOR100"),
                                          tools::AccessorySimulator::makePrinter());
  const auto& accessory = *attached;
  EXPECT_EQ(Util::getMACAddressFromSpecifiedMethod(accessory), std::optional<std::string>("01:02:03:04:05:06"));
  EXPECT_EQ(calls, 1);
  // The block refers to the local calls counter, so it must be gone before this test returns.
  Util::setMACAddressSourceBlock(nullptr);
  EXPECT_FALSE(Util::isSet());
  EXPECT_EQ(Util::getMACAddressFromSpecifiedMethod(accessory), std::nullopt);
  simulator->detach(attached);
}

TEST(UtilDipSwitch, DictionaryFromTheTwoChannelBytes) {
  // Each text is a channel digit followed by its switch byte. 0x81 has bits 0 and 7 set, which
  // gives DIPSW11 and DIPSW18, as bit n becomes switch n + 1.
  const std::vector<printer::Bytes> texts = {{0x31, 0x81}, {0x32, 0x00}};
  const auto d = Util::generateDipSwitchInformation(&texts);
  ASSERT_TRUE(d);
  ASSERT_EQ(d->size(), 16U);
  for (const auto& [key, value] : *d) {
    const bool on = key == "DIPSW11" || key == "DIPSW18";
    EXPECT_EQ(value, on ? "YES" : "NO") << key;
  }
  const std::vector<printer::Bytes> second = {{0x31, 0x00}, {0x32, 0x05}};
  const auto e = Util::generateDipSwitchInformation(&second);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->at("DIPSW21"), "YES");
  EXPECT_EQ(e->at("DIPSW22"), "NO");
  EXPECT_EQ(e->at("DIPSW23"), "YES");
  EXPECT_EQ(e->at("DIPSW11"), "NO");
}

TEST(UtilDipSwitch, MissingOrShortTextsGiveNothing) {
  EXPECT_FALSE(Util::generateDipSwitchInformation(nullptr));
  const std::vector<printer::Bytes> one = {{0x31, 0x81}};
  EXPECT_FALSE(Util::generateDipSwitchInformation(&one));
  const std::vector<printer::Bytes> shortText = {{0x31}, {0x32, 0x00}};
  EXPECT_FALSE(Util::generateDipSwitchInformation(&shortText));
}

TEST(UtilUsbDevice, ModelNumbers) {
  // A U counts at the end of the name or directly before a space, so "AU B" passes and "UX" does
  // not.
  const std::pair<const char*, bool> cases[] = {
      {"DOR100U", true}, {"RIV654IIU W", true}, {"ZM-S210I", false}, {"DOR100", false},
      {"U", true},       {"", false},          {"UX", false},        {"AU B", true},
  };
  for (const auto& [model, usb] : cases) EXPECT_EQ(Util::isUsbDevice(model), usb) << model;
}

TEST(UtilDump, AlphabeticalFieldsThenRawHex) {
  printer::VuvaPrinterStatus_2 s{};
  s.coverOpen = 1;
  s.etbCounter = 12;
  s.rawLength = 3;
  s.raw[0] = 0x0F;
  s.raw[1] = 0xA0;
  s.raw[2] = 0x01;
  const std::string text = Util::formatPrinterStatus(&s);
  // rfind from position 0 can match only at the very start, so this is a prefix check.
  EXPECT_EQ(text.rfind("blackMarkError = 0\ncompulsionSwitch = 0\ncoverOpen = 1\ncutterError = 0\n"
                       "etbAvailable = 0\netbCounter = 12\n",
                       0),
            0U);
  // Only the first rawLength bytes, here three, are dumped, in lower-case hex without separators.
  EXPECT_NE(text.find("validationPaperPresent = 0\nvoltageError = 0\n0fa001\n"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 30);
  EXPECT_EQ(Util::formatPrinterStatus(nullptr), "status is NULL\n");
}

}  // namespace
