/*
 * Turns raw printer replies into the flags of a status record and cuts that record down to the
 * layout a caller asks for. The reply bytes must already sit in raw with rawLength set; a decoder
 * then fills the flags in place, and a separate conversion copies the record into the caller's
 * memory. Text replies take another path: a scan reports where the text lies in the buffer and
 * copies nothing. The clock helpers keep no state, so the caller holds the starting reading.
 */
#include "printer/ioport/printer_status.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/clock.h"

namespace printer {

namespace {

// Gives exactly 0 or 1, which is what lets the decoders invert a flag with ^ 1U.
std::uint32_t bit(std::uint8_t byte, int n) { return (byte >> n) & 1U; }

// Copies the flags only, with one specialization per layout because the sets of fields differ;
// writeReduced fills in the counter, state and raw bytes.
template <typename Level>
void copyReduced(const VuvaPrinterStatus_2& s, Level& d);

template <>
void copyReduced(const VuvaPrinterStatus_2& s, VuvaPrinterStatusLevel1& d) {
  d.coverOpen = s.coverOpen;
  d.offline = s.offline;
  d.compulsionSwitch = s.compulsionSwitch;
  d.overTemp = s.overTemp;
  d.unrecoverableError = s.unrecoverableError;
  d.cutterError = s.cutterError;
  d.mechError = s.mechError;
  d.receiveBufferOverflow = s.receiveBufferOverflow;
  d.pageModeCmdError = s.pageModeCmdError;
  d.blackMarkError = s.blackMarkError;
  d.presenterPaperJamError = s.presenterPaperJamError;
  d.headUpError = s.headUpError;
  d.receiptBlackMarkDetection = s.receiptBlackMarkDetection;
  d.receiptPaperEmpty = s.receiptPaperEmpty;
  d.receiptPaperNearEmptyInner = s.receiptPaperNearEmptyInner;
  d.receiptPaperNearEmptyOuter = s.receiptPaperNearEmptyOuter;
  d.presenterPaperPresent = s.presenterPaperPresent;
  d.peelerPaperPresent = s.peelerPaperPresent;
  d.stackerFull = s.stackerFull;
  d.slipTOF = s.slipTOF;
  d.slipCOF = s.slipCOF;
  d.slipBOF = s.slipBOF;
  d.validationPaperPresent = s.validationPaperPresent;
  d.slipPaperPresent = s.slipPaperPresent;
  d.etbAvailable = s.etbAvailable;
}

// Besides the two flags level 1 lacks, this layout has no receive buffer overflow, presenter or
// peeler paper, slip or validation fields, so those conditions are dropped here.
template <>
void copyReduced(const VuvaPrinterStatus_2& s, VuvaPrinterStatusLevel0& d) {
  d.coverOpen = s.coverOpen;
  d.offline = s.offline;
  d.compulsionSwitch = s.compulsionSwitch;
  d.overTemp = s.overTemp;
  d.unrecoverableError = s.unrecoverableError;
  d.cutterError = s.cutterError;
  d.mechError = s.mechError;
  d.pageModeCmdError = s.pageModeCmdError;
  d.blackMarkError = s.blackMarkError;
  d.presenterPaperJamError = s.presenterPaperJamError;
  d.headUpError = s.headUpError;
  d.receiptBlackMarkDetection = s.receiptBlackMarkDetection;
  d.receiptPaperEmpty = s.receiptPaperEmpty;
  d.receiptPaperNearEmptyInner = s.receiptPaperNearEmptyInner;
  d.receiptPaperNearEmptyOuter = s.receiptPaperNearEmptyOuter;
  d.stackerFull = s.stackerFull;
  d.etbAvailable = s.etbAvailable;
}

// Writes the reduced layout field by field; the destination may be any
// caller-allocated memory of the layout's size, so the whole record is built
// locally and copied in one piece.
template <typename Level>
void writeReduced(const VuvaPrinterStatus_2& s, void* destination) {
  Level d;
  // Starting from the caller's bytes keeps what is not assigned below, namely the padding and the
  // part of raw past rawLength, unchanged by the final copy. The destination must therefore be
  // readable for the full layout size.
  std::memcpy(&d, destination, sizeof d);
  copyReduced(s, d);
  d.etbCounter = s.etbCounter;
  d.presenterState = s.presenterState;
  d.rawLength = s.rawLength;
  std::memcpy(d.raw, s.raw, std::min<std::uint32_t>(s.rawLength, kStatusRawCapacity));
  std::memcpy(destination, &d, sizeof d);
}

// The first header found decides the result. For 1B 23 2A 2C 41 0A 00 with a 4-byte header, start
// is 4 and textLength is 1. On -1 the outputs are not written, and either output pointer may be
// null.
int parseReply(const std::uint8_t* buffer, long length, const std::uint8_t* header, long headerLength,
               long minimum, unsigned* start, unsigned* textLength) {
  if (buffer == nullptr || length < minimum) return -1;
  // At least minimum bytes remain at each i, so the memcmp stays inside the buffer as long as
  // minimum is not below headerLength.
  for (long i = 0; length - i >= minimum; ++i) {
    if (std::memcmp(buffer + i, header, static_cast<std::size_t>(headerLength)) != 0) continue;
    const long from = i + headerLength;
    for (long j = from; j + 1 < length; ++j) {
      if (buffer[j] == 0x0A && buffer[j + 1] == 0x00) {
        if (start) *start = static_cast<unsigned>(from);
        if (textLength) *textLength = static_cast<unsigned>(j - from);
        return 0;
      }
    }
    return -1;  // a later header is not looked for
  }
  return -1;
}

}  // namespace

int BuildParsedStatus(VuvaPrinterStatus_2* status) {
  // The flags are read from bytes 2 to 6, so 7 is the smallest length that covers them.
  if (status == nullptr || status->rawLength < 7) return 0;
  VuvaPrinterStatus_2& s = *status;
  const std::uint8_t* r = s.raw;

  s.coverOpen = bit(r[2], 5);
  s.offline = bit(r[2], 3);
  s.compulsionSwitch = bit(r[2], 2);

  s.overTemp = bit(r[3], 6);
  s.unrecoverableError = bit(r[3], 5);
  s.cutterError = bit(r[3], 3);
  s.mechError = bit(r[3], 2);
  s.headThermistorError = bit(r[3], 2);

  s.receiveBufferOverflow = bit(r[4], 6);
  s.pageModeCmdError = bit(r[4], 5);
  s.blackMarkError = bit(r[4], 3);
  s.presenterPaperJamError = bit(r[4], 2);
  s.headUpError = bit(r[4], 1);
  s.voltageError = bit(r[4], 1);

  s.receiptBlackMarkDetection = bit(r[5], 5);
  s.receiptPaperEmpty = bit(r[5], 3);
  s.receiptPaperNearEmptyInner = bit(r[5], 2);
  s.receiptPaperNearEmptyOuter = bit(r[5], 1);

  s.presenterPaperPresent = bit(r[6], 1);
  s.peelerPaperPresent = bit(r[6], 1);
  s.stackerFull = bit(r[6], 1);
  // The three slip sensor bits are active low: a 0 bit in the block becomes a 1 in the record.
  s.slipTOF = bit(r[6], 1) ^ 1U;
  s.slipCOF = bit(r[6], 2) ^ 1U;
  s.slipBOF = bit(r[6], 3) ^ 1U;

  // Bits 5 and 6 form one two-bit value: 2 means validation paper, 0 or 1 slip paper, and 3
  // neither. A byte of 0x40 gives v = 2.
  const unsigned v = (r[6] >> 5) & 3U;
  s.validationPaperPresent = v == 2 ? 1 : 0;
  s.slipPaperPresent = v <= 1 ? 1 : 0;

  s.etbAvailable = s.rawLength >= 9 ? 1 : 0;
  if (s.etbAvailable) {
    const std::uint8_t e = r[7];
    // Joins bits 1-3 and bits 5-6 into a counter from 0 to 31, skipping bit 4. For e = 0x2A the
    // low part is 5 and the high part 1, giving 5 + 8 = 13.
    s.etbCounter = static_cast<std::uint8_t>(((e >> 1) & 0x07) | (((e >> 5) & 0x03) << 3));
    s.presenterState = static_cast<std::uint8_t>((r[8] >> 1) & 0x07);
  } else {
    // A short block carries neither; leaving whatever the array held would
    // let a stale counter pass for a fresh one.
    s.etbCounter = 0;
    s.presenterState = 0;
  }
  return 1;
}

int BuildParsedStatusESCPOS(VuvaPrinterStatus_2* status, unsigned kind) {
  if (status == nullptr || status->rawLength == 0) return 0;
  // Each reply kind reports only some conditions, so the four flags these replies can set are
  // carried over from earlier replies, while the other flags, the counter and the presenter state
  // go back to 0. This happens for an unknown kind too, which still returns 1.
  VuvaPrinterStatus_2 cleared{};
  cleared.coverOpen = status->coverOpen;
  cleared.offline = status->offline;
  cleared.compulsionSwitch = status->compulsionSwitch;
  cleared.receiptPaperEmpty = status->receiptPaperEmpty;
  cleared.rawLength = status->rawLength;
  std::memcpy(cleared.raw, status->raw, sizeof cleared.raw);
  *status = cleared;

  VuvaPrinterStatus_2& s = *status;
  const std::uint8_t b0 = s.raw[0];
  switch (kind) {
    case 0:
      // The bit has the opposite sense to the one in the Vuva block: a set bit means the switch
      // flag is 0.
      s.compulsionSwitch = bit(b0, 2) ? 0 : 1;
      break;
    case 1:
      // This kind only raises flags; a clear bit leaves the values carried over from before.
      if (bit(b0, 2)) {
        s.coverOpen = 1;
        s.offline = 1;
      }
      break;
    case 2:
      // Both bits must be set: 0x60 reports paper out, while 0x20 alone changes nothing.
      if (bit(b0, 5) && bit(b0, 6)) {
        s.offline = 1;
        s.receiptPaperEmpty = 1;
      }
      break;
    case 3:
      // Unlike kinds 1 and 2, this reply assigns all four carried flags, so it can also clear
      // them.
      s.coverOpen = bit(b0, 5);
      s.offline = bit(b0, 3);
      s.compulsionSwitch = bit(b0, 2) ? 0 : 1;
      s.receiptPaperEmpty = (bit(s.raw[2], 2) && bit(s.raw[2], 3)) ? 1 : 0;
      break;
    default:
      break;
  }
  return 1;
}

void ConvertPrinterStatus(const VuvaPrinterStatus_2* source, void* destination, unsigned level) {
  if (source == nullptr || destination == nullptr) return;
  switch (level) {
    case 2: {
      VuvaPrinterStatus_2 copy = *source;
      // Limits the length to the 63 bytes raw can hold, so a reader looping up to rawLength stays
      // inside the array; 80 becomes 63.
      copy.rawLength = std::min<std::uint32_t>(copy.rawLength, kStatusRawCapacity);
      std::memcpy(destination, &copy, sizeof copy);
      break;
    }
    case 1:
      writeReduced<VuvaPrinterStatusLevel1>(*source, destination);
      break;
    case 0:
      writeReduced<VuvaPrinterStatusLevel0>(*source, destination);
      break;
    default:
      break;
  }
}

void ConvertPrinterStatus2(const VuvaPrinterStatus_2* source, void* destination, unsigned level) {
  ConvertPrinterStatus(source, destination, level);
}

// For the accepted headers the length is bits 1-3 plus 8 when bit 5 is set: 0x0F gives 7, 0x23
// gives 1 + 8 = 9.
unsigned CalculateStatusLength(std::uint8_t header) {
  switch (header) {
    case 0x0F: return 7;
    case 0x21: return 8;
    case 0x23: return 9;
    case 0x25: return 10;
    case 0x27: return 11;
    case 0x29: return 12;
    case 0x2B: return 13;
    case 0x2D: return 14;
    case 0x2F: return 15;
    default: return 0;
  }
}

int parseFirmwareInfo(const std::uint8_t* buffer, long length, unsigned* start, unsigned* textLength) {
  static const std::uint8_t header[] = {0x1B, 0x23, 0x2A, 0x2C};
  return parseReply(buffer, length, header, 4, 7, start, textLength);
}

int parseDipSwitchInfo(const std::uint8_t* buffer, long length, unsigned* start, unsigned* textLength) {
  if (buffer == nullptr || length < 6) return -1;
  static const std::uint8_t header[] = {0x1B, 0x23, 0x2C};
  for (long i = 0; length - i >= 6; ++i) {
    if (std::memcmp(buffer + i, header, 3) != 0) continue;
    // A header followed by another byte does not end the search; only one with an accepted digit
    // does, whether or not its terminator is found.
    if (buffer[i + 3] != 0x31 && buffer[i + 3] != 0x32) continue;
    // The text begins at the digit, so 1B 23 2C 31 0A 00 gives start 3 and length 1.
    const long from = i + 3;
    for (long j = from; j + 1 < length; ++j) {
      if (buffer[j] == 0x0A && buffer[j + 1] == 0x00) {
        if (start) *start = static_cast<unsigned>(from);
        if (textLength) *textLength = static_cast<unsigned>(j - from);
        return 0;
      }
    }
    return -1;
  }
  return -1;
}

TimeOfDay timeOfDay() {
  const auto sinceEpoch = std::chrono::duration_cast<std::chrono::microseconds>(platform::now().time_since_epoch());
  const auto us = static_cast<std::uint64_t>(sinceEpoch.count());
  return TimeOfDay{static_cast<std::uint32_t>(us / 1000000U), static_cast<std::uint32_t>(us % 1000000U)};
}

std::uint32_t getElapsedUsec(std::uint32_t seconds, std::uint32_t microseconds) {
  const TimeOfDay now = timeOfDay();
  // Unsigned wraparound does the borrow when the microsecond part is smaller than at the start:
  // from 10 s 900000 to 11 s 100000 it yields 1000000 - 800000 = 200000.
  return (now.seconds - seconds) * 1000000U + (now.microseconds - microseconds);
}

// Compares the second fields and ignores the microseconds, so going from 10.9 s to 11.0 s already
// counts as 1.
std::uint32_t wholeSecondsSince(const TimeOfDay& start) { return timeOfDay().seconds - start.seconds; }

}  // namespace printer
