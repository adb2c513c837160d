// Finding the reader's replies in what a round has read, however the bytes
// are cut, against a plain search of the whole stream.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "printer/ioport/monitor/barcode_reader_replies.h"

namespace {

using printer::BarcodeReceiveBuffer;
using Bytes = std::vector<std::uint8_t>;

void feed(BarcodeReceiveBuffer& b, const Bytes& piece) {
  std::copy(piece.begin(), piece.end(), b.freeSpace());
  b.appended(piece.size());
}

// The status byte of the first whole reply in the stream.
std::optional<std::uint8_t> firstStatus(const Bytes& stream) {
  for (std::size_t i = 0; i + 5 <= stream.size(); ++i) {
    if (stream[i] == 0x1B && stream[i + 1] == 0x1D && stream[i + 2] == 0x42 && stream[i + 3] == 0x31) {
      return stream[i + 4];
    }
  }
  return std::nullopt;
}

TEST(ReaderStatusReply, IsFoundWhereverTheStreamIsCut) {
  const std::vector<Bytes> streams = {
      {0x1B, 0x1D, 0x42, 0x31, 0x03},
      {0x00, 0x1B, 0x1B, 0x1D, 0x42, 0x1B, 0x1D, 0x42, 0x31, 0x02, 0x99},
      {0x1B, 0x1D, 0x42, 0x32, 0x00, 0x1B, 0x1D, 0x42, 0x31, 0x01},
      {0x1B, 0x1D, 0x42, 0x31},  // no status byte yet: nothing
      {0x55, 0x55, 0x55, 0x55, 0x55, 0x55},
  };
  for (const Bytes& stream : streams) {
    // Every way of cutting it in two reads, and byte by byte.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
      BarcodeReceiveBuffer b;
      feed(b, Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut)));
      std::optional<std::uint8_t> got = printer::takeReaderStatusReply(b);
      if (!got) {
        feed(b, Bytes(stream.begin() + static_cast<std::ptrdiff_t>(cut), stream.end()));
        got = printer::takeReaderStatusReply(b);
      }
      EXPECT_EQ(got, firstStatus(stream)) << "cut at " << cut;
      // Without a reply only a tail that may begin one is kept.
      if (!got) {
        EXPECT_LE(b.held, 4U);
      }
    }
    BarcodeReceiveBuffer b;
    std::optional<std::uint8_t> got;
    for (std::uint8_t byte : stream) {
      feed(b, {byte});
      if ((got = printer::takeReaderStatusReply(b))) break;
    }
    EXPECT_EQ(got, firstStatus(stream));
  }
}

TEST(ReaderDataReply, GivesTheLengthAndPutsTheDataInFront) {
  struct Case {
    Bytes stream;
    std::optional<std::size_t> length;
    Bytes front;  // what stands at the front after the header
  };
  const std::vector<Case> cases = {
      {{0x1B, 0x1D, 0x42, 0x32, 0x02, 0x00, 0x41, 0x42}, 2, {0x41, 0x42}},
      {{0x09, 0x1B, 0x1D, 0x42, 0x32, 0x00, 0x00}, 0, {}},
      {{0x1B, 0x1D, 0x42, 0x32, 0x01, 0x04, 0x41}, 1025, {0x41}},
      {{0x1B, 0x1D, 0x42, 0x32, 0x01}, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    BarcodeReceiveBuffer b;
    feed(b, c.stream);
    EXPECT_EQ(printer::takeReaderDataHeader(b), c.length);
    if (c.length) {
      EXPECT_EQ(Bytes(b.bytes.begin(), b.bytes.begin() + static_cast<std::ptrdiff_t>(b.held)), c.front);
    }
  }
}

TEST(ReceiveBuffer, KeepsTheTailThatMayBeginAReplyAndNeverOverfills) {
  BarcodeReceiveBuffer b;
  Bytes noise(1024, 0x55);
  noise[1021] = 0x1B;
  noise[1022] = 0x1D;
  noise[1023] = 0x42;
  feed(b, noise);
  EXPECT_EQ(b.freeSize(), 0U);
  b.appended(10);  // a read can never count more than the room
  EXPECT_EQ(b.held, 1024U);
  EXPECT_FALSE(printer::takeReaderStatusReply(b));
  EXPECT_EQ(Bytes(b.bytes.begin(), b.bytes.begin() + 4), (Bytes{0x55, 0x1B, 0x1D, 0x42}));
  feed(b, {0x31, 0x02});
  EXPECT_EQ(printer::takeReaderStatusReply(b), 0x02);
}

}  // namespace
