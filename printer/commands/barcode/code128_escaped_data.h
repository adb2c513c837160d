#pragma once
// Code 128 barcode data in its escaped form. The data starts with "{A", "{B"
// or "{C" (the first code set); after that "{" starts a two-byte escape:
//
//   {A {B {C   change to code set A, B or C (not to the set in force)
//   {S         shift: the next item follows the other of the sets A and B
//   {1 .. {4   FNC1 to FNC4 (only {1 in code set C)
//   {{         the data character "{" (code set B only)
//
// and every other byte is a data byte: 00..5F in set A, 20..7F in set B, and in
// set C one byte per value 00..63 (0 to 99). Anything else makes the whole data
// invalid, as does a "{" as the last byte or data shorter than two bytes.
//
// `read` checks the data and gives its items in order; every reader of this
// form (the printers' own Code 128 texts and the barcode image) works from it.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "printer/commands/types.h"

namespace printer {

enum class Code128CodeSet : std::uint8_t { A, B, C };

struct Code128Item {
  enum class Kind : std::uint8_t {
    // A data character: `value` is the byte (7B for "{{"), `set` the code set
    // whose rules it was read by (the shifted set right after a shift).
    Data,
    // A code set change ({A, {B, {C): `set` is the new code set.
    CodeSet,
    // A shift ({S): `set` is the set that the next item is read by.
    Shift,
    // A function character: `value` is 1 to 4, `set` the code set it stands in.
    Function,
  };

  Kind kind;
  Code128CodeSet set;
  std::uint8_t value = 0;

  friend bool operator==(const Code128Item&, const Code128Item&) = default;
};

class Code128EscapedData {
 public:
  // The items of valid data, or none when the data breaks the rules above.
  static std::optional<Code128EscapedData> read(const Bytes& data);

  Code128CodeSet startSet() const { return startSet_; }
  const std::vector<Code128Item>& items() const { return items_; }

 private:
  Code128EscapedData(Code128CodeSet startSet, std::vector<Code128Item> items)
      : startSet_(startSet), items_(std::move(items)) {}

  Code128CodeSet startSet_;
  std::vector<Code128Item> items_;
};

}  // namespace printer
