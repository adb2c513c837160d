#pragma once
// The command builders of the seven printer command languages. Each sends
// every emulation operation of the base to the command encoder of its
// language; an operation that its printers lack appends nothing.
//
// The languages come in two families. The Vuva family base sends every
// operation to its Vuva form and keeps the page-mode flag that chooses the
// raster form of images; the ESC/POS family base does the same with the
// ESC/POS forms. The seven builders are leaves that override only the
// operations in which their language differs from its family.

#include <cstdint>
#include <vector>

#include "printer/commands/builder.h"
#include "printer/commands/types.h"

namespace printer {

// Every operation in its Vuva form; the page-mode flag chooses between
// the VuvaLine raster (in page mode) and the raster hook.
class VuvaFamilyBuilder : public ISCBBuilder {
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
  // In page mode the VuvaLine raster; otherwise appendRaster.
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

 protected:
  // The raster form of images outside page mode: the VuvaLine raster here.
  virtual void appendRaster(const SCBBitmapConverter& converter, std::int64_t position, bool compression);

 private:
  bool pageMode_ = false;
};

// Every operation in its ESC/POS form, with the page-mode flag.
class EscPosFamilyBuilder : public ISCBBuilder {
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
  // The column raster in page mode, the ESC/POS raster otherwise.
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

// VuvaPRNT: Vuva commands, VuvaPRNT logos, black mark and raster (VuvaLine
// raster in page mode).
class VuvaPRNTBuilderImpl : public VuvaFamilyBuilder {
 public:
  void appendLogo(SCBLogoSize size, std::int64_t number) override;
  void appendBlackMark(SCBBlackMarkType type) override;

 protected:
  void appendRaster(const SCBBitmapConverter& converter, std::int64_t position, bool compression) override;
};

// VuvaPRNT L: as VuvaPRNT, with its packed raster (VuvaLine raster in page mode).
class VuvaPRNTLBuilderImpl final : public VuvaPRNTBuilderImpl {
 protected:
  void appendRaster(const SCBBitmapConverter& converter, std::int64_t position, bool compression) override;
};

// Vuva Line mode: Vuva commands throughout.
class VuvaLineBuilderImpl final : public VuvaFamilyBuilder {};

// VuvaGraphic, the raster-only language: no text; barcodes and symbols are
// drawn as raster at a position of their own. The drawer and the buzzer take
// the Vuva commands.
class VuvaGraphicBuilderImpl final : public VuvaFamilyBuilder {
 public:
  using VuvaFamilyBuilder::appendBitmap;
  using VuvaFamilyBuilder::appendLineFeed;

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

// Vuva dot impact: Vuva commands and its own spacing, style and tab forms;
// no barcodes, symbols or page mode, its own raster throughout.
class VuvaDotImpactBuilderImpl final : public VuvaFamilyBuilder {
 public:
  using VuvaFamilyBuilder::appendBitmap;

  void appendFontStyle(SCBFontStyleType type) override;
  void appendCodePage(SCBCodePageType type) override;
  void appendCharacterSpace(std::int64_t space) override;
  void appendLineSpace(std::int64_t lineSpace) override;
  void appendMultiple(std::int64_t width, std::int64_t height) override;
  void appendHorizontalTabPosition(const std::vector<std::int64_t>& positions) override;
  void appendBarcodeData(const Bytes& data, SCBBarcodeSymbology symbology, SCBBarcodeWidth width, std::int64_t height,
                         bool hri) override;
  void appendPdf417Data(const Bytes& data, std::int64_t line, std::int64_t column, SCBPdf417Level level,
                        std::int64_t module, std::int64_t aspect) override;
  void appendQrCodeData(const Bytes& data, SCBQrCodeModel model, SCBQrCodeLevel level, std::int64_t cell) override;
  void appendBitmap(const SCBBitmapConverter& converter, std::int64_t position, bool compression) override;
  void beginPageMode(const Rect& rect, SCBBitmapConverterRotation rotation) override;
  void endPageMode() override;
  void appendPageModeVerticalAbsolutePosition(std::int64_t position) override;
  void appendPageModeRotation(SCBBitmapConverterRotation rotation) override;
};

// ESC/POS (column raster in page mode).
class EscPosBuilderImpl final : public EscPosFamilyBuilder {};

// ESC/POS mobile: its own forms where it has them, ESC/POS ones elsewhere.
class EscPosMobileBuilderImpl final : public EscPosFamilyBuilder {
 public:
  using EscPosFamilyBuilder::appendBitmap;
  using EscPosFamilyBuilder::appendPeripheral;
  using EscPosFamilyBuilder::appendSound;

  void beginDocument() override;
  void appendInitialization(SCBInitializationType type) override;
  void appendFontStyle(SCBFontStyleType type) override;
  void appendCodePage(SCBCodePageType type) override;
  void appendInternational(SCBInternationalType type) override;
  void appendUnitFeed(std::int64_t unit) override;
  void appendLineSpace(std::int64_t lineSpace) override;
  void appendUnderLine(bool underLine) override;
  void appendLogo(SCBLogoSize size, std::int64_t number) override;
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
};

}  // namespace printer
