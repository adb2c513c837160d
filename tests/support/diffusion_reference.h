#pragma once
// The serpentine error diffusion with the whole width x height error table,
// written straight from its rules: a reference for the converters' two-row
// forms.

#include <cstdint>
#include <functional>
#include <vector>

namespace tests {

// Which dots the diffusion sets black (before any alpha test), row by row:
// entry y * width + x. grey(x, y) gives each dot's grey level.
std::vector<bool> wholeTableDiffusion(std::int64_t width, std::int64_t height,
                                      const std::function<std::int64_t(std::int64_t, std::int64_t)>& grey);

}  // namespace tests
