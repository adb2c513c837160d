/*
 * Compares the bytes of the text style encoders, form by form, with expected hex strings. Each row
 * wraps one append call in a lambda and leaves running and comparing it to expectCases. The font
 * and size tests send the same arguments through several families, and the switches test lists on
 * and off by hand. An empty expected string means that the form must append nothing.
 */
#include "printer/commands/text_style_commands.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/printer/commands/encoder_cases.h"

namespace {

using printer::Bytes;
using printer::SCBEmphasis;
using printer::SCBFontStyle;
using printer::SCBFontStyleType;
using printer::SCBInvert;
using printer::SCBMultiple;
using printer::SCBUnderLine;
using tests::expectCases;

// Types 7 and UINT64_MAX stand for values other than 0 and 1. Vuva and EscPos then send the same
// bytes as for type 0, whereas VuvaDotImpact sends 1B 00 and not its 1B 4D.
TEST(SCBFontStyle, Forms) {
  struct Row {
    std::uint64_t type;
    const char* vuva;
    const char* escPos;
    const char* dotImpact;
  };
  for (const Row row : {Row{0, "1B 1E 46 00", "1B 4D 00", "1B 4D"}, Row{1, "1B 1E 46 01", "1B 4D 01", "1B 50"},
                        Row{7, "1B 1E 46 00", "1B 4D 00", "1B 00"}, Row{UINT64_MAX, "1B 1E 46 00", "1B 4D 00", "1B 00"}}) {
    const auto type = static_cast<SCBFontStyleType>(row.type);
    SCOPED_TRACE(row.type);
    expectCases({
        {"Vuva", [=](Bytes& b) { SCBFontStyle::appendVuva(b, type); }, row.vuva},
        {"EscPos", [=](Bytes& b) { SCBFontStyle::appendEscPos(b, type); }, row.escPos},
        {"VuvaDotImpact", [=](Bytes& b) { SCBFontStyle::appendVuvaDotImpact(b, type); }, row.dotImpact},
        {"VuvaGraphic", [=](Bytes& b) { SCBFontStyle::appendVuvaGraphic(b, type); }, ""},
        {"EscPosMobile", [=](Bytes& b) { SCBFontStyle::appendEscPosMobile(b, type); }, ""},
    });
  }
}

// Sizes count from 1 and the bytes from 0: a size is clamped to the family's range and sent less
// one. For 7 x 9, Vuva clamps to 6 x 6 and sends 05 twice, while EscPos clamps to 7 x 8 and packs
// 6 and 7 into the one byte 67, width in the high half.
TEST(SCBMultiple, EachFamilyClampsToItsOwnRange) {
  struct Row {
    std::int64_t width;
    std::int64_t height;
    const char* vuva;       // 1..6
    const char* escPos;     // 1..8
    const char* dotImpact;  // 1..2
  };
  // VuvaDotImpact adds a third command that follows the clamped height alone: 1B 78 01 for height
  // 1 and 1B 78 00 for height 2. The last row needs clamping before the subtraction, as INT64_MIN
  // less one would overflow.
  for (const Row row : {
           Row{1, 1, "1B 57 00; 1B 68 00", "1D 21 00", "1B 57 00; 1B 68 00; 1B 78 01"},
           Row{0, 0, "1B 57 00; 1B 68 00", "1D 21 00", "1B 57 00; 1B 68 00; 1B 78 01"},
           Row{2, 3, "1B 57 01; 1B 68 02", "1D 21 12", "1B 57 01; 1B 68 01; 1B 78 00"},
           Row{3, 1, "1B 57 02; 1B 68 00", "1D 21 20", "1B 57 01; 1B 68 00; 1B 78 01"},
           Row{1, 2, "1B 57 00; 1B 68 01", "1D 21 01", "1B 57 00; 1B 68 01; 1B 78 00"},
           Row{2, 2, "1B 57 01; 1B 68 01", "1D 21 11", "1B 57 01; 1B 68 01; 1B 78 00"},
           Row{5, 5, "1B 57 04; 1B 68 04", "1D 21 44", "1B 57 01; 1B 68 01; 1B 78 00"},
           Row{6, 6, "1B 57 05; 1B 68 05", "1D 21 55", "1B 57 01; 1B 68 01; 1B 78 00"},
           Row{7, 9, "1B 57 05; 1B 68 05", "1D 21 67", "1B 57 01; 1B 68 01; 1B 78 00"},
           Row{8, 8, "1B 57 05; 1B 68 05", "1D 21 77", "1B 57 01; 1B 68 01; 1B 78 00"},
           Row{9, 9, "1B 57 05; 1B 68 05", "1D 21 77", "1B 57 01; 1B 68 01; 1B 78 00"},
           Row{-3, 4, "1B 57 00; 1B 68 03", "1D 21 03", "1B 57 00; 1B 68 01; 1B 78 00"},
           Row{INT64_MAX, INT64_MIN, "1B 57 05; 1B 68 00", "1D 21 70", "1B 57 01; 1B 68 00; 1B 78 01"},
       }) {
    SCOPED_TRACE(testing::Message() << row.width << " x " << row.height);
    expectCases({
        {"Vuva", [=](Bytes& b) { SCBMultiple::appendVuva(b, row.width, row.height); }, row.vuva},
        {"EscPos", [=](Bytes& b) { SCBMultiple::appendEscPos(b, row.width, row.height); }, row.escPos},
        {"VuvaDotImpact", [=](Bytes& b) { SCBMultiple::appendVuvaDotImpact(b, row.width, row.height); },
         row.dotImpact},
        {"VuvaGraphic", [=](Bytes& b) { SCBMultiple::appendVuvaGraphic(b, row.width, row.height); }, ""},
    });
  }
}

// Vuva switches emphasis and invert with separate commands for on and off, where EscPos sends one
// command with 01 or 00. Underline takes a digit character as its argument, 30 for off and 31 or
// 32 for on. EscPos sends it twice, after 1B 2D and 1C 2D, while EscPosMobile sends the first
// alone.
TEST(TextSwitches, OnAndOffInEveryForm) {
  expectCases({
      {"underline Vuva on", [](Bytes& b) { SCBUnderLine::appendVuva(b, true); }, "1B 2D 31"},
      {"underline Vuva off", [](Bytes& b) { SCBUnderLine::appendVuva(b, false); }, "1B 2D 30"},
      {"underline EscPos on", [](Bytes& b) { SCBUnderLine::appendEscPos(b, true); }, "1B 2D 32; 1C 2D 32"},
      {"underline EscPos off", [](Bytes& b) { SCBUnderLine::appendEscPos(b, false); }, "1B 2D 30; 1C 2D 30"},
      {"underline EscPosMobile on", [](Bytes& b) { SCBUnderLine::appendEscPosMobile(b, true); }, "1B 2D 32"},
      {"underline EscPosMobile off", [](Bytes& b) { SCBUnderLine::appendEscPosMobile(b, false); }, "1B 2D 30"},
      {"underline VuvaGraphic", [](Bytes& b) { SCBUnderLine::appendVuvaGraphic(b, true); }, ""},
      {"emphasis Vuva on", [](Bytes& b) { SCBEmphasis::appendVuva(b, true); }, "1B 45"},
      {"emphasis Vuva off", [](Bytes& b) { SCBEmphasis::appendVuva(b, false); }, "1B 46"},
      {"emphasis EscPos on", [](Bytes& b) { SCBEmphasis::appendEscPos(b, true); }, "1B 45 01"},
      {"emphasis EscPos off", [](Bytes& b) { SCBEmphasis::appendEscPos(b, false); }, "1B 45 00"},
      {"emphasis VuvaGraphic", [](Bytes& b) { SCBEmphasis::appendVuvaGraphic(b, true); }, ""},
      {"invert Vuva on", [](Bytes& b) { SCBInvert::appendVuva(b, true); }, "1B 34"},
      {"invert Vuva off", [](Bytes& b) { SCBInvert::appendVuva(b, false); }, "1B 35"},
      {"invert EscPos on", [](Bytes& b) { SCBInvert::appendEscPos(b, true); }, "1D 42 01"},
      {"invert EscPos off", [](Bytes& b) { SCBInvert::appendEscPos(b, false); }, "1D 42 00"},
      {"invert VuvaGraphic", [](Bytes& b) { SCBInvert::appendVuvaGraphic(b, true); }, ""},
  });
}

}  // namespace
