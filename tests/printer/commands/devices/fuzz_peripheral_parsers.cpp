// Feeds arbitrary reply bytes, in reads of varying size, to the completion
// handlers of the display, barcode reader and scale connect parsers and of
// the APS weight parser, and checks what each handler leaves behind.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "printer/commands/devices/peripheral_parsers.h"

namespace {

using printer::SCPCompletionHandler;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// The reader's buffer: reads are appended after the count the handler left.
struct Reader {
  std::vector<std::uint8_t> buffer;
  std::int32_t count = 0;

  void append(const std::uint8_t* data, std::size_t n) {
    buffer.resize(static_cast<std::size_t>(count));
    buffer.insert(buffer.end(), data, data + n);
    count = static_cast<std::int32_t>(buffer.size());
  }
  std::int64_t run(const SCPCompletionHandler& handler) {
    const std::int32_t before = count;
    const std::int64_t result = handler(buffer.data(), &count);
    check(count >= 0 && count <= before);
    return result;
  }
};

// Read sizes from 1 to 16 taken from a seed, so that one input explores
// several ways of arriving.
std::size_t nextRead(std::uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  return 1 + ((seed >> 16) & 15);
}

void fuzzConnect(std::unique_ptr<printer::ISCPConnectParser> parser, const std::uint8_t* data, std::size_t size,
                 std::uint32_t seed) {
  const SCPCompletionHandler handler = parser->completionHandler();
  Reader reader;
  std::size_t at = 0;
  while (at < size) {
    const std::size_t n = std::min(size - at, nextRead(seed));
    reader.append(data + at, n);
    at += n;
    const std::int32_t before = reader.count;
    const std::int64_t result = reader.run(handler);
    check(result == 0 || result == 1);
    if (result == 1) {
      check(reader.count >= 1);
      check(parser->connect() == ((reader.buffer[0] & 0x02) != 0));
      // The status byte is consumed by the caller.
      std::memmove(reader.buffer.data(), reader.buffer.data() + 1, static_cast<std::size_t>(reader.count - 1));
      --reader.count;
    } else if (before >= 5) {
      check(reader.count == 4);
    } else {
      check(reader.count == before);
    }
  }
  // Once the parser is gone its handler changes nothing.
  parser.reset();
  reader.append(data, size);
  const std::int32_t before = reader.count;
  check(reader.run(handler) == 0);
  check(reader.count == before);
}

void fuzzWeight(const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
  auto parser = std::make_unique<printer::APSWeightParserImpl>();
  const SCPCompletionHandler handler = parser->completionHandler();
  Reader reader;
  std::size_t at = 0;
  while (at < size) {
    const std::size_t n = std::min(size - at, nextRead(seed));
    reader.append(data + at, n);
    at += n;
    const std::int64_t result = reader.run(handler);
    check(result >= 0 && result <= 2);
    if (result == 1) {
      const std::int64_t status = parser->status();
      check(status >= 1 && status <= 3);
      const std::string weight = parser->weight();
      check(weight.size() <= 13);
      for (char c : weight) check(static_cast<unsigned char>(c) >= 0x21 && static_cast<unsigned char>(c) <= 0x7F);
    }
  }
  // The record handler on the raw bytes.
  const SCPCompletionHandler inner = parser->innerCompletionHandler();
  std::vector<std::uint8_t> raw(data, data + size);
  auto count = static_cast<std::int32_t>(raw.size());
  const std::int64_t result = inner(raw.data(), &count);
  check(result == 1 || result == 2);
  check(count >= 0 && static_cast<std::size_t>(count) <= raw.size());

  parser.reset();
  reader.append(data, size);
  const std::int32_t before = reader.count;
  check(reader.run(handler) == 0);
  check(reader.count == before);
  count = static_cast<std::int32_t>(raw.size());
  check(inner(raw.data(), &count) == 2);
}

// With the seed's high bit set, a few byte values stand for the reply
// headers, so that short inputs reach the frames often.
std::vector<std::uint8_t> expand(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> out;
  out.reserve(size * 4);
  for (std::size_t i = 0; i < size; ++i) {
    switch (data[i]) {
      case 0xF8: out.insert(out.end(), {0x1B, 0x1D, 0x42, 0x52}); break;
      case 0xF9: out.insert(out.end(), {0x1B, 0x1E, 0x42, 0x41}); break;
      case 0xFA: out.insert(out.end(), {0x1B, 0x1E, 0x42, 0x31}); break;
      case 0xFB: out.insert(out.end(), {0x1B, 0x1E, 0x42, 0x51}); break;
      case 0xFC: out.insert(out.end(), {0x0A, 0x5A}); break;
      default: out.push_back(data[i]);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint32_t seed = data[0];
  std::vector<std::uint8_t> expanded;
  if (seed & 0x80) {
    expanded = expand(data + 1, size - 1);
    data = expanded.data();
    size = expanded.size();
  } else {
    ++data;
    --size;
  }
  fuzzConnect(std::make_unique<printer::SDCPConnectParser>(), data, size, seed);
  fuzzConnect(std::make_unique<printer::SBcrCPConnectParser>(), data, size, seed);
  fuzzConnect(std::make_unique<printer::SSCPConnectParser>(), data, size, seed);
  fuzzWeight(data, size, seed);
  return 0;
}
