// The printer model on an accessory link: raw replies, the one-byte ESC/POS
// and portable status answers, and the Bluetooth module in front of it.

#include <gtest/gtest.h>

#include <mutex>

#include "platform/clock.h"
#include "tools/emulator/bluetooth_module.h"
#include "tools/emulator/printer_model.h"

namespace {

using namespace std::chrono_literals;
using tools::EmulatorBytes;
using tools::PrinterModel;

// A model on a test clock with one link, and everything the link was sent.
struct Link {
  // The base order matters: clock is declared before model, so it exists when model takes it.
  // Connecting waits for the body, since the callback writes to mutex and got, which are declared
  // after model.
  explicit Link(tools::EmulatedPrinter printer, PrinterModel::Channel channel = PrinterModel::Channel::Accessory)
      : model(settings(printer), clock) {
    id = model.connect(channel, [this](const EmulatorBytes& r) {
      std::lock_guard<std::mutex> g(mutex);
      got.insert(got.end(), r.begin(), r.end());
    });
  }
  // Fixed values that the tests look for again in the replies: 0x81 comes back as the DIP switch
  // byte, the firmware text and the module address as plain characters.
  static tools::PrinterSettings settings(tools::EmulatedPrinter printer) {
    tools::PrinterSettings s;
    s.printer = printer;
    s.firmware = "DOR100 Ver2.1";
    s.dipSwitch1 = 0x81;
    s.moduleAddress = "00116200AABB";
    return s;
  }
  bool feed(const std::string& bytes) {
    return model.receive(id, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  // Empties the buffer as it reads, so each check sees only what was sent since the take before
  // it.
  std::string take() {
    std::lock_guard<std::mutex> g(mutex);
    std::string s(got.begin(), got.end());
    got.clear();
    return s;
  }

  std::shared_ptr<platform::TestClock> clock = std::make_shared<platform::TestClock>();
  PrinterModel model;
  PrinterModel::LinkId id = 0;
  std::mutex mutex;
  EmulatorBytes got;
};

TEST(AccessoryLink, AVuvaPrinterSendsItsStatusOnlyWhenAskedAndItsFirmwareAndDipRepliesRaw) {
  Link link(tools::EmulatedPrinter::Vuva);
  EXPECT_EQ(link.take(), "");
  link.model.setOffline(true);  // no status block unasked either
  link.feed("\x17");
  EXPECT_EQ(link.take(), "");
  link.model.setOffline(false);
  // The length is passed because the request ends in a NUL, where a string made from the bare
  // literal would stop.
  link.feed(std::string("\x1b\x23\x2a\x0a\x00", 5));
  // The reply repeats the request's first three bytes, puts 2C before the firmware text and closes
  // with 0A 00.
  EXPECT_EQ(link.take(), std::string("\x1b\x23\x2a\x2c") + "DOR100 Ver2.1" + std::string("\x0a\x00", 2));
  link.feed(std::string("\x1b\x23\x2c\x31\x0a\x00", 6));
  EXPECT_EQ(link.take(), std::string("\x1b\x23\x2c\x31\x81\x0a\x00", 7));
  link.model.setDipSwitches(0x40, 0x02);
  // Same request with 32 in place of 31: it reads the second switch, so 0x02 comes back and not
  // 0x40.
  link.feed(std::string("\x1b\x23\x2c\x32\x0a\x00", 6));
  EXPECT_EQ(link.take(), std::string("\x1b\x23\x2c\x32\x02\x0a\x00", 7));
  // Only accessory links: the LAN link still frames them in status blocks.
  Link lan(tools::EmulatedPrinter::Vuva, PrinterModel::Channel::Print);
  // Drops what the print link was sent on opening, so that the size below counts the answer alone.
  lan.take();
  lan.feed(std::string("\x1b\x23\x2c\x31\x0a\x00", 6));
  // The raw answer to this request is exactly 7 bytes, as checked above, so a longer one shows
  // that it was framed.
  EXPECT_GT(lan.take().size(), 7U);
}

TEST(AccessoryLink, EscPosAnswersEachDleEotWithOneByteOfItsState) {
  struct Case {
    const char* name;
    std::function<void(PrinterModel&)> state;
    std::uint8_t eot1, eot2, eot4;
  };
  // Read each row against "ready". The compulsion switch clears 0x04 in the first answer (0x16 to
  // 0x12). An open cover sets 0x08 there and 0x04 in the second (0x12 to 0x16). Missing paper sets
  // 0x20 in the second (0x32) and 0x60 in the third (0x72).
  const Case cases[] = {
      {"ready", [](PrinterModel&) {}, 0x16, 0x12, 0x12},
      {"drawer open", [](PrinterModel& m) { m.setCompulsionSwitch(true); }, 0x12, 0x12, 0x12},
      {"cover open", [](PrinterModel& m) { m.setCoverOpen(true); }, 0x1E, 0x16, 0x12},
      {"paper out", [](PrinterModel& m) { m.setPaperEmpty(true); }, 0x1E, 0x32, 0x72},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Link link(tools::EmulatedPrinter::EscPos);
    c.state(link.model);
    link.take();
    // Three requests in one write, with last bytes 1, 2 and 4. Their answers must come back in
    // that order, one byte each and nothing between them.
    link.feed(std::string("\x10\x04\x01\x10\x04\x02\x10\x04\x04", 9));
    EXPECT_EQ(link.take(), std::string({static_cast<char>(c.eot1), static_cast<char>(c.eot2), static_cast<char>(c.eot4)}));
  }
  Link lan(tools::EmulatedPrinter::EscPos, PrinterModel::Channel::Print);
  lan.feed(std::string("\x10\x04\x01", 3));
  // The one-byte answers belong to the accessory link; the same request on a print link brings
  // nothing back.
  EXPECT_EQ(lan.take(), "");
}

TEST(AccessoryLink, APortableAnswersEscVWithBitsFourAndFiveSet) {
  Link link(tools::EmulatedPrinter::Portable);
  link.feed("\x1bv");
  // 0x30 is bits 4 and 5 alone. Paper out adds bit 0 (0x31) and an open cover bit 1 (0x32).
  EXPECT_EQ(link.take(), "\x30");
  link.model.setPaperEmpty(true);
  link.feed("\x1bv");
  EXPECT_EQ(link.take(), "\x31");
  // Paper goes back in first, so that the next answer shows the cover's bit by itself.
  link.model.setPaperEmpty(false);
  link.model.setCoverOpen(true);
  link.feed("\x1bv");
  EXPECT_EQ(link.take(), "\x32");
}

TEST(AccessoryLink, TheModuleTakesCommandsAfterAnEscapeBetweenTwoSilences) {
  Link link(tools::EmulatedPrinter::Vuva);
  link.feed("receipt\n");
  link.clock->advance(1s);
  link.feed("///");
  EXPECT_FALSE(link.model.inModuleCommandMode()) << "the silence after the escape has not passed";
  link.clock->advance(1500ms);
  // The mode is checked after this feed: the silence has passed on the clock by now, and these are
  // the first bytes to arrive after it.
  EXPECT_TRUE(link.feed("AT*AILBA?\r"));
  EXPECT_TRUE(link.model.inModuleCommandMode());
  EXPECT_EQ(link.take(), "\r\n*AILBA:00116200AABB\r\nOK\r\n");
  EXPECT_TRUE(link.feed("AT*FOO\r"));
  EXPECT_EQ(link.take(), "\r\nERROR\r\n");
  // A false return means that the link is gone, yet the OK sent before the drop is still in the
  // buffer for the next check.
  EXPECT_FALSE(link.feed("AT*AMWS=10,0,0,0,1,0\r")) << "the module drops the link";
  EXPECT_EQ(link.take(), "\r\nOK\r\n");
}

TEST(AccessoryLink, SlashesInsideTheDataAreNoEscape) {
  struct Case {
    const char* name;
    platform::Duration before, after;
    const char* escape;
  };
  // Each row breaks one condition and keeps the others: 100ms is too short on either side, and the
  // slashes must be exactly three with no other bytes beside them.
  const Case cases[] = {
      {"no silence before", 100ms, 1500ms, "///"},
      {"no silence after", 1500ms, 100ms, "///"},
      {"four slashes", 1500ms, 1500ms, "////"},
      {"text around", 1500ms, 1500ms, "a///"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Link link(tools::EmulatedPrinter::Vuva);
    // Gives the silence before the escape a last byte to be measured from.
    link.feed("data");
    link.clock->advance(c.before);
    link.feed(c.escape);
    link.clock->advance(c.after);
    // With no escape recognised this line is ordinary print data, so the module sends neither an
    // answer nor ERROR.
    link.feed("AT*AILBA?\r");
    EXPECT_FALSE(link.model.inModuleCommandMode());
    EXPECT_EQ(link.take(), "");
  }
}

}  // namespace
