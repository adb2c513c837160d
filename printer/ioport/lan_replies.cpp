/*
 * Decodes printer answers from plain byte ranges, with no socket and no state kept between calls.
 * Each reader checks the length before it looks at a byte, then tests fixed marks, and reports a
 * mismatch through its return value. Readers with output parameters write them only on success, so
 * a caller can try again once more bytes have arrived.
 */
#include "printer/ioport/lan_replies.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "printer/ioport/printer_search_request.h"

namespace printer {

namespace {

// The text at offset in a datagram of n bytes, up to a NUL or its end.
std::string_view textAt(const std::uint8_t* datagram, std::size_t n, std::size_t offset) {
  // Also keeps the subtraction below from wrapping: past this line at least one byte is left.
  if (datagram == nullptr || n <= offset) return {};
  const auto* begin = reinterpret_cast<const char*>(datagram + offset);
  const std::size_t room = n - offset;
  const void* nul = std::memchr(begin, 0, room);
  return std::string_view(begin, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - begin) : room);
}

}  // namespace

ModelQueryAnswer parseModelQueryAnswer(const std::uint8_t* datagram, std::size_t n) {
  ModelQueryAnswer a;
  const std::string_view name = textAt(datagram, n, kSearchAnswerInterfaceName);
  if (name == "ZEZI-ZE05/06") {
    a.statusPortKind = StatusPortKind::Blocks;
  } else if (name == "DOR100LAN") {
    a.statusPortKind = StatusPortKind::Port9101;
    a.dor100Lan = true;
    // Compared with the terminating NUL: 19 bytes.
    static const char rad[] = "RAD143 (RAD_O-001)";
    static const char zad[] = "ZAD113 (RAD_O-001)";
    static_assert(sizeof rad == 19 && sizeof zad == 19);
    const std::size_t at = kSearchAnswerModelText;
    // The length is tested first, so a datagram too short for the model text leaves the flag false
    // instead of being read past its end.
    a.rad143 = n >= at + sizeof rad &&
               (std::memcmp(datagram + at, rad, sizeof rad) == 0 || std::memcmp(datagram + at, zad, sizeof zad) == 0);
  } else if (name == "RA-VezIder") {
    a.statusPortKind = StatusPortKind::Port9101;
    a.vezIder = true;
  } else {
    // Unknown names land here, and so does a null or short datagram, whose name is empty. The
    // default of Blocks therefore never survives this function.
    a.statusPortKind = StatusPortKind::Port9101;
  }
  return a;
}

bool parseStatusPortAnswer(const std::uint8_t* answer, std::size_t n, VuvaPrinterStatus_2* status) {
  if (answer == nullptr || status == nullptr || n < 7) return false;
  // Only the masked bits matter: a first byte of 0x23 passes (0x23 & 0x11 is 0x01), while 0x33
  // gives 0x11 and fails.
  if ((answer[0] & 0x11) != 0x01 || (answer[1] & 0x91) != 0x80) return false;
  for (int i = 2; i <= 6; ++i) {
    if ((answer[i] & 0x91) != 0) return false;
  }
  // Raw bytes and length go in before the flags are built, because BuildParsedStatus is given
  // nothing but the record.
  status->rawLength = static_cast<std::uint32_t>(std::min<std::size_t>(n, kStatusRawCapacity));
  std::memcpy(status->raw, answer, status->rawLength);
  BuildParsedStatus(status);
  return true;
}

BlockData findStatusBlockData(const Bytes& p, std::size_t* offset, std::size_t* length) {
  std::size_t at = 0;
  // Six bytes are the least that hold the mark at 2 and the length at 4 and 5; the mark at 4 needs
  // eight.
  if (p.size() >= 6 && p[2] == 0x3A && p[3] == 0x42) {
    at = 4;
  } else if (p.size() >= 8 && p[4] == 0x3A && p[5] == 0x42) {
    at = 6;
  } else {
    return BlockData::None;
  }
  const std::size_t d = static_cast<std::size_t>(p[at]) << 8 | p[at + 1];
  // The size checks above keep this subtraction from wrapping. With the mark at 2, a 10-byte
  // payload has 4 bytes left after the length, so an announced 5 is too long.
  if (d > p.size() - (at + 2)) return BlockData::TooLong;
  *offset = at + 2;
  *length = d;
  return BlockData::Found;
}

bool findEscPosFirmware(const std::uint8_t* bytes, std::size_t n, std::size_t* start, std::size_t* length) {
  if (bytes == nullptr || n == 0) return false;
  const std::uint8_t* end = bytes + n;
  const std::uint8_t* mark = nullptr;
  for (const std::uint8_t* p = bytes; p < end; ++p) {
    // The last mark wins, even one behind a finished text: 5F 31 00 gives "1", but with another 5F
    // after it the search fails until that text is complete.
    if (*p == 0x5F) mark = p;
  }
  if (mark == nullptr) return false;
  const std::uint8_t* text = mark + 1;
  const auto* nul = static_cast<const std::uint8_t*>(std::memchr(text, 0, static_cast<std::size_t>(end - text)));
  if (nul == nullptr || nul == text) return false;
  *start = static_cast<std::size_t>(text - bytes);
  *length = static_cast<std::size_t>(nul - text);
  return true;
}

bool isEscPosEndReply(const std::uint8_t* bytes, std::size_t n) {
  if (bytes == nullptr) return false;
  // Written as a sum because n - 8 would wrap for short input. Every offset is tried, so the reply
  // may follow other bytes.
  for (std::size_t p = 0; p + 8 <= n; ++p) {
    if (bytes[p] == 0x1B && bytes[p + 1] == 0x1D && bytes[p + 2] == 0x03 && bytes[p + 6] != 0) return true;
  }
  return false;
}

int buttonSecurityTimeoutFromReply(const std::uint8_t* reply, std::size_t n, std::uint32_t ioTimeoutMillis) {
  static const std::uint8_t head[] = {0x1B, 0x23, 0x2C, 0x31};
  if (reply == nullptr || n < 7 || std::memcmp(reply, head, 4) != 0 || reply[5] != 0x0A || reply[6] != 0x00) {
    return -1;
  }
  // The top two bits choose the time: with an I/O time-out of 10000, 0x40 gives case 1 and 20000
  // ms, and 0xC0 gives 0.
  switch ((reply[4] >> 6) & 3) {
    case 0: return static_cast<int>(ioTimeoutMillis + 20000);
    case 1: return static_cast<int>(ioTimeoutMillis + 10000);
    case 2: return static_cast<int>(ioTimeoutMillis + 5000);
    default: return 0;
  }
}

}  // namespace printer
