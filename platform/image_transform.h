#pragma once
// Resampling and turning of images. Our own arithmetic, in integers, so the
// same input gives the same pixels on every machine and library version.

#include <cstdint>

#include "platform/image.h"

namespace platform {

// Resamples source to width x height pixels (scale 1). The filter is a
// separable triangle (bilinear) that widens to cover every source pixel when
// reducing, so fine patterns average out instead of aliasing. Premultiplied
// colours are filtered as they are, so transparent edges keep no fringe.
// A size equal to the source's gives an exact copy. A size of 0 or less, or
// more than kMaxImagePixels, gives the empty image; an empty source gives a
// transparent image of the size.
Image resize(const Image& source, std::int64_t width, std::int64_t height);

// Nearest-neighbour resampling: each target pixel takes the source pixel
// under its centre. Enlarges symbol images without blurring their modules.
// The same size and range rules as resize.
Image resizeNearest(const Image& source, std::int64_t width, std::int64_t height);

enum class Turn {
  Right90,  // a quarter turn clockwise
  Left90,   // a quarter turn counter-clockwise
  Half,     // a half turn
};

// Turns source. Pixel (u, v) of a w x h source lands at (h-1-v, u) for
// Right90, (v, w-1-u) for Left90 and (w-1-u, h-1-v) for Half. The result
// has scale 1.
Image turn(const Image& source, Turn how);

}  // namespace platform
