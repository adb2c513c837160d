#pragma once
// Text drawn into an image: black on white, laid out in a box of a given
// width with word wrap, for printing text as a picture. Drawn with Pango
// and Cairo at scale 1 (one pixel per unit).

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/image.h"

namespace platform {

// A font by family name at a size in pixels (an absolute size, not points
// at a screen resolution). "Menlo" is DejaVu Sans Mono; where that family is
// missing, the system's monospace font serves, with a log line. Any other
// name is looked up as a family as it stands.
class Font {
 public:
  // None when the name is empty or the size is not a number above 0 and at
  // most the height of the layout box (kTextBoxHeight).
  static std::optional<Font> fontWithName(std::string_view name, double size);

  const std::string& name() const { return name_; }
  double pointSize() const { return size_; }

 private:
  Font(std::string name, double size) : name_(std::move(name)), size_(size) {}

  std::string name_;
  double size_;
};

// The height of the box the text is laid out in; lines past it are dropped
// and the last one that fits ends in an ellipsis.
inline constexpr double kTextBoxHeight = 10000.0;

// Lays the text out in a box `width` wide and kTextBoxHeight high, wrapping
// at words (and inside a word too long for a line), and draws it in black on
// a white, opaque canvas of the measured size rounded up to whole pixels (no
// wider than `width` and no taller than the box). Text that is not UTF-8 has
// its bad bytes drawn as U+FFFD. None when the text measures as nothing
// (empty text, or only line breaks), when the width is below 1 or not a
// number, or when the canvas would exceed kMaxImagePixels. Callable from any
// thread; drawings take turns, since they share one font map.
//
// A text of a few lines is drawn paragraph by paragraph where that draws
// what one layout of it would, and the paragraphs laid out lately are kept
// for the drawings after: receipts repeat most of their lines.
std::optional<Image> imageWithString(std::string_view string, const Font& font, double width);

// The same drawing with the text always laid out as one piece: what
// imageWithString must match.
std::optional<Image> imageWithStringInOnePiece(std::string_view string, const Font& font, double width);

}  // namespace platform
