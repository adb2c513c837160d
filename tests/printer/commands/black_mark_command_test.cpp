/*
 * Compares the bytes that five printer emulations append for a black mark setting: two send a
 * four-byte command ending in an ASCII digit, the other three send nothing.
 */
#include "printer/commands/black_mark_command.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/printer/commands/encoder_cases.h"

namespace {

using printer::Bytes;
using printer::SCBBlackMark;
using printer::SCBBlackMarkType;
using tests::expectCases;

// Values are cast from integers so that ones outside the expected range can be tried: 1 and 2 give
// the digits 31 and 32, while 5, -1 and INT64_MAX give 30, the same as 0.
TEST(SCBBlackMark, VuvaAndEscPosSwitchTheSensorAndFallBackToOff) {
  struct Row {
    std::int64_t type;
    const char* bytes;
  };
  for (const Row row : {Row{0, "1B 1E 6D 30"}, Row{1, "1B 1E 6D 31"}, Row{2, "1B 1E 6D 32"}, Row{5, "1B 1E 6D 30"},
                        Row{-1, "1B 1E 6D 30"}, Row{INT64_MAX, "1B 1E 6D 30"}}) {
    const auto type = static_cast<SCBBlackMarkType>(row.type);
    SCOPED_TRACE(row.type);
    expectCases({
        {"Vuva", [=](Bytes& b) { SCBBlackMark::appendVuva(b, type); }, row.bytes},
        {"EscPos", [=](Bytes& b) { SCBBlackMark::appendEscPos(b, type); }, row.bytes},
        {"VuvaPRNT", [=](Bytes& b) { SCBBlackMark::appendVuvaPRNT(b, type); }, ""},
        {"VuvaGraphic", [=](Bytes& b) { SCBBlackMark::appendVuvaGraphic(b, type); }, ""},
        {"EscPosMobile", [=](Bytes& b) { SCBBlackMark::appendEscPosMobile(b, type); }, ""},
    });
  }
}

}  // namespace
