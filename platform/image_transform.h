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
//
// Large images are resampled in bands of rows on the global queue's workers,
// with the processor's vector instructions; every form gives the same
// pixels, bit for bit.
Image resize(const Image& source, std::int64_t width, std::int64_t height);

// The forms of the resampler: plain scalar code (the reference the others
// are held to), the vector code every processor of the kind has (SSE2 on
// x86-64), and the widest the processor offers (AVX2 where it has it).
enum class ResampleForm { Scalar, Baseline, Best };
// resize in the given form, in bands on the pool or on the calling thread
// alone. For the tests and benchmarks that compare the forms.
Image resize(const Image& source, std::int64_t width, std::int64_t height, ResampleForm form, bool parallel);
// The form that resize takes on this processor.
ResampleForm bestResampleForm();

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
