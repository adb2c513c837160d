// Raster, QR code and PDF417 encoders on arbitrary pictures, positions and
// data: none may crash, read outside the picture or run away.

#include <cstddef>
#include <cstdint>

#include "platform/image.h"
#include "printer/commands/raster/bitmap.h"
#include "printer/commands/raster/bitmap_converter.h"
#include "printer/commands/pdf417.h"
#include "printer/commands/qr_code.h"

namespace {

// Takes the fuzzer input apart from the front and gives zeros once it runs out, so an input of any
// length yields a full set of parameters.
struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::uint8_t byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  // The cast sign-extends the 16 bits, so values span -32768 to 32767 and FFFF becomes -1.
  std::int64_t word() { return static_cast<std::int16_t>(byte() | (byte() << 8)); }
};

}  // namespace

// Takes a 14-byte header for the parameters and uses what remains both as the dot pattern and as
// symbol data. The order of the reads fixes the input layout: a new field in the middle would give
// saved inputs another meaning.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace printer;
  Reader in{data, size};
  // The mask comes before the remainder so that a negative word cannot make the size negative;
  // widths are 1 to 1100.
  const std::int64_t width = 1 + (in.word() & 0x7FF) % 1100;
  const std::int64_t height = 1 + (in.word() & 0x7FF) % 40;
  const std::int64_t position = in.word();
  const bool compression = in.byte() & 1;
  const std::int64_t cell = in.word();
  const std::int64_t line = in.word();
  const std::int64_t column = in.word();
  // Any byte value is cast to the level enums further down, including values that name no level.
  const auto level = static_cast<std::uint64_t>(in.byte());

  const Bytes rest(in.data, in.data + in.size);
  platform::Image image(width, height);
  for (std::int64_t i = 0; i < width * height; ++i) {
    // The bytes repeat across the picture when they are fewer than it needs; with none left it is
    // all white. Bits are taken lowest first, and a set bit makes a black dot.
    const std::uint8_t bits = rest.empty() ? 0 : rest[static_cast<std::size_t>(i / 8) % rest.size()];
    const std::uint8_t c = (bits >> (i % 8)) & 1 ? 0 : 255;
    // Black dots get alpha 1 instead of 0, so no pixel is fully transparent.
    image.pixels()[static_cast<std::size_t>(i)] = platform::ARGBPixel{static_cast<std::uint8_t>(c | 1), c, c, c};
  }
  const SCBBitmapConverter converter(&image, false, -1, true, SCBBitmapConverterRotation::Normal);
  Bytes out;
  SCBBitmap::appendVuvaPRNT(out, converter, position, compression);
  SCBBitmap::appendVuvaPRNTL(out, converter, position, compression);
  SCBBitmap::appendVuvaLine(out, converter, position, compression);
  SCBBitmap::appendVuvaGraphic(out, converter, position, compression);
  SCBBitmap::appendVuvaDotImpact(out, converter, position, compression);
  SCBBitmap::appendEscPos(out, converter, position, compression);
  SCBBitmap::appendEscPosPageMode(out, converter, position, compression);
  SCBBitmap::appendEscPosMobile(out, converter, position, compression, false);
  SCBBitmap::appendEscPosMobile(out, converter, position, compression, true);
  // The remainder keeps the sign, so zero and negative target sizes are tried too, while 2047
  // bounds the work.
  SCBBitmap::appendVuvaGraphicSymbol(out, image, cell % 2048, line % 2048, position);

  // At most 399 bytes: a rest of 1000 gives 200, and one of exactly 400 gives none.
  const Bytes symbolData(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(rest.size() % 400));
  SCBQrCode::appendVuvaGraphic(out, symbolData, SCBQrCodeModel::No2, static_cast<SCBQrCodeLevel>(level), cell,
                               position);
  SCBPdf417::appendVuvaGraphic(out, symbolData, line, column, static_cast<SCBPdf417Level>(level), cell, line, position);
  return 0;
}
