#include "bridge/page_values.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "tests/support/hex.h"

namespace {

using bridge::Json;

// How each reader takes one page value. The texts are those a page sends
// when it builds numbers by hand.
struct ReaderCase {
  Json value;
  std::int32_t int32;
  double number;  // readNumber; NaN where it gives nothing
  bool flag;
  std::string shown;  // readNumberAsText; "<none>" where it gives nothing
};

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const ReaderCase kReaderCases[] = {
    // Texts read by their leading decimal: no hexadecimal, no "inf".
    {"12.7", 12, 12.7, true, "12.7"},
    {" 42x", 42, 42, true, " 42x"},
    {"1e400", 1, kInf, true, "1e400"},
    {"inf", 0, 0, false, "inf"},
    {"0x10", 0, 0, false, "0x10"},
    {"-7.5e1", -7, -75, true, "-7.5e1"},
    {"\t+00y", 0, 0, true, "\t+00y"},
    {"99999999999", 2147483647, 99999999999.0, true, "99999999999"},
    {"-99999999999", -2147483647 - 1, -99999999999.0, true, "-99999999999"},
    {".5", 0, 0.5, false, ".5"},
    {"1e", 1, 1, true, "1e"},
    {"", 0, 0, false, ""},
    {"No", 0, 0, false, "No"},
    {"Yes", 0, 0, true, "Yes"},
    // Numbers: the integer part, saturated; shown as the shortest decimal.
    {12.7, 12, 12.7, true, "12.7"},
    {-12.7, -12, -12.7, true, "-12.7"},
    {2.0, 2, 2, true, "2"},
    {0.1, 0, 0.1, true, "0.1"},
    {3e9, 2147483647, 3e9, true, "3000000000"},
    {-3e9, -2147483647 - 1, -3e9, true, "-3000000000"},
    {std::numeric_limits<std::uint64_t>::max(), 2147483647, 18446744073709551615.0, true, "18446744073709551615"},
    {0, 0, 0, false, "0"},
    // Other kinds.
    {true, 1, 1, true, "<none>"},
    {false, 0, 0, false, "<none>"},
    {nullptr, 0, kNone, false, "<none>"},
    {Json::array({1}), 0, kNone, false, "<none>"},
    {Json::object({{"a", 1}}), 0, kNone, false, "<none>"},
};

TEST(PageValues, ReadersTakeEveryKind) {
  for (const ReaderCase& c : kReaderCases) {
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(bridge::readInt32(&c.value), c.int32);
    const auto number = bridge::readNumber(&c.value);
    if (std::isnan(c.number)) {
      EXPECT_FALSE(number.has_value());
    } else {
      ASSERT_TRUE(number.has_value());
      EXPECT_EQ(*number, c.number);
    }
    EXPECT_EQ(bridge::readFlag(&c.value), c.flag);
    EXPECT_EQ(bridge::readNumberAsText(&c.value).value_or("<none>"), c.shown);
  }
}

TEST(PageValues, AbsentValuesReadAsTheirDefaults) {
  EXPECT_EQ(bridge::readInt32(nullptr), 0);
  EXPECT_FALSE(bridge::readNumber(nullptr));
  EXPECT_FALSE(bridge::readFlag(nullptr));
  EXPECT_FALSE(bridge::readText(nullptr));
  EXPECT_TRUE(bridge::readDictionary(nullptr).is_object());
  EXPECT_TRUE(bridge::readDictionary(nullptr).empty());
  const Json list = Json::array({1});
  EXPECT_TRUE(bridge::readDictionary(&list).empty());
}

TEST(PageValues, Float32ReachesInfinityInsteadOfOverflowing) {
  const Json huge = 1e300, text = "1e39", small = "383.9";
  EXPECT_EQ(bridge::readFloat32(&huge), std::numeric_limits<float>::infinity());
  EXPECT_EQ(bridge::readFloat32(&text), std::numeric_limits<float>::infinity());
  EXPECT_EQ(bridge::readFloat32(&small), 383.9f);
  const Json negative = -1e300;
  EXPECT_EQ(bridge::readFloat32(&negative), -std::numeric_limits<float>::infinity());
}

TEST(PageValues, NumbersInTextsIgnoreTheProcessLocale) {
  // A locale with a decimal comma, as the web view may set from the
  // environment, must not change how "12.7" reads.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  const Json text = "12.7";
  const auto number = bridge::readNumber(&text);
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(number, 12.7);
}

TEST(PageValues, ArgumentsArePositionalAndNullIsAbsent) {
  const Json args = Json::array({"TCP:1.2.3.4", nullptr, 5});
  ASSERT_NE(bridge::argument(args, 0), nullptr);
  EXPECT_EQ(*bridge::argument(args, 0), "TCP:1.2.3.4");
  EXPECT_EQ(bridge::argument(args, 1), nullptr);
  EXPECT_EQ(*bridge::argument(args, 2), 5);
  EXPECT_EQ(bridge::argument(args, 3), nullptr);
  EXPECT_EQ(bridge::argument(Json::array(), 0), nullptr);

  // A port name of another kind is still present (and is then no text).
  EXPECT_TRUE(bridge::portNamePresent(bridge::argument(args, 2)));
  EXPECT_FALSE(bridge::readText(bridge::argument(args, 2)));
  EXPECT_FALSE(bridge::portNamePresent(bridge::argument(args, 1)));

  const shell::InvokedCommand command("cb", "VuvaPRNT", "print", args);
  EXPECT_EQ(bridge::argument(command, 0), bridge::argument(command.arguments(), 0));
}

TEST(PageValues, KeysHoldingNullAreHeld) {
  const Json object = {{"a", nullptr}, {"b", 1}};
  EXPECT_TRUE(bridge::keyHeld(&object, "a"));
  EXPECT_TRUE(bridge::member(&object, "a")->is_null());
  EXPECT_FALSE(bridge::keyHeld(&object, "A"));
  const Json list = Json::array({"a"});
  EXPECT_FALSE(bridge::keyHeld(&list, "a"));
  EXPECT_FALSE(bridge::keyHeld(nullptr, "a"));
}

TEST(PageValues, EqualsTrueIsTrueOrTheNumberOne) {
  const Json yes[] = {true, 1, 1.0};
  const Json no[] = {false, 2, 0.5, "1", "true", nullptr};
  for (const Json& v : yes) EXPECT_TRUE(bridge::readEqualsTrue(&v)) << v;
  for (const Json& v : no) EXPECT_FALSE(bridge::readEqualsTrue(&v)) << v;
  EXPECT_FALSE(bridge::readEqualsTrue(nullptr));
}

TEST(PageValues, ByteListsKeepTheLowEightBits) {
  EXPECT_EQ(bridge::getCommandAsBytes(Json::array({300, 256, -1})), tests::hex("2C 00 FF"));
  EXPECT_EQ(bridge::getCommandAsBytes(Json::array({27, 64})), tests::hex("1B 40"));
  // Fractions are dropped; elements that are not numbers give 0.
  EXPECT_EQ(bridge::getCommandAsBytes(Json::array({65.9, -1.5, "65", true, nullptr, 1e20, -257.0})),
            tests::hex("41 FF 00 00 00 00 FF"));
  EXPECT_EQ(bridge::getCommandAsBytes(Json::array({std::numeric_limits<std::uint64_t>::max()})), tests::hex("FF"));
  EXPECT_TRUE(bridge::getCommandAsBytes(Json::array()).empty());
  EXPECT_TRUE(bridge::getCommandAsBytes(Json("1B")).empty());
}

TEST(PageValues, TabListsDropWhatIsNotANumber) {
  const Json list = Json::array({8, "16", 24.9, nullptr, -3, 1e30});
  const auto tabs = bridge::readTabList(&list);
  ASSERT_TRUE(tabs);
  EXPECT_EQ(*tabs, (std::vector<std::int64_t>{8, 24, -3, std::numeric_limits<std::int64_t>::max()}));
  const Json notAList = 8;
  EXPECT_FALSE(bridge::readTabList(&notAList));
  EXPECT_FALSE(bridge::readTabList(nullptr));
}

TEST(PageValues, ShownValues) {
  const Json cases[][2] = {{2, "2"},         {2.5, "2.5"},     {-0.25, "-0.25"}, {1e21, "1e+21"},
                           {"2.50", "2.50"}, {true, "1"},      {false, "0"},     {nullptr, ""},
                           {Json::array(), ""}, {Json::object(), ""}, {123456789012.0, "123456789012"},
                           {100000.0, "100000"}, {1e20, "100000000000000000000"}, {1.5e-7, "0.00000015"},
                           {1e-8, "1e-08"}};
  for (const auto& c : cases) EXPECT_EQ(bridge::shownValue(&c[0]), c[1].get<std::string>()) << c[0];
  EXPECT_EQ(bridge::shownValue(nullptr), "");
}

}  // namespace
