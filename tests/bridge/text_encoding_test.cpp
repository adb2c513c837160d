#include "bridge/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/hex.h"

namespace {

using bridge::TextEncoding;
using tests::hex;
using tests::toHex;

struct EncodingCase {
  TextEncoding encoding;
  std::string text;  // UTF-8
  std::string bytes;
  std::size_t replaced;
};

const EncodingCase kCases[] = {
    {TextEncoding::USASCII, "\xE2\x82\xAC", "3F", 1},                         // €
    {TextEncoding::Windows1252, "\xE2\x82\xAC", "80", 0},                     // €
    {TextEncoding::Windows1252, "Caf\xC3\xA9 \xE2\x98\x95", "43 61 66 E9 20 3F", 1},  // Café ☕
    {TextEncoding::Windows1252, "\xC2\x81", "3F", 1},                         // U+0081 has no byte
    {TextEncoding::Windows1252, "\xC5\x81", "3F", 1},                         // Ł
    {TextEncoding::ShiftJIS, "\xE6\x97\xA5\xE6\x9C\xAC\xEF\xBD\x9E", "93 FA 96 7B 81 60", 0},  // 日本～
    {TextEncoding::ShiftJIS, "\xE2\x98\x95", "3F", 1},                        // ☕
    {TextEncoding::GB18030, "\xE4\xB8\xAD", "D6 D0", 0},                      // 中
    {TextEncoding::Big5, "\xE4\xB8\xAD", "A4 A4", 0},                         // 中
    {TextEncoding::Big5, "a\xE2\x98\x95" "b", "61 3F 62", 1},                 // a☕b
    {TextEncoding::Windows1251, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "CF F0 E8 E2 E5 F2", 0},  // Привет
    {TextEncoding::Windows1251, "\xC3\xA9", "3F", 1},                         // é
    {TextEncoding::UTF8, "\xC3\xA9\xE2\x82\xAC", "C3 A9 E2 82 AC", 0},
    // Several characters without a form: one "?" each, the rest kept.
    {TextEncoding::USASCII, "a\xC3\xA9" "b\xF0\x9F\x98\x80" "c", "61 3F 62 3F 63", 2},
    {TextEncoding::Windows1252, "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", "3F 3F", 2},
    // U+FFFD, as a lone surrogate from the page arrives.
    {TextEncoding::USASCII, "x\xEF\xBF\xBDy", "78 3F 79", 1},
    {TextEncoding::Windows1252, "x\xEF\xBF\xBDy", "78 3F 79", 1},
    // Malformed UTF-8: each broken sequence is one "?".
    {TextEncoding::Windows1252, "a\xFF" "b\xE2\x82" "c\xC3", "61 3F 62 3F 63 3F", 3},
    {TextEncoding::UTF8, "a\xED\xA0\x80" "b", "61 3F 3F 3F 62", 3},  // an encoded surrogate is three bad bytes
    {TextEncoding::GB18030, "\xC0\xAF", "3F 3F", 2},                  // overlong
    {TextEncoding::Windows1252, "", "", 0},
    {TextEncoding::Windows1252, std::string("a\0b", 3), "61 00 62", 0},
};

TEST(TextEncoding, EncodesEachSetAndReplacesWhatItCannotHold) {
  bridge::TextEncoder encoder;
  for (const EncodingCase& c : kCases) {
    SCOPED_TRACE(std::string(bridge::encodingName(c.encoding)) + " " + toHex({c.text.begin(), c.text.end()}));
    const bridge::EncodedText out = encoder.encode(c.text, c.encoding);
    EXPECT_EQ(toHex(out.bytes), toHex(hex(c.bytes)));
    EXPECT_EQ(out.replaced, c.replaced);
  }
}

TEST(TextEncoding, AsciiIsUnchangedInEverySet) {
  // The plain-ASCII path skips the converter; the converter must agree with
  // it when the same characters come with one that needs it.
  std::string ascii;
  for (int c = 1; c < 0x80; ++c) ascii.push_back(static_cast<char>(c));
  const std::pair<TextEncoding, std::string> sets[] = {
      {TextEncoding::USASCII, ""},        {TextEncoding::Windows1252, "E9"}, {TextEncoding::ShiftJIS, "93 FA"},
      {TextEncoding::Windows1251, "CF"},  {TextEncoding::GB18030, "D6 D0"},  {TextEncoding::Big5, "A4 A4"},
      {TextEncoding::UTF8, "C3 A9"},
  };
  const std::string extra[] = {"", "\xC3\xA9", "\xE6\x97\xA5", "\xD0\x9F", "\xE4\xB8\xAD", "\xE4\xB8\xAD", "\xC3\xA9"};
  bridge::TextEncoder encoder;
  for (std::size_t i = 0; i < std::size(sets); ++i) {
    const auto& [set, extraBytes] = sets[i];
    SCOPED_TRACE(bridge::encodingName(set));
    printer::Bytes expected(ascii.begin(), ascii.end());
    EXPECT_EQ(encoder.encode(ascii, set).bytes, expected);
    const printer::Bytes tail = hex(extraBytes);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(toHex(encoder.encode(ascii + extra[i], set).bytes), toHex(expected));
  }
}

TEST(TextEncoding, LongTextsThroughTheConverter) {
  // Far more output than a first guess at its size, with replacements spread
  // through it.
  std::string text, expected;
  for (int i = 0; i < 5000; ++i) {
    text += "\xE6\x97\xA5\xE2\x98\x95";  // 日☕
    expected += "93 FA 3F ";
  }
  bridge::TextEncoder encoder;
  const auto out = encoder.encode(text, TextEncoding::ShiftJIS);
  EXPECT_EQ(out.bytes, hex(expected));
  EXPECT_EQ(out.replaced, 5000u);
}

TEST(TextEncoding, Utf16RoundTrip) {
  const std::string text = "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80";  // aé日😀
  const std::u16string units = bridge::toUtf16(text);
  EXPECT_EQ(units, (std::u16string{u'a', u'\u00E9', u'\u65E5', 0xD83D, 0xDE00}));
  EXPECT_EQ(bridge::toUtf8(units), text);
  // Halves of a pair on their own, and malformed input, become U+FFFD.
  EXPECT_EQ(bridge::toUtf8(units.substr(0, 4)), "a\xC3\xA9\xE6\x97\xA5\xEF\xBF\xBD");
  EXPECT_EQ(bridge::toUtf8(std::u16string{0xDE00, u'b'}), "\xEF\xBF\xBD" "b");
  EXPECT_EQ(bridge::toUtf16("\xFFz"), (std::u16string{0xFFFD, u'z'}));
}

}  // namespace
