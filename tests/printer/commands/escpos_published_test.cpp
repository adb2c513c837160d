// The ESC/POS forms of the encoders read back with the published ESC/POS
// command set: every byte must belong to a published command of the right
// length, with parameters in that command's range, and the decoded commands
// must say what the encoder was asked for.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "printer/commands/code_page_commands.h"
#include "printer/commands/cut_paper_command.h"
#include "printer/commands/document_commands.h"
#include "printer/commands/feed_commands.h"
#include "printer/commands/logo_command.h"
#include "printer/commands/page_mode_commands.h"
#include "printer/commands/peripheral_commands.h"
#include "printer/commands/position_commands.h"
#include "printer/commands/spacing_commands.h"
#include "printer/commands/tab_position_command.h"
#include "printer/commands/text_style_commands.h"
#include "printer/commands/types.h"
#include "tests/support/hex.h"

namespace {

using namespace printer;
using Params = std::vector<int>;

// Linear search, as the sets are a handful of values. The validity rules often list a value both
// as a number and as its ASCII digit, for example 0 and 48.
bool oneOf(int v, std::initializer_list<int> set) {
  for (int s : set)
    if (v == s) return true;
  return false;
}

// One row of the command table. decode matches prefix, reads one value per entry of fields in that
// order, then passes the values to valid and, if set, to show. Those functions index p without
// looking at its size, so a row needs enough fields for the highest index its functions use.
struct Command {
  const char* name;
  Bytes prefix;
  // Only 1 and 2 are usable widths: decode reads two bytes for anything that is not 1, yet
  // advances by the width given here.
  std::vector<int> fields;  // parameter widths in bytes; two-byte ones are little-endian
  std::function<bool(const Params&)> valid;
  // When null, decode prints the raw numbers after the name; when set, the returned text takes
  // their place.
  std::function<std::string(const Params&)> show;  // optional
};

// For commands where each value the field can hold is accepted, and for those without parameters,
// where p is empty.
const auto any = [](const Params&) { return true; };

// The published commands that the encoders' ESC/POS forms use.
const std::vector<Command>& published() {
  // Built once, at the first call. ESC D and GS V have no row because their length depends on
  // their data, a closing NUL in one and the value of m in the other, which fixed field widths
  // cannot express; decode handles them by hand.
  static const std::vector<Command> commands = {
      {"NUL", {0x00}, {}, any, nullptr},  // ignored by the printer
      {"LF", {0x0A}, {}, any, nullptr},
      {"FF", {0x0C}, {}, any, nullptr},   // page mode: print and return to standard mode
      {"ESC SP", {0x1B, 0x20}, {1}, any, nullptr},
      {"ESC $", {0x1B, 0x24}, {2}, any, nullptr},
      {"ESC -", {0x1B, 0x2D}, {1}, [](const Params& p) { return oneOf(p[0], {0, 1, 2, 48, 49, 50}); }, nullptr},
      {"ESC 3", {0x1B, 0x33}, {1}, any, nullptr},
      {"ESC @", {0x1B, 0x40}, {}, any, nullptr},
      {"ESC E", {0x1B, 0x45}, {1}, any, nullptr},
      {"ESC J", {0x1B, 0x4A}, {1}, any, nullptr},
      {"ESC L", {0x1B, 0x4C}, {}, any, nullptr},
      {"ESC M", {0x1B, 0x4D}, {1}, [](const Params& p) { return oneOf(p[0], {0, 1, 2, 48, 49, 50}); }, nullptr},
      {"ESC R", {0x1B, 0x52}, {1}, [](const Params& p) { return p[0] <= 17; }, nullptr},
      {"ESC T", {0x1B, 0x54}, {1}, [](const Params& p) { return oneOf(p[0], {0, 1, 2, 3, 48, 49, 50, 51}); },
       nullptr},
      {"ESC W", {0x1B, 0x57}, {2, 2, 2, 2}, any, nullptr},
      {"ESC a", {0x1B, 0x61}, {1}, [](const Params& p) { return oneOf(p[0], {0, 1, 2, 48, 49, 50}); }, nullptr},
      {"ESC d", {0x1B, 0x64}, {1}, any, nullptr},
      {"ESC p", {0x1B, 0x70}, {1, 1, 1}, [](const Params& p) { return oneOf(p[0], {0, 1, 48, 49}); },
       // pin 2 or 5; on and off time in units of 2 ms
       [](const Params& p) {
         // valid has already limited p[0] to 0, 1, 48 and 49, so whatever is not pin 2 here is pin
         // 5. A time byte of 100 prints as 200 ms.
         return std::string(oneOf(p[0], {0, 48}) ? "pin 2" : "pin 5") + " on " + std::to_string(2 * p[1]) +
                " ms off " + std::to_string(2 * p[2]) + " ms";
       }},
      {"ESC t", {0x1B, 0x74}, {1}, any, nullptr},
      {"FS -", {0x1C, 0x2D}, {1}, [](const Params& p) { return oneOf(p[0], {0, 1, 2, 48, 49, 50}); }, nullptr},
      {"FS C", {0x1C, 0x43}, {1}, [](const Params& p) { return oneOf(p[0], {0, 1, 48, 49}); }, nullptr},
      {"FS S", {0x1C, 0x53}, {1, 1}, any, nullptr},
      {"FS p", {0x1C, 0x70}, {1, 1},
       [](const Params& p) { return p[0] >= 1 && oneOf(p[1], {0, 1, 2, 3, 48, 49, 50, 51}); }, nullptr},
      {"GS !", {0x1D, 0x21}, {1}, [](const Params& p) { return (p[0] & 0x88) == 0; },
       // bits 4-6 width, bits 0-2 height, each the magnification less one
       [](const Params& p) {
         // 0x12 holds 1 in the upper bits and 2 in the lower, so it reads width 2 height 3. The
         // upper part needs no mask because valid has refused a set bit 7.
         return "width " + std::to_string((p[0] >> 4) + 1) + " height " + std::to_string((p[0] & 7) + 1);
       }},
      {"GS $", {0x1D, 0x24}, {2}, any, nullptr},
      {"GS B", {0x1D, 0x42}, {1}, any, nullptr},
      {"GS P", {0x1D, 0x50}, {1, 1}, any, nullptr},
  };
  return commands;
}

// Needs at <= b.size(): the subtraction is unsigned and would wrap to a huge number otherwise,
// letting the loop read past the end. A prefix cut short by the end of the buffer is simply no
// match.
bool startsWith(const Bytes& b, std::size_t at, const Bytes& prefix) {
  if (b.size() - at < prefix.size()) return false;
  for (std::size_t k = 0; k < prefix.size(); ++k)
    if (b[at + k] != prefix[k]) return false;
  return true;
}

// With no parameters the result is the bare name without a trailing space, so cleared tab stops
// read as "ESC D".
std::string join(const char* name, const Params& p) {
  std::string s = name;
  for (int v : p) s += " " + std::to_string(v);
  return s;
}

// The commands as "ESC @ | FS C 49"; a byte run that is no published command
// gives "error ...".
std::string decode(const Bytes& b) {
  std::string out;
  std::size_t i = 0;
  auto add = [&](const std::string& s) { out += (out.empty() ? "" : " | ") + s; };
  // At the top of each pass i is the first byte of a command. Each branch either moves i past that
  // whole command or returns, so no byte goes unexamined and the loop ends. An error return drops
  // the commands decoded before it, so the text then starts with "error".
  while (i < b.size()) {
    // ESC D n1 ... nk NUL: at most 32 stops, strictly ascending, each at least 1.
    if (startsWith(b, i, {0x1B, 0x44})) {
      Params stops;
      std::size_t j = i + 2;
      while (j < b.size() && b[j] != 0x00) stops.push_back(b[j++]);
      // The scan ran out of bytes instead of meeting a NUL. A NUL straight after the prefix is
      // fine and leaves stops empty, the form that clears the tab stops.
      if (j == b.size()) return "error: ESC D without its NUL";
      if (stops.size() > 32) return "error: ESC D with more than 32 stops";
      // Starting at 1 keeps k - 1 in range and skips lists of none or one. Equal neighbours are
      // refused as well as falling ones. A stop of 0 needs no test, since a zero byte already
      // ended the scan.
      for (std::size_t k = 1; k < stops.size(); ++k)
        if (stops[k] <= stops[k - 1]) return "error: ESC D stops not ascending";
      add(join("ESC D", stops));
      // Steps over the closing NUL too; left in place, it would be decoded as a separate NUL
      // command.
      i = j + 1;
      continue;
    }
    // GS V m (m 0, 1, 48, 49) or GS V m n (m 65, 66: feed n and cut).
    if (startsWith(b, i, {0x1D, 0x56})) {
      // The prefix match proves only two bytes, so m at i + 2 has to be checked for before it is
      // read.
      if (i + 2 >= b.size()) return "error: GS V truncated";
      const int m = b[i + 2];
      // m decides the length: three bytes here, four for 65 and 66. A wrong length would shift
      // everything decoded afterwards. In 1D 56 30 00 the command ends at 30 and the 00 becomes a
      // NUL of its own, while in 1D 56 41 00 the 00 is n.
      if (oneOf(m, {0, 1, 48, 49})) {
        add(join("GS V", {m}));
        i += 3;
      } else if (oneOf(m, {65, 66})) {
        if (i + 3 >= b.size()) return "error: GS V truncated";
        add(join("GS V", {m, b[i + 3]}));
        i += 4;
      } else {
        return "error: GS V with m " + std::to_string(m);
      }
      continue;
    }
    const Command* found = nullptr;
    // The longest matching prefix wins, so the order of the table does not matter even if one
    // prefix begins another. The pointer stays valid because the table is static.
    for (const auto& c : published())
      if (startsWith(b, i, c.prefix) && (!found || c.prefix.size() > found->prefix.size())) found = &c;
    // An escape pair without a row is reported by its first byte: 1B 7A gives unknown byte 1B at
    // 0.
    if (!found) return "error: unknown byte " + tests::toHex({b[i]}) + " at " + std::to_string(i);
    std::size_t j = i + found->prefix.size();
    Params p;
    for (int width : found->fields) {
      // j never passes b.size(), as the prefix matched and each width is checked before it is
      // consumed, so this unsigned subtraction cannot wrap.
      if (b.size() - j < static_cast<std::size_t>(width)) return std::string("error: ") + found->name + " truncated";
      // The shift binds tighter than the or, so only the second byte moves up: 40 02 gives 0x40 |
      // 0x200 = 576.
      p.push_back(width == 1 ? b[j] : b[j] | b[j + 1] << 8);
      j += static_cast<std::size_t>(width);
    }
    // Checked once all fields are read, because a rule may look beyond the first one, as that of
    // FS p does.
    if (!found->valid(p)) return "error: " + join(found->name, p) + " out of range";
    add(found->show ? std::string(found->name) + " " + found->show(p) : join(found->name, p));
    i = j;
  }
  return out;
}

// Tests the decoder itself, since the other tests here rely on its text. After one good stream
// come an unknown command, ESC W cut short, GS V 65 without n, falling tab stops, and a
// magnification with bits 3 and 7 set. rfind from position 0 can only match at the start, so a
// result of 0 means the text begins with "error".
TEST(EscPosDecoder, RefusesWhatIsNotPublished) {
  EXPECT_EQ(decode(tests::hex("1B 40 1D 21 12")), "ESC @ | GS ! width 2 height 3");
  EXPECT_EQ(decode(tests::hex("1B 7A")).rfind("error", 0), 0u);
  EXPECT_EQ(decode(tests::hex("1B 57 00 00")).rfind("error", 0), 0u);
  EXPECT_EQ(decode(tests::hex("1D 56 41")).rfind("error", 0), 0u);
  EXPECT_EQ(decode(tests::hex("1B 44 08 01 00")).rfind("error", 0), 0u);
  EXPECT_EQ(decode(tests::hex("1D 21 88")).rfind("error", 0), 0u);
}

// commands is the complete text decode must give for the bytes that append writes.
struct Case {
  const char* label;
  std::function<void(Bytes&)> append;
  std::string commands;
};

// Each case starts from an empty buffer, so the text covers that encoder's bytes alone. No
// expected text begins with "error", so a malformed command fails the comparison without a
// separate check, and the hex dump then shows the bytes behind it.
void expectDecoded(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes b;
    c.append(b);
    EXPECT_EQ(decode(b), c.commands) << tests::toHex(b);
  }
}

// Cuts with m 48, 49 or 0 are followed by a NUL that decodes as its own command, whereas 65 and 66
// take the 0 as n. A pulse of 200 ms is sent as 100 units; 5000 ms would need 2500, so it is held
// at 255 units, which reads back as 510 ms. Drawer channel 2 gives the same pin as No1.
TEST(EscPosForms, DocumentCutAndDrawer) {
  // The cast lets the table use plain numbers, including 4, for which m is 0 instead of one of the
  // ASCII digits.
  const auto cut = [](std::int64_t a) { return static_cast<SCBCutPaperAction>(a); };
  expectDecoded({
      {"initialization", [](Bytes& b) { SCBInitialization::appendEscPos(b, SCBInitializationType{}); },
       "ESC @ | FS C 49"},
      {"mobile initialization", [](Bytes& b) { SCBInitialization::appendEscPosMobile(b, SCBInitializationType{}); },
       "ESC @"},
      // GS P 180 180: motion units of 1/180 inch.
      {"begin document", [](Bytes& b) { SCBBeginDocument::appendEscPos(b); }, "ESC @ | GS P 180 180 | FS C 49"},
      {"mobile begin document", [](Bytes& b) { SCBBeginDocument::appendEscPosMobile(b); }, "ESC @ | FS C 49"},
      // GS V 48 full cut, 49 partial cut; 65 and 66 feed n and cut.
      {"full cut", [=](Bytes& b) { SCBCutPaper::appendEscPos(b, cut(0)); }, "LF | GS V 48 | NUL"},
      {"partial cut", [=](Bytes& b) { SCBCutPaper::appendEscPos(b, cut(1)); }, "LF | GS V 49 | NUL"},
      {"feed and full cut", [=](Bytes& b) { SCBCutPaper::appendEscPos(b, cut(2)); }, "LF | GS V 65 0"},
      {"feed and partial cut", [=](Bytes& b) { SCBCutPaper::appendEscPos(b, cut(3)); }, "LF | GS V 66 0"},
      {"cut 4", [=](Bytes& b) { SCBCutPaper::appendEscPos(b, cut(4)); }, "LF | GS V 0 | NUL"},
      {"drawer 1", [](Bytes& b) { SCBPeripheral::appendEscPos(b, SCBPeripheralChannel::No1, 200); },
       "ESC p pin 2 on 200 ms off 200 ms"},
      {"drawer 2", [](Bytes& b) { SCBPeripheral::appendEscPos(b, SCBPeripheralChannel::No2, 200); },
       "ESC p pin 5 on 200 ms off 200 ms"},
      {"longest pulse", [](Bytes& b) { SCBPeripheral::appendEscPos(b, SCBPeripheralChannel::No1, 5000); },
       "ESC p pin 2 on 510 ms off 510 ms"},
      {"drawer channel 2", [](Bytes& b) { SCBPeripheral::appendEscPos(b, static_cast<SCBPeripheralChannel>(2), 200); },
       "ESC p pin 2 on 200 ms off 200 ms"},
  });
}

TEST(EscPosForms, LogoAndPageMode) {
  // Four different values, so swapped fields would show in the text; 576 and 400 also need the
  // high byte of their fields.
  const Rect area{8, 16, 576, 400};
  expectDecoded({
      // FS p n m: m 48 normal, 49 double width, 50 double height, 51 quadruple.
      {"logo", [](Bytes& b) { SCBLogo::appendEscPos(b, SCBLogoSize::DoubleWidthDoubleHeight, 3); }, "FS p 3 51"},
      {"logo size 7", [](Bytes& b) { SCBLogo::appendEscPos(b, static_cast<SCBLogoSize>(7), 0); }, "FS p 1 0"},
      // ESC T: 48 left to right, 49 bottom to top, 50 right to left, 51 top to bottom.
      {"begin normal", [=](Bytes& b) { SCBBeginPageMode::appendEscPos(b, area, SCBBitmapConverterRotation::Normal); },
       "ESC L | ESC T 48 | ESC W 8 16 576 400"},
      {"begin right 90",
       [=](Bytes& b) { SCBBeginPageMode::appendEscPos(b, area, SCBBitmapConverterRotation::Right90); },
       "ESC L | ESC T 51 | ESC W 8 16 576 400"},
      {"left 90", [](Bytes& b) { SCBPageModeRotation::appendEscPos(b, SCBBitmapConverterRotation::Left90); },
       "ESC T 49"},
      {"180", [](Bytes& b) { SCBPageModeRotation::appendEscPos(b, SCBBitmapConverterRotation::Rotate180); },
       "ESC T 50"},
      {"vertical position", [](Bytes& b) { SCBPageModeVerticalAbsolutePosition::appendEscPos(b, 300); }, "GS $ 300"},
      {"end", [](Bytes& b) { SCBEndPageMode::appendEscPos(b); }, "FF"},
  });
}

// Several cases sit beyond a limit: magnification 9 is held at 8, position 2000 at 1024, which is
// well below what the two-byte field could carry, and tab stop 300 at 255. The tab stops are given
// out of order and must come out sorted, because decode refuses a list that does not rise.
// Character spacing 3 is doubled to 6 in the FS S part.
TEST(EscPosForms, TextStylesFeedsAndPositions) {
  expectDecoded({
      {"font A", [](Bytes& b) { SCBFontStyle::appendEscPos(b, SCBFontStyleType::A); }, "ESC M 0"},
      {"font B", [](Bytes& b) { SCBFontStyle::appendEscPos(b, SCBFontStyleType::B); }, "ESC M 1"},
      {"magnification", [](Bytes& b) { SCBMultiple::appendEscPos(b, 2, 3); }, "GS ! width 2 height 3"},
      {"largest magnification", [](Bytes& b) { SCBMultiple::appendEscPos(b, 9, 9); }, "GS ! width 8 height 8"},
      {"underline on", [](Bytes& b) { SCBUnderLine::appendEscPos(b, true); }, "ESC - 50 | FS - 50"},
      {"underline off", [](Bytes& b) { SCBUnderLine::appendEscPos(b, false); }, "ESC - 48 | FS - 48"},
      {"mobile underline", [](Bytes& b) { SCBUnderLine::appendEscPosMobile(b, true); }, "ESC - 50"},
      {"emphasis", [](Bytes& b) { SCBEmphasis::appendEscPos(b, true); }, "ESC E 1"},
      {"invert", [](Bytes& b) { SCBInvert::appendEscPos(b, true); }, "GS B 1"},
      {"line feed", [](Bytes& b) { SCBLineFeed::appendEscPos(b); }, "LF"},
      {"line feeds", [](Bytes& b) { SCBLineFeed::appendEscPos(b, 3); }, "ESC d 3"},
      {"dot feed", [](Bytes& b) { SCBUnitFeed::appendEscPos(b, 24); }, "ESC J 24"},
      {"mobile dot feed", [](Bytes& b) { SCBUnitFeed::appendEscPosMobile(b, 24); }, "ESC J 24"},
      {"line spacing", [](Bytes& b) { SCBLineSpace::appendEscPos(b, 30); }, "ESC 3 30"},
      {"mobile line spacing", [](Bytes& b) { SCBLineSpace::appendEscPosMobile(b, 30); }, "ESC 3 30"},
      {"character spacing", [](Bytes& b) { SCBCharacterSpace::appendEscPos(b, 3); }, "ESC SP 3 | FS S 0 6"},
      {"absolute position", [](Bytes& b) { SCBAbsolutePosition::appendEscPos(b, 2000); }, "ESC $ 1024"},
      {"center", [](Bytes& b) { SCBAlignment::appendEscPos(b, SCBAlignmentPosition::Center); }, "ESC a 49"},
      {"right", [](Bytes& b) { SCBAlignment::appendEscPos(b, SCBAlignmentPosition::Right); }, "ESC a 50"},
      {"tab stops", [](Bytes& b) { SCBHorizontalTabPosition::appendEscPos(b, {16, 8, 300}); }, "ESC D 8 16 255"},
      {"clear tab stops", [](Bytes& b) { SCBHorizontalTabPosition::appendEscPos(b, {}); }, "ESC D"},
      {"many tab stops", [](Bytes& b) {
         std::vector<std::int64_t> p;
         // Counts down so that the order of steps shows: sorting before cutting to 32 leaves 1 to
         // 32, while cutting first would keep 69 to 100.
         for (int i = 100; i > 0; --i) p.push_back(i);
         SCBHorizontalTabPosition::appendEscPos(b, p);
       },
       [] {
         // The lambda is called on the spot, since the case holds the finished string rather than
         // a function.
         std::string s = "ESC D";
         for (int i = 1; i <= 32; ++i) s += " " + std::to_string(i);
         return s;
       }()},
  });
}

TEST(EscPosForms, CodePagesSelectThePublishedTableOfTheSameName) {
  // ESC t numbers of the published character code tables.
  struct Row {
    SCBCodePageType type;
    int table;
  };
  // The pairs are written out because the table numbers do not follow the code page numbers:
  // CP1252 is 16 and CP866 is 17. decode accepts any table number for ESC t, so only this
  // comparison catches a wrong one.
  for (const Row row : {Row{SCBCodePageType::CP437, 0}, Row{SCBCodePageType::CP860, 3}, Row{SCBCodePageType::CP863, 4},
                        Row{SCBCodePageType::CP865, 5}, Row{SCBCodePageType::CP1252, 16},
                        Row{SCBCodePageType::CP866, 17}, Row{SCBCodePageType::CP852, 18},
                        Row{SCBCodePageType::CP858, 19}}) {
    SCOPED_TRACE(toUnderlying(row.type));
    Bytes b;
    SCBCodePage::appendEscPos(b, row.type);
    EXPECT_EQ(decode(b), "ESC t " + std::to_string(row.table));
  }
}

TEST(EscPosForms, InternationalSetsSelectThePublishedSetOfTheSameName) {
  // ESC R numbers of the published international character sets, USA (0)
  // to Korea (13), in the same order as the option numbers.
  for (std::uint64_t n = 0; n <= 13; ++n) {
    SCOPED_TRACE(n);
    Bytes escPos;
    SCBInternational::appendEscPos(escPos, static_cast<SCBInternationalType>(n));
    EXPECT_EQ(decode(escPos), "ESC R " + std::to_string(n));
  }
}

}  // namespace
