// The negotiated LAN port's datagrams and the readers of its printer's
// answers and replies.

#include <gtest/gtest.h>

#include "printer/ioport/wifi/wifi_protocol.h"
#include "printer/ioport/wifi/wifi_replies.h"
#include "printer/ioport/wifi_port.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes counterReply(std::uint8_t n) { return {0x1B, 0x1D, 0x03, 0x00, 0x00, 0x00, n, 0x00}; }

// An answer of n bytes: the request's head, the address and port seen, a
// 9-byte status block, padding.
Bytes answer(std::array<std::uint8_t, 4> seen, std::uint16_t port, std::size_t n) {
  Bytes a = {0x00, 0x00, 0x30, 0x00, 0x23, 0x8C, 0x00, 0x05};
  a.insert(a.end(), seen.begin(), seen.end());
  a.push_back(static_cast<std::uint8_t>(port >> 8));
  a.push_back(static_cast<std::uint8_t>(port));
  // With this block the answer has 8 + 4 + 2 + 9 = 23 bytes, and the block starts at offset 14.
  // StatusAnswers expects offline from it; 0x08 is its one nonzero byte behind the two header
  // bytes.
  a = a + Bytes{0x23, 0x86, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  // Cuts as well as pads: n = 22 drops the block's last byte, while n = 35 adds twelve zeros that
  // count as further status bytes.
  a.resize(n, 0x00);
  return a;
}

TEST(WiFiDatagrams, TheConnectionRequestAnnouncesThePortMostSignificantByteFirst) {
  struct Case {
    std::uint16_t port;
    std::uint8_t high, low;
  };
  // 52000 is 203 * 256 + 32, hence 0xCB, 0x20; port 1 must keep its zero high byte.
  const Case cases[] = {{52000, 0xCB, 0x20}, {9100, 0x23, 0x8C}, {1, 0x00, 0x01}, {65535, 0xFF, 0xFF}};
  for (const auto& c : cases) {
    const auto r = printer::wiFiConnectionRequest(c.port);
    EXPECT_EQ(Bytes(r.begin(), r.end()),
              (Bytes{0x00, 0x00, 0x30, 0x00, 0x23, 0x8C, 0x00, 0x05, 0x31, c.high, c.low, 0x00, 0x0A}))
        << c.port;
  }
  EXPECT_EQ(Bytes(printer::kWiFiStatusRequest.begin(), printer::kWiFiStatusRequest.end()),
            (Bytes{0x00, 0x00, 0x30, 0x00, 0x23, 0x8C, 0x00, 0x05, 0x30, 0x00, 0x00, 0x00, 0x00}));
}

TEST(WiFiDatagrams, ConnectionAnswers) {
  const std::vector<std::string> locals = {"127.0.0.1", "10.0.0.15"};
  struct Case {
    const char* what;
    Bytes bytes;
    bool accepted;
  };
  const Case cases[] = {
      {"a local address", answer({127, 0, 0, 1}, 52000, 23), true},
      {"the beginning of a local address", answer({10, 0, 0, 1}, 52000, 23), true},
      {"longer, with more status bytes", answer({10, 0, 0, 15}, 52000, 200), true},
      {"no local address's beginning", answer({10, 0, 0, 2}, 52000, 23), false},
      {"another port", answer({127, 0, 0, 1}, 52001, 23), false},
      {"22 bytes", answer({127, 0, 0, 1}, 52000, 22), false},
      {"nothing", {}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printer::isWiFiConnectionAnswer(c.bytes.data(), c.bytes.size(), 52000, locals), c.accepted) << c.what;
  }
  EXPECT_FALSE(printer::isWiFiConnectionAnswer(answer({127, 0, 0, 1}, 52000, 23).data(), 23, 52000, {}));
}

TEST(WiFiDatagrams, StatusAnswers) {
  struct Case {
    const char* what;
    Bytes bytes;
    bool accepted;
    std::uint32_t rawLength;
  };
  // Changes one byte of an accepted answer, so a refusal can come from that byte alone. Offsets 14
  // and 15 are the block's first two bytes, 20 is its seventh.
  auto spoiled = [](std::size_t at, std::uint8_t value) {
    Bytes a = answer({127, 0, 0, 1}, 0, 23);
    a[at] = value;
    return a;
  };
  // The raw length is what follows the 14 bytes in front of the block: 23 - 14 = 9, 35 - 14 = 21,
  // 77 - 14 = 63. One byte more gives 64, and the answer is refused, not shortened.
  const Case cases[] = {
      {"23 bytes", answer({127, 0, 0, 1}, 0, 23), true, 9},
      {"35 bytes", answer({127, 0, 0, 1}, 0, 35), true, 21},
      {"63 status bytes", answer({127, 0, 0, 1}, 0, 77), true, 63},
      {"64 status bytes", answer({127, 0, 0, 1}, 0, 78), false, 0},
      {"22 bytes", answer({127, 0, 0, 1}, 0, 22), false, 0},
      {"bit 4 in the header", spoiled(14, 0x33), false, 0},
      {"bit 7 clear in the second byte", spoiled(15, 0x06), false, 0},
      {"bit 0 in a condition byte", spoiled(20, 0x01), false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printer::isWiFiStatusAnswer(c.bytes.data(), c.bytes.size()), c.accepted) << c.what;
    if (!c.accepted) continue;
    printer::VuvaPrinterStatus_2 s{};
    ASSERT_TRUE(printer::takeWiFiAnswerStatus(c.bytes.data(), c.bytes.size(), &s)) << c.what;
    EXPECT_EQ(s.rawLength, c.rawLength) << c.what;
    EXPECT_EQ(s.offline, 1U) << c.what;
  }
}

TEST(WiFiReplies, PrintEndCounter) {
  const Bytes block7 = {0x0F, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00};
  const Bytes zeroLength = {0x01, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00};
  struct Case {
    const char* what;
    Bytes bytes;
    std::uint8_t expected;
    bool found;
  };
  // The reader walks from the front. 0x2F announces 15 bytes, the 7 given plus the 8 of the reply,
  // so nothing is left to find. 0x23 announces 9 where 8 are present. With two replies the counter
  // 0 comes first, so a search for 1 fails although the second reply carries it.
  const Case cases[] = {
      {"a block skipped whole, then the reply", block7 + counterReply(1), 1, true},
      {"the same, another counter", block7 + counterReply(1), 0, false},
      {"the reply alone", counterReply(0), 0, true},
      {"a header of length 0", zeroLength + counterReply(1), 1, true},
      // A 15-byte block swallows the reply behind it.
      {"a block over the reply", Bytes{0x2F, 0x80, 0, 0, 0, 0, 0} + counterReply(1), 1, false},
      {"a block that runs past the end", Bytes{0x23, 0x80, 0, 0, 0, 0, 0, 0}, 0, false},
      {"the first reply decides", counterReply(0) + counterReply(1), 1, false},
      {"no NUL at its end", Bytes{0x1B, 0x1D, 0x03, 0x00, 0x00, 0x00, 0x01, 0x01}, 1, false},
      {"7 bytes", Bytes{0x1B, 0x1D, 0x03, 0x00, 0x00, 0x00, 0x01}, 1, false},
      {"nothing", Bytes{}, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printer::WiFiPort::isPrintEndCounter(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()),
                                                   c.expected),
              c.found)
        << c.what;
  }
  const Bytes reply = counterReply(0);
  // The bytes are a good reply for counter 0, so the refusal can come from the negative length
  // alone.
  EXPECT_FALSE(printer::WiFiPort::isPrintEndCounter(reply.data(), -1, 0));
  EXPECT_FALSE(printer::WiFiPort::isPrintEndCounter(nullptr, 8, 0));
}

TEST(WiFiReplies, WhatABegunStatusBlockStillLacks) {
  struct Case {
    Bytes bytes;
    std::size_t missing;
  };
  // The result is the announced length less what has come of the block: 9 - 2 = 7 in the first
  // case, 9 - 3 = 6 with a stray 0x55 in front. A complete block is stepped over, and 3 bytes of a
  // 15-byte one behind it leave 12.
  const Case cases[] = {
      {{0x23, 0x86}, 7},
      {{0x23, 0x86, 0x00, 0x00}, 5},
      {{0x55, 0x23, 0x86, 0x00}, 6},
      {{0x23, 0x86, 0, 0, 0, 0, 0, 0, 0}, 0},
      {Bytes{0x23, 0x86, 0, 0, 0, 0, 0, 0, 0} + Bytes{0x2F, 0x80, 0x00}, 12},
      // One byte is no beginning yet; a header of length 0 is no block; bit 4
      // in a condition byte is no signature.
      {{0x23}, 0},
      {{0x01, 0x80, 0x00}, 0},
      {{0x23, 0x86, 0x10}, 0},
      {{}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(printer::unfinishedStatusBlock(c.bytes.data(), c.bytes.size()), c.missing) << c.bytes.size();
  }
}

// What a printer sends in a row: junk, blocks and four replies.
Bytes stream() {
  Bytes firmware = {0x1B, 0x23, 0x2A, 0x2C, 'F', 'W', ' ', 'V', 'e', 'r', '1', 0x0A, 0x00};
  // The replies stand in the order in which the next test looks for them: counter, switches,
  // firmware, DIP switches. Nothing follows the last one, so the window can end up empty.
  return Bytes{0x55, 0x01, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00} + Bytes{0x23, 0x86, 0, 0, 0, 0, 0, 0, 0} +
         counterReply(3) + Bytes{0x2F, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0} +
         Bytes{0x1B, 0x23, 0x2C, 0x31, 0x80, 0x0A, 0x00} + Bytes{0x0F, 0x80, 0, 0, 0, 0, 0} + firmware +
         Bytes{0x1B, 0x23, 0x2C, 0x32, 0x41, 0x0A, 0x00};
}

TEST(WiFiReplies, AWindowFindsEachReplyOnceHoweverTheBytesArrive) {
  const Bytes all = stream();
  for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, all.size()}) {
    printer::WiFiReplyWindow window;
    std::vector<std::string> found;
    std::size_t before = 0;
    for (std::size_t at = 0; at < all.size(); at += piece) {
      window.append(all.data() + at, std::min(piece, all.size() - at));
      // Each reader looks in turn, as the waits do one after the other, for
      // as long as it finds something.
      for (bool more = true; more;) {
        more = false;
        // The number of finds picks the reader. A find makes the loop run again without new bytes,
        // so the next reader gets its turn even when the whole stream came in one piece.
        if (found.empty()) {
          if (const auto n = window.takePrintEndCounter()) found.push_back("counter " + std::to_string(*n));
        } else if (found.size() == 1) {
          if (const auto s = window.takeButtonSecurity()) found.push_back("switches " + std::to_string(*s));
        } else if (found.size() == 2) {
          if (const auto t = window.takeFirmwareText()) found.push_back("firmware " + std::string(t->begin(), t->end()));
        } else if (found.size() == 3) {
          // The DIP switch text keeps both bytes, 0x32 and 0x41, seen here as 50 and 65. The
          // switch reply has 0x31 in the first place and yields just its 0x80, 128.
          if (const auto t = window.takeDipSwitchText()) {
            found.push_back("dip " + std::to_string((*t)[0]) + " " + std::to_string((*t)[1]));
          }
        }
        more = found.size() > before;
        before = found.size();
      }
    }
    EXPECT_EQ(found, (std::vector<std::string>{"counter 3", "switches 128", "firmware FW Ver1", "dip 50 65"}))
        << "pieces of " << piece;
    // Taking a reply also drops the junk and blocks in front of it; otherwise bytes would be left
    // here.
    EXPECT_EQ(window.size(), 0U) << "pieces of " << piece;
    EXPECT_EQ(window.takePrintEndCounter(), std::nullopt);
  }
}

TEST(WiFiReplies, AWindowKeepsOnlyWhatCanStillBeAReply) {
  printer::WiFiReplyWindow window;
  const Bytes junk(1000, 0x41);
  window.append(junk.data(), junk.size());
  EXPECT_EQ(window.takePrintEndCounter(), std::nullopt);
  // Of an 8-byte reply at most 7 bytes can be waiting for the rest, so a search without a find
  // needs to keep no more.
  EXPECT_LT(window.size(), 8U);
  window.append(junk.data(), junk.size());
  EXPECT_EQ(window.takeFirmwareText(), std::nullopt);
  EXPECT_LT(window.size(), 7U);

  // A firmware header whose end never comes stops counting after a reply's
  // length, and the reply behind it is found.
  printer::WiFiReplyWindow firmware;
  const Bytes stray = {0x1B, 0x23, 0x2A, 0x2C};
  firmware.append(stray.data(), stray.size());
  firmware.append(junk.data(), 300);
  EXPECT_EQ(firmware.takeFirmwareText(), std::nullopt);
  // 4 + 300 bytes: the header in front may still get its end, so nothing is dropped yet.
  EXPECT_EQ(firmware.size(), 304U);
  const Bytes real = Bytes{0x1B, 0x23, 0x2A, 0x2C, 'O', 'K', 0x0A, 0x00};
  firmware.append(junk.data(), 300);
  firmware.append(real.data(), real.size());
  // The stray header now has 600 bytes of junk behind it and is given up. Were it still followed,
  // the text would include that junk and the second header.
  EXPECT_EQ(firmware.takeFirmwareText(), (Bytes{'O', 'K'}));
  EXPECT_EQ(firmware.size(), 0U);
}

}  // namespace
