/*
 * Turns escaped Code 128 bytes into a checked list of items in one pass from left to right. Two
 * variables carry the state: the code set in force, and whether a shift applies to the next item
 * alone. The first broken rule drops the whole result, so a caller does not see a partial list.
 */
#include "printer/commands/barcode/code128_escaped_data.h"

#include <utility>

namespace printer {

namespace {

constexpr std::uint8_t kBrace = 0x7B;

std::optional<Code128CodeSet> codeSetOf(std::uint8_t letter) {
  switch (letter) {
    case 'A':
      return Code128CodeSet::A;
    case 'B':
      return Code128CodeSet::B;
    case 'C':
      return Code128CodeSet::C;
    default:
      return std::nullopt;
  }
}

bool acceptsDataByte(Code128CodeSet set, std::uint8_t byte) {
  switch (set) {
    case Code128CodeSet::A:
      return byte <= 0x5F;
    case Code128CodeSet::B:
      return byte >= 0x20 && byte <= 0x7F;
    case Code128CodeSet::C:
      return byte <= 0x63;
  }
  return false;
}

// The other of the sets A and B; a shift never starts in set C.
Code128CodeSet shiftedSet(Code128CodeSet set) {
  return set == Code128CodeSet::A ? Code128CodeSet::B : Code128CodeSet::A;
}

}  // namespace

std::optional<Code128EscapedData> Code128EscapedData::read(const Bytes& data) {
  if (data.size() < 2 || data[0] != kBrace) return std::nullopt;
  const std::optional<Code128CodeSet> start = codeSetOf(data[1]);
  if (!start) return std::nullopt;

  std::vector<Code128Item> items;
  // Each item uses up at least one byte after the two-byte start, so this is enough room.
  items.reserve(data.size() - 2);
  Code128CodeSet set = *start;
  bool shifted = false;
  std::size_t i = 2;
  while (i < data.size()) {
    // The rules that this item is read by.
    const Code128CodeSet rules = shifted ? shiftedSet(set) : set;
    const std::uint8_t byte = data[i];
    if (byte != kBrace) {
      if (!acceptsDataByte(rules, byte)) return std::nullopt;
      items.push_back({Code128Item::Kind::Data, rules, byte});
      shifted = false;
      ++i;
      continue;
    }
    if (i + 1 >= data.size()) return std::nullopt;
    const std::uint8_t escape = data[i + 1];
    i += 2;
    // A code set change replaces the set for good and also ends a pending shift.
    if (const std::optional<Code128CodeSet> target = codeSetOf(escape)) {
      if (*target == rules) return std::nullopt;
      items.push_back({Code128Item::Kind::CodeSet, *target, 0});
      set = *target;
      shifted = false;
      continue;
    }
    switch (escape) {
      case 'S':
        if (shifted || rules == Code128CodeSet::C) return std::nullopt;
        items.push_back({Code128Item::Kind::Shift, shiftedSet(set), 0});
        // The continue below skips the reset at the end of the loop, so the shift lasts for
        // exactly one more item. In "{Ba{S", 01, "b" the items are data a in set B, a shift to A,
        // data 01 in set A, then data b in set B again.
        shifted = true;
        continue;
      case '1':
        items.push_back({Code128Item::Kind::Function, rules, 1});
        break;
      case '2':
      case '3':
      case '4':
        if (rules == Code128CodeSet::C) return std::nullopt;
        items.push_back({Code128Item::Kind::Function, rules, static_cast<std::uint8_t>(escape - '0')});
        break;
      case kBrace:
        // Tested against the shifted rules, so "{{" is also accepted right after a shift out of
        // set A.
        if (rules != Code128CodeSet::B) return std::nullopt;
        items.push_back({Code128Item::Kind::Data, rules, kBrace});
        break;
      default:
        return std::nullopt;
    }
    shifted = false;
  }
  return Code128EscapedData(*start, std::move(items));
}

}  // namespace printer
