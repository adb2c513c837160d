/*
 * Collects printer commands and their data in commands_, one byte buffer that grows as a job is
 * built. The emulation-specific primitives do nothing here; the composites call them around
 * appendData or a symbol and, for styles, sizes and alignment, finish by setting a fixed default.
 * Forms that take a pointer and a length copy the bytes and then call the form that takes Bytes.
 * The short image forms fill in defaults until a full form builds a converter and hands it to the
 * virtual raster hook. The verbatim appends go through makeRoom before they write, so growth is
 * decided in one place.
 */
#include "printer/commands/builder.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "printer/commands/generic.h"

namespace printer {

namespace {

// The bytes as a buffer; none for a null pointer with a non-zero length.
std::optional<Bytes> copied(const std::uint8_t* bytes, std::uint64_t length) {
  if (length == 0) return Bytes();
  // nullopt is kept apart from an empty buffer: it makes a byte form skip the whole operation,
  // where an empty buffer would still send, say, emphasis on and off around nothing.
  if (bytes == nullptr) return std::nullopt;
  // The copy is taken before any command goes out. Bytes that point into commands_ therefore keep
  // their value when a surrounding command makes that buffer move.
  return Bytes(bytes, bytes + length);
}

}  // namespace

// Emulation primitives: nothing in the base.
void ISCBBuilder::appendInitialization(SCBInitializationType) {}
void ISCBBuilder::appendFontStyle(SCBFontStyleType) {}
void ISCBBuilder::appendCodePage(SCBCodePageType) {}
void ISCBBuilder::appendInternational(SCBInternationalType) {}
void ISCBBuilder::appendLineFeed(std::int64_t) {}
void ISCBBuilder::appendUnitFeed(std::int64_t) {}
void ISCBBuilder::appendCharacterSpace(std::int64_t) {}
void ISCBBuilder::appendLineSpace(std::int64_t) {}
void ISCBBuilder::appendEmphasis(bool) {}
void ISCBBuilder::appendInvert(bool) {}
void ISCBBuilder::appendMultiple(std::int64_t, std::int64_t) {}
void ISCBBuilder::appendUnderLine(bool) {}
void ISCBBuilder::appendLogo(SCBLogoSize, std::int64_t) {}
void ISCBBuilder::appendAbsolutePosition(std::int64_t) {}
void ISCBBuilder::appendAlignment(SCBAlignmentPosition) {}
void ISCBBuilder::appendHorizontalTabPosition(const std::vector<std::int64_t>&) {}
void ISCBBuilder::appendCutPaper(SCBCutPaperAction) {}
void ISCBBuilder::appendPeripheral(SCBPeripheralChannel, std::int64_t) {}
void ISCBBuilder::appendSound(SCBSoundChannel, std::int64_t) {}
// With no override the data is dropped as well: a barcode does not fall back to printing its
// content as text.
void ISCBBuilder::appendBarcodeData(const Bytes&, SCBBarcodeSymbology, SCBBarcodeWidth, std::int64_t, bool) {}
void ISCBBuilder::appendPdf417Data(const Bytes&, std::int64_t, std::int64_t, SCBPdf417Level, std::int64_t,
                                   std::int64_t) {}
void ISCBBuilder::appendQrCodeData(const Bytes&, SCBQrCodeModel, SCBQrCodeLevel, std::int64_t) {}
// Last stop of the image operations. Without an override the image is still converted, diffusion
// included when asked for, and then nothing is appended.
void ISCBBuilder::appendBitmap(const SCBBitmapConverter&, std::int64_t, bool) {}
void ISCBBuilder::appendBlackMark(SCBBlackMarkType) {}
void ISCBBuilder::beginPageMode(const Rect&, SCBBitmapConverterRotation) {}
void ISCBBuilder::appendPageModeVerticalAbsolutePosition(std::int64_t) {}
void ISCBBuilder::appendPageModeRotation(SCBBitmapConverterRotation) {}

// Verbatim appends. The buffer grows fourfold when it must grow: a job
// appended in many small pieces then moves its bytes a few times only, and
// the allocator is not made to hand pages back and forth at every doubling.
void ISCBBuilder::makeRoom(std::uint64_t length) {
  const std::size_t needed = commands_.size() + static_cast<std::size_t>(length);
  if (needed <= commands_.capacity()) return;
  // The largest of three sizes wins. A first byte reserves 4096; with 4096 bytes full, one more
  // byte reserves 16384; with 4096 full, a block of 20000 needs 24096, which is more than 16384,
  // and gets that. The floor of 4096 serves the empty buffer, where four times a capacity of 0
  // leaves no headroom.
  commands_.reserve(std::max({needed, commands_.capacity() * 4, std::size_t{4096}}));
}
void ISCBBuilder::appendByte(std::uint8_t data) { appendRawByte(data); }
void ISCBBuilder::appendData(const Bytes& data) { appendRawData(data); }
// Goes straight to the raw append and not through appendData, so an override of appendData does
// not change this path.
void ISCBBuilder::appendBytes(const std::uint8_t* bytes, std::uint64_t length) { appendRawBytes(bytes, length); }
void ISCBBuilder::appendRawByte(std::uint8_t data) {
  makeRoom(1);
  SCBGeneric::appendByte(commands_, data);
}
// An empty buffer may give a null data pointer; appendRawBytes returns early for that and for size
// 0.
void ISCBBuilder::appendRawData(const Bytes& data) { appendRawBytes(data.data(), data.size()); }
void ISCBBuilder::appendRawBytes(const std::uint8_t* bytes, std::uint64_t length) {
  // A null pointer with a non-zero length is dropped without notice. Returning here also keeps the
  // pointer arithmetic below away from null.
  if (bytes == nullptr || length == 0) return;
  // std::less orders any two pointers of the type, while the built-in comparison gives no
  // specified result for pointers into unrelated blocks, and bytes may point anywhere.
  const std::less<const std::uint8_t*> before;
  const std::uint8_t* storage = commands_.data();
  // True when bytes starts inside the buffer's allocation. The range runs to the capacity, not the
  // size, so it covers the whole block that a reallocation would free. With capacity 0 the range
  // is empty and the test fails.
  if (!before(bytes, storage) && before(bytes, storage + commands_.capacity())) {
    // Bytes of this very buffer: copy them out before the buffer may move.
    const Bytes copy(bytes, bytes + length);
    // The copy is needed even when nothing moves, because a vector's insert may not take its
    // source range from the vector itself. Appending a buffer of 10 bytes to itself thus gives 20,
    // the second half equal to the first.
    makeRoom(length);
    commands_.insert(commands_.end(), copy.begin(), copy.end());
    return;
  }
  makeRoom(length);
  commands_.insert(commands_.end(), bytes, bytes + length);
}

// Composites on data.
void ISCBBuilder::appendDataWithLineFeed(const Bytes& data) {
  // Data goes through the virtual appendData, so an emulation's own text handling applies here;
  // the raw appends would bypass it.
  appendData(data);
  appendLineFeed();
}
void ISCBBuilder::appendDataWithLineFeed(const Bytes& data, std::int64_t line) {
  appendData(data);
  appendLineFeed(line);
}
void ISCBBuilder::appendDataWithUnitFeed(const Bytes& data, std::int64_t unit) {
  appendData(data);
  appendUnitFeed(unit);
}
// Ends with emphasis off whatever it was before, since nothing here tracks the mode. Inside a
// stretch begun with appendEmphasis(true), the text after this call is plain again until the
// caller switches emphasis on once more.
void ISCBBuilder::appendDataWithEmphasis(const Bytes& data) {
  appendEmphasis(true);
  appendData(data);
  appendEmphasis(false);
}
void ISCBBuilder::appendDataWithInvert(const Bytes& data) {
  appendInvert(true);
  appendData(data);
  appendInvert(false);
}
void ISCBBuilder::appendDataWithUnderLine(const Bytes& data) {
  appendUnderLine(true);
  appendData(data);
  appendUnderLine(false);
}
// For 2 by 3 the calls are appendMultiple(2, 3), the data, then appendMultiple(1, 1). A size set
// earlier is replaced by 1 by 1, not brought back.
void ISCBBuilder::appendDataWithMultiple(const Bytes& data, std::int64_t width, std::int64_t height) {
  appendMultiple(width, height);
  appendData(data);
  appendMultiple(1, 1);
}
// Sets both axes, with the width at 1. After appendMultipleWidth(2), a call of
// appendMultipleHeight(3) leaves 1 by 3, not 2 by 3; appendMultiple is the way to get both.
void ISCBBuilder::appendMultipleHeight(std::int64_t height) { appendMultiple(1, height); }
void ISCBBuilder::appendDataWithMultipleHeight(const Bytes& data, std::int64_t height) {
  appendMultipleHeight(height);
  appendData(data);
  appendMultipleHeight(1);
}
void ISCBBuilder::appendMultipleWidth(std::int64_t width) { appendMultiple(width, 1); }
void ISCBBuilder::appendDataWithMultipleWidth(const Bytes& data, std::int64_t width) {
  appendMultipleWidth(width);
  appendData(data);
  appendMultipleWidth(1);
}
// The position command precedes the data it is meant for. No closing call follows, so a caller
// that wants another place afterwards sets it.
void ISCBBuilder::appendDataWithAbsolutePosition(const Bytes& data, std::int64_t position) {
  appendAbsolutePosition(position);
  appendData(data);
}
// The closing call sets Left even when another alignment was in force, so a block kept at one
// alignment over several calls needs plain appendAlignment and appendData.
void ISCBBuilder::appendDataWithAlignment(const Bytes& data, SCBAlignmentPosition position) {
  appendAlignment(position);
  appendData(data);
  appendAlignment(SCBAlignmentPosition::Left);
}

// Forwards to the virtual form with a time, so one override serves both calls.
void ISCBBuilder::appendPeripheral(SCBPeripheralChannel channel) { appendPeripheral(channel, 200); }
void ISCBBuilder::appendSound(SCBSoundChannel channel) { appendSound(channel, 1); }

// Symbols.
void ISCBBuilder::appendBarcodeDataWithAbsolutePosition(const Bytes& data, SCBBarcodeSymbology symbology,
                                                        SCBBarcodeWidth width, std::int64_t height, bool hri,
                                                        std::int64_t position) {
  appendAbsolutePosition(position);
  appendBarcodeData(data, symbology, width, height, hri);
}
void ISCBBuilder::appendBarcodeDataWithAlignment(const Bytes& data, SCBBarcodeSymbology symbology,
                                                 SCBBarcodeWidth width, std::int64_t height, bool hri,
                                                 SCBAlignmentPosition position) {
  appendAlignment(position);
  appendBarcodeData(data, symbology, width, height, hri);
  appendAlignment(SCBAlignmentPosition::Left);
}
void ISCBBuilder::appendPdf417DataWithAbsolutePosition(const Bytes& data, std::int64_t line, std::int64_t column,
                                                       SCBPdf417Level level, std::int64_t module,
                                                       std::int64_t aspect, std::int64_t position) {
  // Only the position is added here; line, column, level, module and aspect pass unchanged to
  // appendPdf417Data.
  appendAbsolutePosition(position);
  appendPdf417Data(data, line, column, level, module, aspect);
}
void ISCBBuilder::appendPdf417DataWithAlignment(const Bytes& data, std::int64_t line, std::int64_t column,
                                                SCBPdf417Level level, std::int64_t module, std::int64_t aspect,
                                                SCBAlignmentPosition position) {
  appendAlignment(position);
  appendPdf417Data(data, line, column, level, module, aspect);
  appendAlignment(SCBAlignmentPosition::Left);
}
void ISCBBuilder::appendQrCodeDataWithAbsolutePosition(const Bytes& data, SCBQrCodeModel model,
                                                       SCBQrCodeLevel level, std::int64_t cell,
                                                       std::int64_t position) {
  // The position is already out when appendQrCodeData sees the data, so it stays even if an
  // override appends no symbol.
  appendAbsolutePosition(position);
  appendQrCodeData(data, model, level, cell);
}
void ISCBBuilder::appendQrCodeDataWithAlignment(const Bytes& data, SCBQrCodeModel model, SCBQrCodeLevel level,
                                                std::int64_t cell, SCBAlignmentPosition position) {
  appendAlignment(position);
  appendQrCodeData(data, model, level, cell);
  appendAlignment(SCBAlignmentPosition::Left);
}

// Composites on bytes: each copies the bytes and calls its data form.
#define POS_WITH_BYTES(call)                   \
  do {                                         \
    const auto data = copied(bytes, length);   \
    if (data) call;                            \
  } while (false)

// The macro relies on the parameter names bytes and length and defines data for the call to use.
// Commas in the call do not split the macro argument because they sit inside its parentheses. The
// do-while wrapper makes the whole a single statement that takes a semicolon.
void ISCBBuilder::appendBytesWithLineFeed(const std::uint8_t* bytes, std::uint64_t length) {
  POS_WITH_BYTES(appendDataWithLineFeed(*data));
}
// Null with length 3 adds neither data nor feed; null with length 0 still asks for the feed of
// line lines.
void ISCBBuilder::appendBytesWithLineFeed(const std::uint8_t* bytes, std::uint64_t length, std::int64_t line) {
  POS_WITH_BYTES(appendDataWithLineFeed(*data, line));
}
void ISCBBuilder::appendBytesWithUnitFeed(const std::uint8_t* bytes, std::uint64_t length, std::int64_t unit) {
  POS_WITH_BYTES(appendDataWithUnitFeed(*data, unit));
}
void ISCBBuilder::appendBytesWithEmphasis(const std::uint8_t* bytes, std::uint64_t length) {
  POS_WITH_BYTES(appendDataWithEmphasis(*data));
}
void ISCBBuilder::appendBytesWithInvert(const std::uint8_t* bytes, std::uint64_t length) {
  POS_WITH_BYTES(appendDataWithInvert(*data));
}
void ISCBBuilder::appendBytesWithUnderLine(const std::uint8_t* bytes, std::uint64_t length) {
  POS_WITH_BYTES(appendDataWithUnderLine(*data));
}
void ISCBBuilder::appendBytesWithMultiple(const std::uint8_t* bytes, std::uint64_t length, std::int64_t width,
                                          std::int64_t height) {
  POS_WITH_BYTES(appendDataWithMultiple(*data, width, height));
}
void ISCBBuilder::appendBytesWithMultipleHeight(const std::uint8_t* bytes, std::uint64_t length,
                                                std::int64_t height) {
  POS_WITH_BYTES(appendDataWithMultipleHeight(*data, height));
}
void ISCBBuilder::appendBytesWithMultipleWidth(const std::uint8_t* bytes, std::uint64_t length,
                                               std::int64_t width) {
  POS_WITH_BYTES(appendDataWithMultipleWidth(*data, width));
}
// When the copy is refused the position command is left out too, so a position set before stays in
// force.
void ISCBBuilder::appendBytesWithAbsolutePosition(const std::uint8_t* bytes, std::uint64_t length,
                                                  std::int64_t position) {
  POS_WITH_BYTES(appendDataWithAbsolutePosition(*data, position));
}
void ISCBBuilder::appendBytesWithAlignment(const std::uint8_t* bytes, std::uint64_t length,
                                           SCBAlignmentPosition position) {
  POS_WITH_BYTES(appendDataWithAlignment(*data, position));
}
void ISCBBuilder::appendBarcodeBytes(const std::uint8_t* bytes, std::uint64_t length, SCBBarcodeSymbology symbology,
                                     SCBBarcodeWidth width, std::int64_t height, bool hri) {
  POS_WITH_BYTES(appendBarcodeData(*data, symbology, width, height, hri));
}
void ISCBBuilder::appendBarcodeBytesWithAbsolutePosition(const std::uint8_t* bytes, std::uint64_t length,
                                                         SCBBarcodeSymbology symbology, SCBBarcodeWidth width,
                                                         std::int64_t height, bool hri, std::int64_t position) {
  POS_WITH_BYTES(appendBarcodeDataWithAbsolutePosition(*data, symbology, width, height, hri, position));
}
void ISCBBuilder::appendBarcodeBytesWithAlignment(const std::uint8_t* bytes, std::uint64_t length,
                                                  SCBBarcodeSymbology symbology, SCBBarcodeWidth width,
                                                  std::int64_t height, bool hri, SCBAlignmentPosition position) {
  POS_WITH_BYTES(appendBarcodeDataWithAlignment(*data, symbology, width, height, hri, position));
}
void ISCBBuilder::appendPdf417Bytes(const std::uint8_t* bytes, std::uint64_t length, std::int64_t line,
                                    std::int64_t column, SCBPdf417Level level, std::int64_t module,
                                    std::int64_t aspect) {
  POS_WITH_BYTES(appendPdf417Data(*data, line, column, level, module, aspect));
}
// The position is the last parameter, though its command goes out before the symbol.
void ISCBBuilder::appendPdf417BytesWithAbsolutePosition(const std::uint8_t* bytes, std::uint64_t length,
                                                        std::int64_t line, std::int64_t column,
                                                        SCBPdf417Level level, std::int64_t module,
                                                        std::int64_t aspect, std::int64_t position) {
  POS_WITH_BYTES(appendPdf417DataWithAbsolutePosition(*data, line, column, level, module, aspect, position));
}
void ISCBBuilder::appendPdf417BytesWithAlignment(const std::uint8_t* bytes, std::uint64_t length, std::int64_t line,
                                                 std::int64_t column, SCBPdf417Level level, std::int64_t module,
                                                 std::int64_t aspect, SCBAlignmentPosition position) {
  POS_WITH_BYTES(appendPdf417DataWithAlignment(*data, line, column, level, module, aspect, position));
}
// Length 0 reaches appendQrCodeData as empty data; what an empty symbol yields is up to the
// override.
void ISCBBuilder::appendQrCodeBytes(const std::uint8_t* bytes, std::uint64_t length, SCBQrCodeModel model,
                                    SCBQrCodeLevel level, std::int64_t cell) {
  POS_WITH_BYTES(appendQrCodeData(*data, model, level, cell));
}
void ISCBBuilder::appendQrCodeBytesWithAbsolutePosition(const std::uint8_t* bytes, std::uint64_t length,
                                                        SCBQrCodeModel model, SCBQrCodeLevel level,
                                                        std::int64_t cell, std::int64_t position) {
  POS_WITH_BYTES(appendQrCodeDataWithAbsolutePosition(*data, model, level, cell, position));
}
void ISCBBuilder::appendQrCodeBytesWithAlignment(const std::uint8_t* bytes, std::uint64_t length,
                                                 SCBQrCodeModel model, SCBQrCodeLevel level, std::int64_t cell,
                                                 SCBAlignmentPosition position) {
  POS_WITH_BYTES(appendQrCodeDataWithAlignment(*data, model, level, cell, position));
}

#undef POS_WITH_BYTES

// Images. The converter lives for the one call.
void ISCBBuilder::appendBitmap(const platform::Image* image, bool diffusion, std::int64_t width, bool bothScale,
                               SCBBitmapConverterRotation rotation) {
  // A null or refused image gives a 0 x 0 converter, and the raster hook is still called with it,
  // so an override has to cope with zero sizes.
  const SCBBitmapConverter converter(image, diffusion, width, bothScale, rotation);
  appendBitmap(converter, 0, true);
}
void ISCBBuilder::appendBitmap(const platform::Image* image, bool diffusion, SCBBitmapConverterRotation rotation) {
  // The -1 selects the image's own width; any value of 0 or less would do the same.
  appendBitmap(image, diffusion, -1, true, rotation);
}
void ISCBBuilder::appendBitmap(const platform::Image* image, bool diffusion, std::int64_t width, bool bothScale) {
  appendBitmap(image, diffusion, width, bothScale, SCBBitmapConverterRotation::Normal);
}
void ISCBBuilder::appendBitmap(const platform::Image* image, bool diffusion) {
  appendBitmap(image, diffusion, -1, true, SCBBitmapConverterRotation::Normal);
}

void ISCBBuilder::appendBitmapWithAbsolutePosition(const platform::Image* image, bool diffusion, std::int64_t width,
                                                   bool bothScale, SCBBitmapConverterRotation rotation,
                                                   std::int64_t position) {
  // Builds its own converter instead of calling the plain form, since that form fixes the position
  // at 0.
  const SCBBitmapConverter converter(image, diffusion, width, bothScale, rotation);
  // The position travels as an argument to the raster hook. appendAbsolutePosition is not called,
  // so an override of it has no say here.
  appendBitmap(converter, position, true);
}
void ISCBBuilder::appendBitmapWithAbsolutePosition(const platform::Image* image, bool diffusion,
                                                   SCBBitmapConverterRotation rotation, std::int64_t position) {
  appendBitmapWithAbsolutePosition(image, diffusion, -1, true, rotation, position);
}
void ISCBBuilder::appendBitmapWithAbsolutePosition(const platform::Image* image, bool diffusion, std::int64_t width,
                                                   bool bothScale, std::int64_t position) {
  appendBitmapWithAbsolutePosition(image, diffusion, width, bothScale, SCBBitmapConverterRotation::Normal,
                                   position);
}
void ISCBBuilder::appendBitmapWithAbsolutePosition(const platform::Image* image, bool diffusion,
                                                   std::int64_t position) {
  appendBitmapWithAbsolutePosition(image, diffusion, -1, true, SCBBitmapConverterRotation::Normal, position);
}

void ISCBBuilder::appendBitmapWithAlignment(const platform::Image* image, bool diffusion, std::int64_t width,
                                            bool bothScale, SCBBitmapConverterRotation rotation,
                                            SCBAlignmentPosition position) {
  // Conversion comes before the first alignment command, so nothing has been appended yet if
  // building the converter throws, for instance for lack of memory.
  const SCBBitmapConverter converter(image, diffusion, width, bothScale, rotation);
  appendAlignment(position);
  // Compression is off here, unlike in the plain and positioned forms; position 0 leaves the
  // placing to the alignment command.
  appendBitmap(converter, 0, false);
  // Sent for an empty converter too, so the alignment ends at Left even when no image prints.
  appendAlignment(SCBAlignmentPosition::Left);
}
void ISCBBuilder::appendBitmapWithAlignment(const platform::Image* image, bool diffusion,
                                            SCBBitmapConverterRotation rotation, SCBAlignmentPosition position) {
  appendBitmapWithAlignment(image, diffusion, -1, true, rotation, position);
}
void ISCBBuilder::appendBitmapWithAlignment(const platform::Image* image, bool diffusion, std::int64_t width,
                                            bool bothScale, SCBAlignmentPosition position) {
  appendBitmapWithAlignment(image, diffusion, width, bothScale, SCBBitmapConverterRotation::Normal, position);
}
void ISCBBuilder::appendBitmapWithAlignment(const platform::Image* image, bool diffusion,
                                            SCBAlignmentPosition position) {
  // Goes to the full form in one step, as the other short forms do, so the image is converted
  // once.
  appendBitmapWithAlignment(image, diffusion, -1, true, SCBBitmapConverterRotation::Normal, position);
}

}  // namespace printer
