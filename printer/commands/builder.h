/*
 * Builds a print job as one run of bytes, in the order in which the operations are called. A
 * caller starts and ends the document, mixes text, symbols, images and raw bytes in between, and
 * takes the result from commands(). Calls narrow down step by step: a byte form becomes a data
 * form, a short image form becomes a full one, and what remains are the virtual primitives. The
 * bytes are the only state kept, so modes such as emphasis or alignment are not remembered and
 * cannot be restored to an earlier value.
 */
#pragma once
// The command builder base: one growing command buffer and one append
// operation per printer function. The emulation-specific operations are
// empty here; each emulation's builder overrides them. The composite and
// image operations are built from the builder's own virtual operations, so
// an override takes effect inside them too.
//
// Byte forms (a pointer and a length) copy the bytes at once. A null pointer
// with a non-zero length appends nothing at all, not even the commands that
// would surround the bytes; a null pointer with length 0 is empty data.
//
// Several operations share a name (appendLineFeed, appendPeripheral,
// appendSound, appendBitmap): a subclass that overrides one of them adds
// `using ISCBBuilder::name;` to keep the others visible.

#include <cstdint>
#include <vector>

#include "platform/image.h"
#include "printer/commands/raster/bitmap_converter.h"
#include "printer/commands/types.h"

namespace printer {

// Has no pure virtual methods, so it can be used as it is: then just the data and the raw bytes
// reach the buffer, without any command around them.
class ISCBBuilder {
 public:
  // Written out because the deleted copy constructor below would otherwise suppress the implicit
  // default constructor.
  ISCBBuilder() = default;
  // Virtual so that an emulation's builder can be destroyed through a pointer to this base.
  virtual ~ISCBBuilder() = default;
  // Deleting the copy operations rules out moves as well, so a builder is passed by reference or
  // pointer.
  ISCBBuilder(const ISCBBuilder&) = delete;
  ISCBBuilder& operator=(const ISCBBuilder&) = delete;

  // The live buffer: later appends show through it. Copy it for a snapshot.
  Bytes& commands() { return commands_; }
  // The reference lasts as long as the builder, but pointers and iterators into the bytes become
  // invalid when an append makes the buffer grow.
  const Bytes& commands() const { return commands_; }

  // Primitives.
  virtual void beginDocument() {}
  // None of the operations defined here calls beginDocument or endDocument; the caller frames the
  // job.
  virtual void endDocument() {}
  virtual void appendInitialization(SCBInitializationType type);

  virtual void appendByte(std::uint8_t data);
  // The route by which the composites send their text, so an override here also changes what
  // stands between emphasis, size or alignment commands.
  virtual void appendData(const Bytes& data);
  // Does not pass through appendData by default. An emulation that treats text specially overrides
  // both, or the two calls give different bytes for the same content.
  virtual void appendBytes(const std::uint8_t* bytes, std::uint64_t length);
  // Verbatim in every emulation.
  void appendRawByte(std::uint8_t data);
  void appendRawData(const Bytes& data);
  // The source may lie inside the builder's own buffer. Null or a zero length appends nothing.
  void appendRawBytes(const std::uint8_t* bytes, std::uint64_t length);

  virtual void appendFontStyle(SCBFontStyleType type);
  virtual void appendCodePage(SCBCodePageType type);
  virtual void appendInternational(SCBInternationalType type);

  virtual void appendLineFeed() {}
  // Independent of the form without an argument: neither calls the other in the base, so
  // overriding one leaves the other empty.
  virtual void appendLineFeed(std::int64_t line);
  void appendDataWithLineFeed(const Bytes& data);
  void appendDataWithLineFeed(const Bytes& data, std::int64_t line);
  void appendBytesWithLineFeed(const std::uint8_t* bytes, std::uint64_t length);
  void appendBytesWithLineFeed(const std::uint8_t* bytes, std::uint64_t length, std::int64_t line);

  virtual void appendUnitFeed(std::int64_t unit);
  void appendDataWithUnitFeed(const Bytes& data, std::int64_t unit);
  void appendBytesWithUnitFeed(const std::uint8_t* bytes, std::uint64_t length, std::int64_t unit);

  virtual void appendCharacterSpace(std::int64_t space);
  virtual void appendLineSpace(std::int64_t lineSpace);

  // The composites call this with true and then false, so an override needs a command for both
  // values. The same holds for appendInvert and appendUnderLine.
  virtual void appendEmphasis(bool emphasis);
  void appendDataWithEmphasis(const Bytes& data);
  void appendBytesWithEmphasis(const std::uint8_t* bytes, std::uint64_t length);

  virtual void appendInvert(bool invert);
  void appendDataWithInvert(const Bytes& data);
  void appendBytesWithInvert(const std::uint8_t* bytes, std::uint64_t length);

  // An override must accept 1 for either factor and send it, since the composites return to normal
  // size with (1, 1).
  virtual void appendMultiple(std::int64_t width, std::int64_t height);
  void appendDataWithMultiple(const Bytes& data, std::int64_t width, std::int64_t height);
  void appendBytesWithMultiple(const std::uint8_t* bytes, std::uint64_t length, std::int64_t width,
                               std::int64_t height);
  void appendMultipleHeight(std::int64_t height);
  void appendDataWithMultipleHeight(const Bytes& data, std::int64_t height);
  void appendBytesWithMultipleHeight(const std::uint8_t* bytes, std::uint64_t length, std::int64_t height);
  void appendMultipleWidth(std::int64_t width);
  void appendDataWithMultipleWidth(const Bytes& data, std::int64_t width);
  void appendBytesWithMultipleWidth(const std::uint8_t* bytes, std::uint64_t length, std::int64_t width);

  virtual void appendUnderLine(bool underLine);
  void appendDataWithUnderLine(const Bytes& data);
  void appendBytesWithUnderLine(const std::uint8_t* bytes, std::uint64_t length);

  virtual void appendLogo(SCBLogoSize size, std::int64_t number);

  virtual void appendAbsolutePosition(std::int64_t position);
  // The position is not reset afterwards.
  void appendDataWithAbsolutePosition(const Bytes& data, std::int64_t position);
  void appendBytesWithAbsolutePosition(const std::uint8_t* bytes, std::uint64_t length, std::int64_t position);

  // An override must send a command for Left and not skip it as a default, because the aligned
  // forms rely on it to undo another alignment.
  virtual void appendAlignment(SCBAlignmentPosition position);
  // Ends with the alignment back at Left.
  void appendDataWithAlignment(const Bytes& data, SCBAlignmentPosition position);
  void appendBytesWithAlignment(const std::uint8_t* bytes, std::uint64_t length, SCBAlignmentPosition position);

  virtual void appendHorizontalTabPosition(const std::vector<std::int64_t>& positions);

  virtual void appendCutPaper(SCBCutPaperAction action);

  // A drawer pulse of 200 ms.
  void appendPeripheral(SCBPeripheralChannel channel);
  // The form to override for a drawer pulse; time is in milliseconds, as the short form's 200
  // shows. The short form is not virtual and ends here.
  virtual void appendPeripheral(SCBPeripheralChannel channel, std::int64_t time);

  // One buzz.
  void appendSound(SCBSoundChannel channel);
  virtual void appendSound(SCBSoundChannel channel, std::int64_t repeat);

  virtual void appendBarcodeData(const Bytes& data, SCBBarcodeSymbology symbology, SCBBarcodeWidth width,
                                 std::int64_t height, bool hri);
  void appendBarcodeBytes(const std::uint8_t* bytes, std::uint64_t length, SCBBarcodeSymbology symbology,
                          SCBBarcodeWidth width, std::int64_t height, bool hri);
  // By default an appendAbsolutePosition followed by the symbol. Virtual, unlike the aligned form,
  // so an emulation that places symbols in another way can replace the whole sequence.
  virtual void appendBarcodeDataWithAbsolutePosition(const Bytes& data, SCBBarcodeSymbology symbology,
                                                     SCBBarcodeWidth width, std::int64_t height, bool hri,
                                                     std::int64_t position);
  void appendBarcodeBytesWithAbsolutePosition(const std::uint8_t* bytes, std::uint64_t length,
                                              SCBBarcodeSymbology symbology, SCBBarcodeWidth width,
                                              std::int64_t height, bool hri, std::int64_t position);
  // An emulation influences this only through appendAlignment and appendBarcodeData, since the
  // sequence itself is fixed.
  void appendBarcodeDataWithAlignment(const Bytes& data, SCBBarcodeSymbology symbology, SCBBarcodeWidth width,
                                      std::int64_t height, bool hri, SCBAlignmentPosition position);
  void appendBarcodeBytesWithAlignment(const std::uint8_t* bytes, std::uint64_t length,
                                       SCBBarcodeSymbology symbology, SCBBarcodeWidth width, std::int64_t height,
                                       bool hri, SCBAlignmentPosition position);

  // The numbers arrive here as the caller gave them, so limits on line, column, module and aspect
  // are for the override to apply.
  virtual void appendPdf417Data(const Bytes& data, std::int64_t line, std::int64_t column, SCBPdf417Level level,
                                std::int64_t module, std::int64_t aspect);
  void appendPdf417Bytes(const std::uint8_t* bytes, std::uint64_t length, std::int64_t line, std::int64_t column,
                         SCBPdf417Level level, std::int64_t module, std::int64_t aspect);
  virtual void appendPdf417DataWithAbsolutePosition(const Bytes& data, std::int64_t line, std::int64_t column,
                                                    SCBPdf417Level level, std::int64_t module, std::int64_t aspect,
                                                    std::int64_t position);
  void appendPdf417BytesWithAbsolutePosition(const std::uint8_t* bytes, std::uint64_t length, std::int64_t line,
                                             std::int64_t column, SCBPdf417Level level, std::int64_t module,
                                             std::int64_t aspect, std::int64_t position);
  void appendPdf417DataWithAlignment(const Bytes& data, std::int64_t line, std::int64_t column,
                                     SCBPdf417Level level, std::int64_t module, std::int64_t aspect,
                                     SCBAlignmentPosition position);
  void appendPdf417BytesWithAlignment(const std::uint8_t* bytes, std::uint64_t length, std::int64_t line,
                                      std::int64_t column, SCBPdf417Level level, std::int64_t module,
                                      std::int64_t aspect, SCBAlignmentPosition position);

  // data refers to the caller's buffer or to a byte form's temporary copy, so an override must not
  // keep the reference after it returns.
  virtual void appendQrCodeData(const Bytes& data, SCBQrCodeModel model, SCBQrCodeLevel level, std::int64_t cell);
  void appendQrCodeBytes(const std::uint8_t* bytes, std::uint64_t length, SCBQrCodeModel model,
                         SCBQrCodeLevel level, std::int64_t cell);
  virtual void appendQrCodeDataWithAbsolutePosition(const Bytes& data, SCBQrCodeModel model, SCBQrCodeLevel level,
                                                    std::int64_t cell, std::int64_t position);
  void appendQrCodeBytesWithAbsolutePosition(const std::uint8_t* bytes, std::uint64_t length,
                                             SCBQrCodeModel model, SCBQrCodeLevel level, std::int64_t cell,
                                             std::int64_t position);
  void appendQrCodeDataWithAlignment(const Bytes& data, SCBQrCodeModel model, SCBQrCodeLevel level,
                                     std::int64_t cell, SCBAlignmentPosition position);
  void appendQrCodeBytesWithAlignment(const std::uint8_t* bytes, std::uint64_t length, SCBQrCodeModel model,
                                      SCBQrCodeLevel level, std::int64_t cell, SCBAlignmentPosition position);

  // The raster hook: prints a converted image.
  virtual void appendBitmap(const SCBBitmapConverter& converter, std::int64_t position, bool compression);

  // Image operations. A width of 0 or less takes the image's own width; the
  // short forms take the image's width, keep the aspect and do not turn.
  void appendBitmap(const platform::Image* image, bool diffusion, std::int64_t width, bool bothScale,
                    SCBBitmapConverterRotation rotation);
  void appendBitmap(const platform::Image* image, bool diffusion, SCBBitmapConverterRotation rotation);
  void appendBitmap(const platform::Image* image, bool diffusion, std::int64_t width, bool bothScale);
  void appendBitmap(const platform::Image* image, bool diffusion);
  // The position goes into the raster command; no position command is added.
  void appendBitmapWithAbsolutePosition(const platform::Image* image, bool diffusion, std::int64_t width,
                                        bool bothScale, SCBBitmapConverterRotation rotation, std::int64_t position);
  void appendBitmapWithAbsolutePosition(const platform::Image* image, bool diffusion,
                                        SCBBitmapConverterRotation rotation, std::int64_t position);
  // Two integers of the same type stand around the scale flag: the width comes before bothScale,
  // the position last.
  void appendBitmapWithAbsolutePosition(const platform::Image* image, bool diffusion, std::int64_t width,
                                        bool bothScale, std::int64_t position);
  void appendBitmapWithAbsolutePosition(const platform::Image* image, bool diffusion, std::int64_t position);
  // Between two alignment commands, the image uncompressed at position 0.
  void appendBitmapWithAlignment(const platform::Image* image, bool diffusion, std::int64_t width, bool bothScale,
                                 SCBBitmapConverterRotation rotation, SCBAlignmentPosition position);
  // position names an alignment here, not a distance as in the forms above.
  void appendBitmapWithAlignment(const platform::Image* image, bool diffusion, SCBBitmapConverterRotation rotation,
                                 SCBAlignmentPosition position);
  void appendBitmapWithAlignment(const platform::Image* image, bool diffusion, std::int64_t width, bool bothScale,
                                 SCBAlignmentPosition position);
  void appendBitmapWithAlignment(const platform::Image* image, bool diffusion, SCBAlignmentPosition position);

  // No composite uses this; a caller sends it on its own.
  virtual void appendBlackMark(SCBBlackMarkType type);

  // The base keeps no record of page mode, so pairing this with endPageMode is up to the caller.
  virtual void beginPageMode(const Rect& rect, SCBBitmapConverterRotation rotation);
  virtual void endPageMode() {}
  virtual void appendPageModeVerticalAbsolutePosition(std::int64_t position);
  virtual void appendPageModeRotation(SCBBitmapConverterRotation rotation);

 private:
  // Raises the capacity and leaves the size alone; the raw appends call it before they write.
  void makeRoom(std::uint64_t length);

  // Private, so a derived builder reaches it through commands() or the append operations. The
  // builder owns the bytes, and they live as long as it does.
  Bytes commands_;
};

}  // namespace printer
