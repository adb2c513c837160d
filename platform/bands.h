#pragma once
// Work over the rows of an image split into bands that run at once on the
// global queue's workers and the calling thread.

#include <cstdint>
#include <functional>

namespace platform {

// Runs work(y0, y1) over [0, rows) and returns when all of it is done. Work
// of less than about a million units of cost (the caller's measure, such
// as pixel reads) runs on the calling thread in one piece; more is split
// into bands of at least 16 rows, up to one per processor, with the first
// band on the calling thread. work must not throw.
void inBands(std::int64_t rows, std::int64_t cost, const std::function<void(std::int64_t y0, std::int64_t y1)>& work);

}  // namespace platform
