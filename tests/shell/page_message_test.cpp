/*
 * Checks the limits on reading a page message: its size, its nesting depth, and how its callback
 * id is still found when the rest cannot be read. The messages are put together as raw text, since
 * the tests need exact byte counts and broken JSON. PageMessage::read gives a command or an error,
 * and callbackIdFromHead is also tested by itself.
 */
#include "shell/page_message.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using shell::PageMessage;

// Both parts are pasted in without escaping, so args must already be JSON text.
std::string call(const std::string& callbackId, const std::string& args) {
  return R"({"callbackId":")" + callbackId + R"(","service":"S","action":"a","args":)" + args + "}";
}

TEST(PageMessageTest, AMessageOfExactlyTheLimitIsReadAndOneByteMoreIsNot) {
  const std::string empty = call("big", R"([""])");
  // The call with one empty text gives the size of everything around the filler, so the filler
  // takes up exactly what is left.
  std::string text = call("big", "[\"" + std::string(shell::kMaxPageMessageBytes - empty.size(), 'x') + "\"]");
  ASSERT_EQ(text.size(), shell::kMaxPageMessageBytes);
  const PageMessage atLimit = PageMessage::read(text);
  ASSERT_TRUE(atLimit.command) << atLimit.error;
  EXPECT_EQ(atLimit.command->argumentAtIndex(0).get_ref<const std::string&>().size(),
            shell::kMaxPageMessageBytes - empty.size());

  // The text ends in "]} and the insertion goes before those three characters, so the JSON stays
  // valid and only its size is wrong.
  text.insert(text.size() - 3, "x");
  const PageMessage above = PageMessage::read(text);
  EXPECT_FALSE(above.command);
  EXPECT_EQ(above.callbackId, "big");
  EXPECT_EQ(above.error, "Malformed call: the message is larger than 33554432 bytes");
}

TEST(PageMessageTest, NestingIsCountedOutsideTextsOnly) {
  // 400 brackets would pass the limit of 256 if counted. The escaped quote between the two runs
  // catches a scan that takes it for the end of the text.
  const std::string brackets(400, '[');
  const PageMessage inText = PageMessage::read(call("t1", "[\"" + brackets + "\\\"" + brackets + "\"]"));
  ASSERT_TRUE(inText.command) << inText.error;
  EXPECT_EQ(inText.command->argumentAtIndex(0), brackets + "\"" + brackets);

  // 256 levels: the message, the argument list and 254 objects nested
  // under "k".
  std::string objects = "{}";
  // One {} wrapped 253 times makes 254 objects. The t3 call wraps once more and reaches 257
  // levels.
  for (int i = 0; i < 253; ++i) objects = R"({"k":)" + objects + "}";
  EXPECT_TRUE(PageMessage::read(call("t2", "[" + objects + "]")).command);
  const PageMessage tooDeep = PageMessage::read(call("t3", R"([{"k":)" + objects + "}]"));
  EXPECT_FALSE(tooDeep.command);
  EXPECT_EQ(tooDeep.callbackId, "t3");
}

TEST(PageMessageTest, TheCallbackIdOfAnUnreadableMessageIsReadFromItsHead) {
  // For a4 the padding follows the id, which stays within the window; for the last case it comes
  // first and pushes the id out.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {R"({"callbackId":"a1","args":[)", "a1"},
      {R"({"service":"S","callbackId":"a2","args":[{"callbackId":"inner"},)", "a2"},
      {R"({"args":[{"callbackId":"inner"}],"x":)", std::nullopt},  // only the outer object's own
      {R"({"callbackId":7,"args":[)", std::nullopt},
      {R"({"callbackId":"","args":[)", std::nullopt},
      {R"(["callbackId","a3")", std::nullopt},
      {"{\"callbackId\":\"a4\"" + std::string(shell::kCallbackIdWindow, ' '), "a4"},
      {"{" + std::string(shell::kCallbackIdWindow, ' ') + "\"callbackId\":\"late\"", std::nullopt},
  };
  for (const auto& [text, id] : cases) {
    // The padded cases are long, so the trace shows only their start.
    SCOPED_TRACE(text.substr(0, 60));
    EXPECT_EQ(shell::callbackIdFromHead(text), id);
  }
}

}  // namespace
