/*
 * Plays a raster command stream back onto a paper of dots, so that a test can look at what would
 * be printed. A Player decodes one command per step(): the form chooses the decoder, which matches
 * a prefix, checks that the whole command is there, paints or moves, and then advances at_ past
 * it. The row cursor and the left position carry over from one command to the next. The first
 * error ends the replay, which still returns the dots painted until then.
 */
#include "tests/support/raster_replay.h"

#include <cstddef>

namespace tests {

// Rows grow on demand and may differ in length. Coordinates must not be negative, since the casts
// would turn them into huge sizes. A dot struck twice counts once.
void Paper::set(std::int64_t x, std::int64_t y) {
  if (static_cast<std::size_t>(y) >= rows_.size()) rows_.resize(static_cast<std::size_t>(y) + 1);
  auto& row = rows_[static_cast<std::size_t>(y)];
  if (static_cast<std::size_t>(x) >= row.size()) row.resize(static_cast<std::size_t>(x) + 1);
  if (!row[static_cast<std::size_t>(x)]) {
    row[static_cast<std::size_t>(x)] = true;
    ++blackCount_;
  }
}

bool Paper::black(std::int64_t x, std::int64_t y) const {
  if (x < 0 || y < 0 || static_cast<std::size_t>(y) >= rows_.size()) return false;
  const auto& row = rows_[static_cast<std::size_t>(y)];
  return static_cast<std::size_t>(x) < row.size() && row[static_cast<std::size_t>(x)];
}

// A header of 0 to 127 copies the next header + 1 bytes; -1 to -127 repeats the next byte 1 -
// header times. So 02 AA BB CC gives three bytes as they are, and FE 55 (header -2) gives 55 three
// times. The header -128 and data that ends early are refused.
std::optional<std::vector<std::uint8_t>> unpackBits(std::span<const std::uint8_t> packed) {
  std::vector<std::uint8_t> out;
  std::size_t i = 0;
  while (i < packed.size()) {
    const auto header = static_cast<std::int8_t>(packed[i++]);
    if (header >= 0) {
      const std::size_t count = static_cast<std::size_t>(header) + 1;
      if (i + count > packed.size()) return std::nullopt;
      out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(i),
                 packed.begin() + static_cast<std::ptrdiff_t>(i + count));
      i += count;
    } else {
      if (header == -128 || i >= packed.size()) return std::nullopt;
      out.insert(out.end(), static_cast<std::size_t>(1 - header), packed[i++]);
    }
  }
  return out;
}

// Headers 81 to BA copy 1 to 58 bytes, and C2 to FA repeat one byte 2 to 58 times: 83 11 22 33
// gives three bytes, C4 00 gives four zeros. The stream does not state its packed length, so
// decoding goes on until size bytes are out, and used tells the caller where the packed data
// ended.
std::optional<std::vector<std::uint8_t>> unpack58(std::span<const std::uint8_t> packed, std::size_t size,
                                                  std::size_t* used) {
  std::vector<std::uint8_t> out;
  std::size_t i = 0;
  while (out.size() < size) {
    if (i >= packed.size()) return std::nullopt;
    const std::uint8_t header = packed[i++];
    if (header >= 0x81 && header <= 0x80 + 58) {
      const std::size_t count = header - 0x80u;
      if (i + count > packed.size()) return std::nullopt;
      out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(i),
                 packed.begin() + static_cast<std::ptrdiff_t>(i + count));
      i += count;
    } else if (header >= 0xC2 && header <= 0xC0 + 58) {
      if (i >= packed.size()) return std::nullopt;
      out.insert(out.end(), header - 0xC0u, packed[i++]);
    } else {
      return std::nullopt;
    }
  }
  // The last run may overshoot: with 3 of 4 bytes out, C2 00 makes 5, which is an error and not
  // cut down.
  if (out.size() != size) return std::nullopt;
  if (used != nullptr) *used = i;
  return out;
}

namespace {

class Player {
 public:
  Player(RasterForm form, std::span<const std::uint8_t> bytes) : form_(form), bytes_(bytes) {}

  // The loop ends only because each command that sets no error moves at_ forward; a new decoder
  // must do the same. The result is moved out, so a Player runs once.
  Replay run() {
    while (at_ < bytes_.size() && replay_.error.empty()) step();
    return std::move(replay_);
  }

 private:
  // Too few bytes left counts as no match, so a prefix that is itself cut off is reported as an
  // unknown command, not a truncated one.
  bool starts(std::initializer_list<std::uint8_t> prefix) const {
    if (at_ + prefix.size() > bytes_.size()) return false;
    std::size_t i = at_;
    for (std::uint8_t b : prefix) {
      if (bytes_[i++] != b) return false;
    }
    return true;
  }
  // Sets the error itself, so callers just return. It must come before byte() and le16(), which do
  // not check the end.
  bool need(std::size_t count) {
    if (at_ + count <= bytes_.size()) return true;
    fail("truncated command");
    return false;
  }
  std::uint8_t byte(std::size_t offset) const { return bytes_[at_ + offset]; }
  // Low byte first: 2C 01 is 44 + 256 = 300.
  std::int64_t le16(std::size_t offset) const { return byte(offset) | (byte(offset + 1) << 8); }
  // Decoders move at_ only once a command has passed its checks, so the offset is that of the
  // command's first byte.
  void fail(const std::string& what) { replay_.error = what + " at offset " + std::to_string(at_); }

  // A feed of 0 is an error but is still recorded; run() stops before the next command.
  void feed(std::int64_t rows) {
    if (rows <= 0) fail("feed of 0");
    replay_.feeds.push_back(rows);
    cursor_ += rows;
    replay_.advance = cursor_;
  }
  void position(std::int64_t dots) {
    position_ = dots;
    ++replay_.positionCommands;
  }
  // Rows of `rowBytes` bytes, leftmost dot in the most significant bit.
  void paintRows(const std::uint8_t* data, std::int64_t rowBytes, std::int64_t rows, std::int64_t left) {
    for (std::int64_t r = 0; r < rows; ++r) {
      for (std::int64_t b = 0; b < rowBytes; ++b) {
        // With left 10, the value 81 in byte 1 sets dots 10 + 8 + 0 = 18 and 10 + 8 + 7 = 25.
        const std::uint8_t v = data[r * rowBytes + b];
        for (int bit = 0; bit < 8; ++bit) {
          if (v & (0x80 >> bit)) replay_.paper.set(left + b * 8 + bit, cursor_ + r);
        }
      }
    }
  }
  // Columns of `columnBytes` bytes, top dot in the most significant bit.
  void paintColumns(const std::uint8_t* data, std::int64_t columns, std::int64_t columnBytes, std::int64_t left) {
    for (std::int64_t x = 0; x < columns; ++x) {
      for (std::int64_t b = 0; b < columnBytes; ++b) {
        // The bytes of a column lie together: with 3 bytes per column, data[4] is the middle byte
        // of column 1 and covers rows 8 to 15 below the cursor.
        const std::uint8_t v = data[x * columnBytes + b];
        for (int bit = 0; bit < 8; ++bit) {
          if (v & (0x80 >> bit)) replay_.paper.set(left + x, cursor_ + b * 8 + bit);
        }
      }
    }
  }
  // An advance of 0 is for forms whose paper moves only by a separate feed; until one comes, the
  // next band is painted over the same rows.
  void bandDone(std::int64_t advance) {
    ++replay_.bands;
    position_ = 0;  // a position command holds for the band that follows it
    cursor_ += advance;
    replay_.advance = cursor_;
  }

  void step() {
    using enum RasterForm;
    switch (form_) {
      case VuvaPRNT:
        return stepVuvaPRNT();
      case VuvaLine:
        return stepVuvaLine();
      case VuvaGraphic:
        return stepVuvaGraphic();
      case VuvaDotImpact:
        return stepDotImpact();
      case EscPos:
        return stepEscPos();
      case EscPosPageMode:
        return stepEscPosPageMode();
      case EscPosMobile:
        return stepMobile();
    }
  }

  // True means the command was recognised, even if it then failed, so the caller returns and does
  // not go on to report an unknown command.
  bool vuvaFeedOrPosition() {
    if (starts({0x1B, 0x49})) {
      if (!need(3)) return true;
      feed(byte(2));
      at_ += 3;
      return true;
    }
    if (starts({0x1B, 0x1D, 0x41})) {
      if (!need(5)) return true;
      position(le16(3));
      at_ += 5;
      return true;
    }
    return false;
  }

  // Returns on the same terms as vuvaFeedOrPosition(), but the position prefix is one byte
  // shorter, so its value starts at offset 2.
  bool escJOrDollar() {
    if (starts({0x1B, 0x4A})) {
      if (!need(3)) return true;
      feed(byte(2));
      at_ += 3;
      return true;
    }
    if (starts({0x1B, 0x24})) {
      if (!need(4)) return true;
      position(le16(2));
      at_ += 4;
      return true;
    }
    return false;
  }

  void stepVuvaPRNT() {
    if (vuvaFeedOrPosition()) return;
    if (starts({0x1B, 0x1D, 0x53, 0x01})) {
      if (!need(9)) return;
      // x is the row length in bytes and y the number of rows: x = 72 and y = 8 mean 576 data
      // bytes after the 9 of the header.
      const std::int64_t x = le16(4), y = le16(6);
      if (byte(8) != 0) return fail("ESC GS S: byte 8 not 00");
      if (y < 1 || y > 8) return fail("ESC GS S: band of " + std::to_string(y) + " rows");
      const auto size = static_cast<std::size_t>(x * y);
      if (!need(9 + size)) return;
      paintRows(bytes_.data() + at_ + 9, x, y, position_);
      at_ += 9 + size;
      return bandDone(y);
    }
    if (starts({0x1B, 0x1D, 0x58, 0x01})) {
      if (!need(13)) return;
      // The packed length moves at_, while x * y is the size the data must unpack to.
      const std::int64_t x = le16(4), y = le16(6), length = le16(8);
      if (byte(10) != 0 || byte(11) != 0 || byte(12) != 0) return fail("ESC GS X: bytes 10..12 not 00");
      if (y < 1 || y > 8) return fail("ESC GS X: band of " + std::to_string(y) + " rows");
      if (!need(13 + static_cast<std::size_t>(length))) return;
      const auto data = unpackBits(bytes_.subspan(at_ + 13, static_cast<std::size_t>(length)));
      if (!data) return fail("ESC GS X: bad PackBits data");
      // Checked before painting, because paintRows() reads x * y bytes without looking at the
      // size.
      if (static_cast<std::int64_t>(data->size()) != x * y) return fail("ESC GS X: unpacked size differs");
      paintRows(data->data(), x, y, position_);
      at_ += 13 + static_cast<std::size_t>(length);
      ++replay_.packedBands;
      return bandDone(y);
    }
    fail("unknown VuvaPRNT command");
  }

  void stepVuvaLine() {
    if (vuvaFeedOrPosition()) return;
    if (starts({0x1B, 0x6B})) {
      if (!need(4)) return;
      const std::int64_t x = le16(2);
      // The band height is fixed at 24 rows and does not stand in the command; only the row length
      // does.
      const auto size = static_cast<std::size_t>(x * 24);
      if (!need(4 + size)) return;
      paintRows(bytes_.data() + at_ + 4, x, 24, position_);
      at_ += 4 + size;
      return bandDone(0);  // the band end ESC I moves the paper
    }
    fail("unknown Line mode command");
  }

  void stepVuvaGraphic() {
    if (starts({0x62})) {
      if (!need(3)) return;
      // One row of n bytes, painted from the left edge; this form has no position command. 128
      // bytes are 1024 dots.
      const std::int64_t n = le16(1);
      if (n > 128) return fail("b: row of more than 1024 dots");
      if (!need(3 + static_cast<std::size_t>(n))) return;
      paintRows(bytes_.data() + at_ + 3, n, 1, 0);
      at_ += 3 + static_cast<std::size_t>(n);
      return bandDone(1);
    }
    if (starts({0x1B, 0x2A, 0x72, 0x59})) {
      // One to three decimal digits, then NUL.
      std::int64_t rows = 0;
      std::size_t i = 4;
      // For 1B 2A 72 59 31 32 00 the loop reads 1 and 2, stops at the NUL with i = 6 and feeds 12
      // rows; the command is i + 1 = 7 bytes long. After three digits it stops at i = 7, where the
      // NUL must be.
      for (; i < 7 && need(i + 1) && byte(i) != 0; ++i) {
        if (byte(i) < '0' || byte(i) > '9') return fail("ESC * r Y: not a digit");
        rows = rows * 10 + (byte(i) - '0');
      }
      // The loop also ends when the bytes run out, so the terminator is checked for again before
      // it is read.
      if (!need(i + 1)) return;
      if (i == 4) return fail("ESC * r Y: no digits");
      if (byte(i) != 0) return fail("ESC * r Y: no NUL");
      feed(rows);
      at_ += i + 1;
      return;
    }
    fail("unknown VuvaGraphic command");
  }

  void stepDotImpact() {
    if (starts({0x1B, 0x4A})) {
      if (!need(3)) return;
      feed(byte(2));
      at_ += 3;
      return;
    }
    if (starts({0x1B, 0x1D, 0x41})) {
      if (!need(5)) return;
      // The high byte must be 0, so a position here goes no further than 255.
      if (byte(4) != 0) return fail("ESC GS A: high byte not 00");
      position(byte(3));
      at_ += 5;
      return;
    }
    if (starts({0x1B, 0x4B})) {
      if (!need(4)) return;
      const std::int64_t n = le16(2);
      if (!need(4 + static_cast<std::size_t>(n))) return;
      // One byte per column makes a band 8 dots high. The paper stays put, so a second ESC K
      // without a feed strikes the same rows.
      paintColumns(bytes_.data() + at_ + 4, n, 1, position_);
      at_ += 4 + static_cast<std::size_t>(n);
      return bandDone(0);
    }
    fail("unknown dot impact command");
  }

  void stepEscPos() {
    if (escJOrDollar()) return;
    if (starts({0x1D, 0x76, 0x30, 0x00})) {
      if (!need(8)) return;
      // Bands follow one another without a feed command, as each moves the cursor down by its own
      // y rows.
      const std::int64_t x = le16(4), y = le16(6);
      if (y < 1 || y > 8) return fail("GS v 0: band of " + std::to_string(y) + " rows");
      const auto size = static_cast<std::size_t>(x * y);
      if (!need(8 + size)) return;
      paintRows(bytes_.data() + at_ + 8, x, y, position_);
      at_ += 8 + size;
      return bandDone(y);
    }
    fail("unknown ESC/POS command");
  }

  void stepEscPosPageMode() {
    if (escJOrDollar()) return;
    if (starts({0x1B, 0x2A, 0x21})) {
      if (!need(5)) return;
      const std::int64_t n = le16(3);
      // Three bytes per column make a band 24 dots high: 100 columns take 300 bytes.
      const auto size = static_cast<std::size_t>(n * 3);
      if (!need(5 + size)) return;
      paintColumns(bytes_.data() + at_ + 5, n, 3, position_);
      at_ += 5 + size;
      return bandDone(0);
    }
    fail("unknown ESC/POS page-mode command");
  }

  // This form also checks the order of commands: the print area at most once and before any band,
  // each band closed by ESC X 2 before the next, and nothing after FF. A stream that ends without
  // FF is no error; pageEnded just stays false.
  void stepMobile() {
    if (replay_.pageEnded) return fail("bytes after FF");
    if (starts({0x1B, 0x4C, 0x1B, 0x57})) {
      if (!need(12)) return;
      if (replay_.area || replay_.bands != 0) return fail("print area opened twice or late");
      replay_.area = MobileArea{le16(4), le16(6), le16(8), le16(10)};
      at_ += 12;
      return;
    }
    if (starts({0x1B, 0x24})) {
      if (!need(4)) return;
      position(le16(2));
      at_ += 4;
      return;
    }
    if (starts({0x1B, 0x58, 0x33}) || starts({0x1B, 0x58, 0x34})) {
      if (!need(5)) return;
      if (bandOpen_) return fail("ESC X band without ESC X 2 before it");
      const bool packed = byte(2) == 0x33;
      const std::int64_t rowBytes = byte(3), rows = byte(4);
      const auto size = static_cast<std::size_t>(rowBytes * rows);
      std::vector<std::uint8_t> data;
      // Raw data takes exactly size bytes; for packed data unpack58() replaces this with the
      // number of bytes it consumed.
      std::size_t used = size;
      if (packed) {
        const auto unpacked = unpack58(bytes_.subspan(at_ + 5), size, &used);
        if (!unpacked) return fail("ESC X 3: bad packed data");
        data = *unpacked;
      } else {
        if (!need(5 + size)) return;
        data.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + 5),
                    bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + 5 + size));
      }
      // Positions count from the left edge of the print area: an area at x = 16 and a position of
      // 8 start the band at dot 24.
      const std::int64_t left = (replay_.area ? replay_.area->x : 0) + position_;
      paintRows(data.data(), rowBytes, rows, left);
      at_ += 5 + used;
      if (packed) ++replay_.packedBands;
      // The band stays open and the cursor stays where it is; ESC X 2 moves it, and must name the
      // same number of rows.
      bandOpen_ = true;
      bandRows_ = rows;
      ++replay_.bands;
      position_ = 0;
      return;
    }
    if (starts({0x1B, 0x58, 0x32})) {
      if (!need(4)) return;
      if (!bandOpen_ || byte(3) != bandRows_) return fail("ESC X 2 does not end the band before it");
      bandOpen_ = false;
      cursor_ += byte(3);
      replay_.advance = cursor_;
      at_ += 4;
      return;
    }
    if (starts({0x0C})) {
      // A page may not end before its last band has been closed and its rows counted in the
      // advance.
      if (bandOpen_) return fail("FF inside a band");
      replay_.pageEnded = true;
      ++at_;
      return;
    }
    fail("unknown mobile ESC/POS command");
  }

  RasterForm form_;
  std::span<const std::uint8_t> bytes_;
  // Offset of the command being decoded.
  std::size_t at_ = 0;
  // Paper row on which the next band starts.
  std::int64_t cursor_ = 0;
  // Left offset in dots for the next band, back to 0 once a band is done.
  std::int64_t position_ = 0;
  bool bandOpen_ = false;
  std::int64_t bandRows_ = 0;
  Replay replay_;
};

}  // namespace

Replay replayRaster(RasterForm form, std::span<const std::uint8_t> bytes) { return Player(form, bytes).run(); }

}  // namespace tests
