#pragma once
// What the negotiated LAN port and its printer say to each other: the
// datagrams on UDP port 9100, the layout of the printer's answer, and the
// commands and replies on the print connection (TCP port 9100). Every
// datagram and command goes to port 9100 of the printer.

#include <array>
#include <cstddef>
#include <cstdint>

namespace printer {

inline constexpr std::uint16_t kWiFiPrinterPort = 9100;

// --- Datagrams --------------------------------------------------------------

// The WL connection request: announces the local TCP port that the print
// connection will come from, most significant byte first at offsets 9 and 10.
inline constexpr std::size_t kWiFiConnectionRequestPortOffset = 9;
inline constexpr std::array<std::uint8_t, 13> wiFiConnectionRequest(std::uint16_t localPort) {
  return {0x00, 0x00, 0x30, 0x00, 0x23, 0x8C, 0x00, 0x05, 0x31, static_cast<std::uint8_t>(localPort >> 8),
          static_cast<std::uint8_t>(localPort & 0xFF), 0x00, 0x0A};
}

// The status request.
inline constexpr std::array<std::uint8_t, 13> kWiFiStatusRequest = {0x00, 0x00, 0x30, 0x00, 0x23, 0x8C, 0x00,
                                                                0x05, 0x30, 0x00, 0x00, 0x00, 0x00};

// The printer's answer to either: the IPv4 address it saw the request come
// from (offset 8, most significant byte first), the announced port (offset
// 12, the same order) and a status block from offset 14.
inline constexpr std::size_t kWiFiAnswerReadSize = 512;
inline constexpr std::size_t kWiFiAnswerMinimumLength = 23;
inline constexpr std::size_t kWiFiAnswerAddressOffset = 8;
inline constexpr std::size_t kWiFiAnswerPortOffset = 12;
inline constexpr std::size_t kWiFiAnswerStatusOffset = 14;
// Status bytes after offset 14 that a status record can hold.
inline constexpr std::size_t kWiFiAnswerStatusMaximum = 63;

// --- The print connection ---------------------------------------------------

// One write sends at most this many bytes.
inline constexpr std::size_t kWiFiWriteChunk = 1024;
// One read of a wait asks for at most this many bytes.
inline constexpr std::size_t kWiFiReplyReadSize = 512;

// The print end counter: the request, and the reply 1B 1D 03 00 00 00 n 00
// whose seventh byte counts the jobs finished since the counter started.
inline constexpr std::array<std::uint8_t, 6> kWiFiCounterRequest = {0x1B, 0x1D, 0x03, 0x00, 0x00, 0x00};
inline constexpr std::size_t kWiFiCounterReplyLength = 8;
inline constexpr std::size_t kWiFiCounterReplyCounterOffset = 6;

// The button security query: 16 NULs, then the DIP request of channel 1.
inline constexpr std::array<std::uint8_t, 22> kWiFiButtonSecurityQuery = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x1B, 0x23, 0x2C, 0x31, 0x0A, 0x00};
// Its reply 1B 23 2C 31 s 0A 00, s the channel 1 switch byte.
inline constexpr std::size_t kWiFiButtonSecurityReplyLength = 7;
inline constexpr std::size_t kWiFiButtonSecuritySwitchOffset = 4;

inline constexpr std::array<std::uint8_t, 4> kWiFiRasterEnd = {0x1B, 0x2A, 0x72, 0x42};
inline constexpr std::array<std::uint8_t, 6> kWiFiCounterClear = {0x1B, 0x1D, 0x03, 0x04, 0x00, 0x00};
inline constexpr std::array<std::uint8_t, 6> kWiFiCounterStart = {0x1B, 0x1D, 0x03, 0x02, 0x00, 0x00};
inline constexpr std::array<std::uint8_t, 6> kWiFiCounterArm = {0x1B, 0x1D, 0x03, 0x03, 0x00, 0x00};
// Asks the printer to count the job once everything before it has printed.
inline constexpr std::array<std::uint8_t, 6> kWiFiCounterRequestAtEnd = {0x1B, 0x1D, 0x03, 0x01, 0x00, 0x00};
// 16 NULs, then raster end.
inline constexpr std::array<std::uint8_t, 20> kWiFiEndPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0,    0,    0,
                                                            0, 0, 0, 0, 0, 0x1B, 0x2A, 0x72, 0x42};

inline constexpr std::array<std::uint8_t, 5> kWiFiFirmwareRequest = {0x1B, 0x23, 0x2A, 0x0A, 0x00};
// The DIP request of a channel: 1B 23 2C, the digit "0" + channel, 0A 00.
inline constexpr std::array<std::uint8_t, 6> wiFiDipSwitchRequest(std::int32_t channel) {
  return {0x1B, 0x23, 0x2C, static_cast<std::uint8_t>('0' + channel), 0x0A, 0x00};
}

// The longest reply a firmware or DIP wait keeps looking for the end of.
inline constexpr std::size_t kWiFiFramedReplyLimit = 512;

// The end checked block's wait from bits 7..6 of the channel 1 switch byte:
// the I/O time-out plus this, or nothing (no button security).
inline constexpr std::array<std::int32_t, 4> kWiFiButtonSecurityExtraMillis = {20000, 10000, 5000, -1};

}  // namespace printer
