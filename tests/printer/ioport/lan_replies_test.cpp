/*
 * Checks the parsers that turn raw LAN printer replies into flags, offsets and timeouts, feeding
 * them byte buffers directly so that no connection is needed. Each test walks a table whose rows
 * sit on both sides of a length or bit boundary. Model query datagrams are built with text at
 * fixed offsets, and the other replies are mostly written as hex text.
 */
#include "printer/ioport/lan_replies.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/hex.h"

namespace {

using tests::hex;

// The zero fill supplies the NUL after a text when the size leaves room for one; a smaller size
// cuts the text. The size must be at least 36, because size - 36 is unsigned and would wrap.
printer::Bytes datagram(const std::string& name, const std::string& model, std::size_t size = 256) {
  printer::Bytes d(size, 0);
  std::memcpy(d.data() + 36, name.data(), std::min(name.size(), size - 36));
  if (size > 204) std::memcpy(d.data() + 204, model.data(), std::min(model.size(), size - 204));
  return d;
}

// The two texts end by different rules. The 12-character name ends at 36 + 12 = 48, so 48 bytes
// suffice without a NUL. The 18-character model ends at 204 + 18 = 222 and its NUL must have
// arrived, so only 223 bytes match.
TEST(ModelQueryAnswer, Table) {
  struct Case {
    printer::Bytes datagram;
    std::uint16_t kind;
    bool dor;
    bool rad;
    bool vez;
  };
  const Case cases[] = {
      {datagram("ZEZI-ZE05/06", ""), 9100, false, false, false},
      {datagram("DOR100LAN", "RAD143 (RAD_O-001)"), 9101, true, true, false},
      {datagram("DOR100LAN", "ZAD113 (RAD_O-001)"), 9101, true, true, false},
      {datagram("DOR100LAN", "RAD143 (RAD_O-001)"), 9101, true, true, false},
      {datagram("DOR100LAN", "RAD143 (RAD_O-001) "), 9101, true, false, false},  // the NUL is compared
      {datagram("DOR100LAN", "RAD143 (RAD_O-001)", 222), 9101, true, false, false},  // NUL not received
      {datagram("DOR100LAN", "RAD143 (RAD_O-001)", 223), 9101, true, true, false},
      {datagram("RA-VezIder", ""), 9101, false, false, true},
      {datagram("ZEZI-ZE05/06X", ""), 9101, false, false, false},
      {datagram("ZEZI-ZE05/06", "", 49), 9100, false, false, false},  // NUL as the last byte
      {datagram("ZEZI-ZE05/06", "", 48), 9100, false, false, false},  // the name runs to the end
      {datagram("ZEZI-ZE05/06", "", 47), 9101, false, false, false},  // cut: another name
      {printer::Bytes(36, 0), 9101, false, false, false},
      {printer::Bytes(), 9101, false, false, false},
  };
  for (const auto& c : cases) {
    const auto a = printer::parseModelQueryAnswer(c.datagram.data(), c.datagram.size());
    EXPECT_EQ(static_cast<std::uint16_t>(a.statusPortKind), c.kind) << c.datagram.size();
    EXPECT_EQ(a.dor100Lan, c.dor);
    EXPECT_EQ(a.rad143, c.rad) << c.datagram.size();
    EXPECT_EQ(a.vezIder, c.vez);
  }
}

// Byte 0 needs bit 0 set and bit 4 clear; byte 1 needs bit 7 set and bit 4 clear. 6E has bits 0, 4
// and 7 clear, so it passes in bytes 2 to 6, where 01 and 80 are refused.
TEST(StatusPortAnswer, SignatureAndLength) {
  const std::pair<const char*, bool> cases[] = {
      {"23 86 00 00 00 00 00 00 00", true},
      {"0F 80 00 00 00 00 00", true},
      {"23 06 00 00 00 00 00 00 00", false},  // byte 1 without bit 7
      {"23 96 00 00 00 00 00 00 00", false},  // bit 4 of byte 1
      {"33 86 00 00 00 00 00 00 00", false},  // bit 4 of byte 0
      {"22 86 00 00 00 00 00 00 00", false},  // bit 0 of byte 0 clear
      {"23 86 00 00 01 00 00 00 00", false},
      {"23 86 00 00 00 00 80 00 00", false},
      {"23 86 6E 6E 6E 6E 6E", true},         // other bits of 2..6 are conditions
      {"23 86 00 00 00 00", false},           // six bytes
  };
  for (const auto& [bytes, accepted] : cases) {
    const auto b = hex(bytes);
    printer::VuvaPrinterStatus_2 s{};
    EXPECT_EQ(printer::parseStatusPortAnswer(b.data(), b.size(), &s), accepted) << bytes;
    if (accepted) {
      EXPECT_EQ(s.rawLength, b.size());
    }
  }
  // A long answer is accepted, but rawLength stops at 63 and so does not tell the received size.
  printer::Bytes big(300, 0);
  big[0] = 0x23;
  big[1] = 0x80;
  printer::VuvaPrinterStatus_2 s{};
  ASSERT_TRUE(printer::parseStatusPortAnswer(big.data(), big.size(), &s));
  EXPECT_EQ(s.rawLength, 63U);
  EXPECT_EQ(s.etbAvailable, 1U);
}

// A two-byte length, high byte first, follows the 3A 42 mark, so data starts four bytes after the
// mark: 2 + 4 = 6 or 4 + 4 = 8.
TEST(StatusBlockData, FramingTable) {
  using printer::BlockData;
  struct Case {
    const char* payload;
    BlockData found;
    std::size_t offset;
    std::size_t length;
  };
  const Case cases[] = {
      {"00 00 3A 42 00 03 41 42 43", BlockData::Found, 6, 3},
      {"00 00 00 00 3A 42 00 02 41 42", BlockData::Found, 8, 2},
      {"00 00 3A 42 00 04 41 42 43", BlockData::TooLong, 0, 0},  // announces more than it holds
      {"00 00 00 00 3A 42 FF FF", BlockData::TooLong, 0, 0},
      {"00 00 3A 42 00 00", BlockData::Found, 6, 0},  // marked, but empty
      {"00 00 3A 42 00", BlockData::None, 0, 0},      // too short for a length: no data
      {"00 00 3A 43 00 01 41", BlockData::None, 0, 0},
      {"", BlockData::None, 0, 0},
  };
  for (const auto& c : cases) {
    // Starting at 99 shows that a marked but empty block really writes its length of 0.
    std::size_t offset = 99, length = 99;
    EXPECT_EQ(printer::findStatusBlockData(hex(c.payload), &offset, &length), c.found) << c.payload;
    if (c.found == BlockData::Found) {
      EXPECT_EQ(offset, c.offset) << c.payload;
      EXPECT_EQ(length, c.length) << c.payload;
    }
  }
}

// The text runs from after the last 5F to the NUL: with that 5F at index 3, start is 4. Empty text
// counts as incomplete.
TEST(EscPosReplies, FirmwareText) {
  struct Case {
    const char* bytes;
    bool complete;
    std::size_t start;
    std::size_t length;
  };
  const Case cases[] = {
      {"5F 31 2E 30 00", true, 1, 3},
      {"5F 00", false, 0, 0},
      {"5F 31 2E 30", false, 0, 0},
      {"41 5F 42 5F 31 00", true, 4, 1},  // the last 5F
      {"5F 31 00 5F", false, 0, 0},       // the last 5F has no text yet
      {"31 32 00", false, 0, 0},
  };
  for (const auto& c : cases) {
    const auto b = hex(c.bytes);
    std::size_t start = 0, length = 0;
    EXPECT_EQ(printer::findEscPosFirmware(b.data(), b.size(), &start, &length), c.complete) << c.bytes;
    if (c.complete) {
      EXPECT_EQ(start, c.start);
      EXPECT_EQ(length, c.length);
    }
  }
}

// Other bytes may precede the reply, and an earlier reply with a zero count must not hide a later
// nonzero one.
TEST(EscPosReplies, PrintEndCounter) {
  const std::pair<const char*, bool> cases[] = {
      {"1B 1D 03 01 00 00 05 00", true},
      {"1B 1D 03 01 00 00 00 00", false},
      {"1B 1D 03 01 00 00 05", false},        // not whole
      {"17 17 1B 1D 03 01 00 00 01 00", true},
      {"1B 1D 03 01 00 00 00 00 1B 1D 03 01 00 00 02 00", true},
  };
  for (const auto& [bytes, done] : cases) {
    const auto b = hex(bytes);
    EXPECT_EQ(printer::isEscPosEndReply(b.data(), b.size()), done) << bytes;
  }
}

// Byte 4 selects what is added to the 10000 passed in: 00 adds 20000, 40 adds 10000, 80 adds 5000.
// C0 gives 0 without the base, distinct from the -1 of a reply that does not match.
TEST(ButtonSecurityReply, Table) {
  const std::pair<const char*, int> cases[] = {
      {"1B 23 2C 31 40 0A 00", 10000 + 10000}, {"1B 23 2C 31 C0 0A 00", 0},
      {"1B 23 2C 31 00 0A 00", 10000 + 20000}, {"1B 23 2C 31 80 0A 00", 10000 + 5000},
      {"1B 23 2C 32 00 0A 00", -1},            {"1B 23 2A 2C 41 0A 00", -1},
      {"1B 23 2C 31 00 0A 01", -1},            {"1B 23 2C 31 00 0A", -1},
  };
  for (const auto& [bytes, ms] : cases) {
    const auto b = hex(bytes);
    EXPECT_EQ(printer::buttonSecurityTimeoutFromReply(b.data(), b.size(), 10000), ms) << bytes;
  }
}

}  // namespace
