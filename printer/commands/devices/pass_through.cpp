/*
 * Cuts a command buffer into frames, each with a six-byte header, and joins them in one new
 * buffer.
 */
#include "printer/commands/devices/pass_through.h"

#include <algorithm>

#include "printer/commands/control_code.h"

namespace printer {

Bytes passThroughFrames(std::uint8_t device, const Bytes& commands) {
  const std::size_t n = commands.size();
  // Rounds up: 70000 bytes need two frames, of 65535 and 4465 bytes, the second with length bytes
  // 71 11.
  const std::size_t frames = n == 0 ? 1 : (n + kPassThroughFrameLimit - 1) / kPassThroughFrameLimit;
  Bytes out;
  out.reserve(n + frames * 6);
  std::size_t offset = 0;
  // The body runs before the test, which gives empty commands their one frame.
  do {
    const std::size_t length = std::min(n - offset, kPassThroughFrameLimit);
    out.insert(out.end(), {SCBControlCodeESC, SCBControlCodeGS, 0x42, device, static_cast<std::uint8_t>(length & 0xFF),
                           static_cast<std::uint8_t>(length >> 8)});
    const auto first = commands.begin() + static_cast<std::ptrdiff_t>(offset);
    out.insert(out.end(), first, first + static_cast<std::ptrdiff_t>(length));
    offset += length;
  } while (offset < n);
  return out;
}

}  // namespace printer
