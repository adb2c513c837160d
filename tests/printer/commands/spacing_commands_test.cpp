/*
 * Checks the line and character spacing commands of each printer form, including values outside
 * the allowed range. Each table row holds one input with the bytes every form must give, and is
 * passed to expectCases as a list of encoder calls. Out-of-range input is clamped, not rejected,
 * so a command is still written. The VuvaGraphic forms append nothing.
 */
#include "printer/commands/spacing_commands.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/printer/commands/encoder_cases.h"

namespace {

using printer::Bytes;
using printer::SCBCharacterSpace;
using printer::SCBLineSpace;
using tests::expectCases;

TEST(SCBLineSpace, Forms) {
  struct Row {
    std::int64_t lineSpace;
    const char* vuva;       // narrow up to 24, wide from 25
    const char* escPos;     // 0..127, the mobile form too
    const char* dotImpact;  // 0..255
  };
  // The rows sit on both sides of each limit. For 128 the ESC/POS form stays at 7F while dot
  // impact still writes 80; for 256 dot impact stops at FF. The 64-bit extremes show that the
  // clamp comes before any narrowing to a byte.
  for (const Row row : {
           Row{0, "1B 7A 30", "1B 33 00", "1B 79 00"},
           Row{24, "1B 7A 30", "1B 33 18", "1B 79 18"},
           Row{25, "1B 7A 31", "1B 33 19", "1B 79 19"},
           Row{127, "1B 7A 31", "1B 33 7F", "1B 79 7F"},
           Row{128, "1B 7A 31", "1B 33 7F", "1B 79 80"},
           Row{255, "1B 7A 31", "1B 33 7F", "1B 79 FF"},
           Row{256, "1B 7A 31", "1B 33 7F", "1B 79 FF"},
           Row{-10, "1B 7A 30", "1B 33 00", "1B 79 00"},
           Row{INT64_MIN, "1B 7A 30", "1B 33 00", "1B 79 00"},
           Row{INT64_MAX, "1B 7A 31", "1B 33 7F", "1B 79 FF"},
       }) {
    // Names the input in a failure message, since the case names are the same for every row.
    SCOPED_TRACE(row.lineSpace);
    expectCases({
        {"Vuva", [=](Bytes& b) { SCBLineSpace::appendVuva(b, row.lineSpace); }, row.vuva},
        {"EscPos", [=](Bytes& b) { SCBLineSpace::appendEscPos(b, row.lineSpace); }, row.escPos},
        {"EscPosMobile", [=](Bytes& b) { SCBLineSpace::appendEscPosMobile(b, row.lineSpace); }, row.escPos},
        {"VuvaDotImpact", [=](Bytes& b) { SCBLineSpace::appendVuvaDotImpact(b, row.lineSpace); }, row.dotImpact},
        {"VuvaGraphic", [=](Bytes& b) { SCBLineSpace::appendVuvaGraphic(b, row.lineSpace); }, ""},
    });
  }
}

// One spacing n, clamped to 0..7, appears in several commands at different scales. For n = 3 the
// Vuva form writes 3, 2n = 6 and 3, and the ESC/POS form 3 and 6. Dot impact writes 3, 2n + 4 = 10
// (0A) and n + 2 = 5.
TEST(SCBCharacterSpace, Forms) {
  struct Row {
    std::int64_t space;
    const char* vuva;
    const char* escPos;
    const char* dotImpact;
  };
  // 12 and the largest 64-bit value give the same bytes as 7, and -2 the same as 0. The clamp has
  // to come before the doubling, which would overflow for the largest value.
  for (const Row row : {
           Row{0, "1B 20 00; 1B 73 00 00; 1B 74 00 00", "1B 20 00; 1C 53 00 00", "1B 20 00; 1B 73 00 04; 1B 74 00 02"},
           Row{3, "1B 20 03; 1B 73 00 06; 1B 74 00 03", "1B 20 03; 1C 53 00 06", "1B 20 03; 1B 73 00 0A; 1B 74 00 05"},
           Row{7, "1B 20 07; 1B 73 00 0E; 1B 74 00 07", "1B 20 07; 1C 53 00 0E", "1B 20 07; 1B 73 00 12; 1B 74 00 09"},
           Row{12, "1B 20 07; 1B 73 00 0E; 1B 74 00 07", "1B 20 07; 1C 53 00 0E",
               "1B 20 07; 1B 73 00 12; 1B 74 00 09"},
           Row{-2, "1B 20 00; 1B 73 00 00; 1B 74 00 00", "1B 20 00; 1C 53 00 00",
               "1B 20 00; 1B 73 00 04; 1B 74 00 02"},
           Row{INT64_MAX, "1B 20 07; 1B 73 00 0E; 1B 74 00 07", "1B 20 07; 1C 53 00 0E",
               "1B 20 07; 1B 73 00 12; 1B 74 00 09"},
       }) {
    SCOPED_TRACE(row.space);
    expectCases({
        {"Vuva", [=](Bytes& b) { SCBCharacterSpace::appendVuva(b, row.space); }, row.vuva},
        {"EscPos", [=](Bytes& b) { SCBCharacterSpace::appendEscPos(b, row.space); }, row.escPos},
        {"VuvaDotImpact", [=](Bytes& b) { SCBCharacterSpace::appendVuvaDotImpact(b, row.space); }, row.dotImpact},
        {"VuvaGraphic", [=](Bytes& b) { SCBCharacterSpace::appendVuvaGraphic(b, row.space); }, ""},
    });
  }
}

}  // namespace
