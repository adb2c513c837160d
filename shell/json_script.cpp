#include "shell/json_script.h"

#include <cstdint>

namespace shell {

namespace {

void appendEscape(std::string& out, std::uint32_t unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  out += kHex[(unit >> 12) & 0xF];
  out += kHex[(unit >> 8) & 0xF];
  out += kHex[(unit >> 4) & 0xF];
  out += kHex[unit & 0xF];
}

void appendCodePoint(std::string& out, std::uint32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    appendEscape(out, 0xD800 + (cp >> 10));
    appendEscape(out, 0xDC00 + (cp & 0x3FF));
  } else {
    appendEscape(out, cp);
  }
}

// Decodes one UTF-8 sequence at text[i]; returns its length, or 0 when the
// bytes there are not a valid, shortest-form sequence.
std::size_t decodeUtf8(std::string_view text, std::size_t i, std::uint32_t& cp) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  std::size_t length = 0;
  std::uint32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - i < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string escapeJsonForScript(std::string_view json) {
  std::string out;
  out.reserve(json.size() + json.size() / 8);
  for (std::size_t i = 0; i < json.size();) {
    // Copy a run of characters that need no escape in one go.
    std::size_t end = i;
    while (end < json.size()) {
      const auto b = static_cast<unsigned char>(json[end]);
      if (b >= 0x7F || b == '<' || b == '>' || b == '&' || b == '\'') break;
      ++end;
    }
    out.append(json, i, end - i);
    i = end;
    if (i == json.size()) break;
    const auto c = static_cast<unsigned char>(json[i]);
    if (c < 0x80) {
      // Outside strings these characters never occur in JSON, so escaping
      // them everywhere is safe.
      appendEscape(out, c);
      ++i;
      continue;
    }
    std::uint32_t cp = 0;
    const std::size_t length = decodeUtf8(json, i, cp);
    if (length == 0) {
      appendEscape(out, 0xFFFD);
      ++i;
    } else {
      appendCodePoint(out, cp);
      i += length;
    }
  }
  return out;
}

std::string toScriptSafeJson(const nlohmann::json& value) {
  return escapeJsonForScript(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace shell
