/*
 * Turns one common set of document calls into the byte streams of several printer languages.
 * Almost every call hands the live command buffer to a static encoder for the builder's language,
 * so output builds up strictly in call order and the choice of language lies in which encoder is
 * named. The Vuva and ESC/POS families also keep a page mode flag: beginPageMode sets it,
 * endPageMode, beginDocument and appendInitialization clear it, and appendBitmap reads it to
 * choose the bitmap form. The flag must therefore follow the commands already in the buffer.
 */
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

// ---------------------------------------------------------------- The Vuva family

void VuvaFamilyBuilder::beginDocument() {
  // Sends the same ESC @ as appendInitialization, so settings appended before this call do not
  // carry over into the document.
  SCBBeginDocument::appendVuva(commands());
  // The reset takes the printer out of page mode, so the flag has to follow. If it stayed set from
  // an unfinished page, the next bitmap would be encoded for page mode.
  pageMode_ = false;
}
// Appends no bytes and leaves pageMode_ alone. A page still open at this point is not closed; the
// caller has to call endPageMode first.
void VuvaFamilyBuilder::endDocument() { SCBEndDocument::appendVuva(commands()); }
void VuvaFamilyBuilder::appendInitialization(SCBInitializationType type) {
  // The encoder ignores the type, so every initialization type yields the same two bytes.
  SCBInitialization::appendVuva(commands(), type);
  pageMode_ = false;
}
// This and the other setting calls keep no record of the value last set. Repeating a call reaches
// the encoder again, and a setting has to be appended before the text it is meant for.
void VuvaFamilyBuilder::appendFontStyle(SCBFontStyleType type) { SCBFontStyle::appendVuva(commands(), type); }
void VuvaFamilyBuilder::appendCodePage(SCBCodePageType type) { SCBCodePage::appendVuva(commands(), type); }
void VuvaFamilyBuilder::appendInternational(SCBInternationalType type) {
  SCBInternational::appendVuva(commands(), type);
}
void VuvaFamilyBuilder::appendLineFeed() { SCBLineFeed::appendVuva(commands()); }
// Not built on the overload without a count, nor the other way round: each has its own encoder
// overload, so a change to one does not reach the other.
void VuvaFamilyBuilder::appendLineFeed(std::int64_t line) { SCBLineFeed::appendVuva(commands(), line); }
void VuvaFamilyBuilder::appendUnitFeed(std::int64_t unit) { SCBUnitFeed::appendVuva(commands(), unit); }
void VuvaFamilyBuilder::appendCharacterSpace(std::int64_t space) {
  SCBCharacterSpace::appendVuva(commands(), space);
}
void VuvaFamilyBuilder::appendLineSpace(std::int64_t lineSpace) {
  SCBLineSpace::appendVuva(commands(), lineSpace);
}
void VuvaFamilyBuilder::appendEmphasis(bool emphasis) { SCBEmphasis::appendVuva(commands(), emphasis); }
void VuvaFamilyBuilder::appendInvert(bool invert) { SCBInvert::appendVuva(commands(), invert); }
void VuvaFamilyBuilder::appendMultiple(std::int64_t width, std::int64_t height) {
  SCBMultiple::appendVuva(commands(), width, height);
}
void VuvaFamilyBuilder::appendUnderLine(bool underLine) { SCBUnderLine::appendVuva(commands(), underLine); }
void VuvaFamilyBuilder::appendLogo(SCBLogoSize size, std::int64_t number) {
  SCBLogo::appendVuva(commands(), size, number);
}
// Symbols in this family have no position argument, so a caller places one by calling this first.
// Bitmaps are different: appendBitmap hands its own position to the encoder.
void VuvaFamilyBuilder::appendAbsolutePosition(std::int64_t position) {
  SCBAbsolutePosition::appendVuva(commands(), position);
}
void VuvaFamilyBuilder::appendAlignment(SCBAlignmentPosition position) {
  SCBAlignment::appendVuva(commands(), position);
}
void VuvaFamilyBuilder::appendHorizontalTabPosition(const std::vector<std::int64_t>& positions) {
  SCBHorizontalTabPosition::appendVuva(commands(), positions);
}
// Cutting does not touch pageMode_; only the page mode calls and the two resets do.
void VuvaFamilyBuilder::appendCutPaper(SCBCutPaperAction action) { SCBCutPaper::appendVuva(commands(), action); }
void VuvaFamilyBuilder::appendPeripheral(SCBPeripheralChannel channel, std::int64_t time) {
  SCBPeripheral::appendVuva(commands(), channel, time);
}
void VuvaFamilyBuilder::appendSound(SCBSoundChannel channel, std::int64_t repeat) {
  SCBSound::appendVuva(commands(), channel, repeat);
}
// Nothing is checked or adjusted at this level: data, sizes and the hri flag reach the encoder
// exactly as the caller gave them. The same holds for the two-dimensional symbols below.
void VuvaFamilyBuilder::appendBarcodeData(const Bytes& data, SCBBarcodeSymbology symbology, SCBBarcodeWidth width,
                                          std::int64_t height, bool hri) {
  SCBBarcode::appendVuva(commands(), data, symbology, width, height, hri);
}
void VuvaFamilyBuilder::appendPdf417Data(const Bytes& data, std::int64_t line, std::int64_t column,
                                         SCBPdf417Level level, std::int64_t module, std::int64_t aspect) {
  SCBPdf417::appendVuva(commands(), data, line, column, level, module, aspect);
}
void VuvaFamilyBuilder::appendQrCodeData(const Bytes& data, SCBQrCodeModel model, SCBQrCodeLevel level,
                                         std::int64_t cell) {
  SCBQrCode::appendVuva(commands(), data, model, level, cell);
}
void VuvaFamilyBuilder::appendBitmap(const SCBBitmapConverter& converter, std::int64_t position, bool compression) {
  // In page mode the line form is named directly, so an override of appendRaster has no say there.
  // For VuvaPRNT, a bitmap before beginPageMode goes through appendVuvaPRNT, one between
  // beginPageMode and endPageMode through appendVuvaLine, and one after it through appendVuvaPRNT
  // again.
  if (pageMode_) {
    SCBBitmap::appendVuvaLine(commands(), converter, position, compression);
  } else {
    appendRaster(converter, position, compression);
  }
}
void VuvaFamilyBuilder::appendRaster(const SCBBitmapConverter& converter, std::int64_t position, bool compression) {
  // The default outside page mode is the same encoder as inside it, so the flag makes a difference
  // only to builders that replace this method.
  SCBBitmap::appendVuvaLine(commands(), converter, position, compression);
}
void VuvaFamilyBuilder::appendBlackMark(SCBBlackMarkType type) { SCBBlackMark::appendVuva(commands(), type); }
void VuvaFamilyBuilder::beginPageMode(const Rect& rect, SCBBitmapConverterRotation rotation) {
  // Calls do not nest. A second beginPageMode appends its commands again and leaves the flag set,
  // and a single endPageMode then clears it.
  SCBBeginPageMode::appendVuva(commands(), rect, rotation);
  pageMode_ = true;
}
void VuvaFamilyBuilder::endPageMode() {
  // Appended even if page mode was never begun, as the flag is not consulted here. The caller has
  // to keep the calls paired.
  SCBEndPageMode::appendVuva(commands());
  pageMode_ = false;
}
void VuvaFamilyBuilder::appendPageModeVerticalAbsolutePosition(std::int64_t position) {
  // Goes into the buffer whatever pageMode_ says, so it is up to the caller to use it only between
  // beginPageMode and endPageMode.
  SCBPageModeVerticalAbsolutePosition::appendVuva(commands(), position);
}
void VuvaFamilyBuilder::appendPageModeRotation(SCBBitmapConverterRotation rotation) {
  // Changes the direction within a page already begun; the flag stays as it is, so bitmaps keep
  // their page mode form.
  SCBPageModeRotation::appendVuva(commands(), rotation);
}

// ---------------------------------------------------------------- VuvaPRNT and VuvaPRNT L

void VuvaPRNTBuilderImpl::appendLogo(SCBLogoSize size, std::int64_t number) {
  // Unlike the bitmap form, the logo form does not depend on page mode: this encoder is used on
  // both sides of beginPageMode.
  SCBLogo::appendVuvaPRNT(commands(), size, number);
}
void VuvaPRNTBuilderImpl::appendBlackMark(SCBBlackMarkType type) { SCBBlackMark::appendVuvaPRNT(commands(), type); }
void VuvaPRNTBuilderImpl::appendRaster(const SCBBitmapConverter& converter, std::int64_t position, bool compression) {
  // Replacing appendRaster rather than appendBitmap leaves the page mode decision in the family's
  // appendBitmap. An override of appendBitmap would have to repeat that test.
  SCBBitmap::appendVuvaPRNT(commands(), converter, position, compression);
}
void VuvaPRNTLBuilderImpl::appendRaster(const SCBBitmapConverter& converter, std::int64_t position,
                                        bool compression) {
  // Takes part in the same decision as the VuvaPRNT version and differs only in the encoder, so it
  // too is bypassed in page mode.
  SCBBitmap::appendVuvaPRNTL(commands(), converter, position, compression);
}

// ---------------------------------------------------------------- VuvaGraphic

void VuvaGraphicBuilderImpl::beginDocument() { SCBBeginDocument::appendVuvaGraphic(commands()); }
// Appends ESC * r B, the counterpart of the ESC * r A from beginDocument. Raster data belongs
// between the two; without this call the printer is left in raster mode.
void VuvaGraphicBuilderImpl::endDocument() { SCBEndDocument::appendVuvaGraphic(commands()); }
void VuvaGraphicBuilderImpl::appendInitialization(SCBInitializationType type) {
  // Adds no bytes in this language. It neither resets the printer nor enters raster mode, so it
  // cannot stand in for beginDocument.
  SCBInitialization::appendVuvaGraphic(commands(), type);
}
// Raster-only printers print no text; appendRaw* still reach the buffer.
void VuvaGraphicBuilderImpl::appendByte(std::uint8_t /*data*/) {}
// Text is dropped without any sign to the caller, so a receipt meant for this builder has to bring
// its text as a bitmap.
void VuvaGraphicBuilderImpl::appendData(const Bytes& /*data*/) {}
// Neither argument is looked at, so a null pointer is accepted with any length.
void VuvaGraphicBuilderImpl::appendBytes(const std::uint8_t* /*bytes*/, std::uint64_t /*length*/) {}
void VuvaGraphicBuilderImpl::appendFontStyle(SCBFontStyleType type) {
  SCBFontStyle::appendVuvaGraphic(commands(), type);
}
void VuvaGraphicBuilderImpl::appendCodePage(SCBCodePageType type) { SCBCodePage::appendVuvaGraphic(commands(), type); }
void VuvaGraphicBuilderImpl::appendInternational(SCBInternationalType type) {
  SCBInternational::appendVuvaGraphic(commands(), type);
}
// Both overloads are redefined together. In C++ redefining just one would hide the other from
// callers that use the concrete type.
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
// Does not influence the symbols below: they take their offset as an argument, and nothing is
// remembered here for them.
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
// Symbols are drawn at a left offset instead of after a position command.
void VuvaGraphicBuilderImpl::appendBarcodeData(const Bytes& data, SCBBarcodeSymbology symbology,
                                               SCBBarcodeWidth width, std::int64_t height, bool hri) {
  // The final 0 is the left offset, so this equals appendBarcodeDataWithAbsolutePosition with
  // position 0, even after a call to appendAbsolutePosition.
  SCBBarcode::appendVuvaGraphic(commands(), data, symbology, width, height, hri, 0);
}
void VuvaGraphicBuilderImpl::appendBarcodeDataWithAbsolutePosition(const Bytes& data, SCBBarcodeSymbology symbology,
                                                                   SCBBarcodeWidth width, std::int64_t height,
                                                                   bool hri, std::int64_t position) {
  // Same encoder as the plain form, with only the offset coming from the caller, so a change to
  // how barcodes are drawn reaches both forms.
  SCBBarcode::appendVuvaGraphic(commands(), data, symbology, width, height, hri, position);
}
void VuvaGraphicBuilderImpl::appendPdf417Data(const Bytes& data, std::int64_t line, std::int64_t column,
                                              SCBPdf417Level level, std::int64_t module, std::int64_t aspect) {
  // Offset 0 again. The encoder takes the offset last, after aspect; both are plain integers, so
  // the compiler would not notice them being swapped.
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
  // Here the last two arguments are the cell size and the left offset, in that order, and they too
  // share a type.
  SCBQrCode::appendVuvaGraphic(commands(), data, model, level, cell, 0);
}
void VuvaGraphicBuilderImpl::appendQrCodeDataWithAbsolutePosition(const Bytes& data, SCBQrCodeModel model,
                                                                  SCBQrCodeLevel level, std::int64_t cell,
                                                                  std::int64_t position) {
  SCBQrCode::appendVuvaGraphic(commands(), data, model, level, cell, position);
}
void VuvaGraphicBuilderImpl::appendBitmap(const SCBBitmapConverter& converter, std::int64_t position,
                                          bool compression) {
  // There is no page mode test here: each bitmap takes the one raster form, whether or not
  // beginPageMode was called.
  SCBBitmap::appendVuvaGraphic(commands(), converter, position, compression);
}
void VuvaGraphicBuilderImpl::appendBlackMark(SCBBlackMarkType type) {
  SCBBlackMark::appendVuvaGraphic(commands(), type);
}
void VuvaGraphicBuilderImpl::beginPageMode(const Rect& rect, SCBBitmapConverterRotation rotation) {
  // Unlike the two families, this sets no flag. The builder's own appendBitmap never reads one, so
  // nothing has to be kept in step.
  SCBBeginPageMode::appendVuvaGraphic(commands(), rect, rotation);
}
void VuvaGraphicBuilderImpl::endPageMode() { SCBEndPageMode::appendVuvaGraphic(commands()); }
void VuvaGraphicBuilderImpl::appendPageModeVerticalAbsolutePosition(std::int64_t position) {
  SCBPageModeVerticalAbsolutePosition::appendVuvaGraphic(commands(), position);
}
void VuvaGraphicBuilderImpl::appendPageModeRotation(SCBBitmapConverterRotation rotation) {
  SCBPageModeRotation::appendVuvaGraphic(commands(), rotation);
}

// ---------------------------------------------------------------- Vuva dot impact

void VuvaDotImpactBuilderImpl::appendFontStyle(SCBFontStyleType type) {
  // The dot impact methods replace only the calls whose encoding differs from the Vuva family's.
  SCBFontStyle::appendVuvaDotImpact(commands(), type);
}
void VuvaDotImpactBuilderImpl::appendCodePage(SCBCodePageType type) {
  SCBCodePage::appendVuvaDotImpact(commands(), type);
}
void VuvaDotImpactBuilderImpl::appendCharacterSpace(std::int64_t space) {
  SCBCharacterSpace::appendVuvaDotImpact(commands(), space);
}
void VuvaDotImpactBuilderImpl::appendLineSpace(std::int64_t lineSpace) {
  SCBLineSpace::appendVuvaDotImpact(commands(), lineSpace);
}
void VuvaDotImpactBuilderImpl::appendMultiple(std::int64_t width, std::int64_t height) {
  SCBMultiple::appendVuvaDotImpact(commands(), width, height);
}
void VuvaDotImpactBuilderImpl::appendHorizontalTabPosition(const std::vector<std::int64_t>& positions) {
  SCBHorizontalTabPosition::appendVuvaDotImpact(commands(), positions);
}
// Dot impact printers print no barcodes or two-dimensional symbols.
void VuvaDotImpactBuilderImpl::appendBarcodeData(const Bytes& data, SCBBarcodeSymbology symbology,
                                                 SCBBarcodeWidth width, std::int64_t height, bool hri) {
  // The call still goes to an encoder instead of having an empty body, which keeps the decision
  // about unsupported symbols with the code of each symbol.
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
  // Replaces the whole of appendBitmap, so neither the page mode test nor appendRaster plays a
  // part for this builder.
  SCBBitmap::appendVuvaDotImpact(commands(), converter, position, compression);
}
// No page mode on dot impact printers.
void VuvaDotImpactBuilderImpl::beginPageMode(const Rect& rect, SCBBitmapConverterRotation rotation) {
  // pageMode_ is deliberately not set in step with this call: appendBitmap here does not read it,
  // and there is no page to track.
  SCBBeginPageMode::appendVuvaDotImpact(commands(), rect, rotation);
}
void VuvaDotImpactBuilderImpl::endPageMode() { SCBEndPageMode::appendVuvaDotImpact(commands()); }
void VuvaDotImpactBuilderImpl::appendPageModeVerticalAbsolutePosition(std::int64_t position) {
  // Forwarded like the rest of the page mode calls, so code written for the other builders can run
  // unchanged against this one.
  SCBPageModeVerticalAbsolutePosition::appendVuvaDotImpact(commands(), position);
}
void VuvaDotImpactBuilderImpl::appendPageModeRotation(SCBBitmapConverterRotation rotation) {
  SCBPageModeRotation::appendVuvaDotImpact(commands(), rotation);
}

// ---------------------------------------------------------------- The ESC/POS family

void EscPosFamilyBuilder::beginDocument() {
  // The order inside the encoder matters: ESC @ comes first because it would undo the motion units
  // (GS P 180 180) and the Shift JIS choice (FS C 1) that follow it.
  SCBBeginDocument::appendEscPos(commands());
  // Keeps a page left open in an earlier document from steering this document's bitmaps into the
  // page mode form.
  pageMode_ = false;
}
// Appends no bytes, so cutting or feeding the paper at the end is up to the caller.
void EscPosFamilyBuilder::endDocument() { SCBEndDocument::appendEscPos(commands()); }
void EscPosFamilyBuilder::appendInitialization(SCBInitializationType type) {
  // Sends ESC @ and FS C 1 but not GS P. After this call in the middle of a document, Shift JIS is
  // chosen again, while the motion units are the printer's power-on ones and no longer those set
  // by beginDocument.
  SCBInitialization::appendEscPos(commands(), type);
  // A sequence of beginPageMode, appendInitialization and appendBitmap therefore yields the
  // standard bitmap form, not the page mode one.
  pageMode_ = false;
}
void EscPosFamilyBuilder::appendFontStyle(SCBFontStyleType type) { SCBFontStyle::appendEscPos(commands(), type); }
void EscPosFamilyBuilder::appendCodePage(SCBCodePageType type) { SCBCodePage::appendEscPos(commands(), type); }
void EscPosFamilyBuilder::appendInternational(SCBInternationalType type) {
  SCBInternational::appendEscPos(commands(), type);
}
void EscPosFamilyBuilder::appendLineFeed() { SCBLineFeed::appendEscPos(commands()); }
// As in the Vuva family, the counted form has an encoder overload of its own and does not repeat
// the single line feed.
void EscPosFamilyBuilder::appendLineFeed(std::int64_t line) { SCBLineFeed::appendEscPos(commands(), line); }
void EscPosFamilyBuilder::appendUnitFeed(std::int64_t unit) { SCBUnitFeed::appendEscPos(commands(), unit); }
void EscPosFamilyBuilder::appendCharacterSpace(std::int64_t space) {
  SCBCharacterSpace::appendEscPos(commands(), space);
}
void EscPosFamilyBuilder::appendLineSpace(std::int64_t lineSpace) {
  SCBLineSpace::appendEscPos(commands(), lineSpace);
}
void EscPosFamilyBuilder::appendEmphasis(bool emphasis) { SCBEmphasis::appendEscPos(commands(), emphasis); }
void EscPosFamilyBuilder::appendInvert(bool invert) { SCBInvert::appendEscPos(commands(), invert); }
void EscPosFamilyBuilder::appendMultiple(std::int64_t width, std::int64_t height) {
  SCBMultiple::appendEscPos(commands(), width, height);
}
void EscPosFamilyBuilder::appendUnderLine(bool underLine) { SCBUnderLine::appendEscPos(commands(), underLine); }
void EscPosFamilyBuilder::appendLogo(SCBLogoSize size, std::int64_t number) {
  SCBLogo::appendEscPos(commands(), size, number);
}
void EscPosFamilyBuilder::appendAbsolutePosition(std::int64_t position) {
  // The position is passed on in the caller's units, with no conversion here.
  SCBAbsolutePosition::appendEscPos(commands(), position);
}
void EscPosFamilyBuilder::appendAlignment(SCBAlignmentPosition position) {
  SCBAlignment::appendEscPos(commands(), position);
}
void EscPosFamilyBuilder::appendHorizontalTabPosition(const std::vector<std::int64_t>& positions) {
  SCBHorizontalTabPosition::appendEscPos(commands(), positions);
}
void EscPosFamilyBuilder::appendCutPaper(SCBCutPaperAction action) { SCBCutPaper::appendEscPos(commands(), action); }
void EscPosFamilyBuilder::appendPeripheral(SCBPeripheralChannel channel, std::int64_t time) {
  SCBPeripheral::appendEscPos(commands(), channel, time);
}
void EscPosFamilyBuilder::appendSound(SCBSoundChannel channel, std::int64_t repeat) {
  SCBSound::appendEscPos(commands(), channel, repeat);
}
void EscPosFamilyBuilder::appendBarcodeData(const Bytes& data, SCBBarcodeSymbology symbology, SCBBarcodeWidth width,
                                            std::int64_t height, bool hri) {
  // A separate symbol encoder per language means that the same arguments can lead to quite
  // different bytes; only the argument list is common to the families.
  SCBBarcode::appendEscPos(commands(), data, symbology, width, height, hri);
}
void EscPosFamilyBuilder::appendPdf417Data(const Bytes& data, std::int64_t line, std::int64_t column,
                                           SCBPdf417Level level, std::int64_t module, std::int64_t aspect) {
  SCBPdf417::appendEscPos(commands(), data, line, column, level, module, aspect);
}
void EscPosFamilyBuilder::appendQrCodeData(const Bytes& data, SCBQrCodeModel model, SCBQrCodeLevel level,
                                           std::int64_t cell) {
  SCBQrCode::appendEscPos(commands(), data, model, level, cell);
}
void EscPosFamilyBuilder::appendBitmap(const SCBBitmapConverter& converter, std::int64_t position, bool compression) {
  // Both forms are chosen right here, with no hook like the Vuva family's appendRaster. A builder
  // that needs another form replaces the whole method and has to handle page mode itself, as the
  // mobile one does.
  if (pageMode_) {
    SCBBitmap::appendEscPosPageMode(commands(), converter, position, compression);
  } else {
    SCBBitmap::appendEscPos(commands(), converter, position, compression);
  }
}
void EscPosFamilyBuilder::appendBlackMark(SCBBlackMarkType type) { SCBBlackMark::appendEscPos(commands(), type); }
void EscPosFamilyBuilder::beginPageMode(const Rect& rect, SCBBitmapConverterRotation rotation) {
  SCBBeginPageMode::appendEscPos(commands(), rect, rotation);
  // Set in the same call that appends the command, so the very next bitmap already takes the page
  // mode form.
  pageMode_ = true;
}
void EscPosFamilyBuilder::endPageMode() {
  // The flag falls together with the command. Leaving out this call would keep later bitmaps in
  // the page mode form until the next beginDocument or appendInitialization.
  SCBEndPageMode::appendEscPos(commands());
  pageMode_ = false;
}
void EscPosFamilyBuilder::appendPageModeVerticalAbsolutePosition(std::int64_t position) {
  // Not guarded by the flag; outside a page the command would still be appended.
  SCBPageModeVerticalAbsolutePosition::appendEscPos(commands(), position);
}
void EscPosFamilyBuilder::appendPageModeRotation(SCBBitmapConverterRotation rotation) {
  SCBPageModeRotation::appendEscPos(commands(), rotation);
}

// ---------------------------------------------------------------- ESC/POS mobile

void EscPosMobileBuilderImpl::beginDocument() {
  // Sends ESC @ and FS C 1 but, unlike the family's version, no GS P, so motion units stay at the
  // printer's power-on values.
  SCBBeginDocument::appendEscPosMobile(commands());
  // The flag belongs to the family, whose beginPageMode and endPageMode also maintain it, so it is
  // cleared through the setter. Replacing beginDocument without this line would lose the reset
  // that the family's version performs.
  setPageMode(false);
}
void EscPosMobileBuilderImpl::appendInitialization(SCBInitializationType type) {
  // Only ESC @ is sent here. The Shift JIS choice comes from beginDocument alone, so an
  // initialization in the middle of a document returns the printer to its power-on character
  // setting.
  SCBInitialization::appendEscPosMobile(commands(), type);
  // Needed for the same reason as in beginDocument, since this override does not call the family's
  // version.
  setPageMode(false);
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
void EscPosMobileBuilderImpl::appendUnitFeed(std::int64_t unit) {
  // Feeds are passed on as plain units; this builder's beginDocument sets no motion units that
  // would fix their size.
  SCBUnitFeed::appendEscPosMobile(commands(), unit);
}
void EscPosMobileBuilderImpl::appendLineSpace(std::int64_t lineSpace) {
  SCBLineSpace::appendEscPosMobile(commands(), lineSpace);
}
void EscPosMobileBuilderImpl::appendUnderLine(bool underLine) {
  SCBUnderLine::appendEscPosMobile(commands(), underLine);
}
void EscPosMobileBuilderImpl::appendLogo(SCBLogoSize size, std::int64_t number) {
  SCBLogo::appendEscPosMobile(commands(), size, number);
}
void EscPosMobileBuilderImpl::appendHorizontalTabPosition(const std::vector<std::int64_t>& positions) {
  // The list is passed on as given, neither sorted nor shortened here.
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
  // The mobile symbol calls take no offset, as in the family, so a symbol is placed by a position
  // or alignment call before it.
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
  // Hands the flag to the encoder instead of choosing between two encoders, so both forms live
  // behind one call. The flag must be read at this moment: the same converter drawn before and
  // after beginPageMode is passed with false and then true.
  SCBBitmap::appendEscPosMobile(commands(), converter, position, compression, pageMode());
}
void EscPosMobileBuilderImpl::appendBlackMark(SCBBlackMarkType type) {
  // Uses the mobile encoder whatever the page mode; the flag affects bitmaps only.
  SCBBlackMark::appendEscPosMobile(commands(), type);
}

}  // namespace printer
