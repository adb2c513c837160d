/*
 * Compares the drawer pulse and sound commands with their exact bytes. Each case pairs a name and
 * a lambda that appends one command with the hex expected from it, and the shared case runner does
 * the comparing. The inputs sit at and beyond the ends of each range, up to the 64-bit extremes,
 * so both the unit conversion and the clamping are pinned down.
 */
#include "printer/commands/peripheral_commands.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/printer/commands/encoder_cases.h"

namespace {

using printer::Bytes;
using printer::SCBPeripheral;
using printer::SCBPeripheralChannel;
using printer::SCBSound;
using printer::SCBSoundChannel;
using tests::expectCases;

constexpr auto kDrawer1 = SCBPeripheralChannel::No1;
constexpr auto kDrawer2 = SCBPeripheralChannel::No2;

// Vuva counts in units of 10 ms and EscPos in units of 2 ms, so 200 ms becomes 20 (14) and 100
// (64). The division truncates first and the clamp follows: 19 / 10 gives 1, while 5 / 10 gives 0
// and is raised to 1. The upper limits differ, 127 (7F) for Vuva and 255 (FF) for EscPos. The same
// time byte is written twice.
TEST(SCBPeripheral, PulseTimeInUnitsOfTheFamilyClampedAtBothEnds) {
  expectCases({
      // 200 ms is the builders' default pulse.
      {"Vuva 200", [](Bytes& b) { SCBPeripheral::appendVuva(b, kDrawer1, 200); }, "1B 07 14 14 07"},
      {"EscPos 200", [](Bytes& b) { SCBPeripheral::appendEscPos(b, kDrawer1, 200); }, "1B 70 30 64 64"},
      {"Vuva 5", [](Bytes& b) { SCBPeripheral::appendVuva(b, kDrawer1, 5); }, "1B 07 01 01 07"},
      {"EscPos 5", [](Bytes& b) { SCBPeripheral::appendEscPos(b, kDrawer1, 5); }, "1B 70 30 02 02"},
      {"Vuva 19 truncates", [](Bytes& b) { SCBPeripheral::appendVuva(b, kDrawer1, 19); }, "1B 07 01 01 07"},
      {"EscPos 3 truncates", [](Bytes& b) { SCBPeripheral::appendEscPos(b, kDrawer1, 3); }, "1B 70 30 01 01"},
      {"Vuva 0", [](Bytes& b) { SCBPeripheral::appendVuva(b, kDrawer1, 0); }, "1B 07 01 01 07"},
      {"EscPos 0", [](Bytes& b) { SCBPeripheral::appendEscPos(b, kDrawer1, 0); }, "1B 70 30 01 01"},
      {"Vuva -500", [](Bytes& b) { SCBPeripheral::appendVuva(b, kDrawer1, -500); }, "1B 07 01 01 07"},
      {"EscPos -500", [](Bytes& b) { SCBPeripheral::appendEscPos(b, kDrawer1, -500); }, "1B 70 30 01 01"},
      {"Vuva 1270", [](Bytes& b) { SCBPeripheral::appendVuva(b, kDrawer1, 1270); }, "1B 07 7F 7F 07"},
      {"Vuva 1280", [](Bytes& b) { SCBPeripheral::appendVuva(b, kDrawer1, 1280); }, "1B 07 7F 7F 07"},
      {"EscPos 510", [](Bytes& b) { SCBPeripheral::appendEscPos(b, kDrawer1, 510); }, "1B 70 30 FF FF"},
      {"Vuva 5000", [](Bytes& b) { SCBPeripheral::appendVuva(b, kDrawer1, 5000); }, "1B 07 7F 7F 07"},
      {"EscPos 5000", [](Bytes& b) { SCBPeripheral::appendEscPos(b, kDrawer1, 5000); }, "1B 70 30 FF FF"},
      {"Vuva max", [](Bytes& b) { SCBPeripheral::appendVuva(b, kDrawer1, INT64_MAX); }, "1B 07 7F 7F 07"},
      {"EscPos min", [](Bytes& b) { SCBPeripheral::appendEscPos(b, kDrawer1, INT64_MIN); }, "1B 70 30 01 01"},
  });
}

TEST(SCBPeripheral, Channels) {
  // Neither drawer has this value. The channel byte becomes 00 in both families, and the pulse
  // time is still sent unchanged.
  const auto other = static_cast<SCBPeripheralChannel>(2);
  expectCases({
      {"Vuva drawer 2", [](Bytes& b) { SCBPeripheral::appendVuva(b, kDrawer2, 200); }, "1B 07 14 14 1A"},
      {"EscPos drawer 2", [](Bytes& b) { SCBPeripheral::appendEscPos(b, kDrawer2, 200); }, "1B 70 31 64 64"},
      {"Vuva channel 2", [=](Bytes& b) { SCBPeripheral::appendVuva(b, other, 200); }, "1B 07 14 14 00"},
      {"EscPos channel 2", [=](Bytes& b) { SCBPeripheral::appendEscPos(b, other, 200); }, "1B 70 00 64 64"},
      {"EscPosMobile", [](Bytes& b) { SCBPeripheral::appendEscPosMobile(b, kDrawer1, 200); }, ""},
  });
}

// Two commands go out in a row, and both carry the channel: 0 is sent as 31, 1 as 32, and other
// values as 00. The second also carries the repeat count, held within 1 to 20, so -7 gives 01 and
// 25 gives 14 hex.
TEST(SCBSound, VuvaAndEscPosAreTheSameCommand) {
  struct Row {
    std::int64_t channel;
    std::int64_t repeat;
    const char* bytes;
  };
  for (const Row row : {
           Row{0, 1, "1B 1D 19 11 31 0A 0A; 1B 1D 19 12 31 01 00"},
           Row{1, 3, "1B 1D 19 11 32 0A 0A; 1B 1D 19 12 32 03 00"},
           Row{2, 3, "1B 1D 19 11 00 0A 0A; 1B 1D 19 12 00 03 00"},
           Row{-1, 3, "1B 1D 19 11 00 0A 0A; 1B 1D 19 12 00 03 00"},
           Row{0, 0, "1B 1D 19 11 31 0A 0A; 1B 1D 19 12 31 01 00"},
           Row{0, -7, "1B 1D 19 11 31 0A 0A; 1B 1D 19 12 31 01 00"},
           Row{0, 20, "1B 1D 19 11 31 0A 0A; 1B 1D 19 12 31 14 00"},
           Row{0, 25, "1B 1D 19 11 31 0A 0A; 1B 1D 19 12 31 14 00"},
           Row{0, INT64_MAX, "1B 1D 19 11 31 0A 0A; 1B 1D 19 12 31 14 00"},
       }) {
    const auto channel = static_cast<SCBSoundChannel>(row.channel);
    // The case names give just the command family, so the trace is what tells which row failed.
    SCOPED_TRACE(testing::Message() << "channel " << row.channel << " repeat " << row.repeat);
    expectCases({
        {"Vuva", [=](Bytes& b) { SCBSound::appendVuva(b, channel, row.repeat); }, row.bytes},
        {"EscPos", [=](Bytes& b) { SCBSound::appendEscPos(b, channel, row.repeat); }, row.bytes},
        {"EscPosMobile", [=](Bytes& b) { SCBSound::appendEscPosMobile(b, channel, row.repeat); }, ""},
    });
  }
}

}  // namespace
