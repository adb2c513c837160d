/*
 * Holds platform::readJSON to nlohmann's parser: what one accepts the other must accept with the
 * same value, and what one refuses the other must refuse. Fixed tables of texts and expected
 * values go through expectCases, which runs both parsers on each row. The generated texts further
 * down are too many or too large for a table, so there the expectation comes from nlohmann's parse
 * or from the value the text was dumped from. A refusal shows as a discarded value, not as an
 * exception.
 */
#include "platform/json_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/same_json.h"

namespace {

using nlohmann::json;

// One row of a table. An empty optional means the text must be refused, which differs from a row
// that holds json(nullptr): the text null is valid and yields a null value.
struct Case {
  std::string text;
  std::optional<json> value;  // none: not JSON
};

// A std::string made from a plain literal ends at its first zero byte, so texts with a zero byte
// inside give their length. For example, quote, a, zero, b, quote is 5 bytes.
std::string bytes(const char* text, std::size_t length) { return std::string(text, length); }

// Builds an object whatever the members look like. nlohmann's own brace lists turn into an array
// or an object depending on their contents, which is easy to get wrong in nested expectations. A
// repeated key would keep its last value.
json object(std::initializer_list<std::pair<const std::string, json>> members) {
  json out = json::object();
  for (const auto& [key, value] : members) out[key] = value;
  return out;
}

// Every case holds for nlohmann's parser too, so the table is checked
// against it as well as the reader.
void expectCases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    const json ours = platform::readJSON(c.text);
    // The false argument turns off exceptions, so a syntax error comes back as a discarded value
    // and can be compared with the reader's answer.
    const json theirs = json::parse(c.text, nullptr, false);
    // Checking nlohmann first tells a wrong row apart from a wrong reader: if theirs fails, the
    // table is at fault.
    if (!c.value) {
      EXPECT_TRUE(theirs.is_discarded());
      EXPECT_TRUE(ours.is_discarded()) << ours.dump();
      continue;
    }
    // A failed ASSERT returns from this helper, so the remaining rows of the table are not tried.
    // It keeps the comparison below from working on a discarded value.
    ASSERT_FALSE(theirs.is_discarded());
    EXPECT_TRUE(tests::sameJSON(theirs, *c.value)) << theirs.dump();
    ASSERT_FALSE(ours.is_discarded());
    // The type name is printed as well because different number types can dump to the same text,
    // such as a signed and an unsigned 5.
    EXPECT_TRUE(tests::sameJSON(ours, *c.value)) << ours.dump() << " " << ours.type_name();
  }
}

// An integer without a minus sign is unsigned, one with a minus sign is signed, and one that fits
// neither 64-bit type becomes a double: 18446744073709551615 stays an integer, while
// 18446744073709551616 is a double. So -0 is the signed integer 0, and only -0.0 keeps its sign as
// a double. A number too small for a double rounds to zero and is accepted, but one too large,
// such as 1e400, makes the whole text invalid.
TEST(JSONReader, NumbersTakeNlohmannsTypesAndValues) {
  // The two limits sit at opposite ends: this one is the lowest signed value, the next the highest
  // unsigned one.
  constexpr auto kInt64 = std::numeric_limits<std::int64_t>::min();
  constexpr auto kUint64 = std::numeric_limits<std::uint64_t>::max();
  expectCases({
      {"0", json(std::uint64_t{0})},
      {"5", json(std::uint64_t{5})},
      {"-5", json(std::int64_t{-5})},
      {"-0", json(std::int64_t{0})},
      {"-0.0", json(-0.0)},
      {"0.1", json(0.1)},
      {"1.5e3", json(1500.0)},
      {"1E+2", json(100.0)},
      {"25e-1", json(2.5)},
      {"-9223372036854775808", json(kInt64)},
      {"-9223372036854775809", json(-9223372036854775808.0)},
      {"9223372036854775808", json(std::uint64_t{9223372036854775808u})},
      {"18446744073709551615", json(kUint64)},
      {"18446744073709551616", json(18446744073709551616.0)},
      {"100000000000000000000000000000", json(1e29)},
      {"1.7976931348623157e308", json(std::numeric_limits<double>::max())},
      {"4.9e-324", json(std::numeric_limits<double>::denorm_min())},
      {"2.2250738585072014e-308", json(std::numeric_limits<double>::min())},
      {"1e-400", json(0.0)},
      {"-1e-400", json(-0.0)},
      {"0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000001",
       json(0.0)},
      {"1e400", std::nullopt},
      {"-1e400", std::nullopt},
      {"1.8e308", std::nullopt},
      {"1" + std::string(400, '0'), std::nullopt},
      {"1e99999999999999999999", std::nullopt},
      {"01", std::nullopt},
      {"-01", std::nullopt},
      {"00", std::nullopt},
      {"-", std::nullopt},
      {"+1", std::nullopt},
      {".5", std::nullopt},
      {"1.", std::nullopt},
      {"1.e2", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"0x10", std::nullopt},
      {"NaN", std::nullopt},
      {"-Infinity", std::nullopt},
  });
}

// A surrogate pair decodes to one character: d83d and de00 give 0x10000 + (0x3d << 10) + 0x200 =
// 0x1F600, four bytes in UTF-8. A half without its partner is refused. Raw bytes must be
// well-formed UTF-8, which rules out overlong forms (C0 80), encoded surrogates (ED A0 80) and
// values past U+10FFFF: F4 8F BF BF is the last one accepted, F4 90 80 80 the first one refused.
// Bytes below 0x20 must be escaped, but 0x7F may stand as it is.
TEST(JSONReader, StringsAreStrictAndDecodeEscapes) {
  // Raw literals hand their backslashes to the reader, which has to decode them. In the ordinary
  // literals the compiler has already turned the escapes into bytes.
  expectCases({
      {R"("")", json("")},
      {R"("a\"b\\c\/d\b\f\n\r\t")", json("a\"b\\c/d\b\f\n\r\t")},
      {R"("\u00e9\u20AC\ud83d\ude00")", json("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80")},
      {R"("\u0000")", json(bytes("\0", 1))},
      {"\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x7F\"", json("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x7F")},
      {"\"\xF4\x8F\xBF\xBF\"", json("\xF4\x8F\xBF\xBF")},
      {R"("\ud83d")", std::nullopt},
      {R"("\ude00")", std::nullopt},
      {R"("\ud83d\u0041")", std::nullopt},
      {R"("\ud83dx")", std::nullopt},
      {R"("\u12")", std::nullopt},
      {R"("\u12g4")", std::nullopt},
      {R"("\x41")", std::nullopt},
      {R"("\')", std::nullopt},
      {"\"a\tb\"", std::nullopt},
      {"\"a\nb\"", std::nullopt},
      {bytes("\"a\0b\"", 5), std::nullopt},
      {"\"\x1F\"", std::nullopt},
      {"\"\xC3\"", std::nullopt},
      {"\"\xC3\x28\"", std::nullopt},
      {"\"\xC0\x80\"", std::nullopt},
      {"\"\xE0\x80\xAF\"", std::nullopt},
      {"\"\xED\xA0\x80\"", std::nullopt},
      {"\"\xF0\x8F\xBF\xBF\"", std::nullopt},
      {"\"\xF4\x90\x80\x80\"", std::nullopt},
      {"\"\xFF\"", std::nullopt},
      {"\"\x80\"", std::nullopt},
      {"\"abc", std::nullopt},
      {"\"abc\\", std::nullopt},
      {"'a'", std::nullopt},
  });
}

// A zero byte counts as the end of the text, so what follows a finished value is ignored, but an
// array still open at that point is refused. A byte order mark is skipped only when it is whole
// and comes first. Whitespace is space, tab, carriage return and line feed; form feed, vertical
// tab and the no-break space are errors, and so are comments.
TEST(JSONReader, StructureWhitespaceAndTheEndOfTheText) {
  // The no-break space row is split into two literals because a hex escape swallows each hex digit
  // that follows, so the 1 would otherwise become part of it.
  expectCases({
      {"true", json(true)},
      {"false", json(false)},
      {"null", json(nullptr)},
      {" \t\r\n[ 1 , { } , [ ] ] \n", json::array({std::uint64_t{1}, json::object(), json::array()})},
      {R"({"b":[null],"a":{"c":"d"}})", object({{"a", object({{"c", "d"}})}, {"b", json::array({nullptr})}})},
      {"\xEF\xBB\xBF{}", json::object()},
      {bytes("1\0 garbage", 10), json(std::uint64_t{1})},
      {bytes("[1] \0", 5), json::array({std::uint64_t{1}})},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {bytes("\0", 1), std::nullopt},
      {bytes("[1,\0]", 5), std::nullopt},
      {"\xEF\xBB{}", std::nullopt},
      {" \xEF\xBB\xBF{}", std::nullopt},
      {"tru", std::nullopt},
      {"True", std::nullopt},
      {"nulll", std::nullopt},
      {"1 2", std::nullopt},
      {"[1 2]", std::nullopt},
      {"[1,]", std::nullopt},
      {"[,1]", std::nullopt},
      {"[", std::nullopt},
      {"[1", std::nullopt},
      {"]", std::nullopt},
      {"[1}", std::nullopt},
      {R"({"a":1,})", std::nullopt},
      {R"({"a" 1})", std::nullopt},
      {R"({"a":})", std::nullopt},
      {R"({"a"})", std::nullopt},
      {"{1:2}", std::nullopt},
      {"{a:2}", std::nullopt},
      {R"({"a":1)", std::nullopt},
      {R"({"a":1])", std::nullopt},
      {"// note\n1", std::nullopt},
      {"/* note */ 1", std::nullopt},
      {"1 // note", std::nullopt},
      {"\f1", std::nullopt},
      {"\v1", std::nullopt},
      {"\xC2\xA0" "1", std::nullopt},
  });
}

// The later value replaces the earlier one whole, even when the kinds differ: an object under "b"
// gives way to the string "y" without being merged.
TEST(JSONReader, TheLastOfRepeatedKeysStays) {
  expectCases({
      {R"({"a":1,"b":2,"a":[3]})", object({{"a", json::array({std::uint64_t{3}})}, {"b", std::uint64_t{2}}})},
      {R"({"b":{"x":1},"a":0,"b":"y"})", object({{"a", std::uint64_t{0}}, {"b", "y"}})},
      {R"({"a":1,"a":2})", object({{"a", std::uint64_t{2}}})},
  });
}

// Around every place a string can stop its fast scan: a quote's escape, a
// control byte, a multi-byte character, a broken one, at each offset of a
// text longer than two blocks.
TEST(JSONReader, StringsStopAtEveryOffset) {
  // Whether the lone backslash is valid depends on the letter after it: before the b at offset 1
  // it makes a legal escape, before the a at offset 0 it does not, and at offset 40 it escapes the
  // closing quote. No fixed expectation fits that, so nlohmann's answer decides.
  const std::vector<std::string> insertions = {"\\\"", "\\u00e9", "\x01", "\xC3\xA9", "\xE2\x82", "\xF0\x9F\x98\x80",
                                               "\xFF", "\\", "\""};
  // Offset 40 is the length of the body, so the last round puts the insertion directly before the
  // closing quote.
  for (std::size_t at = 0; at <= 40; ++at) {
    for (const auto& insertion : insertions) {
      std::string body(40, 'x');
      // Changing letters make a lost, doubled or shifted byte visible, which a run of one letter
      // would hide.
      for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
      body.insert(at, insertion);
      // The same body is tried as a whole text and as both key and value of an object, so that
      // keys are covered too.
      for (const std::string& text : std::vector<std::string>{"\"" + body + "\"", "{\"" + body + "\":\"" + body + "\"}"}) {
        SCOPED_TRACE(testing::PrintToString(text));
        const json ours = platform::readJSON(text);
        const json theirs = json::parse(text, nullptr, false);
        ASSERT_EQ(ours.is_discarded(), theirs.is_discarded());
        if (!ours.is_discarded()) {
          EXPECT_TRUE(tests::sameJSON(ours, theirs));
        }
      }
    }
  }
}

// Writes one member for each number, in the order given. Keys are padded to five digits (7 becomes
// 00007), so sorting them as strings gives the numeric order. Numbers must have at most five
// digits, because the padding length is an unsigned subtraction.
std::string registryText(const std::vector<int>& order) {
  std::string text = "{";
  for (const int n : order) {
    // A length above 1 means a member already follows the opening brace.
    if (text.size() > 1) text += ',';
    const std::string number = std::to_string(n);
    text += "\"BT:Printer1234" + std::string(5 - number.size(), '0') + number +
            "\":{\"DeviceType\":\"Printer\",\"MACAddress\":\"00:11:22:33:44:" + number + "\",\"NickName\":\"\"}";
  }
  return text + "}";
}

TEST(JSONReader, ObjectsInAnyKeyOrderKeepEveryMember) {
  std::vector<int> ascending(10'000);
  for (int i = 0; i < 10'000; ++i) ascending[static_cast<std::size_t>(i)] = i;
  std::vector<int> descending(ascending.rbegin(), ascending.rend());
  std::vector<int> mixed;
  // 7919 shares no factor with 10,000, so the products modulo 10,000 hit each number exactly once:
  // 0, 7919, 5838 and so on. The text therefore has the same members as the sorted one.
  for (int i = 0; i < 10'000; ++i) mixed.push_back((i * 7919) % 10'000);
  const json expected = json::parse(registryText(ascending));
  for (const std::vector<int>* order : {&ascending, &descending, &mixed}) {
    const json ours = platform::readJSON(registryText(*order));
    // A member lost or merged during insertion shows here as a wrong count, before the long
    // comparison.
    ASSERT_EQ(ours.size(), 10'000u);
    EXPECT_TRUE(tests::sameJSON(ours, expected));
  }
}

TEST(JSONReader, DeepNestingNeedsNoStackAndStillMustClose) {
  // Deep enough that a reader calling itself once per level would be likely to run out of stack.
  constexpr std::size_t kDepth = 100'000;
  std::string lists = std::string(kDepth, '[') + std::string(kDepth, ']');
  std::string objects;
  for (std::size_t i = 0; i < kDepth; ++i) objects += "{\"a\":";
  objects += "1" + std::string(kDepth, '}');
  for (const std::string* text : {&lists, &objects}) {
    const json ours = platform::readJSON(*text);
    const json theirs = json::parse(*text, nullptr, false);
    ASSERT_FALSE(theirs.is_discarded());
    ASSERT_FALSE(ours.is_discarded());
    EXPECT_TRUE(tests::sameJSON(ours, theirs));
    // Left open, the same text is refused, and what was built is let go.
    EXPECT_TRUE(platform::readJSON(std::string_view(*text).substr(0, text->size() - 1)).is_discarded());
  }
}

// A page message whose receipt document is a JSON text inside a JSON string:
// escapes everywhere, the reader's slow path.
TEST(JSONReader, ADocumentInsideAStringReadsAsNlohmannReadsIt) {
  json document = object({{"lines", json::array()}});
  for (int i = 0; i < 60; ++i) {
    document["lines"].push_back(object({{"text", "Item " + std::to_string(i) + " \xE2\x82\xAC 1.50"},
                                        {"price", 1.5 + i},
                                        {"count", i},
                                        {"bold", i % 2 == 0}}));
  }
  // document.dump() is stored as a string, so the dump of the message escapes each of its quotes
  // once more.
  const json message = object({{"callbackId", "printReceipt42"},
                               {"command", "printReceipt"},
                               {"args", json::array({"TCP:127.0.0.1", document.dump()})}});
  const std::string text = message.dump();
  const json ours = platform::readJSON(text);
  ASSERT_FALSE(ours.is_discarded());
  // The message holds only strings, so it can be compared as built. The inner document cannot: its
  // counts are built from int and are signed, but read back as unsigned, so below it is compared
  // with nlohmann's parse instead.
  EXPECT_TRUE(tests::sameJSON(ours, message));
  const std::string inner = ours["args"][1].get<std::string>();
  EXPECT_TRUE(tests::sameJSON(platform::readJSON(inner), json::parse(inner)));
}

}  // namespace
