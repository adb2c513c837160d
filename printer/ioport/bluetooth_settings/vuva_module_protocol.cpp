/*
 * Builds the byte commands of the module's settings and picks its replies out of a receive buffer.
 * The builders share one prefix and add an operation byte, so a read request doubles as the
 * pattern that finds its own reply. The reply finders keep no state: a caller gathers bytes,
 * passes the whole buffer again after each receive, and takes an empty result to mean that more
 * bytes are needed, unless the malformed flag is set.
 */
#include "printer/ioport/bluetooth_settings/vuva_module_protocol.h"

#include <algorithm>
#include <cstring>

namespace printer {

namespace {

constexpr std::uint8_t kPrefix[] = {0x1B, 0x1C, 0x26};
constexpr std::uint8_t kRead = 0x52;
constexpr std::uint8_t kWrite = 0x53;
constexpr std::uint8_t kStore = 0x57;

Bytes withPrefix(std::initializer_list<std::uint8_t> rest) {
  Bytes b(std::begin(kPrefix), std::end(kPrefix));
  b.insert(b.end(), rest);
  return b;
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing past U+10FFFF).
bool isUtf8(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t c = p[i];
    std::size_t extra;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A lead byte must have its continuation bytes inside the buffer: E2 with only one byte after
    // it has n - i = 2 and extra = 2, and fails.
    if (n - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Indexed by the number of continuation bytes. C0 80 decodes to 0, below 0x80, and is refused
    // as overlong.
    static const std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    if (cp < smallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

Bytes moduleReadRequest(VUVABluetoothRequestCode code) { return withPrefix({kRead, static_cast<std::uint8_t>(code)}); }

Bytes moduleNumberWrite(VUVABluetoothRequestCode code, std::uint8_t value) {
  // The 01 00 is the length of a one-byte value, low byte first, as in a text write.
  return withPrefix({kWrite, static_cast<std::uint8_t>(code), 0x01, 0x00, value});
}

// The length field has two bytes, so text must not pass 65535 bytes. A text of 300 bytes (0x012C)
// is announced as 2C 01.
Bytes moduleTextWrite(VUVABluetoothRequestCode code, const std::string& text) {
  Bytes b = withPrefix({kWrite, static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(text.size() & 0xFF),
                        static_cast<std::uint8_t>((text.size() >> 8) & 0xFF)});
  b.insert(b.end(), text.begin(), text.end());
  return b;
}

Bytes moduleStoreCommand() { return withPrefix({kStore}); }

bool moduleTextFits(const std::string& text, const char* allowed, std::size_t min, std::size_t max) {
  if (text.size() < min || text.size() > max) return false;
  // strchr also finds the terminator of allowed, so a NUL inside the text has to be refused by
  // itself.
  return std::all_of(text.begin(), text.end(), [&](char c) { return c != '\0' && std::strchr(allowed, c) != nullptr; });
}

std::optional<BluetoothSettingValue> findModuleReadReply(const std::uint8_t* bytes, std::size_t length,
                                                         VUVABluetoothRequestCode code, bool* malformed) {
  if (malformed != nullptr) *malformed = false;
  if (bytes == nullptr || length < 5) return std::nullopt;
  const Bytes echo = moduleReadRequest(code);
  const std::uint8_t* end = bytes + length;
  const std::uint8_t* at = std::search(bytes, end, echo.begin(), echo.end());
  if (at == end) return std::nullopt;
  const std::size_t rest = static_cast<std::size_t>(end - at);
  // The shortest reply is seven bytes: five of echo, one of value and the end mark.
  if (rest < 7) return std::nullopt;
  // The end mark: the first 00 at the seventh byte or later.
  const std::uint8_t* mark = std::find(at + 6, end, std::uint8_t{0x00});
  if (mark == end) return std::nullopt;
  // The end mark was looked for behind this byte, so a value of 00 is not taken for the end. For
  // 1B 1C 26 52 n 41 42 00 the mark is at index 7, and the text is the two bytes from index 5,
  // "AB".
  const std::uint8_t v = at[5];
  if (v == 0x00) return BluetoothSettingValue{std::int32_t{0}};
  if (v == 0x01) return BluetoothSettingValue{std::int32_t{1}};
  const std::uint8_t* text = at + 5;
  const auto n = static_cast<std::size_t>(mark - text);
  if (!isUtf8(text, n)) {
    if (malformed != nullptr) *malformed = true;
    return std::nullopt;
  }
  return BluetoothSettingValue{std::string(reinterpret_cast<const char*>(text), n)};
}

std::optional<std::uint8_t> findModuleWriteReply(const std::uint8_t* bytes, std::size_t length) {
  if (bytes == nullptr || length < 4) return std::nullopt;
  const std::uint8_t* end = bytes + length;
  // Stopping one byte short of the end ensures that a found prefix has its reply byte in the
  // buffer. Without a match the search gives end - 1, which the next test turns into nothing.
  const std::uint8_t* at = std::search(bytes, end - 1, std::begin(kPrefix), std::end(kPrefix));
  if (at >= end - 3) return std::nullopt;
  return at[3];
}

}  // namespace printer
