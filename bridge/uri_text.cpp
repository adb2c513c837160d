#include "bridge/uri_text.h"

#include <algorithm>
#include <vector>

namespace bridge {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Where the part after the scheme's colon starts; 0 when there is no scheme.
std::size_t afterScheme(std::string_view uri) {
  if (uri.empty() || !isLetter(uri[0])) return 0;
  for (std::size_t i = 1; i < uri.size(); ++i) {
    const char c = uri[i];
    if (c == ':') return i + 1;
    if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

// The start of each UTF-8 character of text.
std::vector<std::size_t> characterStarts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  return starts;
}

}  // namespace

std::string uriScheme(std::string_view uri) {
  const std::size_t end = afterScheme(uri);
  if (end == 0) return {};
  std::string scheme(uri.substr(0, end - 1));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return scheme;
}

std::optional<std::string> percentDecodeStrict(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (text.size() - i < 3) return std::nullopt;
    const int hi = hexValue(text[i + 1]);
    const int lo = hexValue(text[i + 2]);
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::string percentDecodeLenient(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t i = text.find('%'); i != std::string_view::npos; i = text.find('%', i)) {
    if (text.size() - i >= 3) {
      const int hi = hexValue(text[i + 1]);
      const int lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.append(text, from, i - from);
        out += static_cast<char>(hi * 16 + lo);
        i += 3;
        from = i;
        continue;
      }
    }
    ++i;  // kept as written
  }
  out.append(text, from, std::string_view::npos);
  return out;
}

std::string withoutUserInfo(std::string_view uri) {
  const std::size_t start = afterScheme(uri);
  if (uri.substr(start, 2) != "//") return std::string(uri);
  const std::size_t host = start + 2;
  const std::size_t end = std::min(uri.find_first_of("/?#", host), uri.size());
  const std::size_t at = uri.substr(host, end - host).rfind('@');
  if (at == std::string_view::npos) return std::string(uri);
  std::string out(uri.substr(0, host));
  out += uri.substr(host + at + 1);
  return out;
}

std::string shownUri(std::string_view uri) {
  const std::string plain = withoutUserInfo(uri);
  const std::vector<std::size_t> starts = characterStarts(plain);
  if (starts.size() <= kShownUriCharacters) return plain;
  // The end of an address (a file name) says as much as its start.
  constexpr std::size_t kTail = 20;
  constexpr std::size_t kHead = kShownUriCharacters - kTail - 1;
  std::string out = plain.substr(0, starts[kHead]);
  out += "\u2026";
  out += plain.substr(starts[starts.size() - kTail]);
  return out;
}

}  // namespace bridge
