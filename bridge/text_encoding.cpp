#include "bridge/text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <type_traits>

#include "platform/log.h"

namespace bridge {

namespace {

static_assert(std::is_same_v<iconv_t, void*>, "converters are kept as iconv descriptors");

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
constexpr std::uint8_t kReplacement = 0x3F;  // "?"

// The system's name of each set. No transliteration and no dropping: a
// character without a byte form stops the converter, and is replaced here.
const char* iconvName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Windows1252:
      return "CP1252";
    case TextEncoding::ShiftJIS:
      // Microsoft's form of Shift_JIS: the same bytes for every character
      // plain Shift_JIS has, plus the NEC and IBM rows and U+FF5E.
      return "CP932";
    case TextEncoding::Windows1251:
      return "CP1251";
    case TextEncoding::GB18030:
      return "GB18030";
    case TextEncoding::Big5:
      return "BIG5";
    case TextEncoding::USASCII:
    case TextEncoding::UTF8:
      break;
  }
  return nullptr;
}

struct Sequence {
  std::size_t length;  // bytes taken, at least 1
  char32_t codePoint;
  bool valid;
};

// One UTF-8 sequence at `i`. A malformed one is its longest start that could
// have begun a valid sequence (at least one byte), so that each is one
// replaced character.
Sequence decodeOne(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return {1, lead, true};
  std::size_t need = 0;
  char32_t cp = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {1, 0, false};
  }
  std::size_t k = 1;
  for (; k <= need; ++k) {
    if (i + k >= s.size()) return {k, 0, false};
    const unsigned char c = byte(i + k);
    const unsigned char lo = k == 1 ? low : 0x80;
    const unsigned char hi = k == 1 ? high : 0xBF;
    if (c < lo || c > hi) return {k, 0, false};
    cp = (cp << 6) | (c & 0x3F);
  }
  return {need + 1, cp, true};
}

bool allAscii(std::string_view s) {
  // Eight bytes at a time: any byte with its high bit set ends it.
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, sizeof word);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  return true;
}

}  // namespace

TextEncoder::TextEncoder() { converters_.fill(kNoConverter); }

TextEncoder::~TextEncoder() {
  for (void* cd : converters_)
    if (cd != kNoConverter) iconv_close(cd);
}

void* TextEncoder::converter(TextEncoding encoding) {
  const auto index = static_cast<std::size_t>(encoding);
  if (index >= kSets) return kNoConverter;
  if (!opened_[index]) {
    opened_[index] = true;
    if (const char* name = iconvName(encoding)) {
      converters_[index] = iconv_open(name, "UTF-8");
      if (converters_[index] == kNoConverter)
        platform::log(std::string("No converter from UTF-8 to ") + name +
                      "; characters outside US-ASCII print as \"?\"");
    }
  }
  return converters_[index];
}

// Converts valid UTF-8; each character the set lacks becomes "?".
void TextEncoder::convert(void* cd, std::string_view valid, EncodedText& out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(valid.data());
  std::size_t inLeft = valid.size();
  while (inLeft > 0) {
    const std::size_t start = out.bytes.size();
    const std::size_t room = inLeft * 4 + 16;
    out.bytes.resize(start + room);
    char* outPtr = reinterpret_cast<char*>(out.bytes.data() + start);
    std::size_t outLeft = room;
    const std::size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    const int error = errno;
    out.bytes.resize(start + (room - outLeft));
    if (result != static_cast<std::size_t>(-1)) break;
    if (error == E2BIG) continue;
    // EILSEQ: the character at `in` has no form in this set. (EINVAL, an
    // incomplete sequence, cannot happen on valid input; it is handled the
    // same way so that the loop always moves on.)
    const std::size_t offset = valid.size() - inLeft;
    const std::size_t skip = decodeOne(valid, offset).length;
    out.bytes.push_back(kReplacement);
    ++out.replaced;
    in += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // Return a stateful set to its initial state (none of ours is, but the
  // call is cheap and keeps each text self-contained).
  char flush[16];
  char* flushPtr = flush;
  std::size_t flushLeft = sizeof flush;
  iconv(cd, nullptr, nullptr, &flushPtr, &flushLeft);
  out.bytes.insert(out.bytes.end(), reinterpret_cast<std::uint8_t*>(flush),
                   reinterpret_cast<std::uint8_t*>(flushPtr));
}

EncodedText TextEncoder::encode(std::string_view utf8, TextEncoding encoding) {
  EncodedText out;
  // Every set here writes US-ASCII as it is.
  if (allAscii(utf8)) {
    out.bytes.assign(utf8.begin(), utf8.end());
    return out;
  }
  void* cd = converter(encoding);
  out.bytes.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    // The longest well-formed run from i.
    std::size_t end = i;
    Sequence bad{0, 0, true};
    while (end < utf8.size()) {
      const Sequence seq = decodeOne(utf8, end);
      if (!seq.valid) {
        bad = seq;
        break;
      }
      end += seq.length;
    }
    const std::string_view run = utf8.substr(i, end - i);
    if (encoding == TextEncoding::UTF8) {
      out.bytes.insert(out.bytes.end(), run.begin(), run.end());
    } else if (cd == kNoConverter) {
      for (std::size_t k = 0; k < run.size(); k += decodeOne(run, k).length) {
        const auto c = static_cast<unsigned char>(run[k]);
        if (c < 0x80) {
          out.bytes.push_back(c);
        } else {
          out.bytes.push_back(kReplacement);
          ++out.replaced;
        }
      }
    } else {
      convert(cd, run, out);
    }
    if (!bad.valid) {
      out.bytes.push_back(kReplacement);
      ++out.replaced;
      end += bad.length;
    }
    i = end;
  }
  return out;
}

std::u16string toUtf16(std::string_view utf8) {
  std::u16string units;
  units.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const Sequence seq = decodeOne(utf8, i);
    i += seq.length;
    const char32_t cp = seq.valid ? seq.codePoint : U'\uFFFD';
    if (cp >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(cp));
    }
  }
  return units;
}

std::string toUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace bridge
