#pragma once
// Two-dimensional symbol images: QR codes and PDF417 symbols drawn one pixel
// per module, dark modules opaque black and the rest opaque white, ready to
// be enlarged and printed as raster.

#include <cstdint>
#include <span>

#include "platform/image.h"

namespace platform {

enum class QrCorrectionLevel { L, M, Q, H };

// A QR code of data in byte mode (any bytes, NUL included), the version the
// smallest that holds it, with a quiet zone of 4 modules on every side. The
// empty image when data is empty or does not fit in a QR code.
Image generateQrCode(std::span<const std::uint8_t> data, QrCorrectionLevel level);

// The automatic PDF417 error correction level, chosen by the data length.
inline constexpr int kPdf417AutomaticLevel = -1;

// A PDF417 symbol of data in byte compaction where text compaction does not
// serve (any bytes, NUL included). rows (3..90) and columns (1..30) of 0 are
// left to the generator; level is 0..8 or kPdf417AutomaticLevel. Each module
// is one pixel wide and each symbol row three pixels high, with a quiet zone
// of 2 modules left and right. The empty image when data is empty or the
// symbol cannot be made with these settings.
Image generatePdf417(std::span<const std::uint8_t> data, int rows, int columns, int level);

}  // namespace platform
