/*
 * Checks that JSON meant for a page is plain ASCII without the characters that matter to HTML or
 * script, and still parses back to the value it came from. The texts go through toScriptSafeJson
 * directly and, in the last test, through the payload of a plugin result. Both paths share
 * expectScriptSafe, which looks at the output bytes, while the tests themselves compare the parsed
 * value.
 */
#include "shell/json_script.h"

#include <gtest/gtest.h>

#include "shell/plugin_result.h"

namespace {

using nlohmann::json;

// What must hold of every text handed to a page: pure printable ASCII with
// no characters that end a script element or a script line, and a JSON
// parse gives the value back.
void expectScriptSafe(const std::string& out) {
  for (const char c : out) {
    // Where char is signed, a byte such as 0xC3 is negative; the cast makes it 195 for the range
    // check and the printed message.
    const auto u = static_cast<unsigned char>(c);
    EXPECT_TRUE(u >= 0x20 && u < 0x7F) << "byte " << int(u) << " in " << out;
  }
  EXPECT_EQ(out.find('<'), std::string::npos) << out;
  EXPECT_EQ(out.find('>'), std::string::npos) << out;
  EXPECT_EQ(out.find('&'), std::string::npos) << out;
  EXPECT_EQ(out.find('\''), std::string::npos) << out;
}

TEST(JsonScriptTest, AwkwardTextsComeBackUnchangedAndScriptSafe) {
  const std::string cases[] = {
      "plain",
      "</script><script>alert(1)</script>",
      "<!-- comment -->",
      "line\u2028separator and paragraph\u2029separator",
      "quote \" backslash \\ slash / apostrophe '",
      std::string("nul \0 inside", 12),
      "controls \x01\x08\t\n\r\x1f\x7f",
      "Latin-1 \u00e9\u00fc, euro \u20ac, BOM \ufeff",
      "emoji \U0001F600 and last plane \U0010FFFD",
      "&amp; ]]> ${template} `backtick`",
      "",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    // The text appears both as an object member and as a list item, so nested values are covered
    // too.
    const json value = {{"message", text}, {"list", {text, 1, nullptr}}};
    const std::string out = shell::toScriptSafeJson(value);
    expectScriptSafe(out);
    EXPECT_EQ(json::parse(out), value);
  }
}

TEST(JsonScriptTest, SeparatorsAndAstralCharactersBecomeEscapes) {
  EXPECT_EQ(shell::toScriptSafeJson(json("\u2028\u2029")), R"("\u2028\u2029")");
  // U+1F600 less 0x10000 is 0xF600: its upper ten bits are 0x3D and its lower ten 0x200, giving
  // d83d and de00.
  EXPECT_EQ(shell::toScriptSafeJson(json("\U0001F600")), R"("\ud83d\ude00")");
  EXPECT_EQ(shell::toScriptSafeJson(json("</script>")), R"("\u003c/script\u003e")");
}

TEST(JsonScriptTest, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::string expected;
  };
  // The overlong, surrogate and out-of-range sequences give one replacement character for each
  // byte. The first literal is split before b because \xffb would read as a single hex escape.
  const Case cases[] = {
      {"a\xff" "b", "a\uFFFDb"},
      {"\xc3", "\uFFFD"},                      // cut short
      {"\xc0\xaf", "\uFFFD\uFFFD"},            // overlong '/'
      {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},  // a lone surrogate
      {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"ok \xe2\x82\xac", "ok \u20ac"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string out = shell::toScriptSafeJson(json(c.bytes));
    expectScriptSafe(out);
    const json back = json::parse(out);
    EXPECT_EQ(back.get<std::string>(), c.expected);
  }
}

TEST(JsonScriptTest, ResultPayloadCarriesEveryMessageKindSafely) {
  using shell::CommandStatus;
  using shell::PluginResult;
  struct Case {
    PluginResult result;
    json message;
  };
  // The smallest int is written as a subtraction because 2147483648 does not fit a 32-bit int
  // before the minus applies. A dictionary result given a text carries an empty object, and
  // NoResult carries null.
  const Case cases[] = {
      {PluginResult::messageAsString(CommandStatus::Error, "Printer Error: </script>\u2028"),
       "Printer Error: </script>\u2028"},
      {PluginResult::messageAsInt(CommandStatus::OK, -2147483647 - 1), -2147483647 - 1},
      {PluginResult::messageAsArray(CommandStatus::OK, json::array({"a", 1})), json::array({"a", 1})},
      {PluginResult::messageAsDictionary(CommandStatus::OK, json{{"k", "\xff"}}), json{{"k", "\uFFFD"}}},
      {PluginResult::messageAsDictionary(CommandStatus::OK, json("not a dictionary")), json::object()},
      {PluginResult(CommandStatus::NoResult), nullptr},
  };
  for (const auto& c : cases) {
    // The callback id comes from the page and lands in the same payload, so it needs the same
    // escaping as the message.
    const std::string out = c.result.payloadFor("cb'</script>");
    SCOPED_TRACE(out);
    expectScriptSafe(out);
    const json payload = json::parse(out);
    EXPECT_EQ(payload["callbackId"], "cb'</script>");
    EXPECT_EQ(payload["status"], static_cast<int>(c.result.status()));
    EXPECT_EQ(payload["message"], c.message);
  }
}

}  // namespace
