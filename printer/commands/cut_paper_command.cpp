#include "printer/commands/cut_paper_command.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "printer/commands/command_values.h"
#include "printer/commands/generic.h"

namespace printer {

namespace {

// By action: full cut, partial cut, full cut after a feed, partial cut after a feed.
constexpr std::array<std::uint8_t, 4> kVuvaCut = {0x30, 0x31, 0x32, 0x33};
constexpr std::array<std::uint8_t, 4> kEscPosCut = {0x30, 0x31, 0x41, 0x42};
// The raster language's setting for each action, written in decimal digits.
constexpr std::array<std::string_view, 4> kVuvaGraphicCut = {"8", "12", "9", "13"};

bool feedsFirst(SCBCutPaperAction action) {
  return action == SCBCutPaperAction::FullCutWithFeed || action == SCBCutPaperAction::PartialCutWithFeed;
}

void appendText(Bytes& buffer, std::string_view text) { buffer.insert(buffer.end(), text.begin(), text.end()); }

}  // namespace

void SCBCutPaper::appendVuva(Bytes& buffer, SCBCutPaperAction action) {
  SCBGeneric::appendBytes(buffer, {0x0A, 0x1B, 0x64, optionByte(kVuvaCut, action)});
}

void SCBCutPaper::appendVuvaGraphic(Bytes& buffer, SCBCutPaperAction action) {
  const auto number = toUnderlying(action);
  const bool known = number >= 0 && number < static_cast<std::int64_t>(kVuvaGraphicCut.size());
  if (known) {
    SCBGeneric::appendBytes(buffer, {0x1B, 0x2A, 0x72, 0x65});  // ESC * r e n NUL
    appendText(buffer, kVuvaGraphicCut[static_cast<std::size_t>(number)]);
    SCBGeneric::appendByte(buffer, 0x00);
  }
  SCBGeneric::appendBytes(buffer, {0x1B, 0x0C, 0x19});
  if (known) {
    SCBGeneric::appendBytes(buffer, {0x1B, 0x2A, 0x72, 0x46});  // ESC * r F n NUL
    appendText(buffer, kVuvaGraphicCut[static_cast<std::size_t>(number)]);
    SCBGeneric::appendByte(buffer, 0x00);
  }
  SCBGeneric::appendBytes(buffer, {0x1B, 0x0C, 0x00});
}

void SCBCutPaper::appendEscPos(Bytes& buffer, SCBCutPaperAction action) {
  // GS V m, then a NUL; for the feed forms the NUL is the feed amount n.
  SCBGeneric::appendBytes(buffer, {0x0A, 0x1D, 0x56, optionByte(kEscPosCut, action), 0x00});
}

void SCBCutPaper::appendEscPosMobile(Bytes& buffer, SCBCutPaperAction action) {
  SCBGeneric::appendByte(buffer, 0x0A);
  if (feedsFirst(action)) SCBGeneric::appendBytes(buffer, {0x0A, 0x0A, 0x0A});
  SCBGeneric::appendBytes(buffer, {0x1B, 0x7A, 0x1B, 0x79});
}

}  // namespace printer
