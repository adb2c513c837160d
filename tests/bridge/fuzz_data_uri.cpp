// data: addresses from arbitrary bytes: decoding never crashes, overreads
// or passes its limit, and agrees with independent encoders (the bytes in
// base64 and percent-encoded decode back to themselves). The address as an
// error text shows it stays within its length and never cuts a character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/data_uri.h"
#include "bridge/image_source.h"
#include "bridge/uri_text.h"
#include "tests/support/text_encoding.h"

namespace {

std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

bool isUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::uint8_t> bytes(data, data + size);
  const std::size_t limit = size % 3 == 0 ? size / 2 : std::size_t{1} << 20;

  for (const std::string& uri : {std::string(text), "data:" + std::string(text)}) {
    const bridge::DataUriResult decoded = bridge::decodeDataUri(uri, limit);
    check(decoded.content.has_value() == (decoded.problem == bridge::DataUriProblem::None));
    if (decoded.content) check(decoded.content->bytes.size() <= limit);
  }

  const bridge::DataUriResult viaBase64 = bridge::decodeDataUri("data:;base64," + tests::base64(bytes), size);
  check(viaBase64.content && viaBase64.content->bytes == bytes);
  const bridge::DataUriResult viaPercent =
      bridge::decodeDataUri("data:application/octet-stream," + tests::percentEncoded(bytes), size);
  check(viaPercent.content && viaPercent.content->bytes == bytes);
  if (size > 0) check(bridge::decodeDataUri("data:;base64," + tests::base64(bytes), size - 1).problem ==
                      bridge::DataUriProblem::TooLarge);

  // Through the image source: a clean answer either way.
  bridge::HttpLimits limits;
  limits.maxBytes = limit;
  const bridge::ImageSource source("", limits);
  const auto image = source.imageOf("data:" + std::string(text));
  check(image.value.has_value() || !image.error.reason.empty());

  const std::string shown = bridge::shownUri(text);
  check(characters(shown) <= bridge::kShownUriCharacters);
  check(bridge::withoutUserInfo(text).size() <= text.size());
  if (isUtf8(text)) check(isUtf8(shown));
  return 0;
}
