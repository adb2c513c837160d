/*
 * Splits a data: address at its first comma, reads the type before it and turns the text after it
 * into bytes. decodeDataUri checks the scheme, cuts a fragment off and looks for a base64 mark at
 * the end of the type; the data is then percent-decoded and, when marked, handed to base64Decode.
 * The byte limit holds on both paths, and a failure comes back as a problem without content.
 */
#include "bridge/data_uri.h"

#include <array>

#include "bridge/uri_text.h"

namespace bridge {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Gives the six-bit value of a base64 character, or -1 for a byte outside the alphabet. It is
// indexed through unsigned char, since a plain char may be negative.
constexpr std::array<std::int8_t, 256> kBase64 = [] {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}();

// Decodes base64 the forgiving way: blanks are skipped, one or two '=' may
// end a text whose length is a multiple of four, and missing padding is
// fine; anything else outside the alphabet, or a lone last character, is
// an error.
DataUriProblem base64Decode(std::string_view text, std::size_t maxBytes, std::vector<std::uint8_t>& out) {
  // Owns the characters that text points to once blanks are dropped, so it has to outlive the
  // loops below.
  std::string withoutBlanks;
  if (text.find_first_of(" \t\n\f\r") != std::string_view::npos) {
    withoutBlanks.reserve(text.size());
    for (const char c : text)
      if (!isBlank(c)) withoutBlanks += c;
    text = withoutBlanks;
  }
  // "QQ==" becomes "QQ" here, while "QQ=" has length three, keeps its '=' and fails at the table
  // lookup.
  if (text.size() % 4 == 0 && !text.empty() && text.back() == '=') {
    text.remove_suffix(1);
    if (!text.empty() && text.back() == '=') text.remove_suffix(1);
  }
  const std::size_t tail = text.size() % 4;
  if (tail == 1) return DataUriProblem::BadBase64;
  // Checked before anything is allocated. A tail of two characters adds one byte and a tail of
  // three adds two, so seven characters give 3 + 2 = 5 bytes.
  if (text.size() / 4 * 3 + (tail == 0 ? 0 : tail - 1) > maxBytes) return DataUriProblem::TooLarge;
  out.resize(text.size() / 4 * 3 + (tail == 0 ? 0 : tail - 1));
  std::uint8_t* to = out.data();
  const auto value = [](char c) { return kBase64[static_cast<unsigned char>(c)]; };
  std::size_t i = 0;
  for (; i + 4 <= text.size(); i += 4) {
    const int a = value(text[i]), b = value(text[i + 1]), c = value(text[i + 2]), d = value(text[i + 3]);
    // Valid values are 0 to 63 and -1 has its sign bit set, so the combined value is negative as
    // soon as one character is bad.
    if ((a | b | c | d) < 0) return DataUriProblem::BadBase64;
    const auto bits = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
    *to++ = static_cast<std::uint8_t>(bits >> 16);
    *to++ = static_cast<std::uint8_t>(bits >> 8);
    *to++ = static_cast<std::uint8_t>(bits);
  }
  // The bits left over in a short tail are dropped unchecked: "QQ" and "QR" both give the single
  // byte 0x41.
  if (tail >= 2) {
    const int a = value(text[i]), b = value(text[i + 1]), c = tail == 3 ? value(text[i + 2]) : 0;
    if ((a | b | c) < 0) return DataUriProblem::BadBase64;
    const auto bits = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6);
    *to++ = static_cast<std::uint8_t>(bits >> 16);
    if (tail == 3) *to++ = static_cast<std::uint8_t>(bits >> 8);
  }
  return DataUriProblem::None;
}

}  // namespace

DataUriResult decodeDataUri(std::string_view uri, std::size_t maxBytes) {
  if (uriScheme(uri) != "data") return {std::nullopt, DataUriProblem::Malformed};
  std::string_view rest = uri.substr(std::string_view("data:").size());
  const std::size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return {std::nullopt, DataUriProblem::Malformed};
  std::string_view type = trimmed(rest.substr(0, comma));
  std::string_view data = rest.substr(comma + 1);
  // Cut before percent-decoding, so that an escaped "%23" stays part of the data. Without a '#',
  // find gives npos and substr keeps everything.
  data = data.substr(0, data.find('#'));  // a fragment is not data

  // ";base64" at the end of the type, blanks around "base64" allowed.
  bool base64 = false;
  // Just the last parameter counts: "image/png; BASE64" is base64 with the type "image/png", but
  // "text/plain;base64;charset=x" is read as plain data.
  if (const std::size_t semicolon = type.rfind(';'); semicolon != std::string_view::npos &&
                                                     equalsIgnoringCase(trimmed(type.substr(semicolon + 1)), "base64")) {
    base64 = true;
    type = trimmed(type.substr(0, semicolon));
  }

  DataUriContent content;
  content.mediaType = std::string(type);
  if (!base64) {
    // Each escape is three characters for one byte, so the plain length
    // bounds the decoded one only from above: decode and then check.
    std::string decoded = percentDecoded(data);
    if (decoded.size() > maxBytes) return {std::nullopt, DataUriProblem::TooLarge};
    content.bytes.assign(decoded.begin(), decoded.end());
    return {std::move(content), DataUriProblem::None};
  }
  const DataUriProblem problem = base64Decode(percentDecoded(data), maxBytes, content.bytes);
  if (problem != DataUriProblem::None) return {std::nullopt, problem};
  return {std::move(content), DataUriProblem::None};
}

}  // namespace bridge
