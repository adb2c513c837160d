#include "bridge/uri_text.h"

#include <curl/curl.h>

#include <algorithm>
#include <vector>

namespace bridge {

namespace {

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

std::string percentDecoded(std::string_view text) {
  if (text.find('%') == std::string_view::npos) return std::string(text);
  // libcurl takes an int length: a longer text goes in pieces that cut no
  // escape.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  std::string out;
  while (!text.empty()) {
    std::size_t take = std::min(text.size(), kPiece);
    if (take < text.size()) {
      const std::size_t percent = text.substr(take - 2, 2).rfind('%');
      if (percent != std::string_view::npos) take = take - 2 + percent;
    }
    int length = 0;
    char* decoded = curl_easy_unescape(nullptr, text.data(), static_cast<int>(take), &length);
    if (decoded == nullptr) {
      out.append(text.substr(0, take));
    } else {
      out.append(decoded, static_cast<std::size_t>(length));
      curl_free(decoded);
    }
    text.remove_prefix(take);
  }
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
