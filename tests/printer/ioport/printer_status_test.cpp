/*
 * Checks how raw printer status blocks and replies are decoded: the block length given by a header
 * byte, the flags and counters of two status formats, copies into smaller record layouts, the
 * position of the payload in two replies, and elapsed time. The decoding tests load bytes with
 * withRaw, run a decoder and compare the names gathered by setFlags with a table row. Records are
 * often filled with marker values first, so a field left unwritten, or written by mistake, shows
 * up.
 */
#include "printer/ioport/printer_status.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/support/hex.h"

namespace {

using printer::VuvaPrinterStatus_2;
using tests::hex;

// The vector must fit in s.raw, as nothing here checks it. The other fields start at zero, so a
// test that needs stale values has to dirty them afterwards.
VuvaPrinterStatus_2 withRaw(const std::vector<std::uint8_t>& raw) {
  VuvaPrinterStatus_2 s{};
  s.rawLength = static_cast<std::uint32_t>(raw.size());
  std::memcpy(s.raw, raw.data(), raw.size());
  return s;
}

// Every flag of the record, by name, for table comparisons.
std::vector<std::pair<std::string, std::uint32_t>> flags(const VuvaPrinterStatus_2& s) {
  // setFlags sees just the fields listed here, so a flag missing from this list would escape the
  // table tests.
  return {{"coverOpen", s.coverOpen},
          {"offline", s.offline},
          {"compulsionSwitch", s.compulsionSwitch},
          {"overTemp", s.overTemp},
          {"unrecoverableError", s.unrecoverableError},
          {"cutterError", s.cutterError},
          {"mechError", s.mechError},
          {"headThermistorError", s.headThermistorError},
          {"receiveBufferOverflow", s.receiveBufferOverflow},
          {"pageModeCmdError", s.pageModeCmdError},
          {"blackMarkError", s.blackMarkError},
          {"presenterPaperJamError", s.presenterPaperJamError},
          {"headUpError", s.headUpError},
          {"voltageError", s.voltageError},
          {"receiptBlackMarkDetection", s.receiptBlackMarkDetection},
          {"receiptPaperEmpty", s.receiptPaperEmpty},
          {"receiptPaperNearEmptyInner", s.receiptPaperNearEmptyInner},
          {"receiptPaperNearEmptyOuter", s.receiptPaperNearEmptyOuter},
          {"presenterPaperPresent", s.presenterPaperPresent},
          {"peelerPaperPresent", s.peelerPaperPresent},
          {"stackerFull", s.stackerFull},
          {"slipTOF", s.slipTOF},
          {"slipCOF", s.slipCOF},
          {"slipBOF", s.slipBOF},
          {"validationPaperPresent", s.validationPaperPresent},
          {"slipPaperPresent", s.slipPaperPresent},
          {"etbAvailable", s.etbAvailable}};
}

// The flags that are 1.
std::vector<std::string> setFlags(const VuvaPrinterStatus_2& s) {
  std::vector<std::string> on;
  for (const auto& [name, value] : flags(s)) {
    // A leftover fill such as 0xAAAAAAAA would pass as set below, but it fails here under its own
    // name.
    EXPECT_LE(value, 1U) << name;
    if (value) on.push_back(name);
  }
  return on;
}

TEST(BuildParsedStatus, ShortBlockLeavesTheRecordAlone) {
  VuvaPrinterStatus_2 s = withRaw(hex("0F 00 28 00 00 00"));
  s.coverOpen = 7;  // a marker the decoder must not touch
  s.etbCounter = 9;
  const VuvaPrinterStatus_2 before = s;
  EXPECT_EQ(printer::BuildParsedStatus(&s), 0);
  EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
  EXPECT_EQ(printer::BuildParsedStatus(nullptr), 0);
}

// One bit can feed several flags: 0x04 in byte 3 raises both mechError and headThermistorError, so
// a row holds a list of names.
struct BitCase {
  const char* raw;
  std::vector<std::string> expected;  // flags that are 1
};

void PrintTo(const BitCase& c, std::ostream* os) { *os << c.raw; }

class BuildParsedStatusBits : public ::testing::TestWithParam<BitCase> {};

// The slip sensors read inverted, so an all-zero byte 6 shows them all.
const std::vector<std::string> kSlipIdle = {"slipTOF", "slipCOF", "slipBOF", "slipPaperPresent"};

std::vector<std::string> plusIdle(std::vector<std::string> v, bool etb = false) {
  v.insert(v.end(), kSlipIdle.begin(), kSlipIdle.end());
  if (etb) v.push_back("etbAvailable");
  return v;
}

TEST_P(BuildParsedStatusBits, SetsExactlyTheFlagsOfItsBits) {
  VuvaPrinterStatus_2 s = withRaw(hex(GetParam().raw));
  // Stopping at etbCounter relies on the layout: the flags lie before it, rawLength and raw behind
  // it. A raw array placed earlier would be overwritten before the decoder read it.
  std::memset(&s, 0xAA, offsetof(VuvaPrinterStatus_2, etbCounter));  // every flag dirty first
  ASSERT_EQ(printer::BuildParsedStatus(&s), 1);
  std::vector<std::string> expected = GetParam().expected;
  std::vector<std::string> actual = setFlags(s);
  std::sort(expected.begin(), expected.end());
  std::sort(actual.begin(), actual.end());
  EXPECT_EQ(actual, expected) << GetParam().raw;
}

// Byte positions count from 0. In 0F 00 20 00 00 00 00, byte 2 is 0x20, so bit 5 alone must give
// coverOpen. The last row adds etbAvailable although its bytes 7 and 8 are zero, because that flag
// follows from the length of nine.
INSTANTIATE_TEST_SUITE_P(
    Table, BuildParsedStatusBits,
    ::testing::Values(
        BitCase{"0F 00 00 00 00 00 00", plusIdle({})},
        BitCase{"0F 00 20 00 00 00 00", plusIdle({"coverOpen"})},
        BitCase{"0F 00 08 00 00 00 00", plusIdle({"offline"})},
        BitCase{"0F 00 04 00 00 00 00", plusIdle({"compulsionSwitch"})},
        BitCase{"0F 00 00 40 00 00 00", plusIdle({"overTemp"})},
        BitCase{"0F 00 00 20 00 00 00", plusIdle({"unrecoverableError"})},
        BitCase{"0F 00 00 08 00 00 00", plusIdle({"cutterError"})},
        BitCase{"0F 00 00 04 00 00 00", plusIdle({"mechError", "headThermistorError"})},
        BitCase{"0F 00 00 00 40 00 00", plusIdle({"receiveBufferOverflow"})},
        BitCase{"0F 00 00 00 20 00 00", plusIdle({"pageModeCmdError"})},
        BitCase{"0F 00 00 00 08 00 00", plusIdle({"blackMarkError"})},
        BitCase{"0F 00 00 00 04 00 00", plusIdle({"presenterPaperJamError"})},
        BitCase{"0F 00 00 00 02 00 00", plusIdle({"headUpError", "voltageError"})},
        BitCase{"0F 00 00 00 00 20 00", plusIdle({"receiptBlackMarkDetection"})},
        BitCase{"0F 00 00 00 00 08 00", plusIdle({"receiptPaperEmpty"})},
        BitCase{"0F 00 00 00 00 04 00", plusIdle({"receiptPaperNearEmptyInner"})},
        BitCase{"0F 00 00 00 00 02 00", plusIdle({"receiptPaperNearEmptyOuter"})},
        // Bit 1 of byte 6: presenter, peeler and stacker at once, slip TOF off.
        BitCase{"0F 00 00 00 00 00 02",
                {"presenterPaperPresent", "peelerPaperPresent", "stackerFull", "slipCOF", "slipBOF",
                 "slipPaperPresent"}},
        BitCase{"0F 00 00 00 00 00 04", {"slipTOF", "slipBOF", "slipPaperPresent"}},
        BitCase{"0F 00 00 00 00 00 08", {"slipTOF", "slipCOF", "slipPaperPresent"}},
        // v = bits 6..5 of byte 6: 2 validation, 3 neither, 0 and 1 slip.
        BitCase{"0F 00 00 00 00 00 40", {"slipTOF", "slipCOF", "slipBOF", "validationPaperPresent"}},
        BitCase{"0F 00 00 00 00 00 60", {"slipTOF", "slipCOF", "slipBOF"}},
        BitCase{"0F 00 00 00 00 00 20", plusIdle({})},
        // Bytes 0 and 1 are not decoded.
        BitCase{"FF FF 00 00 00 00 00", plusIdle({})},
        BitCase{"23 00 00 00 00 00 00 00 00", plusIdle({}, true)}));

struct CounterCase {
  std::uint8_t byte7;
  std::uint8_t byte8;
  std::uint8_t etbCounter;
  std::uint8_t presenterState;
};

// etbCounter is bits 6 to 5 of byte 7 times 8, plus bits 3 to 1: 0x6E gives 3 * 8 + 7 = 31, and
// 0x20 gives 8. presenterState is bits 3 to 1 of byte 8, so 0x04 gives 2. The rows 0x91 and 0xF1
// set the remaining bits and must give 0.
TEST(BuildParsedStatus, EtbCounterAndPresenterStateFromBytes7And8) {
  const CounterCase cases[] = {
      {0x6E, 0x00, 31, 0}, {0x02, 0x00, 1, 0}, {0x20, 0x00, 8, 0}, {0x40, 0x00, 16, 0},
      {0x0E, 0x00, 7, 0},  {0x91, 0x00, 0, 0}, {0x00, 0x0E, 0, 7}, {0x00, 0xF1, 0, 0},
      {0x00, 0x04, 0, 2},
  };
  for (const auto& c : cases) {
    VuvaPrinterStatus_2 s = withRaw({0x23, 0, 0, 0, 0, 0, 0, c.byte7, c.byte8});
    ASSERT_EQ(printer::BuildParsedStatus(&s), 1);
    EXPECT_EQ(s.etbAvailable, 1U);
    EXPECT_EQ(s.etbCounter, c.etbCounter) << std::hex << int(c.byte7);
    EXPECT_EQ(s.presenterState, c.presenterState) << std::hex << int(c.byte8);
  }
}

TEST(BuildParsedStatus, ShortBlocksCarryNoStaleCounter) {
  // The array positions 7 and 8 still hold an older, longer block's bytes.
  for (std::uint32_t length : {7U, 8U}) {
    // 0x6E and 0x0E would decode to 31 and 7, the values preset below. Anything but 0 afterwards
    // means that the decoder used an incomplete block or kept the old fields. At length 8 even
    // byte 7, which is present, must not count.
    VuvaPrinterStatus_2 s = withRaw(hex("23 00 00 00 00 00 00 6E 0E"));
    s.etbCounter = 31;
    s.presenterState = 7;
    s.rawLength = length;
    ASSERT_EQ(printer::BuildParsedStatus(&s), 1);
    EXPECT_EQ(s.etbAvailable, 0U);
    EXPECT_EQ(s.etbCounter, 0U) << length;
    EXPECT_EQ(s.presenterState, 0U) << length;
  }
}

struct EscPosCase {
  unsigned kind;
  const char* raw;
  bool preset;  // coverOpen, offline and receiptPaperEmpty already 1
  std::vector<std::string> expected;
};

// The kinds differ in what they may change. Kind 3 decides all four flags, while kinds 1 and 2
// raise flags but leave them as they were when their bits are clear. The compulsion switch reads
// inverted: kind 0 gives 1 for 00 and 0 for 04. Paper end needs two bits together, so in byte 2 of
// kind 3 the value 0C counts, but 04 or 08 alone does not.
TEST(BuildParsedStatusESCPOS, KindsTable) {
  const EscPosCase cases[] = {
      {3, "28 00 0C 00", false, {"coverOpen", "offline", "compulsionSwitch", "receiptPaperEmpty"}},
      {3, "00 00 04 00", false, {"compulsionSwitch"}},
      {3, "04 00 08 00", false, {}},
      {3, "04 00 00 00", true, {}},  // kind 3 decides all four
      {0, "00", false, {"compulsionSwitch"}},
      {0, "04", false, {}},
      {1, "04", false, {"coverOpen", "offline"}},
      {1, "00", true, {"coverOpen", "offline", "receiptPaperEmpty"}},  // bit clear keeps them
      {2, "60", false, {"offline", "receiptPaperEmpty"}},
      {2, "20", false, {}},
      {2, "40", true, {"coverOpen", "offline", "receiptPaperEmpty"}},
      {7, "FF", false, {}},
  };
  for (const auto& c : cases) {
    VuvaPrinterStatus_2 s = withRaw(hex(c.raw));
    // Leaves the flags at 0xFFFFFFFF, so the decoder must clear those that its kind does not
    // report. The four flags set next need known starting values, because some kinds keep them.
    std::memset(&s, 0xFF, offsetof(VuvaPrinterStatus_2, etbCounter));
    s.coverOpen = s.offline = s.receiptPaperEmpty = c.preset ? 1 : 0;
    s.compulsionSwitch = 0;
    s.etbCounter = 5;
    s.presenterState = 3;
    // An unknown kind such as 7 returns 1 as well: the flags and counters are cleared and none is
    // raised.
    ASSERT_EQ(printer::BuildParsedStatusESCPOS(&s, c.kind), 1);
    std::vector<std::string> expected = c.expected;
    std::vector<std::string> actual = setFlags(s);
    std::sort(expected.begin(), expected.end());
    std::sort(actual.begin(), actual.end());
    EXPECT_EQ(actual, expected) << "kind " << c.kind << " raw " << c.raw;
    EXPECT_EQ(s.etbCounter, 0U);
    EXPECT_EQ(s.presenterState, 0U);
    EXPECT_EQ(s.rawLength, hex(c.raw).size());
  }
}

TEST(BuildParsedStatusESCPOS, NoBytesLeavesTheRecordAlone) {
  VuvaPrinterStatus_2 s{};
  s.cutterError = 1;
  // rawLength is 0 from the value initialisation, which is what makes this call return 0.
  EXPECT_EQ(printer::BuildParsedStatusESCPOS(&s, 3), 0);
  EXPECT_EQ(s.cutterError, 1U);
}

// A listed length is bit 5 times 8 plus bits 3 to 1: 0x0F gives 0 + 7 = 7 and 0x23 gives 8 + 1 =
// 9. Other headers give 0, such as 0x0D, whose field would be 6.
TEST(CalculateStatusLength, ListedHeadersAndOthers) {
  const std::pair<std::uint8_t, unsigned> points[] = {
      // Every listed header.
      {0x0F, 7}, {0x21, 8}, {0x23, 9}, {0x25, 10}, {0x27, 11}, {0x29, 12}, {0x2B, 13}, {0x2D, 14}, {0x2F, 15},
      // Bit 0 clear, bit 4 set, bit 6 or 7 set, a length field below 7, and
      // the other bytes of the edge-case list.
      {0x0E, 0}, {0x2E, 0}, {0x11, 0}, {0x31, 0}, {0x3F, 0}, {0x6F, 0}, {0xA3, 0}, {0xAF, 0},
      {0x01, 0}, {0x0D, 0}, {0x30, 0}, {0x00, 0}, {0xFF, 0},
  };
  for (const auto& [header, length] : points) {
    EXPECT_EQ(printer::CalculateStatusLength(header), length) << std::hex << int(header);
  }
}

VuvaPrinterStatus_2 sampleRecord() {
  // Raises flags in many bytes at once, with an etbCounter of 31 from 6E and a presenterState of 7
  // from 0E. The 4E in byte 6 turns the three slip sensors off, and its bits 6 to 5 equal 2, which
  // gives validationPaperPresent and not slipPaperPresent.
  VuvaPrinterStatus_2 s = withRaw(hex("23 86 28 44 62 2E 4E 6E 0E"));
  printer::BuildParsedStatus(&s);
  return s;
}

TEST(ConvertPrinterStatus, Level2CopiesTheWholeRecord) {
  const VuvaPrinterStatus_2 s = sampleRecord();
  VuvaPrinterStatus_2 d;
  std::memset(&d, 0x5A, sizeof d);
  printer::ConvertPrinterStatus(&s, &d, 2);
  EXPECT_EQ(std::memcmp(&d, &s, sizeof s), 0);
}

TEST(ConvertPrinterStatus, Level1DropsThermistorAndVoltage) {
  VuvaPrinterStatus_2 s = sampleRecord();
  s.headThermistorError = 0;  // distinct from mechError, so a shifted field shows
  s.voltageError = 0;
  printer::VuvaPrinterStatusLevel1 d;
  std::memset(&d, 0x5A, sizeof d);
  printer::ConvertPrinterStatus2(&s, &d, 1);
  // In the source, receiveBufferOverflow and receiptBlackMarkDetection are 1 and directly follow
  // the two zeroed fields in the flag list. A copy that failed to drop those fields would leave a
  // 0 in their place.
  EXPECT_EQ(d.coverOpen, s.coverOpen);
  EXPECT_EQ(d.mechError, s.mechError);
  EXPECT_EQ(d.receiveBufferOverflow, s.receiveBufferOverflow);
  EXPECT_EQ(d.headUpError, s.headUpError);
  EXPECT_EQ(d.receiptBlackMarkDetection, s.receiptBlackMarkDetection);
  EXPECT_EQ(d.slipPaperPresent, s.slipPaperPresent);
  EXPECT_EQ(d.etbAvailable, 1U);
  EXPECT_EQ(d.etbCounter, 31);
  EXPECT_EQ(d.presenterState, 7);
  EXPECT_EQ(d.rawLength, 9U);
  EXPECT_EQ(std::memcmp(d.raw, s.raw, 9), 0);
  EXPECT_EQ(d.raw[9], 0x5A);  // exactly rawLength bytes
}

TEST(ConvertPrinterStatus, Level0KeepsSeventeenFlagsThenTheRawBytes) {
  const VuvaPrinterStatus_2 s = sampleRecord();
  printer::VuvaPrinterStatusLevel0 d;
  std::memset(&d, 0x5A, sizeof d);
  printer::ConvertPrinterStatus(&s, &d, 0);
  const std::uint32_t expected[17] = {s.coverOpen, s.offline, s.compulsionSwitch, s.overTemp,
                                      s.unrecoverableError, s.cutterError, s.mechError, s.pageModeCmdError,
                                      s.blackMarkError, s.presenterPaperJamError, s.headUpError,
                                      s.receiptBlackMarkDetection, s.receiptPaperEmpty,
                                      s.receiptPaperNearEmptyInner, s.receiptPaperNearEmptyOuter, s.stackerFull,
                                      s.etbAvailable};
  std::uint32_t actual[17];
  // Reads the record as 17 words of 32 bits, so the flags must lie at its start, in the order
  // above and without gaps.
  std::memcpy(actual, &d, sizeof actual);
  for (int i = 0; i < 17; ++i) EXPECT_EQ(actual[i], expected[i]) << "flag " << i;
  EXPECT_EQ(d.rawLength, 9U);
  EXPECT_EQ(std::memcmp(d.raw, s.raw, 9), 0);
  EXPECT_EQ(d.raw[9], 0x5A);
}

TEST(ConvertPrinterStatus, OtherLevelsWriteNothing) {
  const VuvaPrinterStatus_2 s = sampleRecord();
  for (unsigned level : {3U, 5U, 0xFFFFFFFFU}) {
    std::uint8_t d[sizeof(VuvaPrinterStatus_2)];
    std::memset(d, 0x5A, sizeof d);
    printer::ConvertPrinterStatus(&s, d, level);
    for (std::uint8_t b : d) ASSERT_EQ(b, 0x5A) << level;
  }
}

TEST(ConvertPrinterStatus, OverlongRawLengthIsBounded) {
  VuvaPrinterStatus_2 s = sampleRecord();
  // A copy that trusted this length would run past d.record into guard, which follows it directly
  // since bytes need no alignment.
  s.rawLength = 1000;
  struct {
    printer::VuvaPrinterStatusLevel0 record;
    std::uint8_t guard[64];
  } d;
  std::memset(&d, 0x5A, sizeof d);
  printer::ConvertPrinterStatus(&s, &d.record, 0);
  for (std::uint8_t b : d.guard) ASSERT_EQ(b, 0x5A);
}

struct ParseCase {
  const char* bytes;
  int result;
  unsigned start;
  unsigned length;
};

// The text starts after the four header bytes and ends before the pair 0A 00. In the third row the
// header is at index 2, so start is 2 + 4 = 6, and the 0A at index 7 makes the length 1. The
// minimum of seven bytes counts from the header: in the last row the header at index 4 leaves six
// of ten.
TEST(ParseFirmwareInfo, Table) {
  const ParseCase cases[] = {
      {"1B 23 2A 2C 52 41 44 31 34 33 0A 00", 0, 4, 6},  // "RAD143"
      {"1B 23 2A 2C 0A 00 00", 0, 4, 0},
      {"00 00 1B 23 2A 2C 41 0A 00", 0, 6, 1},
      {"1B 23 2A 2C 41 42 43 0A", -1, 0, 0},      // lone 0A at the last byte
      {"1B 23 2A 2C 41 42 43 44 45", -1, 0, 0},   // no end
      {"1B 23 2A 2C 0A 00", -1, 0, 0},            // below 7 bytes
      {"1B 23 2A 2D 41 0A 00", -1, 0, 0},         // wrong header
      {"1B 23 2A 2C 41 42 43 1B 23 2A 2C 44 0A 00", 0, 4, 8},  // first header, end searched onward
      {"00 00 00 00 1B 23 2A 2C 0A 00", -1, 0, 0},  // header with fewer than 7 bytes left
  };
  for (const auto& c : cases) {
    const auto b = hex(c.bytes);
    // No row expects 99, so an output that the parser forgets to write fails the comparisons.
    unsigned start = 99;
    unsigned length = 99;
    EXPECT_EQ(printer::parseFirmwareInfo(b.data(), static_cast<long>(b.size()), &start, &length), c.result)
        << c.bytes;
    if (c.result == 0) {
      EXPECT_EQ(start, c.start) << c.bytes;
      EXPECT_EQ(length, c.length) << c.bytes;
    }
  }
  unsigned s = 0, l = 0;
  EXPECT_EQ(printer::parseFirmwareInfo(nullptr, 20, &s, &l), -1);
}

// Here start points at the channel digit, which counts towards the length: 31 81 before 0A 00
// gives start 3 and length 2. In the last row the header at index 0 has a wrong digit, so the
// search goes on to the one at index 5 and start is 5 + 3 = 8.
TEST(ParseDipSwitchInfo, Table) {
  const ParseCase cases[] = {
      {"1B 23 2C 31 81 0A 00", 0, 3, 2},
      {"1B 23 2C 32 00 0A 00", 0, 3, 2},
      {"1B 23 2C 33 81 0A 00", -1, 0, 0},  // channel digit 3
      {"1B 23 2C 31 0A 00", 0, 3, 1},      // six bytes is enough
      {"1B 23 2C 31 0A", -1, 0, 0},
      {"1B 23 2C 31 81 82 0A", -1, 0, 0},
      {"FF 1B 23 2C 31 81 0A 00", 0, 4, 2},
      {"1B 23 2C 33 00 1B 23 2C 32 7F 0A 00", 0, 8, 2},  // a wrong digit is skipped over
  };
  for (const auto& c : cases) {
    const auto b = hex(c.bytes);
    unsigned start = 99;
    unsigned length = 99;
    EXPECT_EQ(printer::parseDipSwitchInfo(b.data(), static_cast<long>(b.size()), &start, &length), c.result)
        << c.bytes;
    if (c.result == 0) {
      EXPECT_EQ(start, c.start) << c.bytes;
      EXPECT_EQ(length, c.length) << c.bytes;
    }
  }
}

TEST(ParseReplies, NeverReadPastTheGivenLength) {
  // The end marker lies just beyond the length: it must not be seen.
  const auto firmware = hex("1B 23 2A 2C 41 42 0A 00");
  unsigned s = 0, l = 0;
  // Length 7 ends on the 0A at index 6; the 00 that completes the end marker is at index 7.
  EXPECT_EQ(printer::parseFirmwareInfo(firmware.data(), 7, &s, &l), -1);
  const auto dip = hex("1B 23 2C 31 81 0A 00");
  EXPECT_EQ(printer::parseDipSwitchInfo(dip.data(), 6, &s, &l), -1);
  EXPECT_EQ(printer::parseDipSwitchInfo(dip.data(), -5, &s, &l), -1);
}

TEST(GetElapsedUsec, MeasuresOnThePlatformClockAndWraps) {
  auto clock = std::make_shared<platform::TestClock>();
  platform::ScopedClock scoped(clock);
  const printer::TimeOfDay start = printer::timeOfDay();
  EXPECT_EQ(printer::getElapsedUsec(start.seconds, start.microseconds), 0U);
  clock->advance(std::chrono::microseconds(2500001));
  EXPECT_EQ(printer::getElapsedUsec(start.seconds, start.microseconds), 2500001U);
  // This is the difference of the seconds fields, not the elapsed time rounded down. From a start
  // at 600000 microseconds, 2.500001 s crosses three second boundaries and gives 3; from 100000 it
  // crosses two.
  EXPECT_EQ(printer::wholeSecondsSince(start), start.microseconds + 500001 >= 1000000 ? 3U : 2U);
  clock->advance(std::chrono::seconds(4295));  // past 2^32 microseconds
  // The total of 4297500001 is 2532705 above 2^32, and that remainder is the result. Intervals
  // beyond about 71 minutes therefore look like short ones.
  EXPECT_EQ(printer::getElapsedUsec(start.seconds, start.microseconds),
            static_cast<std::uint32_t>(4297500001ULL));
}

}  // namespace
