#include "printer/commands/raster/bitmap.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "printer/commands/control_code.h"
#include "printer/commands/raster/dot_row.h"
#include "printer/commands/raster/raster_packing.h"

namespace printer {

namespace {

constexpr std::int64_t kMaxDots = 1024;
constexpr std::int64_t kMaxDotImpactDots = 255;

void appendLE16(Bytes& buffer, std::int64_t value) {
  buffer.push_back(static_cast<std::uint8_t>(value & 0xFF));
  buffer.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// The converter's dots as rows of bytes, the leftmost dot in the most
// significant bit, each row starting with `shift` white dots. Only the first
// `width` dots of the converter are read; the rest of a last byte is white.
class Raster {
 public:
  Raster(const SCBBitmapConverter& converter, std::int64_t width, std::int64_t shift)
      : height_(std::max<std::int64_t>(converter.height(), 0)), bytesPerRow_((shift + width + 7) / 8) {
    bits_.assign(static_cast<std::size_t>(height_ * bytesPerRow_), 0);
    used_.assign(static_cast<std::size_t>(height_), 0);
    // The converter keeps its black dots packed by rows already, so each
    // raster row is its packed row moved right by `shift` dots and cut
    // after `width` dots.
    const std::int64_t sourceBytes = converter.blackRowBytes();
    const std::int64_t whole = shift / 8;
    const unsigned part = static_cast<unsigned>(shift % 8);
    const std::int64_t endDot = shift + width;
    const std::uint8_t lastMask = endDot % 8 == 0 ? 0xFF : static_cast<std::uint8_t>(0xFF00u >> (endDot % 8));
    for (std::int64_t y = 0; y < height_ && width > 0; ++y) {
      const std::uint8_t* source = converter.blackRow(y);
      std::uint8_t* row = bits_.data() + y * bytesPerRow_;
      // Raster byte b takes source bytes b - whole (high dots) and
      // b - whole - 1 (the dots pushed over from the left).
      const auto sourceByte = [&](std::int64_t i) -> unsigned {
        return i >= 0 && i < sourceBytes ? source[i] : 0u;
      };
      if (part == 0) {
        const std::int64_t count = std::min(bytesPerRow_ - whole, sourceBytes);
        if (count > 0) std::copy(source, source + count, row + whole);
      } else {
        for (std::int64_t b = whole; b < bytesPerRow_; ++b)
          row[b] = static_cast<std::uint8_t>((sourceByte(b - whole) >> part) |
                                             (sourceByte(b - whole - 1) << (8 - part)));
      }
      row[bytesPerRow_ - 1] &= lastMask;
    }
    findUsedBytes();
  }

  // The symbol image enlarged to targetWidth x targetHeight by taking, for
  // every dot, the pixel under its centre, exactly as enlarging the image
  // and converting it would give; only the first `width` dots are kept.
  // Each distinct source row is packed once and then copied.
  Raster(const platform::Image& symbol, std::int64_t targetWidth, std::int64_t targetHeight, std::int64_t width,
         std::int64_t shift)
      : height_(targetHeight), bytesPerRow_((shift + width + 7) / 8) {
    bits_.assign(static_cast<std::size_t>(height_ * bytesPerRow_), 0);
    used_.assign(static_cast<std::size_t>(height_), 0);
    const std::int64_t sw = symbol.pixelWidth();
    const std::int64_t sh = symbol.pixelHeight();
    // The dots under one source pixel form a run: the runs of a row, each
    // with its source column, are found once and set whole.
    struct Run {
      std::int64_t from, to, column;
    };
    std::vector<Run> runs;
    for (std::int64_t x = 0; x < width; ++x) {
      const std::int64_t column = (2 * x + 1) * sw / (2 * targetWidth);
      if (runs.empty() || runs.back().column != column)
        runs.push_back({x, x + 1, column});
      else
        runs.back().to = x + 1;
    }
    std::int64_t packedSource = -1;
    const std::uint8_t* packedRow = nullptr;
    for (std::int64_t y = 0; y < height_; ++y) {
      std::uint8_t* row = bits_.data() + y * bytesPerRow_;
      const std::int64_t sy = (2 * y + 1) * sh / (2 * targetHeight);
      if (sy == packedSource) {
        std::copy(packedRow, packedRow + bytesPerRow_, row);
      } else {
        for (const Run& run : runs) {
          const platform::ARGBPixel& p = symbol.at(run.column, sy);
          if (p.alpha != 0 && p.red + p.green + p.blue < 381) setDots(row, shift + run.from, shift + run.to);
        }
        packedSource = sy;
        packedRow = row;
      }
    }
    findUsedBytes();
  }

  std::int64_t height() const { return height_; }
  std::int64_t bytesPerRow() const { return bytesPerRow_; }
  const std::uint8_t* row(std::int64_t y) const { return bits_.data() + y * bytesPerRow_; }
  // The row's bytes up to its last non-zero one; 0 for a blank row.
  std::int64_t usedBytes(std::int64_t y) const { return used_[static_cast<std::size_t>(y)]; }
  bool blank(std::int64_t y) const { return usedBytes(y) == 0; }
  std::int64_t usedBytes(std::int64_t y, std::int64_t rows) const {
    std::int64_t used = 0;
    for (std::int64_t r = y; r < y + rows; ++r) used = std::max(used, usedBytes(r));
    return used;
  }
  // The eight columns of byte column b over the eight rows from y, each as
  // a column byte with row y in the most significant bit; rows at or past
  // the height are white.
  void columns(std::int64_t b, std::int64_t y, std::uint8_t out[8]) const {
    std::uint64_t m = 0;
    for (std::int64_t r = y; r < y + 8; ++r) m = (m << 8) | (r < height_ ? row(r)[b] : 0u);
    // Transpose the 8 x 8 bit matrix (row r in byte 7 - r, dot k in bit 7 - k).
    std::uint64_t t = (m ^ (m >> 7)) & 0x00AA00AA00AA00AAull;
    m ^= t ^ (t << 7);
    t = (m ^ (m >> 14)) & 0x0000CCCC0000CCCCull;
    m ^= t ^ (t << 14);
    t = (m ^ (m >> 28)) & 0x00000000F0F0F0F0ull;
    m ^= t ^ (t << 28);
    for (int k = 0; k < 8; ++k) out[k] = static_cast<std::uint8_t>(m >> (8 * (7 - k)));
  }

 private:
  void findUsedBytes() {
    for (std::int64_t y = 0; y < height_; ++y) {
      const std::uint8_t* row = bits_.data() + y * bytesPerRow_;
      std::int64_t used = bytesPerRow_;
      while (used > 0 && row[used - 1] == 0) --used;
      used_[static_cast<std::size_t>(y)] = static_cast<std::uint16_t>(used);
    }
  }

  std::int64_t height_;
  std::int64_t bytesPerRow_;
  std::vector<std::uint8_t> bits_;
  std::vector<std::uint16_t> used_;  // a row holds at most 128 bytes
};

using FeedCommand = void (*)(Bytes&, std::int64_t rows);
using PositionCommand = void (*)(Bytes&, std::int64_t position);

// Blank rows collected until the next band is sent or the image ends, then
// fed in steps of at most `step` rows.
class PendingFeed {
 public:
  PendingFeed(FeedCommand command, std::int64_t step) : command_(command), step_(step) {}
  void add(std::int64_t rows) { pending_ += rows; }
  void set(std::int64_t rows) { pending_ = rows; }
  void flush(Bytes& buffer) {
    while (pending_ > step_) {
      command_(buffer, step_);
      pending_ -= step_;
    }
    if (pending_ > 0) command_(buffer, pending_);
    pending_ = 0;
  }

 private:
  FeedCommand command_;
  std::int64_t step_;
  std::int64_t pending_ = 0;
};

// What one encoding call works with: the image width W used, the clamped
// position P and the height H.
struct Frame {
  std::int64_t width;
  std::int64_t position;
  std::int64_t height;
};

Frame frameOf(const SCBBitmapConverter& converter, std::int64_t position, std::int64_t maxDots) {
  return Frame{std::clamp<std::int64_t>(converter.width(), 0, maxDots), std::clamp<std::int64_t>(position, 0, maxDots),
               converter.height()};
}

// The start of a band: pending feeds, then the position command when the
// position is not 0.
void beginBand(Bytes& buffer, PendingFeed& feed, PositionCommand position, std::int64_t p) {
  feed.flush(buffer);
  if (p != 0 && position != nullptr) position(buffer, p);
}

// ---- the command bytes of each form

void feedVuva(Bytes& buffer, std::int64_t rows) {
  buffer.insert(buffer.end(), {SCBControlCodeESC, 0x49, static_cast<std::uint8_t>(rows)});
}

void feedEscJ(Bytes& buffer, std::int64_t rows) {
  buffer.insert(buffer.end(), {SCBControlCodeESC, 0x4A, static_cast<std::uint8_t>(rows)});
}

// ESC * r Y with three ASCII digits and NUL.
void feedVuvaGraphic(Bytes& buffer, std::int64_t rows) {
  buffer.insert(buffer.end(), {SCBControlCodeESC, 0x2A, 0x72, 0x59, static_cast<std::uint8_t>('0' + rows / 100 % 10),
                               static_cast<std::uint8_t>('0' + rows / 10 % 10),
                               static_cast<std::uint8_t>('0' + rows % 10), SCBControlCodeNUL});
}

void positionVuva(Bytes& buffer, std::int64_t position) {
  buffer.insert(buffer.end(), {SCBControlCodeESC, SCBControlCodeGS, 0x41});
  appendLE16(buffer, position);
}

void positionEscPos(Bytes& buffer, std::int64_t position) {
  buffer.insert(buffer.end(), {SCBControlCodeESC, 0x24});
  appendLE16(buffer, position);
}

void positionDotImpact(Bytes& buffer, std::int64_t position) {
  buffer.insert(buffer.end(), {SCBControlCodeESC, SCBControlCodeGS, 0x41, static_cast<std::uint8_t>(position), 0x00});
}

void appendRows(Bytes& buffer, const Raster& raster, std::int64_t y, std::int64_t rows, std::int64_t bytes) {
  for (std::int64_t r = y; r < y + rows; ++r) {
    const std::uint8_t* row = raster.row(r);
    buffer.insert(buffer.end(), row, row + bytes);
  }
}

// A band of `rows` rows of `bytes` bytes each, starting at row y.
using RowBandCommand = void (*)(Bytes&, const Raster&, std::int64_t y, std::int64_t rows, std::int64_t bytes);

void bandVuvaPRNT(Bytes& buffer, const Raster& raster, std::int64_t y, std::int64_t rows, std::int64_t bytes) {
  buffer.insert(buffer.end(), {SCBControlCodeESC, SCBControlCodeGS, 0x53, 0x01});
  appendLE16(buffer, bytes);
  appendLE16(buffer, rows);
  buffer.push_back(0x00);
  appendRows(buffer, raster, y, rows, bytes);
}

void bandVuvaPRNTL(Bytes& buffer, const Raster& raster, std::int64_t y, std::int64_t rows, std::int64_t bytes) {
  Bytes data;
  data.reserve(static_cast<std::size_t>(rows * bytes));
  appendRows(data, raster, y, rows, bytes);
  Bytes packed;
  appendPackBits(packed, data);
  if (packed.size() + 13 > data.size() + 9) {
    bandVuvaPRNT(buffer, raster, y, rows, bytes);
    return;
  }
  buffer.insert(buffer.end(), {SCBControlCodeESC, SCBControlCodeGS, 0x58, 0x01});
  appendLE16(buffer, bytes);
  appendLE16(buffer, rows);
  appendLE16(buffer, static_cast<std::int64_t>(packed.size()));
  buffer.insert(buffer.end(), {0x00, 0x00, 0x00});
  buffer.insert(buffer.end(), packed.begin(), packed.end());
}

void bandEscPos(Bytes& buffer, const Raster& raster, std::int64_t y, std::int64_t rows, std::int64_t bytes) {
  buffer.insert(buffer.end(), {SCBControlCodeGS, 0x76, 0x30, 0x00});
  appendLE16(buffer, bytes);
  appendLE16(buffer, rows);
  appendRows(buffer, raster, y, rows, bytes);
}

// ---- the band engines

// Bands of up to eight consecutive non-blank rows; a blank row ends a band
// and is fed.
void appendEightRowBands(Bytes& buffer, const SCBBitmapConverter& converter, std::int64_t position, bool compression,
                         FeedCommand feedCommand, PositionCommand positionCommand, RowBandCommand band) {
  const Frame frame = frameOf(converter, position, kMaxDots);
  if (frame.height < 1) return;
  const Raster raster(converter, frame.width, 0);
  PendingFeed feed(feedCommand, 255);
  std::int64_t y = 0;
  while (y < frame.height) {
    const std::int64_t n = std::min<std::int64_t>(8, frame.height - y);
    if (raster.blank(y)) {
      feed.add(1);
      ++y;
      continue;
    }
    std::int64_t k = 1;
    while (k < n && !raster.blank(y + k)) ++k;
    const std::int64_t bytes = compression ? raster.usedBytes(y, k) : raster.bytesPerRow();
    beginBand(buffer, feed, positionCommand, frame.position);
    band(buffer, raster, y, k, bytes);
    if (k < n) {
      feed.set(1);
      y += k + 1;
    } else {
      y += n;
    }
  }
  feed.flush(buffer);
}

// Bands of 8 or 24 rows sent as columns of 1 or 3 bytes; a band without a
// black dot is fed whole, even the short last one.
void appendColumnBands(Bytes& buffer, const SCBBitmapConverter& converter, std::int64_t position, bool compression,
                       std::int64_t maxDots, std::int64_t bandRows) {
  const Frame frame = frameOf(converter, position, maxDots);
  if (frame.height < 1) return;
  const bool dotImpact = bandRows == 8;
  const Raster raster(converter, frame.width, 0);
  PendingFeed feed(feedEscJ, 255);
  const std::int64_t bytesPerColumn = bandRows / 8;
  Bytes columns(static_cast<std::size_t>(frame.width * bytesPerColumn));
  for (std::int64_t y = 0; y < frame.height; y += bandRows) {
    const std::int64_t n = std::min(bandRows, frame.height - y);
    std::int64_t usedColumns = 0;
    for (std::int64_t b = 0; b < raster.bytesPerRow(); ++b) {
      const std::int64_t dots = std::min<std::int64_t>(8, frame.width - 8 * b);
      for (std::int64_t g = 0; g < bytesPerColumn; ++g) {
        std::uint8_t column[8];
        raster.columns(b, y + 8 * g, column);
        for (std::int64_t k = 0; k < dots; ++k) {
          const std::int64_t x = 8 * b + k;
          columns[static_cast<std::size_t>(x * bytesPerColumn + g)] = column[k];
          if (column[k] != 0) usedColumns = std::max(usedColumns, x + 1);
        }
      }
    }
    if (usedColumns == 0) {
      feed.add(bandRows);
      continue;
    }
    const std::int64_t count = compression ? usedColumns : frame.width;
    beginBand(buffer, feed, dotImpact ? positionDotImpact : positionEscPos, frame.position);
    if (dotImpact) {
      buffer.insert(buffer.end(), {SCBControlCodeESC, 0x4B, static_cast<std::uint8_t>(count), 0x00});
    } else {
      buffer.insert(buffer.end(), {SCBControlCodeESC, 0x2A, 0x21});
      appendLE16(buffer, count);
    }
    buffer.insert(buffer.end(), columns.begin(), columns.begin() + static_cast<std::ptrdiff_t>(count * bytesPerColumn));
    feedEscJ(buffer, n);
  }
  feed.flush(buffer);
}

// One raster command per row, a blank row fed; the rows already carry the
// position as leading white dots.
void appendVuvaGraphicRows(Bytes& buffer, const Raster& raster, bool compression) {
  constexpr std::int64_t kFeedStep = 100;
  constexpr std::size_t kFeedBytes = 8;
  // Size the buffer once for all the rows and feeds.
  std::size_t size = 0;
  std::int64_t blanks = 0;
  for (std::int64_t y = 0; y < raster.height(); ++y) {
    if (raster.blank(y)) {
      ++blanks;
      continue;
    }
    size += static_cast<std::size_t>((blanks + kFeedStep - 1) / kFeedStep) * kFeedBytes;
    blanks = 0;
    size += 3 + static_cast<std::size_t>(compression ? raster.usedBytes(y) : raster.bytesPerRow());
  }
  size += static_cast<std::size_t>((blanks + kFeedStep - 1) / kFeedStep) * kFeedBytes;
  buffer.reserve(buffer.size() + size);
  PendingFeed feed(feedVuvaGraphic, kFeedStep);
  for (std::int64_t y = 0; y < raster.height(); ++y) {
    if (raster.blank(y)) {
      feed.add(1);
      continue;
    }
    feed.flush(buffer);
    const std::int64_t bytes = compression ? raster.usedBytes(y) : raster.bytesPerRow();
    buffer.push_back(0x62);
    appendLE16(buffer, bytes);
    appendRows(buffer, raster, y, 1, bytes);
  }
  feed.flush(buffer);
}

}  // namespace

void SCBBitmap::appendVuvaPRNT(Bytes& buffer, const SCBBitmapConverter& converter, std::int64_t position,
                               bool compression) {
  appendEightRowBands(buffer, converter, position, compression, feedVuva, positionVuva, bandVuvaPRNT);
}

void SCBBitmap::appendVuvaPRNTL(Bytes& buffer, const SCBBitmapConverter& converter, std::int64_t position,
                                bool compression) {
  appendEightRowBands(buffer, converter, position, compression, feedVuva, positionVuva, bandVuvaPRNTL);
}

void SCBBitmap::appendEscPos(Bytes& buffer, const SCBBitmapConverter& converter, std::int64_t position,
                             bool compression) {
  appendEightRowBands(buffer, converter, position, compression, feedEscJ, positionEscPos, bandEscPos);
}

void SCBBitmap::appendVuvaLine(Bytes& buffer, const SCBBitmapConverter& converter, std::int64_t position,
                               bool compression) {
  const Frame frame = frameOf(converter, position, kMaxDots);
  if (frame.height < 1) return;
  const Raster raster(converter, frame.width, 0);
  PendingFeed feed(feedVuva, 255);
  std::int64_t y = 0;
  while (y < frame.height) {
    if (raster.blank(y)) {
      feed.add(1);
      ++y;
      continue;
    }
    const std::int64_t n = std::min<std::int64_t>(24, frame.height - y);
    const std::int64_t bytes = compression ? raster.usedBytes(y, n) : raster.bytesPerRow();
    beginBand(buffer, feed, positionVuva, frame.position);
    buffer.insert(buffer.end(), {SCBControlCodeESC, 0x6B});
    appendLE16(buffer, bytes);
    appendRows(buffer, raster, y, n, bytes);
    buffer.insert(buffer.end(), static_cast<std::size_t>((24 - n) * bytes), 0x00);
    feedVuva(buffer, n);
    y += n;
  }
  feed.flush(buffer);
}

void SCBBitmap::appendVuvaGraphic(Bytes& buffer, const SCBBitmapConverter& converter, std::int64_t position,
                                  bool compression) {
  const std::int64_t p = std::clamp<std::int64_t>(position, 0, kMaxDots);
  if (converter.height() < 1) return;
  appendVuvaGraphicRows(buffer, Raster(converter, std::clamp<std::int64_t>(converter.width(), 0, kMaxDots - p), p),
                        compression);
}

void SCBBitmap::appendVuvaGraphicSymbol(Bytes& buffer, const platform::Image& symbol, std::int64_t width,
                                        std::int64_t height, std::int64_t position) {
  if (symbol.empty() || width < 1 || height < 1 || width > platform::kMaxImagePixels ||
      height > platform::kMaxImagePixels / width ||
      static_cast<std::int64_t>(symbol.pixels().size()) != symbol.pixelWidth() * symbol.pixelHeight())
    return;
  const std::int64_t p = std::clamp<std::int64_t>(position, 0, kMaxDots);
  appendVuvaGraphicRows(buffer, Raster(symbol, width, height, std::min<std::int64_t>(width, kMaxDots - p), p), true);
}

void SCBBitmap::appendVuvaDotImpact(Bytes& buffer, const SCBBitmapConverter& converter, std::int64_t position,
                                    bool compression) {
  appendColumnBands(buffer, converter, position, compression, kMaxDotImpactDots, 8);
}

void SCBBitmap::appendEscPosPageMode(Bytes& buffer, const SCBBitmapConverter& converter, std::int64_t position,
                                     bool compression) {
  appendColumnBands(buffer, converter, position, compression, kMaxDots, 24);
}

void SCBBitmap::appendEscPosMobile(Bytes& buffer, const SCBBitmapConverter& converter, std::int64_t position,
                                   bool /*compression*/, bool pageMode) {
  const Frame frame = frameOf(converter, position, kMaxDots);
  const std::int64_t height = std::max<std::int64_t>(frame.height, 0);
  const std::int64_t bytesPerRow = (frame.width + 7) / 8;
  if (!pageMode) {
    // The print area: x = P, y = 0, the rounded-up width and the height
    // (which the two-byte field holds up to 65535).
    buffer.insert(buffer.end(), {SCBControlCodeESC, 0x4C, SCBControlCodeESC, 0x57});
    appendLE16(buffer, frame.position);
    appendLE16(buffer, 0);
    appendLE16(buffer, bytesPerRow * 8);
    appendLE16(buffer, std::min<std::int64_t>(height, 0xFFFF));
  }
  if (height >= 1) {
    const Raster raster(converter, frame.width, 0);
    Bytes packed;
    for (std::int64_t y = 0; y < height; y += 24) {
      const std::int64_t n = std::min<std::int64_t>(24, height - y);
      if (pageMode && frame.position != 0) positionEscPos(buffer, frame.position);
      const std::span<const std::uint8_t> raw(raster.row(y), static_cast<std::size_t>(n * bytesPerRow));
      packed.clear();
      appendPack58(packed, raw);
      const bool usePacked = packed.size() <= raw.size();
      buffer.insert(buffer.end(), {SCBControlCodeESC, 0x58, static_cast<std::uint8_t>(usePacked ? 0x33 : 0x34),
                                   static_cast<std::uint8_t>(bytesPerRow), static_cast<std::uint8_t>(n)});
      if (usePacked) {
        buffer.insert(buffer.end(), packed.begin(), packed.end());
      } else {
        buffer.insert(buffer.end(), raw.begin(), raw.end());
      }
      buffer.insert(buffer.end(), {SCBControlCodeESC, 0x58, 0x32, static_cast<std::uint8_t>(n)});
    }
  }
  if (!pageMode) buffer.push_back(SCBControlCodeFF);
}

}  // namespace printer
