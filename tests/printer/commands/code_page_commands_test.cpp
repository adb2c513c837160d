/*
 * Checks the bytes that select a code page or an international character set, in the command forms
 * that SCBCodePage and SCBInternational write. Two tables, one per class, hold the expected bytes
 * of a member; a loop passes every row to a helper, which puts the command prefix in front of the
 * byte and hands the cases to expectCases. Row order matters, because the tests take a row's index
 * to be the number of its enum member. Numbers beyond the tables go through the same helpers with
 * zero expected.
 */
#include "printer/commands/code_page_commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/printer/commands/encoder_cases.h"

namespace {

using printer::Bytes;
using printer::SCBCodePage;
using printer::SCBCodePageType;
using printer::SCBInternational;
using printer::SCBInternationalType;
using tests::toHex;

// Turns a decimal table value into the hex text that ends an expected command, so 72 becomes 48
// and 255 becomes FF. The cast keeps the low eight bits, so table values have to stay within 0 to
// 255.
std::string byteHex(int n) { return toHex(Bytes{static_cast<std::uint8_t>(n)}); }

// One member with its expected byte in four forms. The fifth form, VuvaGraphic, has no column
// because its expectation does not depend on the member.
struct CodePageRow {
  SCBCodePageType type;
  int vuva, dotImpact, escPos, escPosMobile;  // decimal
};

// The code page byte of each family, in decimal.
const std::vector<CodePageRow> kCodePages = {
    {SCBCodePageType::CP437, 1, 1, 0, 0},      {SCBCodePageType::CP737, 15, 15, 0, 13},
    {SCBCodePageType::CP772, 19, 19, 0, 14},   {SCBCodePageType::CP774, 20, 20, 0, 15},
    {SCBCodePageType::CP851, 16, 16, 0, 0},    {SCBCodePageType::CP852, 5, 5, 18, 6},
    {SCBCodePageType::CP855, 11, 11, 0, 9},    {SCBCodePageType::CP857, 12, 12, 0, 10},
    {SCBCodePageType::CP858, 4, 4, 19, 2},     {SCBCodePageType::CP860, 6, 6, 3, 3},
    {SCBCodePageType::CP861, 7, 7, 0, 7},      {SCBCodePageType::CP862, 13, 13, 0, 11},
    {SCBCodePageType::CP863, 8, 8, 4, 4},      {SCBCodePageType::CP864, 14, 14, 0, 12},
    {SCBCodePageType::CP865, 9, 9, 5, 5},      {SCBCodePageType::CP866, 10, 10, 17, 8},
    {SCBCodePageType::CP869, 17, 17, 0, 0},    {SCBCodePageType::CP874, 21, 21, 0, 16},
    {SCBCodePageType::CP928, 18, 18, 0, 0},    {SCBCodePageType::CP932, 2, 2, 1, 1},
    {SCBCodePageType::Default, 0, 0, 0, 0},    {SCBCodePageType::CP999, 32, 32, 16, 17},
    {SCBCodePageType::CP1001, 72, 72, 0, 0},   {SCBCodePageType::CP1250, 33, 33, 0, 0},
    {SCBCodePageType::CP1251, 34, 34, 0, 0},   {SCBCodePageType::CP1252, 32, 32, 16, 17},
    {SCBCodePageType::CP2001, 73, 73, 0, 0},   {SCBCodePageType::CP3001, 74, 74, 0, 0},
    {SCBCodePageType::CP3002, 75, 75, 0, 0},   {SCBCodePageType::CP3011, 76, 76, 0, 0},
    {SCBCodePageType::CP3012, 77, 77, 0, 0},   {SCBCodePageType::CP3021, 78, 78, 0, 0},
    {SCBCodePageType::CP3041, 79, 79, 0, 0},   {SCBCodePageType::CP3840, 64, 64, 0, 0},
    {SCBCodePageType::CP3841, 65, 65, 0, 0},   {SCBCodePageType::CP3843, 66, 66, 0, 0},
    {SCBCodePageType::CP3844, 67, 67, 0, 0},   {SCBCodePageType::CP3845, 68, 68, 0, 0},
    {SCBCodePageType::CP3846, 69, 69, 0, 0},   {SCBCodePageType::CP3847, 70, 70, 0, 0},
    {SCBCodePageType::CP3848, 71, 71, 0, 0},   {SCBCodePageType::UTF8, 128, 128, 0, 0},
    {SCBCodePageType::Blank, 255, 0, 255, 0},
};

// The two Vuva forms share the prefix 1B 1D 74 and the two EscPos forms 1B 74. CP852, for example,
// expects 1B 1D 74 05 for Vuva and 1B 74 12 for EscPos, as 18 decimal is 12 in hex.
void expectCodePage(SCBCodePageType type, int vuva, int dotImpact, int escPos, int escPosMobile) {
  tests::expectCases({
      {"Vuva", [=](Bytes& b) { SCBCodePage::appendVuva(b, type); }, "1B 1D 74 " + byteHex(vuva)},
      {"VuvaDotImpact", [=](Bytes& b) { SCBCodePage::appendVuvaDotImpact(b, type); }, "1B 1D 74 " + byteHex(dotImpact)},
      {"EscPos", [=](Bytes& b) { SCBCodePage::appendEscPos(b, type); }, "1B 74 " + byteHex(escPos)},
      {"EscPosMobile", [=](Bytes& b) { SCBCodePage::appendEscPosMobile(b, type); }, "1B 74 " + byteHex(escPosMobile)},
      {"VuvaGraphic", [=](Bytes& b) { SCBCodePage::appendVuvaGraphic(b, type); }, ""},
  });
}

TEST(SCBCodePage, EveryMemberInEveryForm) {
  // A row added or removed stops the test here, before the rows are compared.
  ASSERT_EQ(kCodePages.size(), 43u);  // the table above covers 0..42 in order
  for (std::size_t i = 0; i < kCodePages.size(); ++i) {
    const auto& row = kCodePages[i];
    // Ties the row to its enum number: CP852 has to be 5, its place in the table. The check is
    // fatal because a shifted row would make the later comparisons meaningless.
    ASSERT_EQ(printer::toUnderlying(row.type), i);
    SCOPED_TRACE(testing::Message() << "code page " << i);
    expectCodePage(row.type, row.vuva, row.dotImpact, row.escPos, row.escPosMobile);
  }
}

TEST(SCBCodePage, NumbersPastTheTableGiveZero) {
  // 43 is the first number after the last row, and UINT64_MAX would turn into -1 if it were used
  // as a signed 64-bit index.
  for (const std::uint64_t n : {std::uint64_t{43}, std::uint64_t{1000}, UINT64_MAX}) {
    SCOPED_TRACE(n);
    expectCodePage(static_cast<SCBCodePageType>(n), 0, 0, 0, 0);
  }
}

struct InternationalRow {
  SCBInternationalType type;
  int vuva, escPos, escPosMobile;
};

// The byte often equals the member's number, but not throughout: Legal is number 15 and expects
// 64, and Denmark is number 4 and expects 0 in EscPosMobile. The bytes therefore have to be listed
// and can't be derived from the index.
const std::vector<InternationalRow> kInternational = {
    {SCBInternationalType::USA, 0, 0, 0},           {SCBInternationalType::France, 1, 1, 1},
    {SCBInternationalType::Germany, 2, 2, 2},       {SCBInternationalType::UK, 3, 3, 3},
    {SCBInternationalType::Denmark, 4, 4, 0},       {SCBInternationalType::Sweden, 5, 5, 5},
    {SCBInternationalType::Italy, 6, 6, 6},         {SCBInternationalType::Spain, 7, 7, 7},
    {SCBInternationalType::Japan, 8, 8, 8},         {SCBInternationalType::Norway, 9, 9, 9},
    {SCBInternationalType::Denmark2, 10, 10, 10},   {SCBInternationalType::Spain2, 11, 11, 0},
    {SCBInternationalType::LatinAmerica, 12, 12, 0}, {SCBInternationalType::Korea, 13, 13, 0},
    {SCBInternationalType::Ireland, 14, 0, 0},      {SCBInternationalType::Legal, 64, 0, 0},
};

// The three forms with a prefix share 1B 52 and differ in the last byte alone; Ireland expects 0E
// for Vuva and 00 for the other two.
void expectInternational(SCBInternationalType type, int vuva, int escPos, int escPosMobile) {
  tests::expectCases({
      {"Vuva", [=](Bytes& b) { SCBInternational::appendVuva(b, type); }, "1B 52 " + byteHex(vuva)},
      {"EscPos", [=](Bytes& b) { SCBInternational::appendEscPos(b, type); }, "1B 52 " + byteHex(escPos)},
      {"EscPosMobile", [=](Bytes& b) { SCBInternational::appendEscPosMobile(b, type); },
       "1B 52 " + byteHex(escPosMobile)},
      {"VuvaGraphic", [=](Bytes& b) { SCBInternational::appendVuvaGraphic(b, type); }, ""},
  });
}

TEST(SCBInternational, EveryMemberInEveryForm) {
  ASSERT_EQ(kInternational.size(), 16u);
  for (std::size_t i = 0; i < kInternational.size(); ++i) {
    const auto& row = kInternational[i];
    ASSERT_EQ(printer::toUnderlying(row.type), i);
    SCOPED_TRACE(testing::Message() << "international set " << i);
    expectInternational(row.type, row.vuva, row.escPos, row.escPosMobile);
  }
}

TEST(SCBInternational, NumbersPastTheTableGiveZero) {
  // 64 is the byte written for Legal, not a member number, so as a number it has to fall back to
  // 0, just like 16, the first one past the table.
  for (const std::uint64_t n : {std::uint64_t{16}, std::uint64_t{64}, UINT64_MAX}) {
    SCOPED_TRACE(n);
    expectInternational(static_cast<SCBInternationalType>(n), 0, 0, 0);
  }
}

}  // namespace
