#pragma once
// A replay decoder for raster command streams: it plays the bytes an encoder
// wrote the way a printer would (bands painted at the paper position and the
// print position, feeds moving the paper) and gives back the dots on paper.
// It knows nothing of how the encoders pick bands; it only reads commands,
// and it reports any byte it does not understand.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tests {

enum class RasterForm {
  VuvaPRNT,        // ESC GS S 1 and ESC GS X 1 bands, ESC I feeds, ESC GS A positions (VuvaPRNT and VuvaPRNT L)
  VuvaLine,        // ESC k 24-row bands, ESC I feeds, ESC GS A positions
  VuvaGraphic,     // b row commands, ESC * r Y feeds
  VuvaDotImpact,   // ESC K 8-dot column bands, ESC J feeds, ESC GS A n 0 positions
  EscPos,          // GS v 0 bands, ESC J feeds, ESC $ positions
  EscPosPageMode,  // ESC * 33 24-dot column bands, ESC J feeds, ESC $ positions
  EscPosMobile,    // ESC L / ESC W print area, ESC X 3 / ESC X 4 bands, ESC X 2 band ends, ESC $, FF
};

// Dots on paper, row by row from the top.
class Paper {
 public:
  void set(std::int64_t x, std::int64_t y);
  bool black(std::int64_t x, std::int64_t y) const;
  // Rows that hold any black dot, counted from the top: one past the lowest.
  std::int64_t inkedHeight() const { return static_cast<std::int64_t>(rows_.size()); }
  std::int64_t blackCount() const { return blackCount_; }

 private:
  std::vector<std::vector<bool>> rows_;
  std::int64_t blackCount_ = 0;
};

struct MobileArea {
  std::int64_t x = 0, y = 0, width = 0, height = 0;
};

struct Replay {
  Paper paper;
  std::int64_t advance = 0;  // the paper fed in dots by feeds and bands
  std::int64_t bands = 0;    // band or row commands played
  std::int64_t packedBands = 0;
  std::int64_t positionCommands = 0;
  std::vector<std::int64_t> feeds;  // the size of every feed command, in order
  std::optional<MobileArea> area;   // the mobile print area, when one was opened
  bool pageEnded = false;           // the mobile form ended its page with FF
  std::string error;                // empty when every byte was understood
};

Replay replayRaster(RasterForm form, std::span<const std::uint8_t> bytes);

// Independent unpackers: nullopt for a malformed stream (a header out of its
// range, data missing). unpackBits reads a whole stream of PackBits items;
// unpack58 reads items until `size` bytes are out and reports how many bytes
// of packed data it used.
std::optional<std::vector<std::uint8_t>> unpackBits(std::span<const std::uint8_t> packed);
std::optional<std::vector<std::uint8_t>> unpack58(std::span<const std::uint8_t> packed, std::size_t size,
                                                  std::size_t* used = nullptr);

}  // namespace tests
