#include "bridge/option_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using bridge::Json;
using printer::toUnderlying;

// One table as the page sees it: every name with its number, the default,
// and values that must fall back to it.
struct TableCase {
  std::string table;
  std::function<std::int64_t(const Json*)> lookup;
  std::vector<std::pair<std::string, std::int64_t>> names;
  std::int64_t fallback;
  std::vector<Json> fallsBack;
};

template <class F>
std::function<std::int64_t(const Json*)> numbered(F f) {
  return [f](const Json* v) { return static_cast<std::int64_t>(toUnderlying(f(v))); };
}

// Every table falls back on these.
const std::vector<Json> kNoNames = {nullptr, 1, 0, true, Json::array({"left"}), Json::object({{"a", 1}}), "", " "};

std::vector<TableCase> tables() {
  using namespace bridge;
  return {
      {"encoding",
       [](const Json* v) { return static_cast<std::int64_t>(getEncoding(v)); },
       {{"US-ASCII", static_cast<std::int64_t>(TextEncoding::USASCII)},
        {"Windows-1252", static_cast<std::int64_t>(TextEncoding::Windows1252)},
        {"Shift-JIS", static_cast<std::int64_t>(TextEncoding::ShiftJIS)},
        {"Windows-1251", static_cast<std::int64_t>(TextEncoding::Windows1251)},
        {"GB2312", static_cast<std::int64_t>(TextEncoding::GB18030)},
        {"Big5", static_cast<std::int64_t>(TextEncoding::Big5)},
        {"UTF-8", static_cast<std::int64_t>(TextEncoding::UTF8)}},
       static_cast<std::int64_t>(TextEncoding::Windows1252),
       {"UTF8", "utf-8", "big5", " Big5", "GB18030", "Shift_JIS", "ASCII"}},
      {"alignment",
       numbered(getAlignment),
       {{"left", 0}, {"center", 1}, {"right", 2}, {"CENTER", 1}, {"Center", 1}, {"cEnTeR", 1}, {"RIGHT", 2}},
       0,
       {" center", "center ", "centre", "middle"}},
      {"international",
       numbered(getInternational),
       {{"US", 0},      {"USA", 0},      {"FR", 1},        {"France", 1},        {"Germany", 2}, {"UK", 3},
        {"Denmark", 4}, {"Sweden", 5},   {"Italy", 6},     {"Spain", 7},         {"Japan", 8},   {"Norway", 9},
        {"Denmark2", 10}, {"Spain2", 11}, {"LatinAmerica", 12}, {"Korea", 13},   {"Ireland", 14}, {"Legal", 15}},
       0,
       {"uk", " UK", "Fr", "Latinamerica"}},
      {"font", numbered(getFont), {{"A", 0}, {"B", 1}}, 0, {"b", " B", "C"}},
      {"code page",
       numbered(getCodePageType),
       {{"CP437", 0},   {"CP737", 1},   {"CP772", 2},   {"CP774", 3},   {"CP851", 4},   {"CP852", 5},
        {"CP855", 6},   {"CP857", 7},   {"CP858", 8},   {"CP860", 9},   {"CP861", 10},  {"CP862", 11},
        {"CP863", 12},  {"CP864", 13},  {"CP865", 14},  {"CP869", 16},  {"CP874", 17},  {"CP928", 18},
        {"CP932", 19},  {"CP999", 21},  {"CP1001", 22}, {"CP1250", 23}, {"CP1251", 24}, {"CP1252", 25},
        {"CP2001", 26}, {"CP3001", 27}, {"CP3002", 28}, {"CP3011", 29}, {"CP3012", 30}, {"CP3021", 31},
        {"CP3041", 32}, {"CP3840", 33}, {"CP3841", 34}, {"CP3843", 35}, {"CP3845", 37}, {"CP3846", 38},
        {"CP3847", 39}, {"CP3848", 40}, {"UTF8", 41},   {"Blank", 42}},
       20,
       {"cp1252", " CP1252", "CP866", "CP3844", "UTF-8", "blank", "25"}},
      {"cut",
       numbered(getCutPaperAction),
       {{"FullCut", 0}, {"PartialCut", 1}, {"FullCutWithFeed", 2}, {"PartialCutWithFeed", 3}},
       3,
       {"fullcut", " FullCut", "Cut"}},
      {"black mark",
       numbered(getBlackMarkType),
       {{"Invalid", 0}, {"Valid", 1}, {"ValidWithDetection", 2}},
       1,
       {"invalid", " Invalid"}},
      {"logo size",
       numbered(getLogoSize),
       {{"Normal", 0}, {"DoubleWidth", 1}, {"DoubleHeight", 2}, {"DoubleWidthDoubleHeight", 3}},
       0,
       {"doublewidth", " DoubleWidth"}},
      {"symbology",
       numbered(getBarcodeSymbology),
       {{"UPCE", 0}, {"UPCA", 1}, {"JAN8", 2}, {"JAN13", 3}, {"Code39", 4}, {"ITF", 5}, {"Code128", 6}, {"Code93", 7},
        {"NW7", 8}},
       6,
       {"code39", " Code39", "EAN13", "QR"}},
      {"barcode width",
       numbered(getBarcodeWidth),
       {{"Mode1", 0}, {"Mode2", 1}, {"Mode3", 2}, {"Mode4", 3}, {"Mode5", 4}, {"Mode6", 5}, {"Mode7", 6},
        {"Mode8", 7}, {"Mode9", 8}},
       1,
       {"mode1", " Mode1", "Mode10", "Mode0"}},
      {"QR model", numbered(getQrCodeModel), {{"No1", 0}, {"No2", 1}}, 0, {"no2", " No2", "2"}},
      {"QR level", numbered(getQrCodeLevel), {{"L", 0}, {"M", 1}, {"Q", 2}, {"H", 3}}, 3, {"l", " L", "X"}},
      {"rotation",
       numbered(getBitmapConverterRotation),
       {{"Normal", 0}, {"Right90", 1}, {"Left90", 2}, {"Rotate180", 3}},
       0,
       {"right90", " Right90", "Rotate90"}},
  };
}

TEST(OptionTables, EveryNameGivesItsNumber) {
  for (const TableCase& t : tables()) {
    for (const auto& [name, number] : t.names) {
      const Json value = name;
      EXPECT_EQ(t.lookup(&value), number) << t.table << " " << name;
    }
  }
}

TEST(OptionTables, ValuesThatNameNothingGiveTheDefault) {
  for (const TableCase& t : tables()) {
    EXPECT_EQ(t.lookup(nullptr), t.fallback) << t.table << " absent";
    for (const Json& value : kNoNames) EXPECT_EQ(t.lookup(&value), t.fallback) << t.table << " " << value;
    for (const Json& value : t.fallsBack) EXPECT_EQ(t.lookup(&value), t.fallback) << t.table << " " << value;
  }
}

TEST(OptionTables, CodePagesWithoutANameAreNeverNamed) {
  // 15, 20 and 36 have no name; 20 is reached only as the default.
  const auto all = tables();
  const auto codePages = std::find_if(all.begin(), all.end(), [](const TableCase& t) { return t.table == "code page"; });
  ASSERT_NE(codePages, all.end());
  for (const auto& [name, number] : codePages->names) {
    EXPECT_NE(number, 15) << name;
    EXPECT_NE(number, 20) << name;
    EXPECT_NE(number, 36) << name;
  }
}

TEST(OptionTables, DrawerChannelReadsANumber) {
  using printer::SCBPeripheralChannel;
  const std::pair<Json, SCBPeripheralChannel> cases[] = {
      {2, SCBPeripheralChannel::No2},     {"2", SCBPeripheralChannel::No2},   {2.9, SCBPeripheralChannel::No2},
      {" 2x", SCBPeripheralChannel::No2}, {1, SCBPeripheralChannel::No1},     {3, SCBPeripheralChannel::No1},
      {0, SCBPeripheralChannel::No1},     {-1, SCBPeripheralChannel::No1},    {"two", SCBPeripheralChannel::No1},
      {nullptr, SCBPeripheralChannel::No1}, {true, SCBPeripheralChannel::No1}, {Json::array({2}), SCBPeripheralChannel::No1},
      {Json::object({{"2", 2}}), SCBPeripheralChannel::No1},
  };
  for (const auto& [value, channel] : cases) EXPECT_EQ(bridge::getPeripheralChannel(&value), channel) << value;
  EXPECT_EQ(bridge::getPeripheralChannel(nullptr), SCBPeripheralChannel::No1);
}

TEST(OptionTables, UnusedValuesAreDescribedForTheLog) {
  using bridge::OptionTable;
  const Json centre = "centre", center = "CENTER", number = 1, null = nullptr;
  EXPECT_EQ(bridge::describeUnusedOption(OptionTable::Alignment, &centre), "no alignment is named \"centre\"");
  EXPECT_EQ(bridge::describeUnusedOption(OptionTable::Alignment, &number), "alignment: a number is not a name");
  EXPECT_FALSE(bridge::describeUnusedOption(OptionTable::Alignment, &center));
  EXPECT_FALSE(bridge::describeUnusedOption(OptionTable::Alignment, &null));
  EXPECT_FALSE(bridge::describeUnusedOption(OptionTable::Alignment, nullptr));
  // Long or unusual names stay on one bounded ASCII line.
  const Json odd = std::string(500, 'x') + "\n\xC3\xA9";
  const auto line = bridge::describeUnusedOption(OptionTable::Font, &odd);
  ASSERT_TRUE(line);
  EXPECT_LT(line->size(), 120u);
  EXPECT_EQ(line->find('\n'), std::string::npos);
}

}  // namespace
