/*
 * Converts JSON values from the page into texts, numbers, flags and lists. argument and member
 * find a value and return a pointer into the caller's JSON, or null for absent, and the readers
 * accept that pointer directly, so a lookup can be nested in a read without a check between. The
 * readers branch on the JSON kind; readInt32, readNumber and readFlag pass strings on to
 * leadingInt32, leadingNumber and textFlag. Unsigned integers are tested before signed ones, since
 * the JSON library counts an unsigned value as an integer too and a large one would turn negative.
 */
#include "bridge/page_values.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace bridge {

namespace {

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t skipBlanks(std::string_view text, std::size_t i = 0) {
  while (i < text.size() && isBlank(text[i])) ++i;
  return i;
}

// The range is checked before the cast because converting a double outside it is undefined; NaN
// would slip past both comparisons, so it goes first. The cast cuts toward zero: -2.9 gives -2.
std::int32_t saturate32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(kInt32Max)) return kInt32Max;
  if (value <= static_cast<double>(kInt32Min)) return kInt32Min;
  return static_cast<std::int32_t>(value);
}
std::int32_t saturate32(std::int64_t value) {
  if (value > kInt32Max) return kInt32Max;
  if (value < kInt32Min) return kInt32Min;
  return static_cast<std::int32_t>(value);
}

std::int64_t saturate64(double value) {
  // The largest 64-bit integer is not exact as a double and would round up to 2^63, so the limit
  // is 2^63 itself, compared with >=.
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (std::isnan(value)) return 0;
  if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (value <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// The number held by a JSON number, as a double.
double numberValue(const Json& value) {
  if (value.is_number_integer() && value.is_number_unsigned()) return static_cast<double>(value.get<std::uint64_t>());
  if (value.is_number_integer()) return static_cast<double>(value.get<std::int64_t>());
  return value.get<double>();
}

// Numbers read from page texts must not depend on the process locale, which
// the web view sets from the environment.
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

const Json* argument(const Json& arguments, std::size_t index) {
  if (!arguments.is_array() || index >= arguments.size()) return nullptr;
  const Json& value = arguments[index];
  // JSON null becomes absent here, whereas member keeps it, so the two lookups differ on a value
  // of null.
  return value.is_null() ? nullptr : &value;
}

const Json* argument(const shell::InvokedCommand& command, std::size_t index) {
  return argument(command.arguments(), index);
}

const Json* member(const Json* object, std::string_view key) {
  if (object == nullptr || !object->is_object()) return nullptr;
  // The pointer returned below refers into the object and is good only while that object is alive
  // and unmodified.
  const auto it = object->find(key);
  return it == object->end() ? nullptr : &*it;
}

const Json& readDictionary(const Json* value) {
  // Static, so the reference handed out for a missing object never dangles.
  static const Json empty = Json::object();
  return value != nullptr && value->is_object() ? *value : empty;
}

const char* kindName(const Json& value) {
  if (value.is_string()) return "a text";
  if (value.is_number()) return "a number";
  if (value.is_boolean()) return "a boolean";
  if (value.is_array()) return "a list";
  if (value.is_object()) return "an object";
  return "null";
}

std::optional<std::string_view> readText(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  // A view of the string inside the JSON value: nothing is copied, so the value must outlive it.
  return std::string_view(value->get_ref<const std::string&>());
}

std::optional<std::string> readNumberAsText(const Json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_string()) return value->get<std::string>();
  if (value->is_number()) return shownValue(value);
  return std::nullopt;
}

std::string shownNumber(double number) {
  // Catches negative zero as well, which would otherwise print as "-0".
  if (number == 0) return "0";
  // The shortest digits that read back as the number, written out in full
  // between 1e-7 and 1e21 (as the page's own script shows numbers), so that
  // an amount of 100000 does not print as "1e+05".
  const double magnitude = std::fabs(number);
  const auto format = magnitude >= 1e-7 && magnitude < 1e21 ? std::chars_format::fixed : std::chars_format::scientific;
  char buffer[512];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number, format);
  return std::string(buffer, result.ptr);
}

std::string shownValue(const Json* value) {
  if (value == nullptr) return {};
  if (value->is_string()) return value->get<std::string>();
  if (value->is_boolean()) return value->get<bool>() ? "1" : "0";
  if (value->is_number_unsigned()) return std::to_string(value->get<std::uint64_t>());
  if (value->is_number_integer()) return std::to_string(value->get<std::int64_t>());
  if (value->is_number_float()) return shownNumber(value->get<double>());
  return {};
}

std::int32_t leadingInt32(std::string_view text) {
  std::size_t i = skipBlanks(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t magnitude = 0;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    // Capping at each digit keeps the product far below the 64-bit limit however long the text is;
    // 2^32 still saturates with either sign, so "99999999999" gives 2147483647.
    if (magnitude > std::int64_t{1} << 32) magnitude = std::int64_t{1} << 32;  // beyond either limit
  }
  return saturate32(negative ? -magnitude : magnitude);
}

double leadingNumber(std::string_view text) {
  const std::size_t start = skipBlanks(text);
  std::size_t i = start;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // Counts digits on both sides of the point, so ".5" and "5." are numbers, while "." or "-" gives
  // 0.
  std::size_t digits = 0;
  for (; i < text.size() && isDigit(text[i]); ++i) ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (; i < text.size() && isDigit(text[i]); ++i) ++digits;
  }
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    // The exponent is taken only when a digit follows: "2e3x" gives 2000, but "2em" stops before
    // the e and gives 2.
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && isDigit(text[j])) {
      while (j < text.size() && isDigit(text[j])) ++j;
      i = j;
    }
  }
  // Only the decimal prefix reaches the C parser, so its hexadecimal,
  // infinity and nan forms are never read.
  const std::string prefix(text.substr(start, i - start));
  const locale_t locale = cLocale();
  return locale != static_cast<locale_t>(nullptr) ? strtod_l(prefix.c_str(), nullptr, locale)
                                                  : strtod(prefix.c_str(), nullptr);
}

// "007" and "+1" are true; "0", "0.5" and "on" are false, because only the first character left
// after the zeros counts.
bool textFlag(std::string_view text) {
  std::size_t i = skipBlanks(text);
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  while (i < text.size() && text[i] == '0') ++i;
  if (i >= text.size()) return false;
  const char c = text[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::int32_t readInt32(const Json* value) {
  if (value == nullptr) return 0;
  if (value->is_number_unsigned()) {
    const auto v = value->get<std::uint64_t>();
    return v > static_cast<std::uint64_t>(kInt32Max) ? kInt32Max : static_cast<std::int32_t>(v);
  }
  if (value->is_number_integer()) return saturate32(value->get<std::int64_t>());
  if (value->is_number_float()) return saturate32(value->get<double>());
  if (value->is_string()) return leadingInt32(value->get_ref<const std::string&>());
  if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
  return 0;
}

// A text without a number gives 0, not nothing, so a caller can tell "abc" from a missing value
// but not from "0".
std::optional<double> readNumber(const Json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number()) return numberValue(*value);
  if (value->is_string()) return leadingNumber(value->get_ref<const std::string&>());
  if (value->is_boolean()) return value->get<bool>() ? 1.0 : 0.0;
  return std::nullopt;
}

std::optional<float> readFloat32(const Json* value) {
  const auto number = readNumber(value);
  if (!number) return std::nullopt;
  // The limits are tested by hand because casting a double beyond the float range is undefined in
  // C++.
  constexpr double kMax = std::numeric_limits<float>::max();
  if (*number > kMax) return std::numeric_limits<float>::infinity();
  if (*number < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(*number);
}

bool readFlag(const Json* value) {
  if (value == nullptr) return false;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_number()) return numberValue(*value) != 0;
  if (value->is_string()) return textFlag(value->get_ref<const std::string&>());
  return false;
}

// Stricter than readFlag: 2 and the text "true" are true there and false here.
bool readEqualsTrue(const Json* value) {
  if (value == nullptr) return false;
  if (value->is_boolean()) return value->get<bool>();
  return value->is_number() && numberValue(*value) == 1;
}

printer::Bytes getCommandAsBytes(const Json& numbers) {
  printer::Bytes bytes;
  if (!numbers.is_array()) return bytes;
  bytes.reserve(numbers.size());
  for (const Json& element : numbers) {
    std::uint8_t byte = 0;
    if (element.is_number_unsigned()) {
      byte = static_cast<std::uint8_t>(element.get<std::uint64_t>());
    } else if (element.is_number_integer()) {
      // The detour through unsigned 64 bits makes the low byte that of two's complement: -1 gives
      // 255 and -256 gives 0.
      byte = static_cast<std::uint8_t>(static_cast<std::uint64_t>(element.get<std::int64_t>()));
    } else if (element.is_number_float()) {
      // fmod is exact, so this is the low byte of the integer part at any size.
      const double whole = std::trunc(element.get<double>());
      // An infinity or NaN has no remainder to cast and leaves the byte at 0.
      if (std::isfinite(whole)) {
        double low = std::fmod(whole, 256.0);
        // fmod keeps the sign of its first operand: -1.5 is cut to -1, then raised to 255, the
        // same byte the integer -1 gives.
        if (low < 0) low += 256.0;
        byte = static_cast<std::uint8_t>(low);
      }
    }
    // Pushed for non-numbers too, so that the bytes after such an element keep their places.
    bytes.push_back(byte);
  }
  return bytes;
}

std::optional<std::vector<std::int64_t>> readTabList(const Json* value) {
  if (value == nullptr || !value->is_array()) return std::nullopt;
  std::vector<std::int64_t> positions;
  positions.reserve(value->size());
  // [8, "16", 24.7] gives 8 and 24: unlike in getCommandAsBytes, a wrong kind leaves no
  // placeholder.
  for (const Json& element : *value) {
    if (element.is_number_unsigned()) {
      const auto v = element.get<std::uint64_t>();
      positions.push_back(v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                              ? std::numeric_limits<std::int64_t>::max()
                              : static_cast<std::int64_t>(v));
    } else if (element.is_number_integer()) {
      positions.push_back(element.get<std::int64_t>());
    } else if (element.is_number_float()) {
      positions.push_back(saturate64(element.get<double>()));
    }
  }
  return positions;
}

}  // namespace bridge
