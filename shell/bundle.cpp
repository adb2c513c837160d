/*
 * Maps between bundle addresses and files on disk. One direction percent-encodes a relative path
 * behind the fixed prefix. The other strips the prefix, query and fragment, decodes segment by
 * segment, joins the result to the root and checks the canonical file against the canonical root.
 * Names are therefore checked twice: as written in the address, and again after links are
 * followed. A failure at any step gives nothing, without telling which.
 */
#include "shell/bundle.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <system_error>

namespace shell {

namespace {

constexpr std::string_view kPrefix = "app://bundle/";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // The count includes the '%' itself, so "%4" at the end leaves 2 and is refused before text[i
    // + 2] could be read past the end.
    if (text.size() - i < 3) return std::nullopt;
    const int hi = hexValue(text[i + 1]);
    const int lo = hexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    const char c = static_cast<char>(hi * 16 + lo);
    // The system's file calls end a path at NUL, so a decoded one would make them open a different
    // name from the one checked here.
    if (c == '\0') return std::nullopt;
    out += c;
    i += 2;
  }
  return out;
}

bool isUnreserved(unsigned char c) {
  return std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isHiddenName(std::string_view name) { return !name.empty() && name.front() == '.'; }

// Whether `file` lies below `root` (both canonical) with no hidden name on
// its way there.
bool isServedFrom(const std::filesystem::path& root, const std::filesystem::path& file) {
  // Compares whole path components, not characters, so a root /srv/page does not match a file in
  // /srv/page2.
  auto r = root.begin();
  auto f = file.begin();
  for (; r != root.end(); ++r, ++f) {
    if (r->empty()) continue;  // a trailing separator
    if (f == file.end() || *r != *f) return false;
  }
  // Only the components below the root are checked for hidden names; the root itself may lie under
  // a folder such as .cache.
  for (; f != file.end(); ++f) {
    if (isHiddenName(f->native())) return false;
  }
  return true;
}

}  // namespace

std::string bundleUri(std::string_view relativePath) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri(kPrefix);
  for (const char ch : relativePath) {
    // Where char is signed, a byte above 0x7F would be negative and the shift below would give a
    // bad index. As unsigned, 0xC3 gives C and 3, written "%C3".
    const auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c) || c == '/') {
      uri += ch;
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xF];
    }
  }
  return uri;
}

bool isBundleUri(std::string_view uri) {
  // The bare origin counts as inside the bundle, though resolveBundleFile gives no file for it.
  return uri.substr(0, kPrefix.size()) == kPrefix || uri == kBundleOrigin;
}

std::optional<std::filesystem::path> resolveBundleFile(const std::filesystem::path& root, std::string_view uri) {
  if (uri.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  std::string_view rest = uri.substr(kPrefix.size());
  // A missing mark gives npos, the largest value, so min picks whichever mark comes first, or
  // keeps the whole text when there is neither.
  rest = rest.substr(0, std::min(rest.find('?'), rest.find('#')));

  std::filesystem::path relative;
  std::size_t start = 0;
  while (start <= rest.size()) {
    const std::size_t end = std::min(rest.find('/', start), rest.size());
    // Splitting comes before decoding, so an encoded slash cannot act as a separator: "a%2Fb"
    // stays one segment and is refused below. "%2e%2e" is likewise seen as ".." by the hidden-name
    // check.
    const auto segment = percentDecode(rest.substr(start, end - start));
    if (!segment) return std::nullopt;
    if (isHiddenName(*segment) || segment->find('/') != std::string::npos) return std::nullopt;
    // Empty segments are dropped, so "a//b" names the same file as "a/b".
    if (!segment->empty()) relative /= *segment;
    start = end + 1;
  }
  if (relative.empty()) return std::nullopt;

  std::error_code ec;
  const auto canonicalRoot = std::filesystem::canonical(root, ec);
  if (ec) return std::nullopt;
  // Fails when the file does not exist, and follows links so that the check below sees where they
  // really lead.
  const auto file = std::filesystem::canonical(canonicalRoot / relative, ec);
  if (ec || !isServedFrom(canonicalRoot, file)) return std::nullopt;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  return file;
}

std::string contentTypeFor(const std::filesystem::path& file) {
  static const std::map<std::string, std::string> kTypes = {
      {".html", "text/html"},        {".htm", "text/html"},       {".js", "text/javascript"},
      {".mjs", "text/javascript"},   {".css", "text/css"},        {".json", "application/json"},
      {".png", "image/png"},         {".jpg", "image/jpeg"},      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},         {".svg", "image/svg+xml"},   {".ico", "image/x-icon"},
      {".webp", "image/webp"},       {".woff", "font/woff"},      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},          {".otf", "font/otf"},        {".txt", "text/plain"},
      {".wasm", "application/wasm"}, {".xml", "application/xml"},
  };
  std::string extension = file.extension().string();
  // Lowercases the extension to match the table's keys, so "PHOTO.JPG" gives image/jpeg.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto it = kTypes.find(extension);
  return it == kTypes.end() ? "application/octet-stream" : it->second;
}

}  // namespace shell
