/*
 * Plays hand-made byte buffers through the completion handlers of the connect parsers and the
 * weight parsers, then checks three things: the result code, the bytes left in the buffer and the
 * values the parser stored. Buffers are assembled with hex, cat, record and frame, and run calls
 * the handler the way a reader would. For connect parsers 1 means a status byte was found and 0
 * means keep reading. For weight parsers 1 means a record was taken, 2 that a frame is incomplete
 * or held no record, and 0 that no frame start was found. A handler writes into the parser it came
 * from, so that parser must still exist when the handler runs.
 */
#include "printer/commands/devices/peripheral_parsers.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/hex.h"

namespace {

using printer::APSWeightParserImpl;
using printer::Bytes;
using printer::ISCPConnectParser;
using printer::ISCPParser;
using printer::ISSCPWeightParser;
using printer::SBcrCPConnectParser;
using printer::SCPCompletionHandler;
using printer::SDCPConnectParser;
using printer::SSCPConnectParser;
using tests::hex;
using tests::toHex;

// Runs handler over buffer as a reader does: the handler sees the whole
// buffer and its count, and buffer keeps the count it leaves.
std::int64_t run(const SCPCompletionHandler& handler, Bytes& buffer) {
  // The count goes both ways: the handler reads it as the number of valid bytes and lowers it
  // after moving the bytes it keeps to the front.
  auto count = static_cast<std::int32_t>(buffer.size());
  const std::int64_t result = handler(buffer.data(), &count);
  EXPECT_GE(count, 0);
  // Checked before the resize below, because a count that is too large would make resize pad the
  // buffer with zeros as if they had been received.
  EXPECT_LE(static_cast<std::size_t>(count), buffer.size());
  buffer.resize(static_cast<std::size_t>(count));
  return result;
}

// Joins the parts in order. An empty part adds nothing, so a case can leave out the noise before a
// reply or the bytes after it.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// -- connect parsers ---------------------------------------------------------

struct Device {
  std::string name;
  // Makes a new parser on each call, so that a connect() result from one case cannot leak into the
  // next.
  std::function<std::unique_ptr<ISCPConnectParser>()> make;
  // Serves twice: as the query the parser must send, and as the four bytes that open the device's
  // reply.
  std::string header;
};

// The list is built on the first call and shared afterwards. The three headers differ only in the
// fourth byte: 41, 31 and 51.
const std::vector<Device>& devices() {
  static const std::vector<Device> list = {
      {"display", [] { return std::make_unique<SDCPConnectParser>(); }, "1B 1E 42 41"},
      {"barcode reader", [] { return std::make_unique<SBcrCPConnectParser>(); }, "1B 1E 42 31"},
      {"scale", [] { return std::make_unique<SSCPConnectParser>(); }, "1B 1E 42 51"},
  };
  return list;
}

TEST(ConnectParsers, QueriesAndNoReceiveCommand) {
  for (const Device& d : devices()) {
    const auto parser = d.make();
    // createSendCommands returns an optional. Comparing it with plain bytes also fails when it is
    // empty, so no separate has_value check is needed.
    EXPECT_EQ(parser->createSendCommands(), hex(d.header)) << d.name;
    EXPECT_FALSE(parser->createReceiveCommands().has_value()) << d.name;
    EXPECT_FALSE(parser->connect()) << d.name;
    EXPECT_TRUE(parser->completionHandler()) << d.name;
  }
  // The base class can be created by itself but has no query and an empty handler, so code holding
  // an ISCPConnectParser must test both before using them.
  const ISCPConnectParser base;
  EXPECT_FALSE(base.createSendCommands().has_value());
  EXPECT_FALSE(base.completionHandler());
}

// Bit 1 of the byte after the header decides connect(). FD is 1111 1101, so bit 1 is clear and the
// result is false although the other bits are set; 03 has it set and gives true. On success the
// noise and the header are dropped and the status byte stays at the front of the buffer for the
// caller to take.
TEST(ConnectParsers, Replies) {
  struct Case {
    std::string name;
    std::string before, after;  // around the device's header
    std::int64_t result;
    bool connect;
    // The text "<header>" stands for the header of the device under test, which differs between
    // the runs of one case.
    std::string left;  // the buffer afterwards
  };
  const std::vector<Case> cases = {
      {"attached", "", "02", 1, true, "02"},
      {"not attached", "", "00", 1, false, "00"},
      {"other bits", "", "FD", 1, false, "FD"},
      {"bit 1 among others", "", "03", 1, true, "03"},
      {"behind 3 other bytes", "AA 00 1B", "02", 1, true, "02"},
      {"bytes after the status stay", "", "02 1B 1E", 1, true, "02 1B 1E"},
      {"header but no status yet", "", "", 0, false, "<header>"},
      {"noise and header without status", "AA BB", "", 0, false, "<header>"},
  };
  for (const Device& d : devices()) {
    for (const Case& c : cases) {
      const auto parser = d.make();
      // For "behind 3 other bytes" the display buffer is AA 00 1B 1B 1E 42 41 02. The header is
      // found at offset 3, seven bytes go and 02 remains. The stray 1B just before the real header
      // must not make the search skip it.
      Bytes buffer = cat({hex(c.before), hex(d.header), hex(c.after)});
      EXPECT_EQ(run(parser->completionHandler(), buffer), c.result) << d.name << ": " << c.name;
      EXPECT_EQ(parser->connect(), c.connect) << d.name << ": " << c.name;
      const Bytes left = c.left == "<header>" ? hex(d.header) : hex(c.left);
      EXPECT_EQ(toHex(buffer), toHex(left)) << d.name << ": " << c.name;
    }
  }
}

// Without a header followed by a status byte the handler keeps at most the last four bytes, since
// a five-byte reply that is still incomplete can have no more than four of them. Seven bytes 01 to
// 07 become 04 to 07, while buffers of four bytes or fewer stay as they are.
TEST(ConnectParsers, ShortOrForeignReplies) {
  const SDCPConnectParser display;
  const SBcrCPConnectParser reader;
  const auto handler = display.completionHandler();
  struct Case {
    std::string bytes;
    std::string left;
  };
  for (const Case& c : std::vector<Case>{
           {"", ""},
           {"1B", "1B"},
           {"1B 1E 42 41", "1B 1E 42 41"},
           {"1E 42 41 02", "1E 42 41 02"},
           {"01 02 03 04 05 06 07", "04 05 06 07"},
           {"01 02 03 04 05 06 1B 1E 42", "06 1B 1E 42"},
           {"1B 1E 42 51 02", "1E 42 51 02"},
       }) {
    Bytes buffer = hex(c.bytes);
    EXPECT_EQ(run(handler, buffer), 0) << c.bytes;
    EXPECT_EQ(toHex(buffer), toHex(hex(c.left))) << c.bytes;
  }
  // A complete reply of another device is not taken: the barcode reader looks for 31 in the fourth
  // byte and finds 41. Neither parser's stored result changes.
  Bytes displayReply = hex("1B 1E 42 41 02");
  EXPECT_EQ(run(reader.completionHandler(), displayReply), 0);
  EXPECT_FALSE(reader.connect());
  EXPECT_FALSE(display.connect());
}

// A negative count, a null buffer and a null count each give 0. The count keeps its value and the
// valid reply in the buffer is not looked at.
TEST(ConnectParsers, BadBufferArgumentsChangeNothing) {
  const SSCPConnectParser parser;
  const auto handler = parser.completionHandler();
  Bytes buffer = hex("1B 1E 42 51 02");
  std::int32_t negative = -3;
  EXPECT_EQ(handler(buffer.data(), &negative), 0);
  EXPECT_EQ(negative, -3);
  std::int32_t count = 5;
  EXPECT_EQ(handler(nullptr, &count), 0);
  EXPECT_EQ(handler(buffer.data(), nullptr), 0);
  EXPECT_EQ(count, 5);
  EXPECT_FALSE(parser.connect());
}

// The 13-byte stream holds a complete barcode reader reply, FF, a header broken off after 1B 1E,
// and then the display reply. A cut inside the last header works only if the bytes kept from one
// read join up with the next.
TEST(ConnectParsers, ReplyArrivingInPiecesThroughNoise) {
  // Every way of cutting a noisy reply in two or three reads gives the reply
  // once the last byte has arrived, and not before.
  const Bytes stream = hex("1B 1E 42 31 02 FF 1B 1E 1B 1E 42 41 02");
  for (std::size_t a = 1; a < stream.size(); ++a) {
    // Starting b at a makes the middle read empty when both are equal, which covers the cuts into
    // two pieces. The last read has at least one byte, as b stays below the stream size.
    for (std::size_t b = a; b < stream.size(); ++b) {
      const SDCPConnectParser parser;
      const auto handler = parser.completionHandler();
      Bytes buffer;
      std::int64_t result = 0;
      std::size_t fed = 0;
      for (std::size_t cut : {a, b, stream.size()}) {
        buffer.insert(buffer.end(), stream.begin() + static_cast<std::ptrdiff_t>(fed),
                      stream.begin() + static_cast<std::ptrdiff_t>(cut));
        fed = cut;
        result = run(handler, buffer);
        // Stopping at the first success leaves fed at the point where it happened, so the check
        // against the stream size below catches a result that comes too early.
        if (result == 1) break;
      }
      EXPECT_EQ(result, 1) << a << "," << b;
      EXPECT_EQ(fed, stream.size()) << a << "," << b;
      EXPECT_TRUE(parser.connect()) << a << "," << b;
      EXPECT_EQ(toHex(buffer), "02") << a << "," << b;
    }
  }
}

// connect() holds the result of the latest reply: status 00 clears what 02 had set, and five bytes
// without a header leave it false. The parser can be const because its result is changed through
// the handler.
TEST(ConnectParsers, EachReplyOverwritesTheResult) {
  const SSCPConnectParser parser;
  const auto handler = parser.completionHandler();
  Bytes buffer = hex("1B 1E 42 51 02");
  run(handler, buffer);
  EXPECT_TRUE(parser.connect());
  buffer = hex("1B 1E 42 51 00");
  run(handler, buffer);
  EXPECT_FALSE(parser.connect());
  buffer = hex("00 00 00 00 00");
  run(handler, buffer);
  EXPECT_FALSE(parser.connect());
}

// With its parser destroyed, the handler returns 0 for a complete reply and leaves the buffer
// whole. Not even the leading AA goes, though a living parser would drop it.
TEST(ConnectParsers, HandlerDoesNotKeepItsParserAlive) {
  SCPCompletionHandler handler;
  {
    auto parser = std::make_shared<SDCPConnectParser>();
    handler = parser->completionHandler();
  }
  Bytes buffer = hex("AA 1B 1E 42 41 02");
  EXPECT_EQ(run(handler, buffer), 0);
  EXPECT_EQ(toHex(buffer), "AA 1B 1E 42 41 02");
}

// -- weight parser ---------------------------------------------------------

// 20-byte record: 0A, status letter s1, 2 bytes, s4, 1 byte, 13 text bytes, 0D.
Bytes record(std::uint8_t s1, std::uint8_t s4, const std::string& text13) {
  Bytes r = {0x0A, s1, 0x20, 0x20, s4, 0x20};
  r.insert(r.end(), text13.begin(), text13.end());
  // The six bytes above plus 13 text bytes make 19, so short text is padded with spaces and longer
  // text is cut. "1kg" gets ten spaces, and the closing 0D lands at offset 19.
  r.resize(19, 0x20);
  r.push_back(0x0D);
  return r;
}

// Wraps data as the printer passes it on: four header bytes, the length with its low byte first,
// then the data. A 20-byte record gives 14 00 and 300 bytes give 2C 01. The length field has 16
// bits, so data must not exceed 65535 bytes.
Bytes frame(const Bytes& data) {
  Bytes f = {0x1B, 0x1D, 0x42, 0x52, static_cast<std::uint8_t>(data.size() & 0xFF),
             static_cast<std::uint8_t>(data.size() >> 8)};
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

// The APS query is the base query followed by the same nine bytes that APSBuilderImpl produces for
// a weight request. Until a record has been read, the status is 0 and the weight is empty.
TEST(APSWeightParserImpl, Commands) {
  const APSWeightParserImpl aps;
  EXPECT_EQ(toHex(aps.createSendCommands().value()), "1B 1D 42 53 1B 1D 42 50 03 00 0A 57 0D");
  EXPECT_EQ(toHex(aps.createReceiveCommands().value()), "1B 1D 42 52");
  const ISSCPWeightParser base;
  EXPECT_EQ(toHex(base.createSendCommands().value()), "1B 1D 42 53");
  EXPECT_EQ(toHex(base.createReceiveCommands().value()), "1B 1D 42 52");
  EXPECT_FALSE(base.innerCompletionHandler());
  EXPECT_TRUE(aps.innerCompletionHandler());
  EXPECT_EQ(aps.status(), 0);
  EXPECT_EQ(aps.weight(), "");
}

// The length 14 00 announces 20 bytes. 5A at offset 1 gives status 1, and the 13 text bytes from
// offset 6 on lose their spaces and become "1.25kg". All 26 bytes of the frame are consumed.
TEST(APSWeightParserImpl, StableWeightFrame) {
  const APSWeightParserImpl parser;
  Bytes buffer = hex("1B 1D 42 52 14 00 0A 5A 20 20 20 20 20 20 31 2E 32 35 6B 67 20 20 20 20 20 0D");
  EXPECT_EQ(run(parser.completionHandler(), buffer), 1);
  EXPECT_EQ(parser.status(), 1);
  EXPECT_EQ(parser.weight(), "1.25kg");
  EXPECT_TRUE(buffer.empty());
}

// The status is decided in order: 5A at offset 1 gives 1, otherwise 4D at offset 4 gives 3,
// otherwise the result is 2. A record is recognised by 0A with 0D 19 bytes later. In "record after
// noise" the 0A at offset 0 fails because offset 19 holds a space, as does the one at offset 3,
// and the record at offset 4 is taken.
TEST(APSWeightParserImpl, Records) {
  struct Case {
    std::string name;
    Bytes data;
    std::int64_t status;
    std::string weight;
  };
  // Some literals are split after an \x escape, since a hex digit that followed directly would be
  // read as part of the escape.
  const std::vector<Case> cases = {
      {"stable", record(0x5A, 0x20, "  0.50kg"), 1, "0.50kg"},
      {"5A wins over 4D", record(0x5A, 0x4D, "1kg"), 1, "1kg"},
      {"4D", record(0x20, 0x4D, " 12.0 lb"), 3, "12.0lb"},
      {"neither", record(0x20, 0x20, "-0.02kg"), 2, "-0.02kg"},
      {"only 21..7F count", record(0x5A, 0x20, std::string("\x01" "1\x20.\x7F" "5\x80\xFFkg\x21", 11)), 1,
       std::string("1.\x7F" "5kg!")},
      {"all blank", record(0x5A, 0x20, ""), 1, ""},
      {"record after noise", cat({hex("0A 0D 41 0A"), record(0x20, 0x4D, "3kg")}), 3, "3kg"},
      {"first record wins", cat({record(0x5A, 0x20, "1kg"), record(0x20, 0x4D, "2kg")}), 1, "1kg"},
      {"record that ends the data", cat({hex("33 33 33"), record(0x5A, 0x20, "9kg")}), 1, "9kg"},
  };
  for (const Case& c : cases) {
    const APSWeightParserImpl parser;
    Bytes buffer = frame(c.data);
    EXPECT_EQ(run(parser.completionHandler(), buffer), 1) << c.name;
    EXPECT_EQ(parser.status(), c.status) << c.name;
    EXPECT_EQ(parser.weight(), c.weight) << c.name;
    EXPECT_TRUE(buffer.empty()) << c.name;
  }
}

TEST(APSWeightParserImpl, IncompleteFrameWaitsInPlace) {
  const APSWeightParserImpl parser;
  const auto handler = parser.completionHandler();
  const Bytes whole = cat({hex("41 42"), frame(record(0x5A, 0x20, "1.25kg"))});
  // Two noise bytes, the six-byte frame start and 10 of the 20 data bytes have arrived.
  Bytes buffer(whole.begin(), whole.begin() + 2 + 6 + 10);
  const Bytes before = buffer;
  EXPECT_EQ(run(handler, buffer), 2);
  // While a frame is incomplete even the noise in front of it stays, so the next read can simply
  // be appended.
  EXPECT_EQ(buffer, before);
  EXPECT_EQ(parser.status(), 0);
  buffer.insert(buffer.end(), whole.begin() + 18, whole.end());
  EXPECT_EQ(run(handler, buffer), 1);
  EXPECT_EQ(parser.weight(), "1.25kg");
}

// A complete frame is removed even when it holds no record. The result is 2, as for an incomplete
// frame, so the two differ only in what is left in the buffer. Status and weight keep the values
// of the last good record.
TEST(APSWeightParserImpl, CompleteFrameWithoutARecordIsConsumed) {
  const APSWeightParserImpl parser;
  const auto handler = parser.completionHandler();
  const Bytes partial = record(0x20, 0x4D, "2kg");
  Bytes buffer = frame(record(0x5A, 0x20, "7kg"));
  // Stores status 1 and "7kg" first, so that the cases below can show these values surviving.
  ASSERT_EQ(run(handler, buffer), 1);
  struct Case {
    std::string name;
    Bytes data;
  };
  for (const Case& c : std::vector<Case>{
           {"empty", {}},
           {"short", hex("0A 5A 0D")},
           {"no 0D at offset 19", Bytes(20, 0x0A)},
           {"19 bytes", Bytes(partial.begin() + 1, partial.end())},
           {"long noise", Bytes(300, 0x33)},
       }) {
    buffer = cat({frame(c.data), hex("1B 1D 42")});
    EXPECT_EQ(run(handler, buffer), 2) << c.name;
    // What follows the frame is kept for the next read.
    EXPECT_EQ(toHex(buffer), "1B 1D 42") << c.name;
    EXPECT_EQ(parser.status(), 1) << c.name;
    EXPECT_EQ(parser.weight(), "7kg") << c.name;
  }
}

// One call takes one frame. The first drops 00 1B 1D and the first frame, the second drops FF and
// the second frame, and the third finds an empty buffer and returns 0. A caller has to repeat the
// call until the result is no longer 1.
TEST(APSWeightParserImpl, FramesInOneReadAreTakenOneAtATime) {
  const APSWeightParserImpl parser;
  const auto handler = parser.completionHandler();
  Bytes buffer = cat({hex("00 1B 1D"), frame(record(0x5A, 0x20, "1kg")), hex("FF"), frame(record(0x20, 0x4D, "2kg"))});
  EXPECT_EQ(run(handler, buffer), 1);
  EXPECT_EQ(parser.weight(), "1kg");
  EXPECT_EQ(run(handler, buffer), 1);
  EXPECT_EQ(parser.weight(), "2kg");
  EXPECT_EQ(parser.status(), 3);
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(run(handler, buffer), 0);
}

// A frame start needs six bytes, four of header and two of length, so five is the longest
// incomplete start worth keeping. 1B 1D 42 52 14 has its whole header but only half the length and
// therefore still gives 0, not 2.
TEST(APSWeightParserImpl, NoHeaderKeepsTheLastFiveBytes) {
  const APSWeightParserImpl parser;
  const auto handler = parser.completionHandler();
  struct Case {
    std::string bytes, left;
  };
  for (const Case& c : std::vector<Case>{
           {"", ""},
           {"1B 1D 42 52 14", "1B 1D 42 52 14"},
           {"01 02 03 04 05 06", "02 03 04 05 06"},
           {"01 02 03 1B 1D 42 52 14", "1B 1D 42 52 14"},
           {"01 02 1B 1D 42 52 14", "1B 1D 42 52 14"},
       }) {
    Bytes buffer = hex(c.bytes);
    EXPECT_EQ(run(handler, buffer), 0) << c.bytes;
    EXPECT_EQ(toHex(buffer), toHex(hex(c.left))) << c.bytes;
  }
}

TEST(APSWeightParserImpl, FrameArrivingByteByByteThroughNoise) {
  // The fixed seed gives the same 50 rounds on each run, so a failure can be repeated.
  std::mt19937 random(5);
  for (int round = 0; round < 50; ++round) {
    Bytes noise(random() % 12);
    // At least one noise byte in four on average is 1B, so that false header starts turn up often.
    // The noise is 0 to 11 bytes long.
    for (auto& b : noise) b = static_cast<std::uint8_t>(random() % 4 == 0 ? 0x1B : random() % 256);
    // The data starts with 0D 0A, so the record begins at offset 2 of the frame's data, behind an
    // 0A that does not open a record.
    const Bytes stream = cat({noise, frame(cat({hex("0D 0A"), record(0x5A, 0x20, "4.5kg")}))});
    const APSWeightParserImpl parser;
    const auto handler = parser.completionHandler();
    Bytes buffer;
    std::size_t fed = 0;
    std::int64_t result = 0;
    while (fed < stream.size()) {
      // Reads of 1 to 4 bytes.
      const std::size_t n = std::min<std::size_t>(stream.size() - fed, 1 + random() % 4);
      buffer.insert(buffer.end(), stream.begin() + static_cast<std::ptrdiff_t>(fed),
                    stream.begin() + static_cast<std::ptrdiff_t>(fed + n));
      fed += n;
      result = run(handler, buffer);
      if (result == 1) break;
    }
    EXPECT_EQ(result, 1) << toHex(stream);
    EXPECT_EQ(fed, stream.size()) << toHex(stream);
    EXPECT_EQ(parser.weight(), "4.5kg") << toHex(stream);
  }
}

// The length FF FF announces 65535 bytes while only two follow. The handler must wait with 2 and
// leave the buffer alone instead of reading past its end.
TEST(APSWeightParserImpl, LengthIsCheckedAgainstTheBytesRead) {
  const APSWeightParserImpl parser;
  Bytes buffer = hex("1B 1D 42 52 FF FF 0A 5A");
  EXPECT_EQ(run(parser.completionHandler(), buffer), 2);
  EXPECT_EQ(toHex(buffer), "1B 1D 42 52 FF FF 0A 5A");
  std::int32_t negative = -1;
  EXPECT_EQ(parser.completionHandler()(buffer.data(), &negative), 0);
}

// The inner handler gets a pointer to the frame's data and a count of 3, without the header, the
// leading 99 or the trailing AB. Its return value becomes the result of the outer handler, which
// then leaves only AB.
TEST(ISSCPWeightParser, InnerHandlerSeesExactlyTheFrameData) {
  ISSCPWeightParser parser;
  Bytes seen;
  int calls = 0;
  parser.setInnerCompletionHandler([&](std::uint8_t* data, std::int32_t* count) -> std::int64_t {
    ++calls;
    seen.assign(data, data + *count);
    return 1;
  });
  Bytes buffer = cat({hex("99"), frame(hex("01 02 03")), hex("AB")});
  EXPECT_EQ(run(parser.completionHandler(), buffer), 1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(toHex(seen), "01 02 03");
  EXPECT_EQ(toHex(buffer), "AB");
}

// With no inner handler set, a complete frame is still removed and reported as 2, so it cannot
// block the frames behind it.
TEST(ISSCPWeightParser, WithoutAnInnerHandler) {
  const ISSCPWeightParser parser;
  Bytes buffer = cat({frame(record(0x5A, 0x20, "1kg")), hex("01")});
  EXPECT_EQ(run(parser.completionHandler(), buffer), 2);
  EXPECT_EQ(toHex(buffer), "01");
  EXPECT_EQ(parser.status(), 0);
}

TEST(APSWeightParserImpl, RecordHandlerOnItsOwn) {
  const APSWeightParserImpl parser;
  const auto inner = parser.innerCompletionHandler();
  // One byte short of a record: nothing can match yet, so all 19 bytes stay.
  Bytes data = Bytes(19, 0x41);
  EXPECT_EQ(run(inner, data), 2);
  EXPECT_EQ(data.size(), 19u);
  // No record: the last 19 bytes move to the start, where a record that has
  // only partly arrived can be completed.
  const Bytes r = record(0x5A, 0x20, "8kg");
  // Five noise bytes and 15 record bytes make 20. One start position is tried and fails, its byte
  // is dropped, and 19 remain.
  data = cat({Bytes(5, 0x33), Bytes(r.begin(), r.begin() + 15)});
  EXPECT_EQ(run(inner, data), 2);
  EXPECT_EQ(toHex(data), toHex(cat({Bytes(4, 0x33), Bytes(r.begin(), r.begin() + 15)})));
  // The last five bytes bring the buffer to 24, with the record at offset 4 ending exactly at the
  // end.
  data.insert(data.end(), r.begin() + 15, r.end());
  EXPECT_EQ(run(inner, data), 1);
  EXPECT_EQ(parser.weight(), "8kg");
}

// Once the parser is gone the two handlers answer differently, the framing one with 0 and the
// record one with 2, but both leave their buffer as it was.
TEST(APSWeightParserImpl, HandlersDoNotKeepTheirParserAlive) {
  SCPCompletionHandler framing, inner;
  {
    const APSWeightParserImpl parser;
    framing = parser.completionHandler();
    inner = parser.innerCompletionHandler();
  }
  const Bytes whole = frame(record(0x5A, 0x20, "1kg"));
  Bytes buffer = whole;
  EXPECT_EQ(run(framing, buffer), 0);
  EXPECT_EQ(buffer, whole);
  Bytes data = record(0x5A, 0x20, "1kg");
  EXPECT_EQ(run(inner, data), 2);
  EXPECT_EQ(data, record(0x5A, 0x20, "1kg"));
}

// The lambda clears the stored handler while it is running and then uses its captured parser
// again. The framing code must keep the running handler alive until it returns, otherwise the
// capture would be gone at the second statement.
TEST(APSWeightParserImpl, AnInnerHandlerMayReplaceItself) {
  APSWeightParserImpl parser;
  parser.setInnerCompletionHandler([&parser](std::uint8_t*, std::int32_t*) -> std::int64_t {
    parser.setInnerCompletionHandler(nullptr);
    parser.setWeightInternal("replaced");
    return 1;
  });
  Bytes buffer = frame(hex("00"));
  EXPECT_EQ(run(parser.completionHandler(), buffer), 1);
  EXPECT_EQ(parser.weight(), "replaced");
  EXPECT_FALSE(parser.innerCompletionHandler());
}

}  // namespace
