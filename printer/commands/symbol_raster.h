#pragma once
// Prints a generated symbol image on raster-only printers: the image is
// enlarged to width x height dots without smoothing and appended with the
// VuvaGraphic raster form, trimmed.

#include <cstdint>

#include "platform/image.h"
#include "printer/commands/types.h"

namespace printer {

void appendVuvaGraphicSymbol(Bytes& buffer, const platform::Image& symbol, std::int64_t width, std::int64_t height,
                             std::int64_t position);

}  // namespace printer
