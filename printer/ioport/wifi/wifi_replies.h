#pragma once
// Readers of what a negotiated LAN printer answers: its UDP answers, and the
// replies it sends raw on the print connection among its status blocks. Each
// reads only inside the bytes it is given.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "printer/commands/types.h"
#include "printer/ioport/printer_status.h"

namespace printer {

// --- UDP answers --------------------------------------------------------------

// The dotted text of the address at offset 8 of an answer of n bytes (at
// least 12).
std::string wiFiAnswerAddress(const std::uint8_t* answer, std::size_t n);

// The answer to the WL connection request: at least 23 bytes, the address
// the printer saw the request come from the beginning of one of the local
// address texts, and the port at offset 12 the one announced.
bool isWiFiConnectionAnswer(const std::uint8_t* answer, std::size_t n, std::uint16_t announcedPort,
                            const std::vector<std::string>& localAddresses);

// The answer to the status request: at least 23 bytes, at most 63 of them
// after offset 14, and the status block signature from there.
bool isWiFiStatusAnswer(const std::uint8_t* answer, std::size_t n);

// Takes the status bytes after offset 14 of an answer into status (raw bytes
// and rawLength) and decodes them. False, with status untouched, when there
// are fewer than 7 or more than 63 of them.
bool takeWiFiAnswerStatus(const std::uint8_t* answer, std::size_t n, VuvaPrinterStatus_2* status);

// --- Replies on the print connection ------------------------------------------

// Whether 7 bytes carry the status block signature: first byte AND 0x91 is
// 0x01, second AND 0x91 is 0x80, the next five AND 0x91 are 0.
bool hasStatusBlockSignature(const std::uint8_t* bytes);
// The length a signed block's first byte gives: bits 1 to 3 plus 8 times
// bit 5 (0 to 15).
unsigned signedBlockLength(std::uint8_t header);

// How many bytes the status block that the bytes end inside still lacks; 0
// when they end on no unfinished block. A block counts as begun once its
// first two bytes carry the signature.
std::size_t unfinishedStatusBlock(const std::uint8_t* bytes, std::size_t n);

// Whether the first print end counter reply, among the status blocks, holds
// the expected counter. False when there is none, and for fewer than 8 bytes.
bool findPrintEndCounter(const std::uint8_t* bytes, std::int32_t length, std::uint8_t expected);

// The bytes one wait has received and not yet looked past. Each take scans
// from the start: status blocks are skipped whole, a header of length 0
// moves on by one byte, and a block or reply that runs past the bytes held
// stays for the next read. Bytes the scan has passed are dropped, and so is
// the reply it finds, so that a reply split across reads is found once all
// of it has come and none is found twice.
class WiFiReplyWindow {
 public:
  void append(const std::uint8_t* bytes, std::size_t n);
  std::size_t size() const { return bytes_.size(); }
  const Bytes& bytes() const { return bytes_; }

  // The counter byte of the next print end counter reply.
  std::optional<std::uint8_t> takePrintEndCounter();
  // The switch byte of the next channel 1 DIP reply 1B 23 2C 31 s 0A 00.
  std::optional<std::uint8_t> takeButtonSecurity();
  // The text of the next firmware reply (what parseFirmwareInfo finds).
  std::optional<Bytes> takeFirmwareText();
  // The text of the next DIP reply, from its channel digit (what
  // parseDipSwitchInfo finds).
  std::optional<Bytes> takeDipSwitchText();

 private:
  // Drops what the scan passes; true when a reply now starts the window.
  template <typename IsReply>
  bool dropUpToReply(std::size_t replyLength, IsReply isReply);
  template <typename Parse, typename IsHeader>
  std::optional<Bytes> takeFramed(Parse parse, IsHeader isHeader, std::size_t headerRoom);

  Bytes bytes_;
};

}  // namespace printer
