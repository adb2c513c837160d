#pragma once
// Turning the page's texts (UTF-8) into printer bytes in a chosen character
// set. A character the set cannot hold becomes "?" (the one byte 3F) and is
// counted; the rest of the text keeps its bytes. Bytes that are not valid
// UTF-8 count as such characters too, one per malformed sequence.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "bridge/option_tables.h"
#include "printer/commands/types.h"

namespace bridge {

struct EncodedText {
  printer::Bytes bytes;
  // Characters written as "?" because the set cannot hold them.
  std::size_t replaced = 0;
};

// The encoder of one job. It opens one converter per character set, when
// that set is first needed, and closes them when it goes. Not for use by
// two threads at once.
class TextEncoder {
 public:
  TextEncoder();
  ~TextEncoder();
  TextEncoder(const TextEncoder&) = delete;
  TextEncoder& operator=(const TextEncoder&) = delete;

  EncodedText encode(std::string_view utf8, TextEncoding encoding);

 private:
  // The converter for a set, or null when the system has none for it (then
  // every character outside US-ASCII is replaced).
  void* converter(TextEncoding encoding);
  void convert(void* cd, std::string_view valid, EncodedText& out);

  static constexpr std::size_t kSets = 7;
  std::array<void*, kSets> converters_{};
  std::array<bool, kSets> opened_{};
};

// UTF-16 code units of a UTF-8 text (a malformed sequence gives U+FFFD),
// and back (a surrogate without its partner gives U+FFFD).
std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

}  // namespace bridge
