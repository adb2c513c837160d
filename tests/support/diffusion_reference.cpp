/*
 * Gives every dot its own error cell, so each share of a dot's error is added straight to the
 * neighbour it belongs to, and shares that fall outside the picture are dropped.
 */
#include "tests/support/diffusion_reference.h"

namespace tests {

std::vector<bool> wholeTableDiffusion(std::int64_t width, std::int64_t height,
                                      const std::function<std::int64_t(std::int64_t, std::int64_t)>& grey) {
  const std::int64_t w = width, h = height;
  std::vector<std::vector<std::int64_t>> e(static_cast<std::size_t>(w), std::vector<std::int64_t>(h, 0));
  std::vector<bool> black(static_cast<std::size_t>(w * h));
  auto inside = [&](std::int64_t c) { return c >= 0 && c < w; };
  for (std::int64_t y = 0; y < h; ++y) {
    const bool even = y % 2 == 0;
    for (std::int64_t i = 0; i < w; ++i) {
      const std::int64_t x = even ? i : w - 1 - i;
      const std::int64_t ahead = even ? x + 1 : x - 1, behind = even ? x - 1 : x + 1;
      // Grey 0 with nothing carried in gives 255: black, no error left. Grey 100 gives 155: white,
      // q = 9, and shares of 63 ahead and 45, 27 and 9 below; the remainder of 11 is lost.
      const std::int64_t err = e[x][y] + 255 - grey(x, y);
      const bool setBlack = err >= 255;
      const std::int64_t d = setBlack ? err - 255 : err;
      black[static_cast<std::size_t>(y * w + x)] = setBlack;
      const std::int64_t q = d / 16;
      if (inside(ahead)) e[ahead][y] += 7 * q;
      if (y < h - 1) {
        e[x][y + 1] += 5 * q;
        if (inside(behind)) e[behind][y + 1] += 3 * q;
        if (inside(ahead)) e[ahead][y + 1] += q;
      }
    }
  }
  return black;
}

}  // namespace tests
