#include "printer/commands/raster/raster_packing.h"

#include <cstddef>

namespace printer {

namespace {

// Both packings split the data the same way and differ only in the item
// limit and the way a run or literal header is written. A run starts at two
// equal bytes; a literal stops before two equal bytes, except that a lone
// last byte is always taken into it.
template <class RunHeader, class LiteralHeader>
void pack(Bytes& out, std::span<const std::uint8_t> data, std::size_t limit, RunHeader runHeader,
          LiteralHeader literalHeader) {
  const std::size_t n = data.size();
  out.reserve(out.size() + n + n / limit + 2);
  std::size_t i = 0;
  while (i < n) {
    if (i + 1 < n && data[i] == data[i + 1]) {
      std::size_t c = 2;
      while (c < limit && i + c < n && data[i + c] == data[i]) ++c;
      out.push_back(runHeader(c));
      out.push_back(data[i]);
      i += c;
      continue;
    }
    std::size_t c = 1;
    while (c < limit && i + c < n && !(i + c + 1 < n && data[i + c] == data[i + c + 1])) ++c;
    out.push_back(literalHeader(c));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
               data.begin() + static_cast<std::ptrdiff_t>(i + c));
    i += c;
  }
}

}  // namespace

void appendPackBits(Bytes& out, std::span<const std::uint8_t> data) {
  pack(
      out, data, 128, [](std::size_t c) { return static_cast<std::uint8_t>(1 - c); },
      [](std::size_t c) { return static_cast<std::uint8_t>(c - 1); });
}

void appendPack58(Bytes& out, std::span<const std::uint8_t> data) {
  pack(
      out, data, 58, [](std::size_t c) { return static_cast<std::uint8_t>(0xC0 + c); },
      [](std::size_t c) { return static_cast<std::uint8_t>(0x80 + c); });
}

}  // namespace printer
