/*
 * Finds the printer's answers in raw bytes. A UDP answer is one datagram and is judged at fixed
 * offsets; the print connection is a stream in which replies lie among status blocks and may
 * arrive in pieces. Replies of fixed length are found by a walk that steps over whole blocks,
 * firmware and DIP texts by their header and a parser that looks for their end. The window keeps
 * the bytes between reads: each take drops what is already judged, cuts out the first reply and
 * leaves the rest for the next call.
 */
#include "printer/ioport/wifi/wifi_replies.h"

#include <algorithm>
#include <cstring>

#include "printer/ioport/wifi/wifi_protocol.h"

namespace printer {

namespace {

// Where a walk over the print connection's bytes stopped: at a reply, or at
// the first byte it could not judge yet (a block or a reply that runs past
// the end). Bytes before `scanned` need no second look.
struct Walk {
  std::optional<std::size_t> reply;
  std::size_t scanned = 0;
};

// Walks the bytes as the printer sent them: status blocks are skipped whole
// (a header of length 0 moves on by one byte), every other position is
// tried as the start of a reply of replyLength bytes.
template <typename IsReply>
Walk walkReplies(const std::uint8_t* bytes, std::size_t n, std::size_t replyLength, IsReply isReply) {
  std::size_t i = 0;
  // Fewer than replyLength bytes at the end stay unscanned, since a reply may begin there: of 10
  // plain bytes and a reply length of 8, i stops at 3 and 7 bytes remain. i never passes n, so n -
  // i cannot wrap.
  while (n - i >= replyLength) {
    if (n - i >= 7 && hasStatusBlockSignature(bytes + i)) {
      const unsigned length = signedBlockLength(bytes[i]);
      // Adding a length of 0 would keep the loop on this byte forever.
      if (length == 0) {
        ++i;
        continue;
      }
      // Stops at the block's header, so that the window keeps the block until it is whole and its
      // inner bytes are not tried as a reply.
      if (length > n - i) break;
      i += length;
      continue;
    }
    // A reply starting with 1B is never skipped as a block: 1B & 91 is 11, not 01.
    if (isReply(bytes + i)) return {i, i};
    ++i;
  }
  return {std::nullopt, i};
}

// The reply opens with the same six bytes as the request. Byte 6, the counter, may be anything; b
// must have 8 readable bytes.
bool isCounterReply(const std::uint8_t* b) {
  return std::equal(kWiFiCounterRequest.begin(), kWiFiCounterRequest.end(), b) && b[7] == 0x00;
}

bool isButtonSecurityReply(const std::uint8_t* b) {
  return b[0] == 0x1B && b[1] == 0x23 && b[2] == 0x2C && b[3] == 0x31 && b[5] == 0x0A && b[6] == 0x00;
}

// The fourth byte sets the reply apart from the request, which has 0A there.
bool isFirmwareHeader(const std::uint8_t* b) { return b[0] == 0x1B && b[1] == 0x23 && b[2] == 0x2A && b[3] == 0x2C; }

bool isDipSwitchHeader(const std::uint8_t* b) {
  return b[0] == 0x1B && b[1] == 0x23 && b[2] == 0x2C && (b[3] == 0x31 || b[3] == 0x32);
}

// 23 8C gives 0x238C, or 9100.
std::uint16_t bigEndian16(const std::uint8_t* b) { return static_cast<std::uint16_t>((b[0] << 8) | b[1]); }

}  // namespace

// --- UDP answers ----------------------------------------------------------------

std::string wiFiAnswerAddress(const std::uint8_t* answer, std::size_t n) {
  if (answer == nullptr || n < kWiFiAnswerAddressOffset + 4) return "";
  const std::uint8_t* a = answer + kWiFiAnswerAddressOffset;
  return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]);
}

// The announced port ties the answer to this socket's request. With no local addresses nothing is
// accepted, and getSocket asks until its time limit.
bool isWiFiConnectionAnswer(const std::uint8_t* answer, std::size_t n, std::uint16_t announcedPort,
                            const std::vector<std::string>& localAddresses) {
  if (answer == nullptr || n < kWiFiAnswerMinimumLength) return false;
  if (bigEndian16(answer + kWiFiAnswerPortOffset) != announcedPort) return false;
  const std::string seen = wiFiAnswerAddress(answer, n);
  return std::any_of(localAddresses.begin(), localAddresses.end(),
                     [&](const std::string& local) { return local.starts_with(seen); });
}

bool isWiFiStatusAnswer(const std::uint8_t* answer, std::size_t n) {
  if (answer == nullptr || n < kWiFiAnswerMinimumLength) return false;
  // Cannot wrap, as n is at least 23 here. Answers of 23 to 77 bytes pass, 77 being 14 + 63.
  if (n - kWiFiAnswerStatusOffset > kWiFiAnswerStatusMaximum) return false;
  return hasStatusBlockSignature(answer + kWiFiAnswerStatusOffset);
}

// Checks everything before it writes, so that on false the record keeps its former status;
// getSocket relies on this when it ignores the result. The raw bytes and their length must be in
// place before BuildParsedStatus, which gets only the record.
bool takeWiFiAnswerStatus(const std::uint8_t* answer, std::size_t n, VuvaPrinterStatus_2* status) {
  if (answer == nullptr || status == nullptr || n < kWiFiAnswerStatusOffset + 7) return false;
  const std::size_t length = n - kWiFiAnswerStatusOffset;
  if (length > kWiFiAnswerStatusMaximum) return false;
  status->rawLength = static_cast<std::uint32_t>(length);
  std::memcpy(status->raw, answer + kWiFiAnswerStatusOffset, length);
  BuildParsedStatus(status);
  return true;
}

// --- Replies on the print connection --------------------------------------------

bool hasStatusBlockSignature(const std::uint8_t* b) {
  // The mask 91 picks bits 7, 4 and 0: the first byte must have only bit 0 of them, the second
  // only bit 7, the next five none. 23 86 00 00 00 00 00 passes. Reads seven bytes.
  if ((b[0] & 0x91) != 0x01 || (b[1] & 0x91) != 0x80) return false;
  return std::all_of(b + 2, b + 7, [](std::uint8_t x) { return (x & 0x91) == 0; });
}

// Bits 3..1 are the low part and bit 5 adds 8; bit 4 between them is clear in a signed header. 23
// gives 1 + 8 = 9, and the greatest length is 15.
unsigned signedBlockLength(std::uint8_t header) { return ((header >> 1) & 0x07) + 8 * ((header >> 5) & 0x01); }

// How many bytes a block cut off by the end still lacks, or 0, so that readPortWithin asks for
// just those. Two bytes are enough to judge: 23 86 00 00 00 announces 9 and lacks 4. A lone header
// byte at the end counts as nothing begun.
std::size_t unfinishedStatusBlock(const std::uint8_t* bytes, std::size_t n) {
  if (bytes == nullptr) return 0;
  std::size_t i = 0;
  while (i + 1 < n) {
    const bool begun = (bytes[i] & 0x91) == 0x01 && (bytes[i + 1] & 0x91) == 0x80;
    const std::size_t seen = std::min<std::size_t>(n - i, 7);
    const bool signedSoFar =
        begun && std::all_of(bytes + i + 2, bytes + i + seen, [](std::uint8_t x) { return (x & 0x91) == 0; });
    const unsigned length = signedBlockLength(bytes[i]);
    if (!signedSoFar || length == 0) {
      ++i;
      continue;
    }
    if (i + length > n) return i + length - n;
    i += length;
  }
  return 0;
}

bool findPrintEndCounter(const std::uint8_t* bytes, std::int32_t length, std::uint8_t expected) {
  // Also turns away a negative length, which the cast below would make huge.
  if (bytes == nullptr || length < static_cast<std::int32_t>(kWiFiCounterReplyLength)) return false;
  const Walk walk = walkReplies(bytes, static_cast<std::size_t>(length), kWiFiCounterReplyLength, isCounterReply);
  // Only the first reply counts; a later one with the expected value is not looked at.
  return walk.reply && bytes[*walk.reply + kWiFiCounterReplyCounterOffset] == expected;
}

void WiFiReplyWindow::append(const std::uint8_t* bytes, std::size_t n) {
  if (bytes != nullptr && n > 0) bytes_.insert(bytes_.end(), bytes, bytes + n);
}

// On true the reply starts at bytes_[0], which the takes below rely on for their fixed offsets.
// Other kinds of reply passed on the way are dropped too, so a window should serve one kind of
// wait.
template <typename IsReply>
bool WiFiReplyWindow::dropUpToReply(std::size_t replyLength, IsReply isReply) {
  const Walk walk = walkReplies(bytes_.data(), bytes_.size(), replyLength, isReply);
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(walk.scanned));
  return walk.reply.has_value();
}

// Takes one reply a call, oldest first. Callers loop until nullopt, as several requests may have
// been answered in one read.
std::optional<std::uint8_t> WiFiReplyWindow::takePrintEndCounter() {
  if (!dropUpToReply(kWiFiCounterReplyLength, isCounterReply)) return std::nullopt;
  const std::uint8_t counter = bytes_[kWiFiCounterReplyCounterOffset];
  bytes_.erase(bytes_.begin(), bytes_.begin() + kWiFiCounterReplyLength);
  return counter;
}

std::optional<std::uint8_t> WiFiReplyWindow::takeButtonSecurity() {
  if (!dropUpToReply(kWiFiButtonSecurityReplyLength, isButtonSecurityReply)) return std::nullopt;
  const std::uint8_t switches = bytes_[kWiFiButtonSecuritySwitchOffset];
  bytes_.erase(bytes_.begin(), bytes_.begin() + kWiFiButtonSecurityReplyLength);
  return switches;
}

// Unlike the walk, this does not step over status blocks; it goes from header to header. parse
// returns 0 on success and gives start and length counted from the header. headerRoom must cover
// the four bytes isHeader reads.
template <typename Parse, typename IsHeader>
std::optional<Bytes> WiFiReplyWindow::takeFramed(Parse parse, IsHeader isHeader, std::size_t headerRoom) {
  const std::size_t n = bytes_.size();
  const std::uint8_t* b = bytes_.data();
  std::size_t from = 0;
  for (;;) {
    // The parser looks only where this much is left; a header nearer the
    // end stays for the next read.
    std::size_t h = from;
    while (h + headerRoom <= n && !isHeader(b + h)) ++h;
    // Keeps the last headerRoom - 1 bytes: with 20 bytes, no header and a room of 7, h stops at 14
    // and 6 stay.
    if (h + headerRoom > n) {
      bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(std::min(h, n)));
      return std::nullopt;
    }
    unsigned start = 0;
    unsigned length = 0;
    // A reply is looked for within its greatest length from its header.
    const std::size_t room = std::min(n - h, kWiFiFramedReplyLimit);
    if (parse(b + h, static_cast<long>(room), &start, &length) == 0) {
      const std::size_t at = h + start;
      Bytes text(b + at, b + at + length);
      // The two bytes after the text leave with it, so the next search starts behind the reply.
      bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(at + length + 2));
      return text;
    }
    // With 100 bytes from the header on, the reply waits for more; with 600, the parser has seen
    // 512 in vain and the search moves on by one byte.
    if (room < kWiFiFramedReplyLimit) {
      // Its end may still come.
      bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(h));
      return std::nullopt;
    }
    // No end within a reply's length: that was no reply.
    from = h + 1;
  }
}

std::optional<Bytes> WiFiReplyWindow::takeFirmwareText() { return takeFramed(parseFirmwareInfo, isFirmwareHeader, 7); }

std::optional<Bytes> WiFiReplyWindow::takeDipSwitchText() {
  return takeFramed(parseDipSwitchInfo, isDipSwitchHeader, 6);
}

}  // namespace printer
