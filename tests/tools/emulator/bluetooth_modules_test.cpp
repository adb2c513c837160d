// The printer model's Bluetooth modules: which links have them, the AT
// module's setting commands and the maker's ESC FS & commands amid print
// data, and settings that outlive their link.

#include <gtest/gtest.h>

#include <mutex>

#include "tests/tools/emulator/model_link.h"

namespace {

using namespace std::chrono_literals;
using tools::EmulatorBytes;
using tools::PrinterModel;

struct ModuleLink : tests::ModelLink {
  // The base opens the link while it is being built, so whatever the link was sent on opening is
  // already there to be dropped here.
  ModuleLink(tools::EmulatedModule module, PrinterModel::Channel channel, bool onPrintLinks)
      : ModelLink(settings(module, onPrintLinks), channel) {
    take();
  }
  static tools::PrinterSettings settings(tools::EmulatedModule module, bool onPrintLinks) {
    tools::PrinterSettings s;
    s.bluetoothModule = module;
    s.moduleOnPrintLinks = onPrintLinks;
    return s;
  }
  // The link anew, without what it was sent on opening.
  void reopen(PrinterModel::Channel channel) {
    // The base disconnects the old link before it connects the new one. The model itself stays,
    // and with it the module's settings.
    open(channel);
    take();
  }
  // The escape between its silences.
  void escape() {
    // Only the clock moves here, so the second silence takes effect for the bytes fed next.
    // Nothing may be fed between this call and the first command.
    clock->advance(1s);
    feed("///");
    clock->advance(1s);
  }
};

TEST(BluetoothModules, OnlyBluetoothLinksHaveTheModule) {
  const struct {
    const char* what;
    PrinterModel::Channel channel;
    bool onPrintLinks;
    bool module;
  } cases[] = {
      {"accessory", PrinterModel::Channel::Accessory, false, true},
      {"Bluetooth LE print link", PrinterModel::Channel::Print, true, true},
      {"LAN print link", PrinterModel::Channel::Print, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The last argument decides for print links: with it set, a Print channel has the module, as a
    // Bluetooth LE link does; without it, the same channel is a plain LAN link.
    ModuleLink l(tools::EmulatedModule::AtModule, c.channel, c.onPrintLinks);
    l.escape();
    l.feed("AT*AGLN?\r");
    // Without the module the escape and the command are both print data, and the link hears
    // nothing.
    EXPECT_EQ(l.take(), c.module ? "\r\n*AGLN:\"Printer1\"\r\nOK\r\n" : "");
    EXPECT_EQ(l.model.inModuleCommandMode(), c.module);
  }
}

TEST(BluetoothModules, TheAtModuleAnswersItsReadsAndWritesAndKeepsThemAcrossLinks) {
  ModuleLink l(tools::EmulatedModule::AtModule, PrinterModel::Channel::Accessory, false);
  l.escape();
  // The steps build on each other and must stay in order. AGSM becomes 2, the two malformed writes
  // are refused, and the next read still gives 2. ADDM leaves command mode, so the last read goes
  // to the printer and gets no answer.
  const struct {
    const char* command;
    const char* reply;
  } steps[] = {
      {"AT*AGSM?\r", "\r\n*AGSM:4\r\nOK\r\n"},
      {"AT*AGSM=2,1\r", "\r\nOK\r\n"},
      {"AT*AGSM=2\r", "\r\nERROR\r\n"},
      {"AT*AGSM=,1\r", "\r\nERROR\r\n"},
      {"AT*AGSM?\r", "\r\n*AGSM:2\r\nOK\r\n"},
      {"AT*ADIPS=\"Till\",3,1\r", "\r\nOK\r\n"},
      {"AT*ADIPS?\r", "\r\n*ADIPS:\"Till\",3\r\nOK\r\n"},
      {"AT*AGLN=Plain,1\r", "\r\nERROR\r\n"},
      {"AT*AGLN=\"A\"x,1\r", "\r\nERROR\r\n"},
      {"AT*AGFP=\"1234\",1\r", "\r\nOK\r\n"},
      {"AT*ADWDRP=0,000000000000,0,0,\"\",1\r", "\r\nOK\r\n"},
      {"AT*NOPE?\r", "\r\nERROR\r\n"},
      {"AT*ADDM\r", "\r\nOK\r\n"},
      {"AT*AGSM?\r", ""},  // data mode again: the printer's bytes
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.command);
    l.feed(s.command);
    EXPECT_EQ(l.take(), s.reply);
  }
  const auto state = l.model.moduleState();
  EXPECT_EQ(state.at.pinCode, "1234");
  EXPECT_EQ(state.at.defaultRemotePeer, "0,000000000000,0,0,\"\"");
  // 14 steps give 1 + 14 - 1 = 14 entries: the escape and 13 commands. The last step is left out
  // because it came in data mode.
  EXPECT_EQ(state.record.size(), 1 + std::size(steps) - 1) << "the escape and every command line";

  // A new session starts in data mode, with the settings kept.
  l.reopen(PrinterModel::Channel::Accessory);
  // Changes only how names are written. The answer below then loses its quotes but still holds the
  // Till and 3 set over the earlier link.
  l.model.changeModule([](tools::ModuleState& m) { m.at.quoteNames = false; });
  l.escape();
  l.feed("AT*ADIPS?\r");
  EXPECT_EQ(l.take(), "\r\n*ADIPS:Till,3\r\nOK\r\n");
}

TEST(BluetoothModules, TheMakersModuleTakesItsCommandsOutOfThePrintDataWhereverTheyAreCut) {
  ModuleLink l(tools::EmulatedModule::MakerModule, PrinterModel::Channel::Accessory, false);
  // The pieces are 2, 5, 4, 10 and 6 bytes long, 27 in all. Lengths are given where a piece holds
  // a NUL, such as the 03 00 that stands before the three bytes XYZ.
  std::string bytes = "AB";
  bytes += std::string("\x1B\x1C\x26\x52\x32", 5);          // read the device name
  bytes += "CD\x1B\x40";                                     // print data and an ESC @ that is no module command
  bytes += std::string("\x1B\x1C\x26\x53\x32\x03\x00XYZ", 10);  // write it
  bytes += std::string("\x1B\x1C\x1B\x1C\x26\x57", 6);      // a false start, then the store
  // One byte per feed cuts every command at every possible place, so the module has to keep its
  // progress from one call to the next.
  for (char b : bytes) l.feed(std::string(1, b));
  // 18 bytes: the read's five repeated, the eight of Printer1, a NUL, then 1B 1C 26 30. The write
  // and the store together add only those last four.
  EXPECT_EQ(l.take(), std::string("\x1B\x1C\x26\x52\x32Printer1\x00\x1B\x1C\x26\x30", 18));
  const auto state = l.model.moduleState();
  // The key is the character after the command letter, 0x32 or '2', the same one that the read
  // used.
  EXPECT_EQ(state.maker.settings.at('2').value, "XYZ");
  EXPECT_EQ(state.maker.stores, 1U);
  ASSERT_EQ(state.record.size(), 3U);
  // The record starts at the second 1B 1C. The first pair was followed by another 1B, so it was no
  // command and went on to the printer.
  EXPECT_EQ(state.record[2], (EmulatorBytes{0x1B, 0x1C, 0x26, 0x57}));
  // The printer saw everything else: "AB", "CD", ESC @ and the false start.
  const auto sent = l.model.linkBytes().back();
  EXPECT_EQ(sent.size(), bytes.size()) << "the link's record keeps every byte";
  // The link ends before the count is read. 8 is then AB, CD, ESC @ and the two bytes of the false
  // start, at 2 each.
  l.model.disconnect(l.id);
  EXPECT_EQ(l.model.printedBytes(), 8U);
}

TEST(BluetoothModules, AnswersComeLateGarbledOrNever) {
  ModuleLink l(tools::EmulatedModule::MakerModule, PrinterModel::Channel::Accessory, false);
  const std::string read("\x1B\x1C\x26\x52\x35", 5);
  // A good answer repeats the command and adds the value, here the character 0, and a closing NUL:
  // 7 bytes.
  const std::string answer = read + std::string("0\x00", 2);
  l.model.changeModule([](tools::ModuleState& m) { m.behaviour = {tools::ModuleAnswer::Late, 3s}; });
  l.feed(read);
  // With no time passed nothing is due. Moving the clock is not enough either: the late answer is
  // looked for after runDue has been called again.
  l.model.runDue();
  EXPECT_EQ(l.take(), "");
  l.clock->advance(3s);
  l.model.runDue();
  EXPECT_EQ(l.take(), answer);
  // Only the kind of answer changes and the 3s stay set, yet the garbled answer is expected with
  // no clock step: the delay counts for Late alone.
  l.model.changeModule([](tools::ModuleState& m) { m.behaviour.answer = tools::ModuleAnswer::Garbled; });
  l.feed(read);
  std::string garbled = answer;
  // Flips one bit in each byte, so 0x1B becomes 0x3B and '0' (0x30) becomes 0x10. The length stays
  // the same.
  for (char& c : garbled) c = static_cast<char>(c ^ 0x20);
  EXPECT_EQ(l.take(), garbled);
  l.model.changeModule([](tools::ModuleState& m) { m.behaviour.answer = tools::ModuleAnswer::Never; });
  l.feed(read);
  EXPECT_EQ(l.take(), "");
  // One entry each for the late, the garbled and the unanswered read.
  EXPECT_EQ(l.model.moduleCommands().size(), 3U) << "each read is recorded all the same";
}

}  // namespace
