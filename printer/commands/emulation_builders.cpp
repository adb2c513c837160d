#include "printer/commands/emulation_builders.h"

#include "printer/commands/barcode/barcode_command.h"
#include "printer/commands/raster/bitmap.h"
#include "printer/commands/black_mark_command.h"
#include "printer/commands/code_page_commands.h"
#include "printer/commands/cut_paper_command.h"
#include "printer/commands/document_commands.h"
#include "printer/commands/feed_commands.h"
#include "printer/commands/logo_command.h"
#include "printer/commands/page_mode_commands.h"
#include "printer/commands/pdf417.h"
#include "printer/commands/peripheral_commands.h"
#include "printer/commands/position_commands.h"
#include "printer/commands/qr_code.h"
#include "printer/commands/spacing_commands.h"
#include "printer/commands/tab_position_command.h"
#include "printer/commands/text_style_commands.h"

namespace printer {

// ---------------------------------------------------------------- VuvaPRNT

void VuvaPRNTBuilderImpl::beginDocument() {
  SCBBeginDocument::appendVuva(commands());
  pageMode_ = false;
}
void VuvaPRNTBuilderImpl::endDocument() { SCBEndDocument::appendVuva(commands()); }
void VuvaPRNTBuilderImpl::appendInitialization(SCBInitializationType type) {
  SCBInitialization::appendVuva(commands(), type);
  pageMode_ = false;
}
void VuvaPRNTBuilderImpl::appendFontStyle(SCBFontStyleType type) { SCBFontStyle::appendVuva(commands(), type); }
void VuvaPRNTBuilderImpl::appendCodePage(SCBCodePageType type) { SCBCodePage::appendVuva(commands(), type); }
void VuvaPRNTBuilderImpl::appendInternational(SCBInternationalType type) {
  SCBInternational::appendVuva(commands(), type);
}
void VuvaPRNTBuilderImpl::appendLineFeed() { SCBLineFeed::appendVuva(commands()); }
void VuvaPRNTBuilderImpl::appendLineFeed(std::int64_t line) { SCBLineFeed::appendVuva(commands(), line); }
void VuvaPRNTBuilderImpl::appendUnitFeed(std::int64_t unit) { SCBUnitFeed::appendVuva(commands(), unit); }
void VuvaPRNTBuilderImpl::appendCharacterSpace(std::int64_t space) {
  SCBCharacterSpace::appendVuva(commands(), space);
}
void VuvaPRNTBuilderImpl::appendLineSpace(std::int64_t lineSpace) {
  SCBLineSpace::appendVuva(commands(), lineSpace);
}
void VuvaPRNTBuilderImpl::appendEmphasis(bool emphasis) { SCBEmphasis::appendVuva(commands(), emphasis); }
void VuvaPRNTBuilderImpl::appendInvert(bool invert) { SCBInvert::appendVuva(commands(), invert); }
void VuvaPRNTBuilderImpl::appendMultiple(std::int64_t width, std::int64_t height) {
  SCBMultiple::appendVuva(commands(), width, height);
}
void VuvaPRNTBuilderImpl::appendUnderLine(bool underLine) { SCBUnderLine::appendVuva(commands(), underLine); }
void VuvaPRNTBuilderImpl::appendLogo(SCBLogoSize size, std::int64_t number) {
  SCBLogo::appendVuvaPRNT(commands(), size, number);
}
void VuvaPRNTBuilderImpl::appendAbsolutePosition(std::int64_t position) {
  SCBAbsolutePosition::appendVuva(commands(), position);
}
void VuvaPRNTBuilderImpl::appendAlignment(SCBAlignmentPosition position) {
  SCBAlignment::appendVuva(commands(), position);
}
void VuvaPRNTBuilderImpl::appendHorizontalTabPosition(const std::vector<std::int64_t>& positions) {
  SCBHorizontalTabPosition::appendVuva(commands(), positions);
}
void VuvaPRNTBuilderImpl::appendCutPaper(SCBCutPaperAction action) { SCBCutPaper::appendVuva(commands(), action); }
void VuvaPRNTBuilderImpl::appendPeripheral(SCBPeripheralChannel channel, std::int64_t time) {
  SCBPeripheral::appendVuva(commands(), channel, time);
}
void VuvaPRNTBuilderImpl::appendSound(SCBSoundChannel channel, std::int64_t repeat) {
  SCBSound::appendVuva(commands(), channel, repeat);
}
void VuvaPRNTBuilderImpl::appendBarcodeData(const Bytes& data, SCBBarcodeSymbology symbology, SCBBarcodeWidth width,
                                            std::int64_t height, bool hri) {
  SCBBarcode::appendVuva(commands(), data, symbology, width, height, hri);
}
void VuvaPRNTBuilderImpl::appendPdf417Data(const Bytes& data, std::int64_t line, std::int64_t column,
                                           SCBPdf417Level level, std::int64_t module, std::int64_t aspect) {
  SCBPdf417::appendVuva(commands(), data, line, column, level, module, aspect);
}
void VuvaPRNTBuilderImpl::appendQrCodeData(const Bytes& data, SCBQrCodeModel model, SCBQrCodeLevel level,
                                           std::int64_t cell) {
  SCBQrCode::appendVuva(commands(), data, model, level, cell);
}
void VuvaPRNTBuilderImpl::appendBitmap(const SCBBitmapConverter& converter, std::int64_t position,
                                       bool compression) {
  if (pageMode_) {
    SCBBitmap::appendVuvaLine(commands(), converter, position, compression);
  } else {
    SCBBitmap::appendVuvaPRNT(commands(), converter, position, compression);
  }
}
void VuvaPRNTBuilderImpl::appendBlackMark(SCBBlackMarkType type) { SCBBlackMark::appendVuvaPRNT(commands(), type); }
void VuvaPRNTBuilderImpl::beginPageMode(const Rect& rect, SCBBitmapConverterRotation rotation) {
  SCBBeginPageMode::appendVuva(commands(), rect, rotation);
  pageMode_ = true;
}
void VuvaPRNTBuilderImpl::endPageMode() {
  SCBEndPageMode::appendVuva(commands());
  pageMode_ = false;
}
void VuvaPRNTBuilderImpl::appendPageModeVerticalAbsolutePosition(std::int64_t position) {
  SCBPageModeVerticalAbsolutePosition::appendVuva(commands(), position);
}
void VuvaPRNTBuilderImpl::appendPageModeRotation(SCBBitmapConverterRotation rotation) {
  SCBPageModeRotation::appendVuva(commands(), rotation);
}

// ---------------------------------------------------------------- VuvaPRNT L

void VuvaPRNTLBuilderImpl::beginDocument() {
  SCBBeginDocument::appendVuva(commands());
  pageMode_ = false;
}
void VuvaPRNTLBuilderImpl::endDocument() { SCBEndDocument::appendVuva(commands()); }
void VuvaPRNTLBuilderImpl::appendInitialization(SCBInitializationType type) {
  SCBInitialization::appendVuva(commands(), type);
  pageMode_ = false;
}
void VuvaPRNTLBuilderImpl::appendFontStyle(SCBFontStyleType type) { SCBFontStyle::appendVuva(commands(), type); }
void VuvaPRNTLBuilderImpl::appendCodePage(SCBCodePageType type) { SCBCodePage::appendVuva(commands(), type); }
void VuvaPRNTLBuilderImpl::appendInternational(SCBInternationalType type) {
  SCBInternational::appendVuva(commands(), type);
}
void VuvaPRNTLBuilderImpl::appendLineFeed() { SCBLineFeed::appendVuva(commands()); }
void VuvaPRNTLBuilderImpl::appendLineFeed(std::int64_t line) { SCBLineFeed::appendVuva(commands(), line); }
void VuvaPRNTLBuilderImpl::appendUnitFeed(std::int64_t unit) { SCBUnitFeed::appendVuva(commands(), unit); }
void VuvaPRNTLBuilderImpl::appendCharacterSpace(std::int64_t space) {
  SCBCharacterSpace::appendVuva(commands(), space);
}
void VuvaPRNTLBuilderImpl::appendLineSpace(std::int64_t lineSpace) {
  SCBLineSpace::appendVuva(commands(), lineSpace);
}
void VuvaPRNTLBuilderImpl::appendEmphasis(bool emphasis) { SCBEmphasis::appendVuva(commands(), emphasis); }
void VuvaPRNTLBuilderImpl::appendInvert(bool invert) { SCBInvert::appendVuva(commands(), invert); }
void VuvaPRNTLBuilderImpl::appendMultiple(std::int64_t width, std::int64_t height) {
  SCBMultiple::appendVuva(commands(), width, height);
}
void VuvaPRNTLBuilderImpl::appendUnderLine(bool underLine) { SCBUnderLine::appendVuva(commands(), underLine); }
void VuvaPRNTLBuilderImpl::appendLogo(SCBLogoSize size, std::int64_t number) {
  SCBLogo::appendVuvaPRNT(commands(), size, number);
}
void VuvaPRNTLBuilderImpl::appendAbsolutePosition(std::int64_t position) {
  SCBAbsolutePosition::appendVuva(commands(), position);
}
void VuvaPRNTLBuilderImpl::appendAlignment(SCBAlignmentPosition position) {
  SCBAlignment::appendVuva(commands(), position);
}
void VuvaPRNTLBuilderImpl::appendHorizontalTabPosition(const std::vector<std::int64_t>& positions) {
  SCBHorizontalTabPosition::appendVuva(commands(), positions);
}
void VuvaPRNTLBuilderImpl::appendCutPaper(SCBCutPaperAction action) { SCBCutPaper::appendVuva(commands(), action); }
void VuvaPRNTLBuilderImpl::appendPeripheral(SCBPeripheralChannel channel, std::int64_t time) {
  SCBPeripheral::appendVuva(commands(), channel, time);
}
void VuvaPRNTLBuilderImpl::appendSound(SCBSoundChannel channel, std::int64_t repeat) {
  SCBSound::appendVuva(commands(), channel, repeat);
}
void VuvaPRNTLBuilderImpl::appendBarcodeData(const Bytes& data, SCBBarcodeSymbology symbology,
                                             SCBBarcodeWidth width, std::int64_t height, bool hri) {
  SCBBarcode::appendVuva(commands(), data, symbology, width, height, hri);
}
void VuvaPRNTLBuilderImpl::appendPdf417Data(const Bytes& data, std::int64_t line, std::int64_t column,
                                            SCBPdf417Level level, std::int64_t module, std::int64_t aspect) {
  SCBPdf417::appendVuva(commands(), data, line, column, level, module, aspect);
}
void VuvaPRNTLBuilderImpl::appendQrCodeData(const Bytes& data, SCBQrCodeModel model, SCBQrCodeLevel level,
                                            std::int64_t cell) {
  SCBQrCode::appendVuva(commands(), data, model, level, cell);
}
void VuvaPRNTLBuilderImpl::appendBitmap(const SCBBitmapConverter& converter, std::int64_t position,
                                        bool compression) {
  if (pageMode_) {
    SCBBitmap::appendVuvaLine(commands(), converter, position, compression);
  } else {
    SCBBitmap::appendVuvaPRNTL(commands(), converter, position, compression);
  }
}
void VuvaPRNTLBuilderImpl::appendBlackMark(SCBBlackMarkType type) {
  SCBBlackMark::appendVuvaPRNT(commands(), type);
}
void VuvaPRNTLBuilderImpl::beginPageMode(const Rect& rect, SCBBitmapConverterRotation rotation) {
  SCBBeginPageMode::appendVuva(commands(), rect, rotation);
  pageMode_ = true;
}
void VuvaPRNTLBuilderImpl::endPageMode() {
  SCBEndPageMode::appendVuva(commands());
  pageMode_ = false;
}
void VuvaPRNTLBuilderImpl::appendPageModeVerticalAbsolutePosition(std::int64_t position) {
  SCBPageModeVerticalAbsolutePosition::appendVuva(commands(), position);
}
void VuvaPRNTLBuilderImpl::appendPageModeRotation(SCBBitmapConverterRotation rotation) {
  SCBPageModeRotation::appendVuva(commands(), rotation);
}

// ---------------------------------------------------------------- Vuva Line mode

void VuvaLineBuilderImpl::beginDocument() { SCBBeginDocument::appendVuva(commands()); }
void VuvaLineBuilderImpl::endDocument() { SCBEndDocument::appendVuva(commands()); }
void VuvaLineBuilderImpl::appendInitialization(SCBInitializationType type) {
  SCBInitialization::appendVuva(commands(), type);
}
void VuvaLineBuilderImpl::appendFontStyle(SCBFontStyleType type) { SCBFontStyle::appendVuva(commands(), type); }
void VuvaLineBuilderImpl::appendCodePage(SCBCodePageType type) { SCBCodePage::appendVuva(commands(), type); }
void VuvaLineBuilderImpl::appendInternational(SCBInternationalType type) {
  SCBInternational::appendVuva(commands(), type);
}
void VuvaLineBuilderImpl::appendLineFeed() { SCBLineFeed::appendVuva(commands()); }
void VuvaLineBuilderImpl::appendLineFeed(std::int64_t line) { SCBLineFeed::appendVuva(commands(), line); }
void VuvaLineBuilderImpl::appendUnitFeed(std::int64_t unit) { SCBUnitFeed::appendVuva(commands(), unit); }
void VuvaLineBuilderImpl::appendCharacterSpace(std::int64_t space) {
  SCBCharacterSpace::appendVuva(commands(), space);
}
void VuvaLineBuilderImpl::appendLineSpace(std::int64_t lineSpace) {
  SCBLineSpace::appendVuva(commands(), lineSpace);
}
void VuvaLineBuilderImpl::appendEmphasis(bool emphasis) { SCBEmphasis::appendVuva(commands(), emphasis); }
void VuvaLineBuilderImpl::appendInvert(bool invert) { SCBInvert::appendVuva(commands(), invert); }
void VuvaLineBuilderImpl::appendMultiple(std::int64_t width, std::int64_t height) {
  SCBMultiple::appendVuva(commands(), width, height);
}
void VuvaLineBuilderImpl::appendUnderLine(bool underLine) { SCBUnderLine::appendVuva(commands(), underLine); }
void VuvaLineBuilderImpl::appendLogo(SCBLogoSize size, std::int64_t number) {
  SCBLogo::appendVuva(commands(), size, number);
}
void VuvaLineBuilderImpl::appendAbsolutePosition(std::int64_t position) {
  SCBAbsolutePosition::appendVuva(commands(), position);
}
void VuvaLineBuilderImpl::appendAlignment(SCBAlignmentPosition position) {
  SCBAlignment::appendVuva(commands(), position);
}
void VuvaLineBuilderImpl::appendHorizontalTabPosition(const std::vector<std::int64_t>& positions) {
  SCBHorizontalTabPosition::appendVuva(commands(), positions);
}
void VuvaLineBuilderImpl::appendCutPaper(SCBCutPaperAction action) { SCBCutPaper::appendVuva(commands(), action); }
void VuvaLineBuilderImpl::appendPeripheral(SCBPeripheralChannel channel, std::int64_t time) {
  SCBPeripheral::appendVuva(commands(), channel, time);
}
void VuvaLineBuilderImpl::appendSound(SCBSoundChannel channel, std::int64_t repeat) {
  SCBSound::appendVuva(commands(), channel, repeat);
}
void VuvaLineBuilderImpl::appendBarcodeData(const Bytes& data, SCBBarcodeSymbology symbology, SCBBarcodeWidth width,
                                            std::int64_t height, bool hri) {
  SCBBarcode::appendVuva(commands(), data, symbology, width, height, hri);
}
void VuvaLineBuilderImpl::appendPdf417Data(const Bytes& data, std::int64_t line, std::int64_t column,
                                           SCBPdf417Level level, std::int64_t module, std::int64_t aspect) {
  SCBPdf417::appendVuva(commands(), data, line, column, level, module, aspect);
}
void VuvaLineBuilderImpl::appendQrCodeData(const Bytes& data, SCBQrCodeModel model, SCBQrCodeLevel level,
                                           std::int64_t cell) {
  SCBQrCode::appendVuva(commands(), data, model, level, cell);
}
void VuvaLineBuilderImpl::appendBitmap(const SCBBitmapConverter& converter, std::int64_t position,
                                       bool compression) {
  SCBBitmap::appendVuvaLine(commands(), converter, position, compression);
}
void VuvaLineBuilderImpl::appendBlackMark(SCBBlackMarkType type) { SCBBlackMark::appendVuva(commands(), type); }
void VuvaLineBuilderImpl::beginPageMode(const Rect& rect, SCBBitmapConverterRotation rotation) {
  SCBBeginPageMode::appendVuva(commands(), rect, rotation);
}
void VuvaLineBuilderImpl::endPageMode() { SCBEndPageMode::appendVuva(commands()); }
void VuvaLineBuilderImpl::appendPageModeVerticalAbsolutePosition(std::int64_t position) {
  SCBPageModeVerticalAbsolutePosition::appendVuva(commands(), position);
}
void VuvaLineBuilderImpl::appendPageModeRotation(SCBBitmapConverterRotation rotation) {
  SCBPageModeRotation::appendVuva(commands(), rotation);
}

// ---------------------------------------------------------------- VuvaGraphic

void VuvaGraphicBuilderImpl::beginDocument() { SCBBeginDocument::appendVuvaGraphic(commands()); }
void VuvaGraphicBuilderImpl::endDocument() { SCBEndDocument::appendVuvaGraphic(commands()); }
void VuvaGraphicBuilderImpl::appendInitialization(SCBInitializationType type) {
  SCBInitialization::appendVuvaGraphic(commands(), type);
}
// Raster-only printers print no text; appendRaw* still reach the buffer.
void VuvaGraphicBuilderImpl::appendByte(std::uint8_t /*data*/) {}
void VuvaGraphicBuilderImpl::appendData(const Bytes& /*data*/) {}
void VuvaGraphicBuilderImpl::appendBytes(const std::uint8_t* /*bytes*/, std::uint64_t /*length*/) {}
void VuvaGraphicBuilderImpl::appendFontStyle(SCBFontStyleType type) {
  SCBFontStyle::appendVuvaGraphic(commands(), type);
}
void VuvaGraphicBuilderImpl::appendCodePage(SCBCodePageType type) { SCBCodePage::appendVuvaGraphic(commands(), type); }
void VuvaGraphicBuilderImpl::appendInternational(SCBInternationalType type) {
  SCBInternational::appendVuvaGraphic(commands(), type);
}
void VuvaGraphicBuilderImpl::appendLineFeed() { SCBLineFeed::appendVuvaGraphic(commands()); }
void VuvaGraphicBuilderImpl::appendLineFeed(std::int64_t line) { SCBLineFeed::appendVuvaGraphic(commands(), line); }
void VuvaGraphicBuilderImpl::appendUnitFeed(std::int64_t unit) { SCBUnitFeed::appendVuvaGraphic(commands(), unit); }
void VuvaGraphicBuilderImpl::appendCharacterSpace(std::int64_t space) {
  SCBCharacterSpace::appendVuvaGraphic(commands(), space);
}
void VuvaGraphicBuilderImpl::appendLineSpace(std::int64_t lineSpace) {
  SCBLineSpace::appendVuvaGraphic(commands(), lineSpace);
}
void VuvaGraphicBuilderImpl::appendEmphasis(bool emphasis) { SCBEmphasis::appendVuvaGraphic(commands(), emphasis); }
void VuvaGraphicBuilderImpl::appendInvert(bool invert) { SCBInvert::appendVuvaGraphic(commands(), invert); }
void VuvaGraphicBuilderImpl::appendMultiple(std::int64_t width, std::int64_t height) {
  SCBMultiple::appendVuvaGraphic(commands(), width, height);
}
void VuvaGraphicBuilderImpl::appendUnderLine(bool underLine) {
  SCBUnderLine::appendVuvaGraphic(commands(), underLine);
}
void VuvaGraphicBuilderImpl::appendLogo(SCBLogoSize size, std::int64_t number) {
  SCBLogo::appendVuvaGraphic(commands(), size, number);
}
void VuvaGraphicBuilderImpl::appendAbsolutePosition(std::int64_t position) {
  SCBAbsolutePosition::appendVuvaGraphic(commands(), position);
}
void VuvaGraphicBuilderImpl::appendAlignment(SCBAlignmentPosition position) {
  SCBAlignment::appendVuvaGraphic(commands(), position);
}
void VuvaGraphicBuilderImpl::appendHorizontalTabPosition(const std::vector<std::int64_t>& positions) {
  SCBHorizontalTabPosition::appendVuvaGraphic(commands(), positions);
}
void VuvaGraphicBuilderImpl::appendCutPaper(SCBCutPaperAction action) {
  SCBCutPaper::appendVuvaGraphic(commands(), action);
}
// The drawer and the buzzer take the Vuva commands.
void VuvaGraphicBuilderImpl::appendPeripheral(SCBPeripheralChannel channel, std::int64_t time) {
  SCBPeripheral::appendVuva(commands(), channel, time);
}
void VuvaGraphicBuilderImpl::appendSound(SCBSoundChannel channel, std::int64_t repeat) {
  SCBSound::appendVuva(commands(), channel, repeat);
}
// Symbols are drawn at a left offset instead of after a position command.
void VuvaGraphicBuilderImpl::appendBarcodeData(const Bytes& data, SCBBarcodeSymbology symbology,
                                               SCBBarcodeWidth width, std::int64_t height, bool hri) {
  SCBBarcode::appendVuvaGraphic(commands(), data, symbology, width, height, hri, 0);
}
void VuvaGraphicBuilderImpl::appendBarcodeDataWithAbsolutePosition(const Bytes& data, SCBBarcodeSymbology symbology,
                                                                   SCBBarcodeWidth width, std::int64_t height,
                                                                   bool hri, std::int64_t position) {
  SCBBarcode::appendVuvaGraphic(commands(), data, symbology, width, height, hri, position);
}
void VuvaGraphicBuilderImpl::appendPdf417Data(const Bytes& data, std::int64_t line, std::int64_t column,
                                              SCBPdf417Level level, std::int64_t module, std::int64_t aspect) {
  SCBPdf417::appendVuvaGraphic(commands(), data, line, column, level, module, aspect, 0);
}
void VuvaGraphicBuilderImpl::appendPdf417DataWithAbsolutePosition(const Bytes& data, std::int64_t line,
                                                                  std::int64_t column, SCBPdf417Level level,
                                                                  std::int64_t module, std::int64_t aspect,
                                                                  std::int64_t position) {
  SCBPdf417::appendVuvaGraphic(commands(), data, line, column, level, module, aspect, position);
}
void VuvaGraphicBuilderImpl::appendQrCodeData(const Bytes& data, SCBQrCodeModel model, SCBQrCodeLevel level,
                                              std::int64_t cell) {
  SCBQrCode::appendVuvaGraphic(commands(), data, model, level, cell, 0);
}
void VuvaGraphicBuilderImpl::appendQrCodeDataWithAbsolutePosition(const Bytes& data, SCBQrCodeModel model,
                                                                  SCBQrCodeLevel level, std::int64_t cell,
                                                                  std::int64_t position) {
  SCBQrCode::appendVuvaGraphic(commands(), data, model, level, cell, position);
}
void VuvaGraphicBuilderImpl::appendBitmap(const SCBBitmapConverter& converter, std::int64_t position,
                                          bool compression) {
  SCBBitmap::appendVuvaGraphic(commands(), converter, position, compression);
}
void VuvaGraphicBuilderImpl::appendBlackMark(SCBBlackMarkType type) {
  SCBBlackMark::appendVuvaGraphic(commands(), type);
}
void VuvaGraphicBuilderImpl::beginPageMode(const Rect& rect, SCBBitmapConverterRotation rotation) {
  SCBBeginPageMode::appendVuvaGraphic(commands(), rect, rotation);
}
void VuvaGraphicBuilderImpl::endPageMode() { SCBEndPageMode::appendVuvaGraphic(commands()); }
void VuvaGraphicBuilderImpl::appendPageModeVerticalAbsolutePosition(std::int64_t position) {
  SCBPageModeVerticalAbsolutePosition::appendVuvaGraphic(commands(), position);
}
void VuvaGraphicBuilderImpl::appendPageModeRotation(SCBBitmapConverterRotation rotation) {
  SCBPageModeRotation::appendVuvaGraphic(commands(), rotation);
}

// ---------------------------------------------------------------- ESC/POS

void EscPosBuilderImpl::beginDocument() {
  SCBBeginDocument::appendEscPos(commands());
  pageMode_ = false;
}
void EscPosBuilderImpl::endDocument() { SCBEndDocument::appendEscPos(commands()); }
void EscPosBuilderImpl::appendInitialization(SCBInitializationType type) {
  SCBInitialization::appendEscPos(commands(), type);
  pageMode_ = false;
}
void EscPosBuilderImpl::appendFontStyle(SCBFontStyleType type) { SCBFontStyle::appendEscPos(commands(), type); }
void EscPosBuilderImpl::appendCodePage(SCBCodePageType type) { SCBCodePage::appendEscPos(commands(), type); }
void EscPosBuilderImpl::appendInternational(SCBInternationalType type) {
  SCBInternational::appendEscPos(commands(), type);
}
void EscPosBuilderImpl::appendLineFeed() { SCBLineFeed::appendEscPos(commands()); }
void EscPosBuilderImpl::appendLineFeed(std::int64_t line) { SCBLineFeed::appendEscPos(commands(), line); }
void EscPosBuilderImpl::appendUnitFeed(std::int64_t unit) { SCBUnitFeed::appendEscPos(commands(), unit); }
void EscPosBuilderImpl::appendCharacterSpace(std::int64_t space) {
  SCBCharacterSpace::appendEscPos(commands(), space);
}
void EscPosBuilderImpl::appendLineSpace(std::int64_t lineSpace) {
  SCBLineSpace::appendEscPos(commands(), lineSpace);
}
void EscPosBuilderImpl::appendEmphasis(bool emphasis) { SCBEmphasis::appendEscPos(commands(), emphasis); }
void EscPosBuilderImpl::appendInvert(bool invert) { SCBInvert::appendEscPos(commands(), invert); }
void EscPosBuilderImpl::appendMultiple(std::int64_t width, std::int64_t height) {
  SCBMultiple::appendEscPos(commands(), width, height);
}
void EscPosBuilderImpl::appendUnderLine(bool underLine) { SCBUnderLine::appendEscPos(commands(), underLine); }
void EscPosBuilderImpl::appendLogo(SCBLogoSize size, std::int64_t number) {
  SCBLogo::appendEscPos(commands(), size, number);
}
void EscPosBuilderImpl::appendAbsolutePosition(std::int64_t position) {
  SCBAbsolutePosition::appendEscPos(commands(), position);
}
void EscPosBuilderImpl::appendAlignment(SCBAlignmentPosition position) {
  SCBAlignment::appendEscPos(commands(), position);
}
void EscPosBuilderImpl::appendHorizontalTabPosition(const std::vector<std::int64_t>& positions) {
  SCBHorizontalTabPosition::appendEscPos(commands(), positions);
}
void EscPosBuilderImpl::appendCutPaper(SCBCutPaperAction action) { SCBCutPaper::appendEscPos(commands(), action); }
void EscPosBuilderImpl::appendPeripheral(SCBPeripheralChannel channel, std::int64_t time) {
  SCBPeripheral::appendEscPos(commands(), channel, time);
}
void EscPosBuilderImpl::appendSound(SCBSoundChannel channel, std::int64_t repeat) {
  SCBSound::appendEscPos(commands(), channel, repeat);
}
void EscPosBuilderImpl::appendBarcodeData(const Bytes& data, SCBBarcodeSymbology symbology, SCBBarcodeWidth width,
                                          std::int64_t height, bool hri) {
  SCBBarcode::appendEscPos(commands(), data, symbology, width, height, hri);
}
void EscPosBuilderImpl::appendPdf417Data(const Bytes& data, std::int64_t line, std::int64_t column,
                                         SCBPdf417Level level, std::int64_t module, std::int64_t aspect) {
  SCBPdf417::appendEscPos(commands(), data, line, column, level, module, aspect);
}
void EscPosBuilderImpl::appendQrCodeData(const Bytes& data, SCBQrCodeModel model, SCBQrCodeLevel level,
                                         std::int64_t cell) {
  SCBQrCode::appendEscPos(commands(), data, model, level, cell);
}
void EscPosBuilderImpl::appendBitmap(const SCBBitmapConverter& converter, std::int64_t position, bool compression) {
  if (pageMode_) {
    SCBBitmap::appendEscPosPageMode(commands(), converter, position, compression);
  } else {
    SCBBitmap::appendEscPos(commands(), converter, position, compression);
  }
}
void EscPosBuilderImpl::appendBlackMark(SCBBlackMarkType type) { SCBBlackMark::appendEscPos(commands(), type); }
void EscPosBuilderImpl::beginPageMode(const Rect& rect, SCBBitmapConverterRotation rotation) {
  SCBBeginPageMode::appendEscPos(commands(), rect, rotation);
  pageMode_ = true;
}
void EscPosBuilderImpl::endPageMode() {
  SCBEndPageMode::appendEscPos(commands());
  pageMode_ = false;
}
void EscPosBuilderImpl::appendPageModeVerticalAbsolutePosition(std::int64_t position) {
  SCBPageModeVerticalAbsolutePosition::appendEscPos(commands(), position);
}
void EscPosBuilderImpl::appendPageModeRotation(SCBBitmapConverterRotation rotation) {
  SCBPageModeRotation::appendEscPos(commands(), rotation);
}

// ---------------------------------------------------------------- ESC/POS mobile

void EscPosMobileBuilderImpl::beginDocument() {
  SCBBeginDocument::appendEscPosMobile(commands());
  pageMode_ = false;
}
void EscPosMobileBuilderImpl::endDocument() { SCBEndDocument::appendEscPos(commands()); }
void EscPosMobileBuilderImpl::appendInitialization(SCBInitializationType type) {
  SCBInitialization::appendEscPosMobile(commands(), type);
  pageMode_ = false;
}
void EscPosMobileBuilderImpl::appendFontStyle(SCBFontStyleType type) {
  SCBFontStyle::appendEscPosMobile(commands(), type);
}
void EscPosMobileBuilderImpl::appendCodePage(SCBCodePageType type) {
  SCBCodePage::appendEscPosMobile(commands(), type);
}
void EscPosMobileBuilderImpl::appendInternational(SCBInternationalType type) {
  SCBInternational::appendEscPosMobile(commands(), type);
}
void EscPosMobileBuilderImpl::appendLineFeed() { SCBLineFeed::appendEscPos(commands()); }
void EscPosMobileBuilderImpl::appendLineFeed(std::int64_t line) { SCBLineFeed::appendEscPos(commands(), line); }
void EscPosMobileBuilderImpl::appendUnitFeed(std::int64_t unit) {
  SCBUnitFeed::appendEscPosMobile(commands(), unit);
}
void EscPosMobileBuilderImpl::appendCharacterSpace(std::int64_t space) {
  SCBCharacterSpace::appendEscPos(commands(), space);
}
void EscPosMobileBuilderImpl::appendLineSpace(std::int64_t lineSpace) {
  SCBLineSpace::appendEscPosMobile(commands(), lineSpace);
}
void EscPosMobileBuilderImpl::appendEmphasis(bool emphasis) { SCBEmphasis::appendEscPos(commands(), emphasis); }
void EscPosMobileBuilderImpl::appendInvert(bool invert) { SCBInvert::appendEscPos(commands(), invert); }
void EscPosMobileBuilderImpl::appendMultiple(std::int64_t width, std::int64_t height) {
  SCBMultiple::appendEscPos(commands(), width, height);
}
void EscPosMobileBuilderImpl::appendUnderLine(bool underLine) {
  SCBUnderLine::appendEscPosMobile(commands(), underLine);
}
void EscPosMobileBuilderImpl::appendLogo(SCBLogoSize size, std::int64_t number) {
  SCBLogo::appendEscPosMobile(commands(), size, number);
}
void EscPosMobileBuilderImpl::appendAbsolutePosition(std::int64_t position) {
  SCBAbsolutePosition::appendEscPos(commands(), position);
}
void EscPosMobileBuilderImpl::appendAlignment(SCBAlignmentPosition position) {
  SCBAlignment::appendEscPos(commands(), position);
}
void EscPosMobileBuilderImpl::appendHorizontalTabPosition(const std::vector<std::int64_t>& positions) {
  SCBHorizontalTabPosition::appendEscPosMobile(commands(), positions);
}
void EscPosMobileBuilderImpl::appendCutPaper(SCBCutPaperAction action) {
  SCBCutPaper::appendEscPosMobile(commands(), action);
}
void EscPosMobileBuilderImpl::appendPeripheral(SCBPeripheralChannel channel, std::int64_t time) {
  SCBPeripheral::appendEscPosMobile(commands(), channel, time);
}
void EscPosMobileBuilderImpl::appendSound(SCBSoundChannel channel, std::int64_t repeat) {
  SCBSound::appendEscPosMobile(commands(), channel, repeat);
}
void EscPosMobileBuilderImpl::appendBarcodeData(const Bytes& data, SCBBarcodeSymbology symbology,
                                                SCBBarcodeWidth width, std::int64_t height, bool hri) {
  SCBBarcode::appendEscPosMobile(commands(), data, symbology, width, height, hri);
}
void EscPosMobileBuilderImpl::appendPdf417Data(const Bytes& data, std::int64_t line, std::int64_t column,
                                               SCBPdf417Level level, std::int64_t module, std::int64_t aspect) {
  SCBPdf417::appendEscPosMobile(commands(), data, line, column, level, module, aspect);
}
void EscPosMobileBuilderImpl::appendQrCodeData(const Bytes& data, SCBQrCodeModel model, SCBQrCodeLevel level,
                                               std::int64_t cell) {
  SCBQrCode::appendEscPosMobile(commands(), data, model, level, cell);
}
void EscPosMobileBuilderImpl::appendBitmap(const SCBBitmapConverter& converter, std::int64_t position,
                                           bool compression) {
  SCBBitmap::appendEscPosMobile(commands(), converter, position, compression, pageMode_);
}
void EscPosMobileBuilderImpl::appendBlackMark(SCBBlackMarkType type) {
  SCBBlackMark::appendEscPosMobile(commands(), type);
}
void EscPosMobileBuilderImpl::beginPageMode(const Rect& rect, SCBBitmapConverterRotation rotation) {
  SCBBeginPageMode::appendEscPos(commands(), rect, rotation);
  pageMode_ = true;
}
void EscPosMobileBuilderImpl::endPageMode() {
  SCBEndPageMode::appendEscPos(commands());
  pageMode_ = false;
}
void EscPosMobileBuilderImpl::appendPageModeVerticalAbsolutePosition(std::int64_t position) {
  SCBPageModeVerticalAbsolutePosition::appendEscPos(commands(), position);
}
void EscPosMobileBuilderImpl::appendPageModeRotation(SCBBitmapConverterRotation rotation) {
  SCBPageModeRotation::appendEscPos(commands(), rotation);
}

// ---------------------------------------------------------------- Vuva dot impact

void VuvaDotImpactBuilderImpl::beginDocument() { SCBBeginDocument::appendVuva(commands()); }
void VuvaDotImpactBuilderImpl::endDocument() { SCBEndDocument::appendVuva(commands()); }
void VuvaDotImpactBuilderImpl::appendInitialization(SCBInitializationType type) {
  SCBInitialization::appendVuva(commands(), type);
}
void VuvaDotImpactBuilderImpl::appendFontStyle(SCBFontStyleType type) {
  SCBFontStyle::appendVuvaDotImpact(commands(), type);
}
void VuvaDotImpactBuilderImpl::appendCodePage(SCBCodePageType type) {
  SCBCodePage::appendVuvaDotImpact(commands(), type);
}
void VuvaDotImpactBuilderImpl::appendInternational(SCBInternationalType type) {
  SCBInternational::appendVuva(commands(), type);
}
void VuvaDotImpactBuilderImpl::appendLineFeed() { SCBLineFeed::appendVuva(commands()); }
void VuvaDotImpactBuilderImpl::appendLineFeed(std::int64_t line) { SCBLineFeed::appendVuva(commands(), line); }
void VuvaDotImpactBuilderImpl::appendUnitFeed(std::int64_t unit) { SCBUnitFeed::appendVuva(commands(), unit); }
void VuvaDotImpactBuilderImpl::appendCharacterSpace(std::int64_t space) {
  SCBCharacterSpace::appendVuvaDotImpact(commands(), space);
}
void VuvaDotImpactBuilderImpl::appendLineSpace(std::int64_t lineSpace) {
  SCBLineSpace::appendVuvaDotImpact(commands(), lineSpace);
}
void VuvaDotImpactBuilderImpl::appendEmphasis(bool emphasis) { SCBEmphasis::appendVuva(commands(), emphasis); }
void VuvaDotImpactBuilderImpl::appendInvert(bool invert) { SCBInvert::appendVuva(commands(), invert); }
void VuvaDotImpactBuilderImpl::appendMultiple(std::int64_t width, std::int64_t height) {
  SCBMultiple::appendVuvaDotImpact(commands(), width, height);
}
void VuvaDotImpactBuilderImpl::appendUnderLine(bool underLine) { SCBUnderLine::appendVuva(commands(), underLine); }
void VuvaDotImpactBuilderImpl::appendLogo(SCBLogoSize size, std::int64_t number) {
  SCBLogo::appendVuva(commands(), size, number);
}
void VuvaDotImpactBuilderImpl::appendAbsolutePosition(std::int64_t position) {
  SCBAbsolutePosition::appendVuva(commands(), position);
}
void VuvaDotImpactBuilderImpl::appendAlignment(SCBAlignmentPosition position) {
  SCBAlignment::appendVuva(commands(), position);
}
void VuvaDotImpactBuilderImpl::appendHorizontalTabPosition(const std::vector<std::int64_t>& positions) {
  SCBHorizontalTabPosition::appendVuvaDotImpact(commands(), positions);
}
void VuvaDotImpactBuilderImpl::appendCutPaper(SCBCutPaperAction action) {
  SCBCutPaper::appendVuva(commands(), action);
}
void VuvaDotImpactBuilderImpl::appendPeripheral(SCBPeripheralChannel channel, std::int64_t time) {
  SCBPeripheral::appendVuva(commands(), channel, time);
}
void VuvaDotImpactBuilderImpl::appendSound(SCBSoundChannel channel, std::int64_t repeat) {
  SCBSound::appendVuva(commands(), channel, repeat);
}
// Dot impact printers print no barcodes or two-dimensional symbols.
void VuvaDotImpactBuilderImpl::appendBarcodeData(const Bytes& data, SCBBarcodeSymbology symbology,
                                                 SCBBarcodeWidth width, std::int64_t height, bool hri) {
  SCBBarcode::appendVuvaDotImpact(commands(), data, symbology, width, height, hri);
}
void VuvaDotImpactBuilderImpl::appendPdf417Data(const Bytes& data, std::int64_t line, std::int64_t column,
                                                SCBPdf417Level level, std::int64_t module, std::int64_t aspect) {
  SCBPdf417::appendVuvaDotImpact(commands(), data, line, column, level, module, aspect);
}
void VuvaDotImpactBuilderImpl::appendQrCodeData(const Bytes& data, SCBQrCodeModel model, SCBQrCodeLevel level,
                                                std::int64_t cell) {
  SCBQrCode::appendVuvaDotImpact(commands(), data, model, level, cell);
}
void VuvaDotImpactBuilderImpl::appendBitmap(const SCBBitmapConverter& converter, std::int64_t position,
                                            bool compression) {
  SCBBitmap::appendVuvaDotImpact(commands(), converter, position, compression);
}
void VuvaDotImpactBuilderImpl::appendBlackMark(SCBBlackMarkType type) { SCBBlackMark::appendVuva(commands(), type); }
// No page mode on dot impact printers.
void VuvaDotImpactBuilderImpl::beginPageMode(const Rect& rect, SCBBitmapConverterRotation rotation) {
  SCBBeginPageMode::appendVuvaDotImpact(commands(), rect, rotation);
}
void VuvaDotImpactBuilderImpl::endPageMode() { SCBEndPageMode::appendVuvaDotImpact(commands()); }
void VuvaDotImpactBuilderImpl::appendPageModeVerticalAbsolutePosition(std::int64_t position) {
  SCBPageModeVerticalAbsolutePosition::appendVuvaDotImpact(commands(), position);
}
void VuvaDotImpactBuilderImpl::appendPageModeRotation(SCBBitmapConverterRotation rotation) {
  SCBPageModeRotation::appendVuvaDotImpact(commands(), rotation);
}

}  // namespace printer
