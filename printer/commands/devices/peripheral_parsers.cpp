/*
 * Finds the replies of devices attached to the printer in a receive buffer and reads a connection
 * flag or a weight from them. Each parser installs a handler that searches for a header, moves the
 * unread bytes to the front, lowers the count and returns a result code. The weight parser unwraps
 * a frame and passes its content to an inner handler, which the APS parser supplies. Handlers hold
 * the state they share with their parser weakly and give up once it is gone.
 */
#include "printer/commands/devices/peripheral_parsers.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "printer/commands/control_code.h"
#include "printer/commands/devices/scale_command_builder.h"

namespace printer {

namespace {

constexpr std::uint8_t ESC = SCBControlCodeESC;
constexpr std::uint8_t GS = SCBControlCodeGS;
constexpr std::uint8_t RS = SCBControlCodeRS;

// A connect reply begins with the same four bytes as its query, so these three arrays serve both
// for sending and as the header to search for. The weight reply has a header of its own, ending in
// 52 where the query ends in 53.
constexpr std::array<std::uint8_t, 4> kDisplayConnectQuery = {ESC, RS, 0x42, 0x41};
constexpr std::array<std::uint8_t, 4> kBcrConnectQuery = {ESC, RS, 0x42, 0x31};
constexpr std::array<std::uint8_t, 4> kScaleConnectQuery = {ESC, RS, 0x42, 0x51};
constexpr std::array<std::uint8_t, 4> kWeightQuery = {ESC, GS, 0x42, 0x53};
constexpr std::array<std::uint8_t, 4> kWeightReplyHeader = {ESC, GS, 0x42, 0x52};

constexpr std::int64_t kConnectReplySize = 5;  // header and status byte
constexpr std::int64_t kWeightFrameHeaderSize = 6;
// From the line feed to the carriage return, both included.
constexpr std::int64_t kApsRecordSize = 20;

constexpr std::uint8_t kConnectedBit = 0x02;

Bytes toBytes(const std::array<std::uint8_t, 4>& bytes) { return Bytes(bytes.begin(), bytes.end()); }

// The first position i <= last where header starts.
std::optional<std::int64_t> find(const std::uint8_t* bytes, std::int64_t last, const Bytes& header) {
  // The caller must choose last so that a whole header fits after it. The handlers subtract the
  // full reply or frame header size, which also guarantees that the status or length bytes behind
  // a match have arrived.
  for (std::int64_t i = 0; i <= last; ++i) {
    if (std::memcmp(bytes + i, header.data(), header.size()) == 0) return i;
  }
  return std::nullopt;
}

// Keeps the last keep of count bytes, moved to the start.
void keepTail(std::uint8_t* bytes, std::int32_t* count, std::int64_t keep) {
  // The two ranges may overlap, so memcpy would not do; keep must not exceed the count.
  std::memmove(bytes, bytes + (*count - keep), static_cast<std::size_t>(keep));
  *count = static_cast<std::int32_t>(keep);
}

// Drops the first drop of count bytes.
void dropHead(std::uint8_t* bytes, std::int32_t* count, std::int64_t drop) {
  const std::int64_t rest = *count - drop;
  std::memmove(bytes, bytes + drop, static_cast<std::size_t>(rest));
  *count = static_cast<std::int32_t>(rest);
}

}  // namespace

// -- connect parsers ---------------------------------------------------------

ISCPConnectParser::ISCPConnectParser() : state_(std::make_shared<State>()) {}

// Searches for header with a status byte behind it and stores the connected bit. With 7 bytes and
// the header at position 1, five bytes are dropped and two remain, the status first. Until a reply
// is found, the stored flag keeps its value.
void ISCPConnectParser::installConnectHandler(const Bytes& header) {
  std::weak_ptr<State> weak = state_;
  setCompletionHandler([weak, header](std::uint8_t* bytes, std::int32_t* count) -> std::int64_t {
    const std::shared_ptr<State> state = weak.lock();
    if (!state || bytes == nullptr || count == nullptr) return kSCPResultNone;
    const std::int64_t n = *count;
    if (n < kConnectReplySize) return kSCPResultNone;
    const auto at = find(bytes, n - kConnectReplySize, header);
    if (!at) {
      // A header that has only partly arrived survives in the kept bytes.
      keepTail(bytes, count, kConnectReplySize - 1);
      return kSCPResultNone;
    }
    // The status byte stays, at the start of the buffer.
    dropHead(bytes, count, *at + static_cast<std::int64_t>(header.size()));
    // Reads the status from the front, so it depends on the drop above; 02 and 03 mean connected,
    // 01 does not.
    state->connect = (bytes[0] & kConnectedBit) != 0;
    return kSCPResultParsed;
  });
}

SDCPConnectParser::SDCPConnectParser() { installConnectHandler(toBytes(kDisplayConnectQuery)); }
std::optional<Bytes> SDCPConnectParser::createSendCommands() const { return toBytes(kDisplayConnectQuery); }

SBcrCPConnectParser::SBcrCPConnectParser() { installConnectHandler(toBytes(kBcrConnectQuery)); }
std::optional<Bytes> SBcrCPConnectParser::createSendCommands() const { return toBytes(kBcrConnectQuery); }

SSCPConnectParser::SSCPConnectParser() { installConnectHandler(toBytes(kScaleConnectQuery)); }
std::optional<Bytes> SSCPConnectParser::createSendCommands() const { return toBytes(kScaleConnectQuery); }

// -- weight parsers ----------------------------------------------------------

ISSCPWeightParser::ISSCPWeightParser() : state_(std::make_shared<State>()) {
  std::weak_ptr<State> weak = state_;
  setCompletionHandler([weak](std::uint8_t* bytes, std::int32_t* count) -> std::int64_t {
    const std::shared_ptr<State> state = weak.lock();
    if (!state || bytes == nullptr || count == nullptr) return kSCPResultNone;
    const std::int64_t n = *count;
    if (n < kWeightFrameHeaderSize) return kSCPResultNone;
    const Bytes header = toBytes(kWeightReplyHeader);
    const auto at = find(bytes, n - kWeightFrameHeaderSize, header);
    if (!at) {
      // The last five positions were too close to the end to be tested, so a header may still
      // start there.
      keepTail(bytes, count, kWeightFrameHeaderSize - 1);
      return kSCPResultNone;
    }
    const std::int64_t i = *at;
    // Low byte first: 14 00 announces 20 bytes, so the frame takes 26 from its header on.
    const std::int64_t length = bytes[i + 4] | (bytes[i + 5] << 8);
    // Not all of the frame is here yet: leave it for the next read.
    if (length > n - i - kWeightFrameHeaderSize) return kSCPResultIncomplete;
    // Stays the answer when no inner handler is set; the frame is taken out all the same.
    std::int64_t result = kSCPResultIncomplete;
    // A copy, so that a handler replacing itself stays alive while it runs.
    const SCPCompletionHandler inner = state->inner;
    if (inner) {
      // A separate count, which the inner handler may change. The frame is removed by length, so
      // bytes after it are not affected.
      std::int32_t dataCount = static_cast<std::int32_t>(length);
      result = inner(bytes + i + kWeightFrameHeaderSize, &dataCount);
    }
    // The frame is complete: take it out, whatever it held, so that a caller
    // reading on finds the bytes that follow it.
    dropHead(bytes, count, i + kWeightFrameHeaderSize + length);
    return result;
  });
}

std::optional<Bytes> ISSCPWeightParser::createSendCommands() const { return toBytes(kWeightQuery); }

std::optional<Bytes> ISSCPWeightParser::createReceiveCommands() const { return toBytes(kWeightReplyHeader); }

APSWeightParserImpl::APSWeightParserImpl() {
  // The inner handler is kept in the state itself, so a shared pointer captured here would make a
  // cycle and the state would not be freed.
  std::weak_ptr<State> weak = weakState();
  setInnerCompletionHandler([weak](std::uint8_t* data, std::int32_t* count) -> std::int64_t {
    const std::shared_ptr<State> state = weak.lock();
    if (!state || data == nullptr || count == nullptr) return kSCPResultIncomplete;
    const std::int64_t c = *count;
    if (c < kApsRecordSize) return kSCPResultIncomplete;
    const std::uint8_t* record = nullptr;
    // Takes the first line feed that has a carriage return exactly 19 bytes later, which skips
    // stray bytes before the record.
    for (std::int64_t j = 0; j <= c - kApsRecordSize; ++j) {
      if (data[j] == SCBControlCodeLF && data[j + kApsRecordSize - 1] == 0x0D) {
        record = data + j;
        break;
      }
    }
    if (record == nullptr) {
      keepTail(data, count, kApsRecordSize - 1);
      return kSCPResultIncomplete;
    }
    // 5A in the second byte decides first, whatever the fifth holds; otherwise 4D in the fifth
    // gives 3 and other values give 2.
    state->status = record[1] == 0x5A ? 1 : record[4] == 0x4D ? 3 : 2;
    std::string weight;
    // Collects bytes 6 to 18 without blanks and control bytes, so a field holding " 1.25 kg"
    // becomes "1.25kg".
    for (std::int64_t k = 6; k < kApsRecordSize - 1; ++k) {
      if (record[k] >= 0x21 && record[k] <= 0x7F) weight.push_back(static_cast<char>(record[k]));
    }
    // Replaced only once a full record is found; until then the last weight and status stand.
    state->weight = std::move(weight);
    return kSCPResultParsed;
  });
}

// The base class's weight query goes first, then the scale's own weight request in a pass-through
// frame, all in one buffer.
std::optional<Bytes> APSWeightParserImpl::createSendCommands() const {
  Bytes out = ISSCPWeightParser::createSendCommands().value_or(Bytes{});
  APSBuilderImpl builder;
  builder.appendWeightRequest();
  const Bytes frame = builder.passThroughCommands();
  out.insert(out.end(), frame.begin(), frame.end());
  return out;
}

}  // namespace printer
