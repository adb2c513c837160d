#include "printer/commands/barcode/code128_escaped_data.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

namespace {

using printer::Bytes;
using printer::Code128CodeSet;
using printer::Code128EscapedData;
using printer::Code128Item;

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

char letter(Code128CodeSet set) { return set == Code128CodeSet::A ? 'A' : set == Code128CodeSet::B ? 'B' : 'C'; }

// "B:" then one word an item: data "A41" (set, hex byte), code set change
// ">C", shift "S>B" (the set the next item is read by), function "F4A".
std::string describe(const std::optional<Code128EscapedData>& data) {
  if (!data) return "invalid";
  std::string out{letter(data->startSet()), ':'};
  for (const Code128Item& item : data->items()) {
    char buf[8];
    switch (item.kind) {
      case Code128Item::Kind::Data:
        std::snprintf(buf, sizeof buf, " %c%02X", letter(item.set), item.value);
        break;
      case Code128Item::Kind::CodeSet:
        std::snprintf(buf, sizeof buf, " >%c", letter(item.set));
        break;
      case Code128Item::Kind::Shift:
        std::snprintf(buf, sizeof buf, " S>%c", letter(item.set));
        break;
      case Code128Item::Kind::Function:
        std::snprintf(buf, sizeof buf, " F%d%c", item.value, letter(item.set));
        break;
    }
    out += buf;
  }
  return out;
}

struct Case {
  std::string data;
  std::string items;
};

void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.data << '"'; }

class Code128EscapedDataTest : public ::testing::TestWithParam<Case> {};

TEST_P(Code128EscapedDataTest, ReadsItemsOrRefuses) {
  EXPECT_EQ(describe(Code128EscapedData::read(bytes(GetParam().data))), GetParam().items)
      << "data: " << GetParam().data;
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, Code128EscapedDataTest,
    ::testing::Values(
        // The start.
        Case{"", "invalid"}, Case{"{", "invalid"}, Case{"A", "invalid"}, Case{"ABC", "invalid"},
        Case{"{D12", "invalid"}, Case{"{a12", "invalid"}, Case{"{S12", "invalid"}, Case{"{1", "invalid"},
        Case{"{A", "A:"}, Case{"{B", "B:"}, Case{"{C", "C:"},
        // The data bytes of each set, at both ends of its range.
        Case{std::string("{A\x00\x1F\x20\x5F", 6), "A: A00 A1F A20 A5F"}, Case{"{A\x60", "invalid"},
        Case{"{Aa", "invalid"}, Case{"{B\x20\x7F", "B: B20 B7F"}, Case{"{B\x1F", "invalid"},
        Case{"{B\x80", "invalid"}, Case{"{B\xFF", "invalid"}, Case{std::string("{C\x00\x63", 4), "C: C00 C63"},
        Case{"{C\x64", "invalid"}, Case{"{C12", "C: C31 C32"}, Case{"{C\x7F", "invalid"},
        // Set changes, never to the set in force.
        Case{"{AA{BA{CA", "A: A41 >B B41 >C C41"}, Case{"{A{A", "invalid"}, Case{"{B{B", "invalid"},
        Case{"{C{C", "invalid"}, Case{"{C\x01{A\x01{B\x7F", "C: C01 >A A01 >B B7F"},
        // Shift: one item by the other set, then back.
        Case{"{A{Sa\x01", "A: S>B B61 A01"}, Case{"{A{Sa", "A: S>B B61"}, Case{"{B{S\rA", "B: S>A A0D B41"},
        Case{"{B{S{S", "invalid"}, Case{"{C{S", "invalid"}, Case{"{A{Sa{Sa", "A: S>B B61 S>B B61"},
        Case{"{A{S\x01", "invalid"},
        // A shifted escape that names a code set switches to it.
        Case{"{A{S{Cc", "A: S>B >C C63"}, Case{"{A{S{A\x01", "A: S>B >A A01"}, Case{"{A{S{B", "invalid"},
        Case{"{B{S{Ba", "B: S>A >B B61"},
        // Function characters; only FNC1 in set C; FNC4 in the shifted set.
        Case{"{A{1{2{3{4", "A: F1A F2A F3A F4A"}, Case{"{B{1{2{3{4", "B: F1B F2B F3B F4B"},
        Case{"{C{1", "C: F1C"}, Case{"{C{2", "invalid"}, Case{"{C{3", "invalid"}, Case{"{C{4", "invalid"},
        Case{"{B{S{4", "B: S>A F4A"},
        // The brace itself, in set B only.
        Case{"{B{{", "B: B7B"}, Case{"{A{{", "invalid"}, Case{"{C{{", "invalid"}, Case{"{A{S{{", "A: S>B B7B"},
        // Unknown escapes and a brace at the end.
        Case{"{B{Z", "invalid"}, Case{"{B{a", "invalid"}, Case{"{B{0", "invalid"}, Case{"{B{5", "invalid"},
        Case{"{BAB{", "invalid"}, Case{"{B{", "invalid"}));

TEST(Code128EscapedDataTest, RefusesTheWholeDataAtTheFirstBadItem) {
  // Valid items before the fault are not returned either.
  EXPECT_FALSE(Code128EscapedData::read(bytes("{BHello\x01World")).has_value());
}

}  // namespace
