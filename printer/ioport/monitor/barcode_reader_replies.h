#pragma once
// The barcode reader's replies as the printer sends them back, and finding
// them in the bytes a round has read so far. A round reads into one
// fixed buffer, each read asking only for the room left, and looks for its
// reply after every read:
//
//   status: 1B 1D 42 31 s       (bit 1 of s: a reader is attached;
//                                bit 0: scanned data is waiting)
//   data:   1B 1D 42 32 nL nH   then nL + 256 x nH bytes of data
//
// Bytes before a reply (noise, a reply of an earlier round) are passed over.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace printer {

inline constexpr std::uint8_t kReaderStatusRequest[] = {0x1B, 0x1D, 0x42, 0x31};
inline constexpr std::uint8_t kReaderDataRequest[] = {0x1B, 0x1D, 0x42, 0x32};
inline constexpr std::size_t kBarcodeReceiveBufferSize = 1024;

// Bit 1 of the status byte: a reader is attached; bit 0: data is waiting.
inline bool readerAttached(std::uint8_t status) { return (status & 0x02) != 0; }
inline bool readerHasData(std::uint8_t status) { return (status & 0x01) != 0; }

struct BarcodeReceiveBuffer {
  std::array<std::uint8_t, kBarcodeReceiveBufferSize> bytes{};
  std::size_t held = 0;

  std::uint8_t* freeSpace() { return bytes.data() + held; }
  std::size_t freeSize() const { return bytes.size() - held; }
  // Counts n more bytes read into freeSpace() (at most the room left).
  void appended(std::size_t n);
  // Keeps only the last n bytes held.
  void keepLast(std::size_t n);
};

// The status byte once the buffer holds a whole status reply. Otherwise,
// with 5 or more bytes held, only the last 4 are kept (they may begin the
// reply).
std::optional<std::uint8_t> takeReaderStatusReply(BarcodeReceiveBuffer& buffer);

// The announced data length once the buffer holds a data reply's 6-byte
// header; the bytes after the header then stand at the front of the buffer.
// Otherwise, with 6 or more bytes held, only the last 5 are kept.
std::optional<std::size_t> takeReaderDataHeader(BarcodeReceiveBuffer& buffer);

}  // namespace printer
