#include "platform/json_reader.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {

using Json = nlohmann::json;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// True for the bytes a string copies as they stand: printable ASCII other
// than the quote and the backslash.
bool isPlain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

// The first byte at or after `p` that is no plain string byte, or `end`.
const char* skipPlain(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // A signed compare below 0x20 takes both the control bytes and every
    // byte from 0x80 up.
    const __m128i stop = _mm_or_si128(_mm_cmplt_epi8(v, space),
                                      _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
    const int mask = _mm_movemask_epi8(stop);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p != end && isPlain(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// The length of the well-formed UTF-8 sequence of two to four bytes at `p`
// (RFC 3629: no overlong forms, no surrogates, nothing past U+10FFFF), or 0.
std::size_t utf8SequenceLength(const char* p, const char* end) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(p[i]); };
  const auto available = static_cast<std::size_t>(end - p);
  const unsigned char lead = at(0);
  const auto continuation = [&](std::size_t i) { return (at(i) & 0xC0) == 0x80; };
  if (lead >= 0xC2 && lead <= 0xDF) return available >= 2 && continuation(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (available < 3) return 0;
    const unsigned char second = at(1);
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
    return second >= low && second <= high && continuation(2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (available < 4) return 0;
    const unsigned char second = at(1);
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    return second >= low && second <= high && continuation(2) && continuation(3) ? 4 : 0;
  }
  return 0;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void appendUTF8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    const char bytes[] = {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
    out.append(bytes, 2);
  } else if (code < 0x10000) {
    const char bytes[] = {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (code & 0x3F))};
    out.append(bytes, 3);
  } else {
    const char bytes[] = {static_cast<char>(0xF0 | (code >> 18)), static_cast<char>(0x80 | ((code >> 12) & 0x3F)),
                          static_cast<char>(0x80 | ((code >> 6) & 0x3F)), static_cast<char>(0x80 | (code & 0x3F))};
    out.append(bytes, 4);
  }
}

class Reader {
 public:
  explicit Reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  bool read(Json& root);

 private:
  // Where an open list or object takes its next member.
  struct Open {
    Json* container;
    bool object;
  };

  void skipSpace() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }
  bool take(char c) {
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }
  bool readWord(std::string_view word);
  bool readString(std::string& out);
  bool readEscape(std::string& out);
  bool readCodeUnit(std::uint32_t& unit);
  bool readNumber(Json& out);
  // Reads a member's key and colon and gives the slot for its value.
  Json* readKey(Json& object);

  const char* p_;
  const char* end_;
};

bool Reader::readWord(std::string_view word) {
  if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
  p_ += word.size();
  return true;
}

bool Reader::readString(std::string& out) {
  ++p_;  // the opening quote
  // Most texts hold no escape and no multi-byte character: they are made at
  // their own size in one go.
  const char* first = p_;
  p_ = skipPlain(p_, end_);
  if (p_ != end_ && *p_ == '"') {
    out = std::string(first, static_cast<std::size_t>(p_ - first));
    ++p_;
    return true;
  }
  p_ = first;
  for (;;) {
    const char* run = p_;
    p_ = skipPlain(p_, end_);
    out.append(run, static_cast<std::size_t>(p_ - run));
    if (p_ == end_) return false;
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      ++p_;
      return true;
    }
    if (c == '\\') {
      if (!readEscape(out)) return false;
    } else if (c < 0x20) {
      return false;
    } else {
      // A run of multi-byte sequences, checked and then copied whole.
      const char* start = p_;
      while (p_ != end_ && static_cast<unsigned char>(*p_) >= 0x80) {
        const std::size_t length = utf8SequenceLength(p_, end_);
        if (length == 0) return false;
        p_ += length;
      }
      out.append(start, static_cast<std::size_t>(p_ - start));
    }
  }
}

bool Reader::readCodeUnit(std::uint32_t& unit) {
  if (end_ - p_ < 4) return false;
  unit = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hexValue(p_[i]);
    if (digit < 0) return false;
    unit = (unit << 4) | static_cast<std::uint32_t>(digit);
  }
  p_ += 4;
  return true;
}

bool Reader::readEscape(std::string& out) {
  ++p_;  // the backslash
  if (p_ == end_) return false;
  const char c = *p_++;
  switch (c) {
    case '"': out.push_back('"'); return true;
    case '\\': out.push_back('\\'); return true;
    case '/': out.push_back('/'); return true;
    case 'b': out.push_back('\b'); return true;
    case 'f': out.push_back('\f'); return true;
    case 'n': out.push_back('\n'); return true;
    case 'r': out.push_back('\r'); return true;
    case 't': out.push_back('\t'); return true;
    case 'u': break;
    default: return false;
  }
  std::uint32_t unit = 0;
  if (!readCodeUnit(unit)) return false;
  if (unit >= 0xDC00 && unit <= 0xDFFF) return false;  // a low surrogate alone
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    std::uint32_t low = 0;
    if (!take('\\') || !take('u') || !readCodeUnit(low) || low < 0xDC00 || low > 0xDFFF) return false;
    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  }
  appendUTF8(out, unit);
  return true;
}

// The decimal exponent of a number's leading digit, saturated: positive for
// 1e1 and above. It tells a number too large for a double from one too small.
long long leadingExponent(const char* digits, const char* end) {
  constexpr long long kLimit = 1'000'000'000;
  long long exponent = 0;
  const char* p = digits;
  if (*p == '0') {
    ++p;
    if (p != end && *p == '.') {
      ++p;
      while (p != end && *p == '0') {
        --exponent;
        ++p;
      }
      while (p != end && isDigit(*p)) ++p;
    }
  } else {
    while (p != end && isDigit(*p)) {
      if (exponent < kLimit) ++exponent;
      ++p;
    }
    if (p != end && *p == '.') {
      ++p;
      while (p != end && isDigit(*p)) ++p;
    }
  }
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    long long stated = 0;
    while (p != end && isDigit(*p)) {
      if (stated < kLimit) stated = stated * 10 + (*p - '0');
      ++p;
    }
    exponent += negative ? -stated : stated;
  }
  return exponent;
}

bool Reader::readNumber(Json& out) {
  const char* start = p_;
  const bool negative = *p_ == '-';
  if (negative) ++p_;
  if (p_ == end_) return false;
  if (*p_ == '0') {
    ++p_;
  } else if (isDigit(*p_)) {
    while (p_ != end_ && isDigit(*p_)) ++p_;
  } else {
    return false;
  }
  bool integral = true;
  if (p_ != end_ && *p_ == '.') {
    ++p_;
    if (p_ == end_ || !isDigit(*p_)) return false;
    while (p_ != end_ && isDigit(*p_)) ++p_;
    integral = false;
  }
  if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ == end_ || !isDigit(*p_)) return false;
    while (p_ != end_ && isDigit(*p_)) ++p_;
    integral = false;
  }
  if (integral) {
    if (negative) {
      std::int64_t value = 0;
      if (std::from_chars(start, p_, value).ec == std::errc()) {
        out = value;
        return true;
      }
    } else {
      std::uint64_t value = 0;
      if (std::from_chars(start, p_, value).ec == std::errc()) {
        out = value;
        return true;
      }
    }
    // Past 64 bits: a double, as for any other number.
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(start, p_, value);
  if (ec == std::errc::result_out_of_range) {
    // Past the largest double is an error; below the smallest it is a
    // signed zero, as strtod gives.
    if (leadingExponent(negative ? start + 1 : start, p_) > 0) return false;
    value = negative ? -0.0 : 0.0;
  } else if (ec != std::errc() || end != p_) {
    return false;
  }
  out = value;
  return true;
}

Json* Reader::readKey(Json& object) {
  skipSpace();
  if (p_ == end_ || *p_ != '"') return nullptr;
  std::string key;
  if (!readString(key)) return nullptr;
  skipSpace();
  if (!take(':')) return nullptr;
  auto& members = object.get_ref<Json::object_t&>();
  // Keys in ascending order go to the end at once; any other key is looked
  // up, and a repeated key's value is replaced.
  if (members.empty() || members.rbegin()->first < key) {
    return &members.emplace_hint(members.end(), std::move(key), nullptr)->second;
  }
  return &members[std::move(key)];
}

bool Reader::read(Json& root) {
  if (p_ != end_ && static_cast<unsigned char>(*p_) == 0xEF && !readWord("\xEF\xBB\xBF")) return false;
  std::vector<Open> open;
  Json* slot = &root;
  for (;;) {
    // A value into *slot.
    skipSpace();
    if (p_ == end_) return false;
    switch (*p_) {
      case '{':
        ++p_;
        *slot = Json::object();
        skipSpace();
        if (take('}')) break;
        open.push_back({slot, true});
        slot = readKey(*slot);
        if (slot == nullptr) return false;
        continue;
      case '[':
        ++p_;
        *slot = Json::array();
        skipSpace();
        if (take(']')) break;
        open.push_back({slot, false});
        slot = &slot->get_ref<Json::array_t&>().emplace_back();
        continue;
      case '"': {
        std::string text;
        if (!readString(text)) return false;
        *slot = std::move(text);
        break;
      }
      case 't':
        if (!readWord("true")) return false;
        *slot = true;
        break;
      case 'f':
        if (!readWord("false")) return false;
        *slot = false;
        break;
      case 'n':
        if (!readWord("null")) return false;
        *slot = nullptr;
        break;
      default:
        if (*p_ != '-' && !isDigit(*p_)) return false;
        if (!readNumber(*slot)) return false;
        break;
    }
    // The value is complete: close what ends here, then find the next slot.
    for (;;) {
      skipSpace();
      if (open.empty()) return p_ == end_ || *p_ == '\0';
      if (p_ == end_) return false;
      const Open top = open.back();
      if (take(',')) {
        slot = top.object ? readKey(*top.container) : &top.container->get_ref<Json::array_t&>().emplace_back();
        if (slot == nullptr) return false;
        break;
      }
      if (!take(top.object ? '}' : ']')) return false;
      open.pop_back();
    }
  }
}

}  // namespace

nlohmann::json readJSON(std::string_view text) {
  Json root;
  if (!Reader(text).read(root)) return Json(Json::value_t::discarded);
  return root;
}

}  // namespace platform
