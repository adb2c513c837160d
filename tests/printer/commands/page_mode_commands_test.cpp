/*
 * Pins the bytes for entering page mode, turning the print direction, setting the vertical
 * position and leaving again. Vuva and EscPos send the same values behind different prefixes,
 * while the graphic and dot impact forms must add nothing. Coordinates travel as two bytes, low
 * byte first, and the tests concentrate on how fractions, out-of-range values and unknown
 * rotations are brought into that form. Expected bytes are compared through expectCases, which
 * also shows that earlier buffer content is kept.
 */
#include "printer/commands/page_mode_commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "tests/printer/commands/encoder_cases.h"

namespace {

using printer::Bytes;
using printer::Rect;
using printer::SCBBeginPageMode;
using printer::SCBBitmapConverterRotation;
using printer::SCBEndPageMode;
using printer::SCBPageModeRotation;
using printer::SCBPageModeVerticalAbsolutePosition;
using tests::expectCases;

constexpr auto kNormal = SCBBitmapConverterRotation::Normal;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Casts without a range check, so the rows can pass numbers such as 9 or -1 that the encoders must
// cope with.
SCBBitmapConverterRotation rotation(std::int64_t n) { return static_cast<SCBBitmapConverterRotation>(n); }

// Entering, direction and area must come in this order. 576 is 0x240 and so goes out as 40 02. In
// the field order case the low bytes are 01, 02, 03 and 04, so exchanged fields would show.
// Fractions are dropped, not rounded: 255.99 gives FF 00 and 256.1 gives 00 01.
TEST(SCBBeginPageMode, AreaAndDirection) {
  const Rect receipt{0, 0, 576, 400};
  expectCases({
      {"Vuva right 90", [=](Bytes& b) { SCBBeginPageMode::appendVuva(b, receipt, SCBBitmapConverterRotation::Right90); },
       "1B 1D 50 30; 1B 1D 50 32 33; 1B 1D 50 33 00 00 00 00 40 02 90 01"},
      {"EscPos right 90",
       [=](Bytes& b) { SCBBeginPageMode::appendEscPos(b, receipt, SCBBitmapConverterRotation::Right90); },
       "1B 4C; 1B 54 33; 1B 57 00 00 00 00 40 02 90 01"},
      {"EscPos field order x y w h", [](Bytes& b) { SCBBeginPageMode::appendEscPos(b, Rect{1, 258, 515, 772}, kNormal); },
       "1B 4C; 1B 54 30; 1B 57 01 00 02 01 03 02 04 03"},
      {"Vuva fractions cut", [](Bytes& b) { SCBBeginPageMode::appendVuva(b, Rect{10.9, 0.5, 255.99, 256.1}, kNormal); },
       "1B 1D 50 30; 1B 1D 50 32 30; 1B 1D 50 33 0A 00 00 00 FF 00 00 01"},
      {"VuvaGraphic", [=](Bytes& b) { SCBBeginPageMode::appendVuvaGraphic(b, receipt, kNormal); }, ""},
      {"VuvaDotImpact", [=](Bytes& b) { SCBBeginPageMode::appendVuvaDotImpact(b, receipt, kNormal); }, ""},
  });
}

// The limit has to be applied while the value is still a double, since converting NaN or an
// out-of-range double to an integer is undefined in C++. NaN also fails every ordered comparison,
// so a clamp must be written to send it to 0. 65534.9 gives FE FF, which shows that values just
// under the limit are still cut and not raised to it.
TEST(SCBBeginPageMode, AreaFieldsSaturateToTwoBytes) {
  // Negative, NaN and out-of-range fields would place the area wrongly if
  // they wrapped; they are held at 0 and 65535.
  expectCases({
      {"negative", [](Bytes& b) { SCBBeginPageMode::appendEscPos(b, Rect{-300, -0.5, -1e300, -kInf}, kNormal); },
       "1B 4C; 1B 54 30; 1B 57 00 00 00 00 00 00 00 00"},
      {"NaN", [=](Bytes& b) { SCBBeginPageMode::appendEscPos(b, Rect{kNaN, kNaN, kNaN, kNaN}, kNormal); },
       "1B 4C; 1B 54 30; 1B 57 00 00 00 00 00 00 00 00"},
      {"large", [](Bytes& b) { SCBBeginPageMode::appendEscPos(b, Rect{65535, 65535.9, 70000, 1e300}, kNormal); },
       "1B 4C; 1B 54 30; 1B 57 FF FF FF FF FF FF FF FF"},
      {"infinite", [](Bytes& b) { SCBBeginPageMode::appendVuva(b, Rect{kInf, 0, kInf, 65534.9}, kNormal); },
       "1B 1D 50 30; 1B 1D 50 32 30; 1B 1D 50 33 FF FF 00 00 FF FF FE FF"},
  });
}

TEST(SCBPageModeRotation, DirectionByRotation) {
  struct Row {
    std::int64_t rotation;
    const char* r;
  };
  // The direction byte is not 30 plus the rotation: 1, 2 and 3 map to 33, 31 and 32. Unknown
  // rotations give 00, not the 30 of the normal direction.
  for (const Row row : {Row{0, "30"}, Row{1, "33"}, Row{2, "31"}, Row{3, "32"}, Row{9, "00"}, Row{-1, "00"},
                        Row{INT64_MIN, "00"}}) {
    const auto rot = rotation(row.rotation);
    SCOPED_TRACE(row.rotation);
    const std::string r = row.r;
    // The begin cases use an empty Rect, so the area is all zeros and only the direction varies.
    // They must carry the same direction byte as the separate rotation command.
    expectCases({
        {"Vuva", [=](Bytes& b) { SCBPageModeRotation::appendVuva(b, rot); }, "1B 1D 50 32 " + r},
        {"EscPos", [=](Bytes& b) { SCBPageModeRotation::appendEscPos(b, rot); }, "1B 54 " + r},
        {"VuvaGraphic", [=](Bytes& b) { SCBPageModeRotation::appendVuvaGraphic(b, rot); }, ""},
        {"VuvaDotImpact", [=](Bytes& b) { SCBPageModeRotation::appendVuvaDotImpact(b, rot); }, ""},
        {"begin Vuva", [=](Bytes& b) { SCBBeginPageMode::appendVuva(b, Rect{}, rot); },
         "1B 1D 50 30; 1B 1D 50 32 " + r + "; 1B 1D 50 33 00 00 00 00 00 00 00 00"},
        {"begin EscPos", [=](Bytes& b) { SCBBeginPageMode::appendEscPos(b, Rect{}, rot); },
         "1B 4C; 1B 54 " + r + "; 1B 57 00 00 00 00 00 00 00 00"},
    });
  }
}

// The families that add nothing on entering page mode add nothing here either, so begin and end
// stay matched.
TEST(SCBEndPageMode, Forms) {
  expectCases({
      {"Vuva", [](Bytes& b) { SCBEndPageMode::appendVuva(b); }, "1B 1D 50 37"},
      {"EscPos", [](Bytes& b) { SCBEndPageMode::appendEscPos(b); }, "0C"},
      {"VuvaGraphic", [](Bytes& b) { SCBEndPageMode::appendVuvaGraphic(b); }, ""},
      {"VuvaDotImpact", [](Bytes& b) { SCBEndPageMode::appendVuvaDotImpact(b); }, ""},
  });
}

TEST(SCBPageModeVerticalAbsolutePosition, TwoBytesSaturated) {
  struct Row {
    std::int64_t position;
    const char* p;
  };
  // Clamped before the split into bytes: 65536 would wrap to 00 00 and -300 to D4 FE, but FF FF
  // and 00 00 are expected. 255 and 256 straddle the step into the high byte, and 300 is 0x12C,
  // sent as 2C 01.
  for (const Row row : {Row{0, "00 00"}, Row{300, "2C 01"}, Row{255, "FF 00"}, Row{256, "00 01"},
                        Row{65535, "FF FF"}, Row{65536, "FF FF"}, Row{INT64_MAX, "FF FF"}, Row{-300, "00 00"},
                        Row{INT64_MIN, "00 00"}}) {
    SCOPED_TRACE(row.position);
    const std::string p = row.p;
    expectCases({
        {"Vuva", [=](Bytes& b) { SCBPageModeVerticalAbsolutePosition::appendVuva(b, row.position); },
         "1B 1D 50 34 " + p},
        {"EscPos", [=](Bytes& b) { SCBPageModeVerticalAbsolutePosition::appendEscPos(b, row.position); },
         "1D 24 " + p},
        {"VuvaGraphic", [=](Bytes& b) { SCBPageModeVerticalAbsolutePosition::appendVuvaGraphic(b, row.position); },
         ""},
        {"VuvaDotImpact",
         [=](Bytes& b) { SCBPageModeVerticalAbsolutePosition::appendVuvaDotImpact(b, row.position); }, ""},
    });
  }
}

}  // namespace
