#pragma once
// The decoded printer status record, its shorter level layouts, the decoders
// that fill it from Vuva status blocks and ESC/POS status replies, the parsers
// of the firmware and DIP-switch replies, and the elapsed-time helper that the
// LAN transports' polling loops use.

#include <cstddef>
#include <cstdint>

namespace printer {

// Level 2: the record every caller of the port layer receives. Every flag is
// 1 when the condition holds and 0 otherwise.
struct VuvaPrinterStatus_2 {
  std::uint32_t coverOpen;
  std::uint32_t offline;
  std::uint32_t compulsionSwitch;
  std::uint32_t overTemp;
  std::uint32_t unrecoverableError;
  std::uint32_t cutterError;
  std::uint32_t mechError;
  std::uint32_t headThermistorError;
  std::uint32_t receiveBufferOverflow;
  std::uint32_t pageModeCmdError;
  std::uint32_t blackMarkError;
  std::uint32_t presenterPaperJamError;
  std::uint32_t headUpError;
  std::uint32_t voltageError;
  std::uint32_t receiptBlackMarkDetection;
  std::uint32_t receiptPaperEmpty;
  std::uint32_t receiptPaperNearEmptyInner;
  std::uint32_t receiptPaperNearEmptyOuter;
  std::uint32_t presenterPaperPresent;
  std::uint32_t peelerPaperPresent;
  std::uint32_t stackerFull;
  std::uint32_t slipTOF;
  std::uint32_t slipCOF;
  std::uint32_t slipBOF;
  std::uint32_t validationPaperPresent;
  std::uint32_t slipPaperPresent;
  std::uint32_t etbAvailable;
  std::uint8_t etbCounter;
  std::uint8_t presenterState;
  std::uint32_t rawLength;
  std::uint8_t raw[63];
};

// Level 1: level 2 without headThermistorError and voltageError.
struct VuvaPrinterStatusLevel1 {
  std::uint32_t coverOpen;
  std::uint32_t offline;
  std::uint32_t compulsionSwitch;
  std::uint32_t overTemp;
  std::uint32_t unrecoverableError;
  std::uint32_t cutterError;
  std::uint32_t mechError;
  std::uint32_t receiveBufferOverflow;
  std::uint32_t pageModeCmdError;
  std::uint32_t blackMarkError;
  std::uint32_t presenterPaperJamError;
  std::uint32_t headUpError;
  std::uint32_t receiptBlackMarkDetection;
  std::uint32_t receiptPaperEmpty;
  std::uint32_t receiptPaperNearEmptyInner;
  std::uint32_t receiptPaperNearEmptyOuter;
  std::uint32_t presenterPaperPresent;
  std::uint32_t peelerPaperPresent;
  std::uint32_t stackerFull;
  std::uint32_t slipTOF;
  std::uint32_t slipCOF;
  std::uint32_t slipBOF;
  std::uint32_t validationPaperPresent;
  std::uint32_t slipPaperPresent;
  std::uint32_t etbAvailable;
  std::uint8_t etbCounter;
  std::uint8_t presenterState;
  std::uint32_t rawLength;
  std::uint8_t raw[63];
};

// Level 0: the 17 flags of the oldest layout.
struct VuvaPrinterStatusLevel0 {
  std::uint32_t coverOpen;
  std::uint32_t offline;
  std::uint32_t compulsionSwitch;
  std::uint32_t overTemp;
  std::uint32_t unrecoverableError;
  std::uint32_t cutterError;
  std::uint32_t mechError;
  std::uint32_t pageModeCmdError;
  std::uint32_t blackMarkError;
  std::uint32_t presenterPaperJamError;
  std::uint32_t headUpError;
  std::uint32_t receiptBlackMarkDetection;
  std::uint32_t receiptPaperEmpty;
  std::uint32_t receiptPaperNearEmptyInner;
  std::uint32_t receiptPaperNearEmptyOuter;
  std::uint32_t stackerFull;
  std::uint32_t etbAvailable;
  std::uint8_t etbCounter;
  std::uint8_t presenterState;
  std::uint32_t rawLength;
  std::uint8_t raw[63];
};

// The layouts are shared with callers that allocate the record themselves.
static_assert(offsetof(VuvaPrinterStatus_2, etbAvailable) == 26 * 4);
static_assert(offsetof(VuvaPrinterStatus_2, etbCounter) == 108);
static_assert(offsetof(VuvaPrinterStatus_2, presenterState) == 109);
static_assert(offsetof(VuvaPrinterStatus_2, rawLength) == 112);
static_assert(offsetof(VuvaPrinterStatus_2, raw) == 116);
static_assert(sizeof(VuvaPrinterStatus_2) == 180);
static_assert(offsetof(VuvaPrinterStatusLevel1, etbAvailable) == 24 * 4);
static_assert(offsetof(VuvaPrinterStatusLevel1, etbCounter) == 100);
static_assert(offsetof(VuvaPrinterStatusLevel1, rawLength) == 104);
static_assert(offsetof(VuvaPrinterStatusLevel1, raw) == 108);
static_assert(sizeof(VuvaPrinterStatusLevel1) == 172);
static_assert(offsetof(VuvaPrinterStatusLevel0, etbAvailable) == 16 * 4);
static_assert(offsetof(VuvaPrinterStatusLevel0, etbCounter) == 68);
static_assert(offsetof(VuvaPrinterStatusLevel0, rawLength) == 72);
static_assert(offsetof(VuvaPrinterStatusLevel0, raw) == 76);
static_assert(sizeof(VuvaPrinterStatusLevel0) == 140);

constexpr std::uint32_t kStatusRawCapacity = 63;

// Decodes the Vuva status block in raw/rawLength into the flags of the same
// record. 1 on success, 0 when fewer than 7 bytes are held (record untouched).
int BuildParsedStatus(VuvaPrinterStatus_2* status);

// Decodes an ESC/POS status reply held in raw. kind 0: DLE EOT 1, 1: DLE EOT 2,
// 2: DLE EOT 4, 3: the 4-byte automatic status. 0 when rawLength is 0.
int BuildParsedStatusESCPOS(VuvaPrinterStatus_2* status, unsigned kind);

// Writes the layout of the level (0, 1 or 2) into destination; any other
// level writes nothing.
void ConvertPrinterStatus(const VuvaPrinterStatus_2* source, void* destination, unsigned level);
void ConvertPrinterStatus2(const VuvaPrinterStatus_2* source, void* destination, unsigned level);

// Total length of a status block from its header byte; 0 for no header.
unsigned CalculateStatusLength(std::uint8_t header);

// Finds the firmware reply 1B 23 2A 2C ... 0A 00. 0 with the text's start and
// length, -1 when there is none.
int parseFirmwareInfo(const std::uint8_t* buffer, long length, unsigned* start, unsigned* textLength);
// Finds the DIP-switch reply 1B 23 2C {31|32} ... 0A 00; the text starts at
// the channel digit.
int parseDipSwitchInfo(const std::uint8_t* buffer, long length, unsigned* start, unsigned* textLength);

// A reading of the process clock split like a time of day. The LAN transports
// take one at the start of a wait and measure against it.
struct TimeOfDay {
  std::uint32_t seconds;
  std::uint32_t microseconds;
};
TimeOfDay timeOfDay();

// Microseconds since the given reading, in unsigned 32-bit arithmetic (wraps
// after about 4295 s).
std::uint32_t getElapsedUsec(std::uint32_t seconds, std::uint32_t microseconds);

// Whole seconds between a reading and now, as the loops that count their
// limit in whole seconds compare it.
std::uint32_t wholeSecondsSince(const TimeOfDay& start);

// Whether more whole seconds than limitSeconds have passed since a reading:
// the test of every loop whose limit counts whole seconds (a limit given in
// milliseconds is divided by 1000 first).
inline bool moreWholeSecondsThan(const TimeOfDay& start, std::uint32_t limitSeconds) {
  return wholeSecondsSince(start) > limitSeconds;
}

}  // namespace printer
