/*
 * Checks the bytes for cutting paper in four command forms, for the four cut actions and for
 * numbers outside them. Each test gives expectCases a label, a lambda that appends one command to
 * a buffer, and the expected bytes in hex. The forms treat an unknown action differently: Vuva and
 * EscPos keep the command and put 00 in its action byte, EscPosMobile cuts without the extra
 * feeds, and VuvaGraphic leaves out the parts that carry the setting.
 */
#include "printer/commands/cut_paper_command.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/printer/commands/encoder_cases.h"

namespace {

using printer::Bytes;
using printer::SCBCutPaper;
using printer::SCBCutPaperAction;
using tests::expectCases;

// Makes an action from a raw number, so that the tests can reach values without an enumerator,
// negative ones included.
SCBCutPaperAction action(std::int64_t n) { return static_cast<SCBCutPaperAction>(n); }

TEST(SCBCutPaper, VuvaForm) {
  // After a leading line feed, the four actions map to 30 to 33, the ASCII digits 0 to 3. The
  // numbers 4 and -1 lie just outside that range on either side.
  expectCases({
      {"full", [](Bytes& b) { SCBCutPaper::appendVuva(b, SCBCutPaperAction::FullCut); }, "0A 1B 64 30"},
      {"partial", [](Bytes& b) { SCBCutPaper::appendVuva(b, SCBCutPaperAction::PartialCut); }, "0A 1B 64 31"},
      {"full with feed", [](Bytes& b) { SCBCutPaper::appendVuva(b, SCBCutPaperAction::FullCutWithFeed); },
       "0A 1B 64 32"},
      {"partial with feed", [](Bytes& b) { SCBCutPaper::appendVuva(b, SCBCutPaperAction::PartialCutWithFeed); },
       "0A 1B 64 33"},
      {"4", [](Bytes& b) { SCBCutPaper::appendVuva(b, action(4)); }, "0A 1B 64 00"},
      {"-1", [](Bytes& b) { SCBCutPaper::appendVuva(b, action(-1)); }, "0A 1B 64 00"},
  });
}

TEST(SCBCutPaper, EscPosFormIsAlwaysFiveBytes) {
  // The action byte doesn't follow the enum number: the plain cuts use 30 and 31, the feeding ones
  // 41 and 42. The 00 after it is written for the plain cuts too, which keeps the length the same.
  expectCases({
      {"full", [](Bytes& b) { SCBCutPaper::appendEscPos(b, SCBCutPaperAction::FullCut); }, "0A 1D 56 30 00"},
      {"partial", [](Bytes& b) { SCBCutPaper::appendEscPos(b, SCBCutPaperAction::PartialCut); }, "0A 1D 56 31 00"},
      {"full with feed", [](Bytes& b) { SCBCutPaper::appendEscPos(b, SCBCutPaperAction::FullCutWithFeed); },
       "0A 1D 56 41 00"},
      {"partial with feed", [](Bytes& b) { SCBCutPaper::appendEscPos(b, SCBCutPaperAction::PartialCutWithFeed); },
       "0A 1D 56 42 00"},
      {"4", [](Bytes& b) { SCBCutPaper::appendEscPos(b, action(4)); }, "0A 1D 56 00 00"},
      {"min", [](Bytes& b) { SCBCutPaper::appendEscPos(b, action(INT64_MIN)); }, "0A 1D 56 00 00"},
  });
}

TEST(SCBCutPaper, EscPosMobileFeedsThreeLinesOnlyForTheFeedActions) {
  // Full and partial cuts share one sequence here, 1B 7A 1B 79. The extra 0A bytes have to come
  // before it, so that the paper moves before the cut.
  expectCases({
      {"full", [](Bytes& b) { SCBCutPaper::appendEscPosMobile(b, SCBCutPaperAction::FullCut); }, "0A; 1B 7A 1B 79"},
      {"partial", [](Bytes& b) { SCBCutPaper::appendEscPosMobile(b, SCBCutPaperAction::PartialCut); },
       "0A; 1B 7A 1B 79"},
      {"full with feed", [](Bytes& b) { SCBCutPaper::appendEscPosMobile(b, SCBCutPaperAction::FullCutWithFeed); },
       "0A; 0A 0A 0A; 1B 7A 1B 79"},
      {"partial with feed",
       [](Bytes& b) { SCBCutPaper::appendEscPosMobile(b, SCBCutPaperAction::PartialCutWithFeed); },
       "0A; 0A 0A 0A; 1B 7A 1B 79"},
      {"4", [](Bytes& b) { SCBCutPaper::appendEscPosMobile(b, action(4)); }, "0A; 1B 7A 1B 79"},
  });
}

TEST(SCBCutPaper, VuvaGraphicWritesTheSettingInDecimalDigits) {
  // The setting is ASCII text ended by 00, so its length varies: a full cut writes 38 for "8", a
  // partial cut 31 32 for "12". It occurs twice, after 1B 2A 72 65 and after 1B 2A 72 46, with the
  // same digits in both places.
  expectCases({
      {"full", [](Bytes& b) { SCBCutPaper::appendVuvaGraphic(b, SCBCutPaperAction::FullCut); },
       "1B 2A 72 65 38 00; 1B 0C 19; 1B 2A 72 46 38 00; 1B 0C 00"},
      {"partial", [](Bytes& b) { SCBCutPaper::appendVuvaGraphic(b, SCBCutPaperAction::PartialCut); },
       "1B 2A 72 65 31 32 00; 1B 0C 19; 1B 2A 72 46 31 32 00; 1B 0C 00"},
      {"full with feed", [](Bytes& b) { SCBCutPaper::appendVuvaGraphic(b, SCBCutPaperAction::FullCutWithFeed); },
       "1B 2A 72 65 39 00; 1B 0C 19; 1B 2A 72 46 39 00; 1B 0C 00"},
      {"partial with feed",
       [](Bytes& b) { SCBCutPaper::appendVuvaGraphic(b, SCBCutPaperAction::PartialCutWithFeed); },
       "1B 2A 72 65 31 33 00; 1B 0C 19; 1B 2A 72 46 31 33 00; 1B 0C 00"},
      {"4: only the common part", [](Bytes& b) { SCBCutPaper::appendVuvaGraphic(b, action(4)); },
       "1B 0C 19; 1B 0C 00"},
      {"-1: only the common part", [](Bytes& b) { SCBCutPaper::appendVuvaGraphic(b, action(-1)); },
       "1B 0C 19; 1B 0C 00"},
  });
}

}  // namespace
