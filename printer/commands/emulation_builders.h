#pragma once
// The command builders of the seven printer command languages. Each sends
// every emulation operation of the base to the command encoder of its
// language; an operation that its printers lack appends nothing.

#include <cstdint>
#include <vector>

#include "printer/commands/builder.h"
#include "printer/commands/types.h"

namespace printer {

// VuvaPRNT: Vuva commands, VuvaPRNT logos and raster (VuvaLine raster in page mode).
class VuvaPRNTBuilderImpl : public ISCBBuilder {
 public:
  using ISCBBuilder::appendBitmap;
  using ISCBBuilder::appendLineFeed;
  using ISCBBuilder::appendPeripheral;
  using ISCBBuilder::appendSound;

  void beginDocument() override;
  void endDocument() override;
  void appendInitialization(SCBInitializationType type) override;
  void appendFontStyle(SCBFontStyleType type) override;
  void appendCodePage(SCBCodePageType type) override;
  void appendInternational(SCBInternationalType type) override;
  void appendLineFeed() override;
  void appendLineFeed(std::int64_t line) override;
  void appendUnitFeed(std::int64_t unit) override;
  void appendCharacterSpace(std::int64_t space) override;
  void appendLineSpace(std::int64_t lineSpace) override;
  void appendEmphasis(bool emphasis) override;
  void appendInvert(bool invert) override;
  void appendMultiple(std::int64_t width, std::int64_t height) override;
  void appendUnderLine(bool underLine) override;
  void appendLogo(SCBLogoSize size, std::int64_t number) override;
  void appendAbsolutePosition(std::int64_t position) override;
  void appendAlignment(SCBAlignmentPosition position) override;
  void appendHorizontalTabPosition(const std::vector<std::int64_t>& positions) override;
  void appendCutPaper(SCBCutPaperAction action) override;
  void appendPeripheral(SCBPeripheralChannel channel, std::int64_t time) override;
  void appendSound(SCBSoundChannel channel, std::int64_t repeat) override;
  void appendBarcodeData(const Bytes& data, SCBBarcodeSymbology symbology, SCBBarcodeWidth width, std::int64_t height,
                         bool hri) override;
  void appendPdf417Data(const Bytes& data, std::int64_t line, std::int64_t column, SCBPdf417Level level,
                        std::int64_t module, std::int64_t aspect) override;
  void appendQrCodeData(const Bytes& data, SCBQrCodeModel model, SCBQrCodeLevel level, std::int64_t cell) override;
  void appendBitmap(const SCBBitmapConverter& converter, std::int64_t position, bool compression) override;
  void appendBlackMark(SCBBlackMarkType type) override;
  void beginPageMode(const Rect& rect, SCBBitmapConverterRotation rotation) override;
  void endPageMode() override;
  void appendPageModeVerticalAbsolutePosition(std::int64_t position) override;
  void appendPageModeRotation(SCBBitmapConverterRotation rotation) override;

  // Chooses the raster form of images; set by the page-mode operations,
  // cleared by beginDocument and appendInitialization.
  bool pageMode() const { return pageMode_; }
  void setPageMode(bool pageMode) { pageMode_ = pageMode; }

 private:
  bool pageMode_ = false;
};

// VuvaPRNT L: as VuvaPRNT, with its packed raster (VuvaLine raster in page mode).
class VuvaPRNTLBuilderImpl : public ISCBBuilder {
 public:
  using ISCBBuilder::appendBitmap;
  using ISCBBuilder::appendLineFeed;
  using ISCBBuilder::appendPeripheral;
  using ISCBBuilder::appendSound;

  void beginDocument() override;
  void endDocument() override;
  void appendInitialization(SCBInitializationType type) override;
  void appendFontStyle(SCBFontStyleType type) override;
  void appendCodePage(SCBCodePageType type) override;
  void appendInternational(SCBInternationalType type) override;
  void appendLineFeed() override;
  void appendLineFeed(std::int64_t line) override;
  void appendUnitFeed(std::int64_t unit) override;
  void appendCharacterSpace(std::int64_t space) override;
  void appendLineSpace(std::int64_t lineSpace) override;
  void appendEmphasis(bool emphasis) override;
  void appendInvert(bool invert) override;
  void appendMultiple(std::int64_t width, std::int64_t height) override;
  void appendUnderLine(bool underLine) override;
  void appendLogo(SCBLogoSize size, std::int64_t number) override;
  void appendAbsolutePosition(std::int64_t position) override;
  void appendAlignment(SCBAlignmentPosition position) override;
  void appendHorizontalTabPosition(const std::vector<std::int64_t>& positions) override;
  void appendCutPaper(SCBCutPaperAction action) override;
  void appendPeripheral(SCBPeripheralChannel channel, std::int64_t time) override;
  void appendSound(SCBSoundChannel channel, std::int64_t repeat) override;
  void appendBarcodeData(const Bytes& data, SCBBarcodeSymbology symbology, SCBBarcodeWidth width, std::int64_t height,
                         bool hri) override;
  void appendPdf417Data(const Bytes& data, std::int64_t line, std::int64_t column, SCBPdf417Level level,
                        std::int64_t module, std::int64_t aspect) override;
  void appendQrCodeData(const Bytes& data, SCBQrCodeModel model, SCBQrCodeLevel level, std::int64_t cell) override;
  void appendBitmap(const SCBBitmapConverter& converter, std::int64_t position, bool compression) override;
  void appendBlackMark(SCBBlackMarkType type) override;
  void beginPageMode(const Rect& rect, SCBBitmapConverterRotation rotation) override;
  void endPageMode() override;
  void appendPageModeVerticalAbsolutePosition(std::int64_t position) override;
  void appendPageModeRotation(SCBBitmapConverterRotation rotation) override;

  // Chooses the raster form of images; set by the page-mode operations,
  // cleared by beginDocument and appendInitialization.
  bool pageMode() const { return pageMode_; }
  void setPageMode(bool pageMode) { pageMode_ = pageMode; }

 private:
  bool pageMode_ = false;
};

// Vuva Line mode: Vuva commands throughout.
class VuvaLineBuilderImpl : public ISCBBuilder {
 public:
  using ISCBBuilder::appendBitmap;
  using ISCBBuilder::appendLineFeed;
  using ISCBBuilder::appendPeripheral;
  using ISCBBuilder::appendSound;

  void beginDocument() override;
  void endDocument() override;
  void appendInitialization(SCBInitializationType type) override;
  void appendFontStyle(SCBFontStyleType type) override;
  void appendCodePage(SCBCodePageType type) override;
  void appendInternational(SCBInternationalType type) override;
  void appendLineFeed() override;
  void appendLineFeed(std::int64_t line) override;
  void appendUnitFeed(std::int64_t unit) override;
  void appendCharacterSpace(std::int64_t space) override;
  void appendLineSpace(std::int64_t lineSpace) override;
  void appendEmphasis(bool emphasis) override;
  void appendInvert(bool invert) override;
  void appendMultiple(std::int64_t width, std::int64_t height) override;
  void appendUnderLine(bool underLine) override;
  void appendLogo(SCBLogoSize size, std::int64_t number) override;
  void appendAbsolutePosition(std::int64_t position) override;
  void appendAlignment(SCBAlignmentPosition position) override;
  void appendHorizontalTabPosition(const std::vector<std::int64_t>& positions) override;
  void appendCutPaper(SCBCutPaperAction action) override;
  void appendPeripheral(SCBPeripheralChannel channel, std::int64_t time) override;
  void appendSound(SCBSoundChannel channel, std::int64_t repeat) override;
  void appendBarcodeData(const Bytes& data, SCBBarcodeSymbology symbology, SCBBarcodeWidth width, std::int64_t height,
                         bool hri) override;
  void appendPdf417Data(const Bytes& data, std::int64_t line, std::int64_t column, SCBPdf417Level level,
                        std::int64_t module, std::int64_t aspect) override;
  void appendQrCodeData(const Bytes& data, SCBQrCodeModel model, SCBQrCodeLevel level, std::int64_t cell) override;
  void appendBitmap(const SCBBitmapConverter& converter, std::int64_t position, bool compression) override;
  void appendBlackMark(SCBBlackMarkType type) override;
  void beginPageMode(const Rect& rect, SCBBitmapConverterRotation rotation) override;
  void endPageMode() override;
  void appendPageModeVerticalAbsolutePosition(std::int64_t position) override;
  void appendPageModeRotation(SCBBitmapConverterRotation rotation) override;
};

// VuvaGraphic, the raster-only language: no text; barcodes and symbols are
// drawn as raster at a position of their own.
class VuvaGraphicBuilderImpl : public ISCBBuilder {
 public:
  using ISCBBuilder::appendBitmap;
  using ISCBBuilder::appendLineFeed;
  using ISCBBuilder::appendPeripheral;
  using ISCBBuilder::appendSound;

  void beginDocument() override;
  void endDocument() override;
  void appendInitialization(SCBInitializationType type) override;
  void appendByte(std::uint8_t data) override;
  void appendData(const Bytes& data) override;
  void appendBytes(const std::uint8_t* bytes, std::uint64_t length) override;
  void appendFontStyle(SCBFontStyleType type) override;
  void appendCodePage(SCBCodePageType type) override;
  void appendInternational(SCBInternationalType type) override;
  void appendLineFeed() override;
  void appendLineFeed(std::int64_t line) override;
  void appendUnitFeed(std::int64_t unit) override;
  void appendCharacterSpace(std::int64_t space) override;
  void appendLineSpace(std::int64_t lineSpace) override;
  void appendEmphasis(bool emphasis) override;
  void appendInvert(bool invert) override;
  void appendMultiple(std::int64_t width, std::int64_t height) override;
  void appendUnderLine(bool underLine) override;
  void appendLogo(SCBLogoSize size, std::int64_t number) override;
  void appendAbsolutePosition(std::int64_t position) override;
  void appendAlignment(SCBAlignmentPosition position) override;
  void appendHorizontalTabPosition(const std::vector<std::int64_t>& positions) override;
  void appendCutPaper(SCBCutPaperAction action) override;
  void appendPeripheral(SCBPeripheralChannel channel, std::int64_t time) override;
  void appendSound(SCBSoundChannel channel, std::int64_t repeat) override;
  void appendBarcodeData(const Bytes& data, SCBBarcodeSymbology symbology, SCBBarcodeWidth width, std::int64_t height,
                         bool hri) override;
  void appendBarcodeDataWithAbsolutePosition(const Bytes& data, SCBBarcodeSymbology symbology, SCBBarcodeWidth width,
                                             std::int64_t height, bool hri, std::int64_t position) override;
  void appendPdf417Data(const Bytes& data, std::int64_t line, std::int64_t column, SCBPdf417Level level,
                        std::int64_t module, std::int64_t aspect) override;
  void appendPdf417DataWithAbsolutePosition(const Bytes& data, std::int64_t line, std::int64_t column,
                                            SCBPdf417Level level, std::int64_t module, std::int64_t aspect,
                                            std::int64_t position) override;
  void appendQrCodeData(const Bytes& data, SCBQrCodeModel model, SCBQrCodeLevel level, std::int64_t cell) override;
  void appendQrCodeDataWithAbsolutePosition(const Bytes& data, SCBQrCodeModel model, SCBQrCodeLevel level,
                                            std::int64_t cell, std::int64_t position) override;
  void appendBitmap(const SCBBitmapConverter& converter, std::int64_t position, bool compression) override;
  void appendBlackMark(SCBBlackMarkType type) override;
  void beginPageMode(const Rect& rect, SCBBitmapConverterRotation rotation) override;
  void endPageMode() override;
  void appendPageModeVerticalAbsolutePosition(std::int64_t position) override;
  void appendPageModeRotation(SCBBitmapConverterRotation rotation) override;
};

// ESC/POS (column raster in page mode).
class EscPosBuilderImpl : public ISCBBuilder {
 public:
  using ISCBBuilder::appendBitmap;
  using ISCBBuilder::appendLineFeed;
  using ISCBBuilder::appendPeripheral;
  using ISCBBuilder::appendSound;

  void beginDocument() override;
  void endDocument() override;
  void appendInitialization(SCBInitializationType type) override;
  void appendFontStyle(SCBFontStyleType type) override;
  void appendCodePage(SCBCodePageType type) override;
  void appendInternational(SCBInternationalType type) override;
  void appendLineFeed() override;
  void appendLineFeed(std::int64_t line) override;
  void appendUnitFeed(std::int64_t unit) override;
  void appendCharacterSpace(std::int64_t space) override;
  void appendLineSpace(std::int64_t lineSpace) override;
  void appendEmphasis(bool emphasis) override;
  void appendInvert(bool invert) override;
  void appendMultiple(std::int64_t width, std::int64_t height) override;
  void appendUnderLine(bool underLine) override;
  void appendLogo(SCBLogoSize size, std::int64_t number) override;
  void appendAbsolutePosition(std::int64_t position) override;
  void appendAlignment(SCBAlignmentPosition position) override;
  void appendHorizontalTabPosition(const std::vector<std::int64_t>& positions) override;
  void appendCutPaper(SCBCutPaperAction action) override;
  void appendPeripheral(SCBPeripheralChannel channel, std::int64_t time) override;
  void appendSound(SCBSoundChannel channel, std::int64_t repeat) override;
  void appendBarcodeData(const Bytes& data, SCBBarcodeSymbology symbology, SCBBarcodeWidth width, std::int64_t height,
                         bool hri) override;
  void appendPdf417Data(const Bytes& data, std::int64_t line, std::int64_t column, SCBPdf417Level level,
                        std::int64_t module, std::int64_t aspect) override;
  void appendQrCodeData(const Bytes& data, SCBQrCodeModel model, SCBQrCodeLevel level, std::int64_t cell) override;
  void appendBitmap(const SCBBitmapConverter& converter, std::int64_t position, bool compression) override;
  void appendBlackMark(SCBBlackMarkType type) override;
  void beginPageMode(const Rect& rect, SCBBitmapConverterRotation rotation) override;
  void endPageMode() override;
  void appendPageModeVerticalAbsolutePosition(std::int64_t position) override;
  void appendPageModeRotation(SCBBitmapConverterRotation rotation) override;

  // Chooses the raster form of images; set by the page-mode operations,
  // cleared by beginDocument and appendInitialization.
  bool pageMode() const { return pageMode_; }
  void setPageMode(bool pageMode) { pageMode_ = pageMode; }

 private:
  bool pageMode_ = false;
};

// ESC/POS mobile: its own forms where it has them, ESC/POS ones elsewhere.
class EscPosMobileBuilderImpl : public ISCBBuilder {
 public:
  using ISCBBuilder::appendBitmap;
  using ISCBBuilder::appendLineFeed;
  using ISCBBuilder::appendPeripheral;
  using ISCBBuilder::appendSound;

  void beginDocument() override;
  void endDocument() override;
  void appendInitialization(SCBInitializationType type) override;
  void appendFontStyle(SCBFontStyleType type) override;
  void appendCodePage(SCBCodePageType type) override;
  void appendInternational(SCBInternationalType type) override;
  void appendLineFeed() override;
  void appendLineFeed(std::int64_t line) override;
  void appendUnitFeed(std::int64_t unit) override;
  void appendCharacterSpace(std::int64_t space) override;
  void appendLineSpace(std::int64_t lineSpace) override;
  void appendEmphasis(bool emphasis) override;
  void appendInvert(bool invert) override;
  void appendMultiple(std::int64_t width, std::int64_t height) override;
  void appendUnderLine(bool underLine) override;
  void appendLogo(SCBLogoSize size, std::int64_t number) override;
  void appendAbsolutePosition(std::int64_t position) override;
  void appendAlignment(SCBAlignmentPosition position) override;
  void appendHorizontalTabPosition(const std::vector<std::int64_t>& positions) override;
  void appendCutPaper(SCBCutPaperAction action) override;
  void appendPeripheral(SCBPeripheralChannel channel, std::int64_t time) override;
  void appendSound(SCBSoundChannel channel, std::int64_t repeat) override;
  void appendBarcodeData(const Bytes& data, SCBBarcodeSymbology symbology, SCBBarcodeWidth width, std::int64_t height,
                         bool hri) override;
  void appendPdf417Data(const Bytes& data, std::int64_t line, std::int64_t column, SCBPdf417Level level,
                        std::int64_t module, std::int64_t aspect) override;
  void appendQrCodeData(const Bytes& data, SCBQrCodeModel model, SCBQrCodeLevel level, std::int64_t cell) override;
  void appendBitmap(const SCBBitmapConverter& converter, std::int64_t position, bool compression) override;
  void appendBlackMark(SCBBlackMarkType type) override;
  void beginPageMode(const Rect& rect, SCBBitmapConverterRotation rotation) override;
  void endPageMode() override;
  void appendPageModeVerticalAbsolutePosition(std::int64_t position) override;
  void appendPageModeRotation(SCBBitmapConverterRotation rotation) override;

  // Chooses the raster form of images; set by the page-mode operations,
  // cleared by beginDocument and appendInitialization.
  bool pageMode() const { return pageMode_; }
  void setPageMode(bool pageMode) { pageMode_ = pageMode; }

 private:
  bool pageMode_ = false;
};

// Vuva dot impact: Vuva commands, no barcodes, symbols or page mode.
class VuvaDotImpactBuilderImpl : public ISCBBuilder {
 public:
  using ISCBBuilder::appendBitmap;
  using ISCBBuilder::appendLineFeed;
  using ISCBBuilder::appendPeripheral;
  using ISCBBuilder::appendSound;

  void beginDocument() override;
  void endDocument() override;
  void appendInitialization(SCBInitializationType type) override;
  void appendFontStyle(SCBFontStyleType type) override;
  void appendCodePage(SCBCodePageType type) override;
  void appendInternational(SCBInternationalType type) override;
  void appendLineFeed() override;
  void appendLineFeed(std::int64_t line) override;
  void appendUnitFeed(std::int64_t unit) override;
  void appendCharacterSpace(std::int64_t space) override;
  void appendLineSpace(std::int64_t lineSpace) override;
  void appendEmphasis(bool emphasis) override;
  void appendInvert(bool invert) override;
  void appendMultiple(std::int64_t width, std::int64_t height) override;
  void appendUnderLine(bool underLine) override;
  void appendLogo(SCBLogoSize size, std::int64_t number) override;
  void appendAbsolutePosition(std::int64_t position) override;
  void appendAlignment(SCBAlignmentPosition position) override;
  void appendHorizontalTabPosition(const std::vector<std::int64_t>& positions) override;
  void appendCutPaper(SCBCutPaperAction action) override;
  void appendPeripheral(SCBPeripheralChannel channel, std::int64_t time) override;
  void appendSound(SCBSoundChannel channel, std::int64_t repeat) override;
  void appendBarcodeData(const Bytes& data, SCBBarcodeSymbology symbology, SCBBarcodeWidth width, std::int64_t height,
                         bool hri) override;
  void appendPdf417Data(const Bytes& data, std::int64_t line, std::int64_t column, SCBPdf417Level level,
                        std::int64_t module, std::int64_t aspect) override;
  void appendQrCodeData(const Bytes& data, SCBQrCodeModel model, SCBQrCodeLevel level, std::int64_t cell) override;
  void appendBitmap(const SCBBitmapConverter& converter, std::int64_t position, bool compression) override;
  void appendBlackMark(SCBBlackMarkType type) override;
  void beginPageMode(const Rect& rect, SCBBitmapConverterRotation rotation) override;
  void endPageMode() override;
  void appendPageModeVerticalAbsolutePosition(std::int64_t position) override;
  void appendPageModeRotation(SCBBitmapConverterRotation rotation) override;
};

}  // namespace printer
